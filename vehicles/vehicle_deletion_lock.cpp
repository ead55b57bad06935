// The deletion lock of a vehicle as the tracking-hardware layer declares it for its vehicle actions.

#include "tracking_hardware/tracking_hardware_action.h"
#include "vehicles/vehicle.h"

namespace thd {

void lockVehicleDeletion(vehicles::Vehicle& vehicle)
{
    vehicle.lockDeletion();
}

void unlockVehicleDeletion(vehicles::Vehicle& vehicle)
{
    vehicle.unlockDeletion();
}

} // namespace thd
