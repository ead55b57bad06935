// The library's two exports: the GPS subsystem by its identifier, compared exactly.

#include "plugins/gps/gps_subsystem.h"

#include <cstring>

extern "C" {

bss::ASubsystem* createSys(const char* id, bss::AnApplication* application)
{
    if (id == nullptr || application == nullptr || std::strcmp(id, "GPSSYS") != 0)
        return nullptr;
    return new gps_qt::GpsSubsystem(*application);
}

void destroySys(bss::ASubsystem* subsystem)
{
    delete subsystem;
}
}
