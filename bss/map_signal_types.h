#pragma once

// The types that the map view's signals and slots carry between plug-ins, under the names that
// the circuit document's signature texts use: circuits connect by those texts, so a signal that
// passes a point must be declared with "Point32bit", a list with "vector<MpvIdsEx>", and so on.
// Plug-ins that talk to the map view include this header and declare their signals and slots
// with these spellings. registerMapSignalTypes makes them known by name for queued delivery.

#include "common/rovenna_export.h"
#include "common/tm_point.h"
#include "common/tm_rect.h"
#include "kanagom/map_values.h"

#include <QMetaType>

#include <string>
#include <vector>

// The signature texts name these without a namespace.
using std::string;
using std::vector;

typedef TmPoint<int> Point32bit;
typedef TmRect<int> Rect32bit;

namespace bss {

// Registers the types above (and the lists of them) with Qt's meta-type system under the names of
// the signature texts; safe to call more than once.
ROVENNA_EXPORT void registerMapSignalTypes();

} // namespace bss
