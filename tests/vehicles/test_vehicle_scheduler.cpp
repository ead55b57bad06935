// A vehicle's scheduled tasks: copies owned by the vehicle, finding tasks by their schedule and
// purpose, and loading only tasks of actions that the vehicle's hardware offers.

#include "tests/vehicles/vehicle_fixture.h"
#include "tracking_hardware/a_tracking_hardware.h"
#include "vehicles/vehicle_scheduler_task_user_data.h"

#include <gtest/gtest.h>

#include <memory>

using scheduler::SchedulerTask;
using thd::TrackingHardwareActionDefinition;
using vehicle_fixture::TestVehicle;
using vehicles::VehicleSchedulerTaskUserData;

namespace {

// Only the id varies, so two definitions made from the same id compare equal.
TrackingHardwareActionDefinition action(const std::string& id)
{
    return TrackingHardwareActionDefinition(id, L"", false, true, true, true, false, velm::Version(), velm::Version());
}

// The defaults make tasks that differ just in what a test passes: vehicle, action, hour mask or
// device. Each task gets newly allocated user data of its own.
SchedulerTask daily(std::uint32_t vehicleId, const std::string& actionId, unsigned hourMask = SchedulerTask::kAllHours,
                    unsigned device = device::DeviceTypeCom)
{
    return SchedulerTask(true, true, SchedulerTask::Daily, velm::Time(7, 30, 0).value(), SchedulerTask::kNoTime,
                         SchedulerTask::kAllDays, hourMask,
                         new VehicleSchedulerTaskUserData(vehicleId, action(actionId), device));
}

// Offers the single action "locate". Executing does nothing, since the tests only load tasks and
// run none.
class LocatingHardware : public thd::ATrackingHardware {
public:
    LocatingHardware() { m_actionsDefinitions = {action("locate")}; }
    std::wstring name() const override { return L"TEST"; }
    void actionExecute(thd::VehicleAction&, device::ADevice&) override {}
};

} // namespace

TEST(VehicleTasks, AddingKeepsACopyOwnedByTheVehicle)
{
    TestVehicle vehicle(12);
    // Made out for vehicle 99 on purpose: adding it to vehicle 12 must rewrite the owner in the
    // stored copy and leave the original's owner alone.
    SchedulerTask task = daily(99, "locate");
    vehicle.schedulerTaskAdd(task);
    // Changed after the adding; if the vehicle shared the task, the stored one would be disabled
    // too.
    task.setEnabled(false);
    const std::vector<SchedulerTask> tasks = vehicle.schedulerTasks().tasks();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_TRUE(tasks[0].enabled());
    EXPECT_EQ(tasks[0].userData()->owner(), L"__vehicle_12");
    EXPECT_EQ(task.userData()->owner(), L"__vehicle_99");
    // Separate user data objects are needed as well, because a shared one could not name two
    // owners.
    EXPECT_NE(tasks[0].userData(), task.userData());
}

TEST(VehicleTasks, TasksAreFoundByScheduleAndPurpose)
{
    TestVehicle vehicle(1);
    // The two tasks differ in the hour mask alone, so that mask decides which of them a search
    // finds.
    vehicle.schedulerTaskAdd(daily(1, "locate", 0x0000FF));
    vehicle.schedulerTaskAdd(daily(1, "locate", 0x00FF00));
    // The owner is not compared, the hour mask is.
    EXPECT_TRUE(vehicle.schedulerTaskSetEnabled(daily(5, "locate", 0x00FF00), false));
    // The second task was the one matched, through its mask and in spite of owner 5; the first
    // must stay enabled.
    EXPECT_TRUE(vehicle.schedulerTasks().tasks()[0].enabled());
    EXPECT_FALSE(vehicle.schedulerTasks().tasks()[1].enabled());
    // The first search fails on the hour mask, the second on the device alone. The third agrees in
    // both and deletes.
    EXPECT_FALSE(vehicle.schedulerTaskDelete(daily(1, "locate", 0xFF0000)));
    EXPECT_FALSE(vehicle.schedulerTaskDelete(daily(1, "locate", 0x0000FF, device::DeviceTypeModem)));
    EXPECT_TRUE(vehicle.schedulerTaskDelete(daily(1, "locate", 0x0000FF)));
    EXPECT_EQ(vehicle.schedulerTasks().size(), 1u);

    // Run-now tasks compare without their time words; once-tasks with both.
    const auto once = [](std::uint32_t time, std::uint32_t date, SchedulerTask::Type type) {
        // The action, device, days and hours are fixed, so a difference between two of these tasks
        // can come only from the type and the two time words.
        return SchedulerTask(true, true, type, time, date, SchedulerTask::kAllDays, SchedulerTask::kAllHours,
                             new VehicleSchedulerTaskUserData(1, action("track"), device::DeviceTypeCom));
    };
    EXPECT_TRUE(once(1, 2, SchedulerTask::RunNow) == once(3, 4, SchedulerTask::RunNow));
    EXPECT_FALSE(once(1, 2, SchedulerTask::Once) == once(1, 4, SchedulerTask::Once));
    // Periodic tasks with the same first time word are equal although their second words are 2 and
    // 4, a difference that keeps once-tasks apart.
    EXPECT_TRUE(once(1, 2, SchedulerTask::Periodic) == once(1, 4, SchedulerTask::Periodic));
}

TEST(VehicleTasks, DeletingByActionRemovesEveryTaskOfIt)
{
    TestVehicle vehicle(1);
    // Different hour masks make three distinct tasks of one action, which a deletion by schedule
    // would have to remove one by one.
    for (unsigned mask : {1u, 2u, 4u})
        vehicle.schedulerTaskAdd(daily(1, "track", mask));
    vehicle.schedulerTaskAdd(daily(1, "locate"));
    // A string argument selects deletion by action name. The result tells whether anything was
    // removed, so an action without tasks gives false.
    EXPECT_FALSE(vehicle.schedulerTaskDelete(std::string("download_history")));
    EXPECT_TRUE(vehicle.schedulerTaskDelete(std::string("track")));
    const std::vector<SchedulerTask> left = vehicle.schedulerTasks().tasks();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(dynamic_cast<VehicleSchedulerTaskUserData*>(left[0].userData())->actionDefinition().name(), "locate");
}

TEST(VehicleTasks, UserDataCompareByActionAndDeviceAndCloneTheirVehicle)
{
    // The two differ only in the vehicle, which the comparison leaves out.
    const VehicleSchedulerTaskUserData of7(7, action("locate"), device::DeviceTypeTcpIp);
    const VehicleSchedulerTaskUserData of8(8, action("locate"), device::DeviceTypeTcpIp);
    EXPECT_TRUE(of7.isEqual(&of8));
    EXPECT_FALSE(of7.isDifferent(&of8));
    EXPECT_TRUE(of7.isDifferent(nullptr));
    // Has the same owner as of7 but is of the base class, without action or device. Equal owners
    // are not enough.
    const scheduler::ASchedulerTaskUserData plain(L"__vehicle_7");
    EXPECT_FALSE(of7.isEqual(&plain));
    // The caller owns the clone, hence the unique_ptr.
    std::unique_ptr<scheduler::ASchedulerTaskUserData> clone(of7.clone());
    // A cast to a reference throws if the clone is not of the derived class, so a clone reduced to
    // its base would fail here.
    const auto& copy = dynamic_cast<const VehicleSchedulerTaskUserData&>(*clone);
    EXPECT_EQ(copy.owner(), L"__vehicle_7");
    EXPECT_EQ(copy.actionDefinition(), action("locate"));
    EXPECT_EQ(copy.deviceType(), static_cast<std::uint32_t>(device::DeviceTypeTcpIp));
}

TEST(VehicleTasks, OnlyTasksOfActionsTheHardwareOffersAreLoaded)
{
    TestVehicle vehicle(3);
    // Only the action id varies between calls, so it and the hardware set on the vehicle decide
    // the result. The closing 2 is the number of runs, checked below.
    const auto load = [&](const std::string& actionId) {
        return vehicle.schedulerTaskLoad(true, true, SchedulerTask::Daily, 0x070000, 0, 0x7F, 0xFFFFFF, actionId,
                                         device::DeviceTypeCom, velm::DateTime(), 2);
    };
    // Without hardware no action is on offer, so even "locate" is refused. The same call succeeds
    // once the hardware is set.
    EXPECT_FALSE(load("locate")) << "a vehicle without hardware";
    LocatingHardware hardware;
    vehicle.setHardware(&hardware);
    EXPECT_FALSE(load("track"));
    EXPECT_TRUE(load("locate"));
    const std::vector<SchedulerTask> tasks = vehicle.schedulerTasks().tasks();
    // One task shows that the two refused loads left nothing behind.
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].runs(), 2u);
    // The owner is not among the arguments of the load; it comes from the vehicle itself.
    EXPECT_EQ(tasks[0].userData()->owner(), L"__vehicle_3");
}
