#pragma once

// A group of the vehicles tree: vehicles and further groups, owned, in the order added. Answers
// what the rest of the system asks of the whole tree below it (find a vehicle, visit them all,
// the nearest to a map point) and deletes, takes and moves members safely while other threads use
// vehicles: every finder raises the deletion lock of the vehicle it returns, and deleting refuses
// (or, in the destructor, waits for) a locked object.

#include "common/tm_point.h"
#include "vehicles/a_vehicles_base.h"

namespace vehicles {

class Vehicle;

class ROVENNA_EXPORT VehiclesGroup : public AVehiclesBase {
public:
    static constexpr unsigned m_type = 2;

    using VehicleTest = bool (*)(const Vehicle* vehicle, const void* data);
    using VehicleVisit = void (*)(Vehicle* vehicle, const void* data);

    VehiclesGroup(VehiclesGroup* parentGroup, const std::wstring& name, beacon::Doc* vehiclesXmlDoc,
                  const std::wstring& vhlFilesRootPath);

    unsigned type() const override { return m_type; }
    void vehiclePropertyDefinitionAdded(const VehiclePropertyDefinition* definition) override;
    void vehiclePropertyDefinitionRemoved(const std::wstring& id) override;
    bool vehiclesHierarchyRead(const VehiclesManager* manager, const std::wstring& path, beacon::ROperator& reader,
                               const std::vector<thd::ATrackingHardware*>& hardware,
                               const std::list<VehiclePropertyDefinition>& definitions) override;
    bool vehiclesHierarchyWrite(const std::wstring& path, VehicleElements& elements) const override;

    void children(std::vector<AVehiclesBase*>& out) const;
    // The first vehicle of the tree (depth-first, member order) passing the test, with its
    // deletion lock raised; the caller lowers it with unlockDeletion.
    Vehicle* findVehicle(VehicleTest test, const void* data) const;
    Vehicle* findVehicle(unsigned id) const;
    void forAllVehicles(VehicleVisit visit, const void* data) const;
    // The vehicle whose newest position lies nearest to the point, deletion lock raised, and its
    // distance in metres; null and 4294967295 when no vehicle has a position.
    Vehicle* findNearest(TmPoint<int> point, unsigned& distance);
    unsigned vehiclesCount() const;

    // Deletes the object wherever it lies below this group; false when it is not there or its
    // deletion lock is raised.
    bool deleteChild(const AVehiclesBase* object);
    // Removes a direct member without deleting it.
    bool takeChild(const AVehiclesBase* object);
    // Moves a vehicle or group from its parent into this group. A group is never moved into
    // itself or below itself: that would cut it off the tree and make every walk endless.
    bool moveChild(AVehiclesBase* object);

    // True when object is this group or lies below it.
    bool contains(const AVehiclesBase* object) const;

protected:
    friend class VehiclesManager;

    static bool testVehicleId(const Vehicle* vehicle, const void* id);
    // Waits for each member's deletion lock to fall, then deletes it.
    ~VehiclesGroup() override;
    void appendChild(AVehiclesBase* child);
    // The manager guards its tree with the root's member lock while saving.
    synchronisation::Mutex& childrenMutex() const { return m_childrenMutex; }

private:
    std::vector<AVehiclesBase*> m_children;
    mutable synchronisation::Mutex m_childrenMutex;
};

} // namespace vehicles
