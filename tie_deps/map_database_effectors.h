#pragma once

// The effectors of identifier conversion and of object lookup over the map database layer's
// converter and lookup.

#include "kanagom/effector_data_conversion.h"
#include "kanagom/effector_obj_lookup.h"
#include "tie_deps/convert.h"
#include "tie_deps/lookup.h"

namespace kanagom {

using effectorDataConversion = effectorDataConversionOf<tie_deps::Convert>;
using effectorObjLookup = effectorObjLookupOf<tie_deps::Lookup>;

} // namespace kanagom
