// The plug-in's two exports, by which the tracker makes and frees its hardware object.

#include "thdQtVelm/tracking_hardware_qt_velm.h"

#include <new>

extern "C" {

__attribute__((visibility("default"))) thd::ATrackingHardware* createTHDClass()
{
    try {
        // The host holds the hardware interface, not the QObject part.
        return static_cast<thd::ATrackingHardware*>(new thdqt_velm::TrackingHardwareQtVelm());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

__attribute__((visibility("default"))) void destroyTHDClass(thd::ATrackingHardware* hardware)
{
    delete hardware;
}
}
