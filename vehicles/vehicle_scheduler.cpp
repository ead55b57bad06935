// The scheduled tasks of a vehicle.

#include "vehicles/vehicle.h"

#include "tracking_hardware/a_tracking_hardware.h"
#include "vehicles/vehicle_scheduler_task_user_data.h"

#include <algorithm>

namespace vehicles {

using synchronisation::MutexLocker;

namespace {

const thd::TrackingHardwareActionDefinition* taskAction(const scheduler::SchedulerTask& task)
{
    const auto* data = dynamic_cast<const VehicleSchedulerTaskUserData*>(task.userData());
    return data ? &data->actionDefinition() : nullptr;
}

} // namespace

void Vehicle::schedulerTaskAdd(const scheduler::SchedulerTask& task)
{
    scheduler::SchedulerTask copy(task);
    if (scheduler::ASchedulerTaskUserData* data = copy.userData())
        data->setOwner(VehicleSchedulerTaskUserData::ownerText(id()));
    MutexLocker locker(m_schedulerTasks.mutex());
    m_schedulerTasks.list().push_back(std::move(copy));
}

bool Vehicle::schedulerTaskDelete(const scheduler::SchedulerTask& task)
{
    MutexLocker locker(m_schedulerTasks.mutex());
    std::vector<scheduler::SchedulerTask>& tasks = m_schedulerTasks.list();
    const auto found = std::find(tasks.begin(), tasks.end(), task);
    if (found == tasks.end())
        return false;
    tasks.erase(found);
    return true;
}

bool Vehicle::schedulerTaskDelete(const std::string& actionId)
{
    MutexLocker locker(m_schedulerTasks.mutex());
    std::vector<scheduler::SchedulerTask>& tasks = m_schedulerTasks.list();
    const auto erased = std::erase_if(tasks, [&actionId](const scheduler::SchedulerTask& task) {
        const thd::TrackingHardwareActionDefinition* action = taskAction(task);
        return action && action->name() == actionId;
    });
    return erased > 0;
}

bool Vehicle::schedulerTaskSetEnabled(const scheduler::SchedulerTask& task, bool enabled)
{
    MutexLocker locker(m_schedulerTasks.mutex());
    std::vector<scheduler::SchedulerTask>& tasks = m_schedulerTasks.list();
    const auto found = std::find(tasks.begin(), tasks.end(), task);
    if (found == tasks.end())
        return false;
    found->setEnabled(enabled);
    return true;
}

bool Vehicle::schedulerTaskLoad(bool enabled, bool visible, scheduler::SchedulerTask::Type type, std::uint32_t time1,
                                std::uint32_t time2, unsigned dayMask, unsigned hourMask, const std::string& actionId,
                                unsigned deviceType, const velm::DateTime& lastRun, unsigned runs)
{
    const thd::ATrackingHardware* hw = hardware();
    const thd::TrackingHardwareActionDefinition* definition = hw ? hw->actionDefinition(actionId) : nullptr;
    // Tasks of actions the hardware does not offer are dropped (and so not written back).
    if (!definition)
        return false;
    scheduler::SchedulerTask task(enabled, visible, type, time1, time2, dayMask, hourMask,
                                  new VehicleSchedulerTaskUserData(id(), *definition, deviceType));
    task.setRun(lastRun, runs);
    MutexLocker locker(m_schedulerTasks.mutex());
    m_schedulerTasks.list().push_back(std::move(task));
    return true;
}

} // namespace vehicles
