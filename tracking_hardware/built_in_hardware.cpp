#include "tracking_hardware/built_in_hardware.h"

namespace thd {

// The built-in unit's driver is not part of this build yet; until it is, createTHDClass
// answers null as it does when the object cannot be made.
ATrackingHardware* createBuiltInHardware()
{
    return nullptr;
}

} // namespace thd
