#include "vehicles/vehicle_scheduler_task_user_data.h"

#include <cwchar>

namespace vehicles {

VehicleSchedulerTaskUserData::VehicleSchedulerTaskUserData(
    std::uint32_t vehicleId, const thd::TrackingHardwareActionDefinition& actionDefinition,
    const std::uint32_t& deviceType)
    : ASchedulerTaskUserData(ownerText(vehicleId)), m_actionDefinition(actionDefinition), m_deviceType(deviceType)
{
}

std::wstring VehicleSchedulerTaskUserData::ownerText(std::uint32_t vehicleId)
{
    return L"__vehicle_" + std::to_wstring(vehicleId);
}

bool VehicleSchedulerTaskUserData::isEqual(const scheduler::ASchedulerTaskUserData* other) const
{
    const auto* theirs = dynamic_cast<const VehicleSchedulerTaskUserData*>(other);
    return theirs && theirs->m_actionDefinition.name() == m_actionDefinition.name() &&
           theirs->m_deviceType == m_deviceType;
}

scheduler::ASchedulerTaskUserData* VehicleSchedulerTaskUserData::clone() const
{
    unsigned vehicleId = 0;
    std::swscanf(owner().c_str(), L"__vehicle_%u", &vehicleId);
    return new VehicleSchedulerTaskUserData(vehicleId, m_actionDefinition, m_deviceType);
}

} // namespace vehicles
