#pragma once

// The user data of a vehicle's scheduled task: which action to run, over which kind of device,
// for which vehicle (the owner text "__vehicle_<id>").

#include "common/rovenna_export.h"
#include "scheduler/scheduler_task.h"
#include "tracking_hardware/tracking_hardware_action.h"

#include <cstdint>

namespace vehicles {

class ROVENNA_EXPORT VehicleSchedulerTaskUserData : public scheduler::ASchedulerTaskUserData {
public:
    VehicleSchedulerTaskUserData(std::uint32_t vehicleId, const thd::TrackingHardwareActionDefinition& actionDefinition,
                                 const std::uint32_t& deviceType);

    // The same action id and device type; the owners are not compared.
    bool isEqual(const scheduler::ASchedulerTaskUserData* other) const override;
    // The vehicle id is read back from the owner text.
    scheduler::ASchedulerTaskUserData* clone() const override;

    static std::wstring ownerText(std::uint32_t vehicleId);

    const thd::TrackingHardwareActionDefinition& actionDefinition() const { return m_actionDefinition; }
    std::uint32_t deviceType() const { return m_deviceType; }

private:
    thd::TrackingHardwareActionDefinition m_actionDefinition;
    std::uint32_t m_deviceType;
};

} // namespace vehicles
