// The entry points of the map view plug-in: the subsystem of an identifier, compared exactly
// (letter case included), and its destruction inside the library that made it.

#include "plugins/mapview/mpv_sys.h"

#include <QString>

extern "C" bss::ASubsystem* createSys(const char* id, bss::AnApplication* application)
{
    if (!id || !application)
        return nullptr;
    const QString name = QString::fromLatin1(id);
    if (name == QLatin1String("MPVSYS"))
        return new MpvSys(*application);
    return nullptr;
}

extern "C" void destroySys(bss::ASubsystem* subsystem) { delete subsystem; }
