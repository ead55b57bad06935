/*
 * Creates the built-in hardware as a new object that the caller owns.
 */
#include "tracking_hardware/built_in_hardware.h"

#include "thd_velm/tracking_hardware_velm.h"

namespace thd {

ATrackingHardware* createBuiltInHardware()
{
    return new thd_velm::TrackingHardwareVelm();
}

} // namespace thd
