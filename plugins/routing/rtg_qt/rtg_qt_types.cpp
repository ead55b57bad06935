/*
 * Registers routing's signal argument types with Qt by name, after those of the map signals.
 */
#include "rtg_qt/rtg_qt_types.h"

#include "bss/map_signal_types.h"

namespace rtg_qt {

void registerRoutingSignalTypes()
{
    bss::registerMapSignalTypes();
    qRegisterMetaType<routing::ARouting::OptimizationMode>("routing::ARouting::OptimizationMode");
    qRegisterMetaType<vector<uint>>("vector<uint>");
}

} // namespace rtg_qt
