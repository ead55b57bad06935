// The library's two exports: the routing subsystem by its identifier, compared exactly.

#include "rtg_qt/routing_subsystem.h"

#include "bss/an_application.h"
#include "common/log_file.h"

#include <cstring>

extern "C" {

bss::ASubsystem* createSys(const char* id, bss::AnApplication* application)
{
    if (id == nullptr || application == nullptr || std::strcmp(id, "RTGSYS") != 0)
        return nullptr;
    // The core reads its maps from the atlas: without one there is nothing to route on.
    if (application->atlasComposer() == nullptr) {
        g_log.warning(false, L"Routing: no atlas, the routing subsystem is not made");
        return nullptr;
    }
    return new rtg_qt::RoutingSubsystem(*application, *application->atlasComposer());
}

void destroySys(bss::ASubsystem* subsystem)
{
    if (auto* routing = dynamic_cast<rtg_qt::RoutingSubsystem*>(subsystem))
        routing->destroyWhenIdle();
    else
        delete subsystem;
}
}
