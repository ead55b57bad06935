// Runs with unique ids, vehicle actions with their status and deletion lock, and the queues.

#include "tests/vehicles/vehicle_fixture.h"
#include "tracking_hardware/tracking_hardware_action.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>

using thd::TrackingHardwareAction;
using thd::VehicleAction;
using thd::VehicleActions;
using vehicle_fixture::TestVehicle;

// The draws are compared with one another although no run is made from them, so an id must not
// come twice even when nothing alive carries it. The two excluded values are 0 and 2147483647, the
// largest signed 32-bit number.
TEST(UniqueIds, HundredThousandDrawsGiveNoDuplicateAndNeverTheEnds)
{
    std::unordered_set<std::uint32_t> seen;
    for (int k = 0; k < 100000; ++k) {
        const std::uint32_t id = TrackingHardwareAction::uniqueId();
        ASSERT_NE(id, 0u);
        ASSERT_NE(id, 2147483647u);
        // insert() reports false in second when the id was already in the set. ASSERT ends the
        // test at the first duplicate, so a broken draw does not print thousands of failures.
        ASSERT_TRUE(seen.insert(id).second) << "duplicate " << id;
    }
}

TEST(UniqueIds, AnIdCarriedByALiveRunIsNotDrawn)
{
    // Runs made with ids of their own (a restored request) keep those ids from the draw.
    std::vector<std::unique_ptr<TrackingHardwareAction>> runs;
    std::unordered_set<std::uint32_t> held;
    for (std::uint32_t id = 1; id <= 2000; ++id) {
        // The vector keeps the 2000 runs alive until the test ends, with the ids 1000, 2000 and so
        // on up to 2000000. If the runs ended before the draws, the test would no longer show that
        // live runs hold their ids.
        runs.push_back(std::make_unique<TrackingHardwareAction>(id * 1000));
        held.insert(id * 1000);
    }
    for (int k = 0; k < 20000; ++k)
        ASSERT_EQ(held.count(TrackingHardwareAction::uniqueId()), 0u);
}

TEST(VehicleAction, CopiesTheRunAndStartsQueued)
{
    TestVehicle vehicle(3);
    // The values 77, 5 and "cmd" differ from one another and from the defaults, so a field that is
    // mixed up or not copied shows in the checks below.
    const TrackingHardwareAction run(thd::TrackingHardwareActionDefinition("track", L"Track", false, true, true, true,
                                                                           true, velm::Version(), velm::Version()),
                                     TrackingHardwareAction::uniqueId(), 77, 5, "cmd");
    const VehicleAction action(run, vehicle, device::DeviceTypeTcpIp, true);
    EXPECT_EQ(action.id(), run.id());
    EXPECT_EQ(action.name(), "track");
    EXPECT_EQ(action.userDataUbig(), 77u);
    EXPECT_EQ(action.userDataUint(), 5u);
    EXPECT_EQ(action.userDataString(), "cmd");
    EXPECT_EQ(action.outputDataUbig(), 0u);
    EXPECT_EQ(action.status(), thd::actionQueued);
    // A new action reports the largest 32-bit unsigned value here, not 0, until additional
    // information is set.
    EXPECT_EQ(action.statusAdditionalInfo(), 4294967295u);
    EXPECT_FALSE(action.executionStartTime().valid());
    EXPECT_FALSE(action.persistentResumed());
    EXPECT_TRUE(action.scheduled());
    EXPECT_EQ(action.deviceType(), device::DeviceTypeTcpIp);
    EXPECT_EQ(&action.vehicle(), &vehicle);
    // The copy has the same id and values as its original and still compares unequal, so == cannot
    // be used to find an action by its content.
    EXPECT_FALSE(action == VehicleAction(action));
}

TEST(VehicleAction, FinishedExactlyAboveSixtyThree)
{
    TestVehicle vehicle(4);
    VehicleAction action(TrackingHardwareAction(TrackingHardwareAction::uniqueId()), vehicle, device::DeviceTypeCom,
                         false);
    const struct {
        thd::VehicleActionStatus status;
        bool finished;
    } cases[] = {{thd::actionQueued, false},   {thd::actionStopSent, false}, {thd::actionFinished, true},
                 {thd::actionCancelled, true}, {thd::actionFailed, true},    {thd::actionExecuting, false}};
    // One action goes through all the cases in turn. The step from actionFailed to actionExecuting
    // shows that finished() follows the current status and does not stay true once it has been.
    for (const auto& c : cases) {
        action.setStatus(c.status);
        EXPECT_EQ(action.finished(), c.finished) << c.status;
    }
}

TEST(VehicleAction, PendingStopRequestsFollowStatusCopiesAndDeletion)
{
    // The count is of every live action: compared with what it was before this test's actions.
    const unsigned before = VehicleAction::pendingStopRequests();
    TestVehicle vehicle(9);
    // The action is on the heap so that reset() can end it while the test goes on to check the
    // count.
    auto action = std::make_unique<VehicleAction>(TrackingHardwareAction(TrackingHardwareAction::uniqueId()), vehicle,
                                                  device::DeviceTypeTcpIp, false);
    action->setStatus(thd::actionStopRequested);
    // Setting the same status again must not count the action twice, so the sum stays at before +
    // 1.
    action->setStatus(thd::actionStopRequested);
    EXPECT_EQ(VehicleAction::pendingStopRequests(), before + 1);
    {
        // The copy takes over the status and so counts as a pending request of its own. Its end at
        // the closing brace takes back exactly that one.
        const VehicleAction copy(*action);
        EXPECT_EQ(VehicleAction::pendingStopRequests(), before + 2);
    }
    EXPECT_EQ(VehicleAction::pendingStopRequests(), before + 1);
    action->setStatus(thd::actionStopSent);
    EXPECT_EQ(VehicleAction::pendingStopRequests(), before);
    action->setStatus(thd::actionStopRequested);
    // The action ends while its stop is still requested, so its destruction must lower the count.
    // Otherwise the count would stay one too high for the rest of the process.
    action.reset();
    EXPECT_EQ(VehicleAction::pendingStopRequests(), before);
}

TEST(VehicleAction, EachActionAndCopyHoldsTheVehiclesDeletionLock)
{
    // A raw pointer, because the successful deleteVehiclesClass() at the end is what frees the
    // vehicle. An owner on the stack would delete it a second time.
    auto* vehicle = new TestVehicle(5);
    {
        const VehicleAction action(TrackingHardwareAction(TrackingHardwareAction::uniqueId()), *vehicle,
                                   device::DeviceTypeCom, false);
        // createCopy() hands over an object the caller must delete. Its static type is the base
        // definition, and the cast to a reference throws if the copy is not a VehicleAction.
        std::unique_ptr<thd::TrackingHardwareActionDefinition> copy(action.createCopy());
        EXPECT_EQ(&dynamic_cast<VehicleAction&>(*copy).vehicle(), vehicle);
        EXPECT_FALSE(vehicles::AVehiclesBase::deleteVehiclesClass(vehicle));
        // One of two locks goes with the copy and the vehicle must still refuse deletion, so the
        // locks have to be counted; a plain flag would be cleared here.
        copy.reset();
        EXPECT_TRUE(vehicle->deletionLocked());
        EXPECT_FALSE(vehicles::AVehiclesBase::deleteVehiclesClass(vehicle));
    }
    EXPECT_FALSE(vehicle->deletionLocked());
    EXPECT_TRUE(vehicles::AVehiclesBase::deleteVehiclesClass(vehicle));
}

TEST(VehicleAction, AnActionOfAnotherThreadBlocksTheDelete)
{
    auto* vehicle = new TestVehicle(6);
    std::mutex mutex;
    std::condition_variable changed;
    int stage = 0; // 1: the worker holds an action; 2: the delete was refused; 3: the action is gone
    std::thread worker([&] {
        // The action is made before the mutex is taken. Declared first, it is destroyed last, when
        // the worker no longer holds the mutex.
        const VehicleAction action(TrackingHardwareAction(TrackingHardwareAction::uniqueId()), *vehicle,
                                   device::DeviceTypeModem, false);
        std::unique_lock<std::mutex> lock(mutex);
        stage = 1;
        changed.notify_all();
        changed.wait(lock, [&] { return stage == 2; });
        lock.unlock();
        // The action ends here, before stage 3 is announced.
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is tested before sleeping, so a notification sent before this thread gets
        // here is not missed, and a spurious wake-up does no harm.
        changed.wait(lock, [&] { return stage == 1; });
        EXPECT_FALSE(vehicles::AVehiclesBase::deleteVehiclesClass(vehicle));
        // Stage 2 comes only after the refused delete. If it were set earlier, the worker could
        // drop its action first and the delete would succeed.
        stage = 2;
        changed.notify_all();
    }
    // After join() the worker's action is certainly destroyed, so the delete that follows must
    // succeed.
    worker.join();
    EXPECT_TRUE(vehicles::AVehiclesBase::deleteVehiclesClass(vehicle));
}

TEST(VehicleActions, QueueOperationsAndTheirEdges)
{
    TestVehicle first(7);
    TestVehicle second(8);
    const TrackingHardwareAction run(TrackingHardwareAction::uniqueId());
    VehicleAction a(run, first, device::DeviceTypeCom, false);
    VehicleAction b(run, second, device::DeviceTypeCom, false);
    VehicleAction c(TrackingHardwareAction(TrackingHardwareAction::uniqueId()), second, device::DeviceTypeCom, false);
    // The queue is given pointers to actions that live on the stack, so it must not delete them.
    VehicleActions queue;
    // Popping an empty queue must do nothing, and front() then gives null instead of an invalid
    // reference.
    queue.pop_front();
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.front(), nullptr);
    queue.push_back(&b);
    // The order is now a, b, c although b was added first. Positions count from 0, so action(2) is
    // c and action(3) is past the end and gives null.
    queue.push_front(&a);
    queue.push_back(&c);
    EXPECT_EQ(queue.size(), 3u);
    EXPECT_EQ(queue.action(2), &c);
    EXPECT_EQ(queue.action(3), nullptr);
    // Two actions made from one run carry its id; find gives the first.
    EXPECT_EQ(queue.find(run.id()), &a);
    EXPECT_EQ(queue.find(c.id()), &c);
    EXPECT_EQ(queue.find(0u), nullptr);
    // The search by vehicle also gives the first match: b and c both belong to second, and b
    // stands before c.
    EXPECT_EQ(queue.find(second), &b);
    // This action shares its id with a and b and its vehicle with a, but was never queued. erase()
    // must go by the pointer; matching by id would remove a.
    VehicleAction other(run, first, device::DeviceTypeCom, false);
    EXPECT_FALSE(queue.erase(&other));
    EXPECT_EQ(queue.size(), 3u);
    EXPECT_TRUE(queue.erase(&b));
    EXPECT_EQ(queue.find(second), &c);
    // The calls up to unlock() come from the thread that holds the lock, so they must not wait for
    // it, or the test would hang here. With b erased the queue is a, c, and one pop leaves c in
    // front.
    queue.lock();
    queue.pop_front();
    EXPECT_EQ(queue.front(), &c);
    queue.unlock();
}
