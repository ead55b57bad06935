// The vehicles tree: adding by name, finding with the deletion lock raised, the nearest vehicle,
// deleting, taking and moving members, and a destructor that waits for a locked vehicle without
// holding up the threads that use the tree.

#include "tests/vehicles/vehicle_fixture.h"
#include "tests/vehicles/vehicles_file_fixture.h"
#include "vehicles/vehicle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using vehicles::Vehicle;
using vehicles::VehiclesGroup;
using vehicles_file_fixture::Files;

namespace {

// The root holds Trucks and then Van; Trucks holds North, and North holds T12. The order matters,
// because the nearest-vehicle test relies on Trucks being walked before Van.
class Tree : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_manager = m_files.open();
        m_trucks = m_manager->vehiclesGroupAdd(L"Trucks", L"", nullptr);
        m_north = m_manager->vehiclesGroupAdd(L"North", L"Trucks", nullptr);
        m_van = m_manager->vehicleAdd(L"Van", L"", nullptr);
        m_t12 = m_manager->vehicleAdd(L"T12", L"North", nullptr);
        ASSERT_TRUE(m_trucks && m_north && m_van && m_t12);
    }
    std::vector<vehicles::AVehiclesBase*> members(const VehiclesGroup* group) const
    {
        std::vector<vehicles::AVehiclesBase*> out;
        group->children(out);
        return out;
    }

    // Declared before the manager so that it is destroyed after it: the folder has to outlast the
    // manager working in it.
    Files m_files;
    Files::Manager m_manager;
    VehiclesGroup* m_trucks = nullptr;
    VehiclesGroup* m_north = nullptr;
    Vehicle* m_van = nullptr;
    Vehicle* m_t12 = nullptr;
};

} // namespace

TEST_F(Tree, AddingByNameFindsWhatExistsAndRefusesSlashesAndUnknownParents)
{
    bool created = true;
    EXPECT_EQ(m_manager->vehiclesGroupAdd(L"North", L"Trucks", &created), m_north);
    EXPECT_FALSE(created);
    EXPECT_EQ(m_manager->vehiclesGroupAdd(L"South", L"Nowhere", &created), nullptr);
    EXPECT_EQ(m_manager->vehicleAdd(L"T12", L"Trucks", &created), m_t12) << "found below the group";
    EXPECT_EQ(m_manager->vehicleAdd(L"A/B", L"", &created), nullptr);
    EXPECT_EQ(m_manager->vehiclesGroupAdd(L"A/B", L"", &created), nullptr);
    EXPECT_FALSE(created);

    EXPECT_EQ(m_van->parentGroup(), m_manager.get());
    EXPECT_EQ(m_t12->parentGroup(), m_north);
    EXPECT_NE(m_van->id(), m_t12->id());
    EXPECT_TRUE(m_manager->vehicleExists(L"T12"));
    EXPECT_TRUE(m_manager->vehiclesGroupExists(L""));
    EXPECT_FALSE(m_manager->vehiclesGroupExists(L"T12"));
    // Counts the whole tree: Van at the root and T12 two groups down. A second T12 made by the
    // call on Trucks would show up here as 3.
    EXPECT_EQ(m_manager->vehiclesCount(), 2u);
}

TEST_F(Tree, FindersRaiseTheDeletionLockAndDeletingRefusesALockedVehicle)
{
    EXPECT_EQ(m_manager->findVehicle(999u), nullptr);
    // A successful find leaves the lock raised, and the caller has to lower it. Until
    // unlockDeletion runs, deleteChild returns false and T12 stays in North.
    Vehicle* found = m_manager->findVehicle(m_t12->id());
    ASSERT_EQ(found, m_t12);
    EXPECT_TRUE(m_t12->deletionLocked());
    EXPECT_FALSE(m_manager->deleteChild(m_t12));
    EXPECT_EQ(members(m_north).size(), 1u);
    m_t12->unlockDeletion();
    EXPECT_TRUE(m_manager->deleteChild(m_t12)) << "two levels down";
    EXPECT_TRUE(members(m_north).empty());
    EXPECT_FALSE(m_north->deleteChild(m_van)) << "not below that group";
}

TEST_F(Tree, TheNearestVehicleIsTheFirstMetAtEqualDistance)
{
    unsigned distance = 0;
    EXPECT_EQ(m_manager->findNearest(TmPoint<int>(0, 0), distance), nullptr);
    // With no position known the result is null and the distance becomes the largest 32-bit value,
    // replacing the 0 it started with.
    EXPECT_EQ(distance, 4294967295u);

    const velm::Date day(2024, 3, 9);
    // The two positions mirror each other, 1000000 on either side of the origin, so the distances
    // tie and the walking order decides.
    ASSERT_TRUE(m_t12->newVhlData(vehicle_fixture::record(day, velm::Time(10, 0, 0), 1000000, 0)));
    ASSERT_TRUE(m_van->newVhlData(vehicle_fixture::record(day, velm::Time(10, 0, 0), -1000000, 0)));
    Vehicle* nearest = m_manager->findNearest(TmPoint<int>(0, 0), distance);
    EXPECT_EQ(nearest, m_t12) << "the group Trucks was added before the vehicle Van";
    EXPECT_TRUE(m_t12->deletionLocked());
    EXPECT_FALSE(m_van->deletionLocked()) << "the loser's lock is lowered again";
    EXPECT_GT(distance, 0u);
    if (nearest)
        nearest->unlockDeletion();

    // Now Van is 100000 away and T12 1900000. T12 is met first, so its lock has to come down again
    // once Van beats it.
    nearest = m_manager->findNearest(TmPoint<int>(-900000, 0), distance);
    EXPECT_EQ(nearest, m_van);
    EXPECT_FALSE(m_t12->deletionLocked());
    if (nearest)
        nearest->unlockDeletion();
}

TEST_F(Tree, MovingAndTakingMembers)
{
    // Unlike deleteChild, which reaches T12 from the root, takeChild accepts direct members only.
    EXPECT_FALSE(m_manager->takeChild(m_t12)) << "not a direct member";
    // Allowing this would make Trucks and North each other's parent and cut both off from the
    // root.
    EXPECT_FALSE(m_north->moveChild(m_trucks)) << "into its own descendant";
    EXPECT_FALSE(m_trucks->moveChild(m_trucks)) << "into itself";
    EXPECT_EQ(m_trucks->parentGroup(), m_manager.get());

    ASSERT_TRUE(m_manager->moveChild(m_van));
    EXPECT_EQ(members(m_manager.get()).back(), m_van) << "moved to the end of its own group";
    ASSERT_TRUE(m_north->moveChild(m_van));
    EXPECT_EQ(m_van->parentGroup(), m_north);
    EXPECT_EQ(members(m_north).size(), 2u);
    EXPECT_FALSE(m_van->deletionLocked());
    EXPECT_FALSE(m_north->deletionLocked());
    ASSERT_TRUE(m_manager->moveChild(m_north));
    EXPECT_EQ(m_manager->vehiclesCount(), 2u);
}

TEST(TreeDestruction, WaitsForALockedVehicleWhileOtherThreadsStillWalkTheTree)
{
    Files files;
    Files::Manager manager = files.open();
    manager->vehiclesGroupAdd(L"Trucks", L"", nullptr);
    Vehicle* vehicle = manager->vehicleAdd(L"T1", L"Trucks", nullptr);
    // reset empties the smart pointer before it runs the deleter, so the holder thread needs a
    // plain pointer to the root.
    vehicles::VehiclesManager* root = manager.get();
    ASSERT_EQ(root->findVehicle(vehicle->id()), vehicle);

    std::atomic<bool> released{false};
    // The holder keeps walking the tree (which needs the root's member lock) until the
    // destruction has taken the members, then lets its vehicle go.
    std::thread holder([&] {
        while (root->vehiclesCount() != 0)
            std::this_thread::yield();
        vehicle->unlockDeletion();
        released = true;
    });
    // Blocks until the holder unlocks the vehicle. If the member lock were held during that wait,
    // vehiclesCount could not return, the vehicle would stay locked and both threads would hang.
    manager.reset();
    // The flag is set after the unlock, so reset can return before it is true; the join makes the
    // check below reliable.
    holder.join();
    EXPECT_TRUE(released);
}
