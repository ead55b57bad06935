// The module functions that own the one engine instance of the process.

#include "routing/a_routing.h"
#include "routing/routing_provider.h"

#include <new>

namespace routing {

namespace {

ARouting* g_instance = nullptr;

} // namespace

ARouting* createNewRoutingModulePreview()
{
    delete g_instance;
    g_instance = new (std::nothrow) RoutingProvider();
    return g_instance;
}

ARouting* getLastInstancePreview()
{
    return g_instance;
}

void destroyRoutingModulePreview(ARouting*)
{
    delete g_instance;
    g_instance = nullptr;
}

} // namespace routing
