#include "bss/map_signal_types.h"

namespace bss {

void registerMapSignalTypes()
{
    qRegisterMetaType<Point32bit>("Point32bit");
    qRegisterMetaType<Rect32bit>("Rect32bit");
    qRegisterMetaType<vector<Point32bit>>("vector<Point32bit>");
    qRegisterMetaType<MpvIds>("MpvIds");
    qRegisterMetaType<MpvIdsEx>("MpvIdsEx");
    qRegisterMetaType<vector<MpvIds>>("vector<MpvIds>");
    qRegisterMetaType<vector<MpvIdsEx>>("vector<MpvIdsEx>");
    qRegisterMetaType<int>("BlockState");
}

} // namespace bss
