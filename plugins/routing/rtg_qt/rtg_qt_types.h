#pragma once

// The types that routing's signals carry between plug-ins, known to Qt's meta-type system under
// the names of the circuit's signature texts.

#include "rtg_qt/rtg_qt_export.h"

#include "routing/a_routing.h"

#include <QMetaType>

Q_DECLARE_METATYPE(routing::ARouting::OptimizationMode)

namespace rtg_qt {

// Safe to call more than once.
RTG_QT_EXPORT void registerRoutingSignalTypes();

} // namespace rtg_qt
