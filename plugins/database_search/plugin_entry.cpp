// The library's two exports: the search core or the search subsystem by its identifier, compared
// exactly.

#include "database_search/dbs_sys.h"

#include <cstring>

extern "C" {

bss::ASubsystem* createSys(const char* id, bss::AnApplication* application)
{
    if (id == nullptr || application == nullptr)
        return nullptr;
    if (std::strcmp(id, "DBSCORE") == 0)
        return new DbsCore(*application);
    if (std::strcmp(id, "DBSSYS") == 0)
        return new DbsSys(*application);
    return nullptr;
}

void destroySys(bss::ASubsystem* subsystem)
{
    delete subsystem;
}
}
