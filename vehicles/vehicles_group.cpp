#include "vehicles/vehicles_group.h"

#include "beacon/doc.h"
#include "beacon/rwb_operator.h"
#include "common/exception.h"
#include "common/log_file.h"
#include "common/velm_math.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_elements.h"
#include "vehicles/vehicles_manager.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

namespace vehicles {

using synchronisation::MutexLocker;

VehiclesGroup::VehiclesGroup(VehiclesGroup* parentGroup, const std::wstring& name, beacon::Doc* vehiclesXmlDoc,
                             const std::wstring& vhlFilesRootPath)
    : AVehiclesBase(parentGroup, name, vehiclesXmlDoc, vhlFilesRootPath)
{
}

VehiclesGroup::~VehiclesGroup()
{
    // The members leave the vector first, so the wait below holds no lock of this group: a thread
    // that holds a deletion lock may still walk the tree (and find nothing here) and lower it.
    std::vector<AVehiclesBase*> members;
    {
        MutexLocker locker(m_childrenMutex);
        members.swap(m_children);
    }
    for (AVehiclesBase* member : members) {
        bool told = false;
        while (!deleteVehiclesClass(member)) {
            if (!told)
                g_log.warning(false, L"Waiting for '%ls' to be released before it is deleted.", member->name().c_str());
            told = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    }
}

void VehiclesGroup::appendChild(AVehiclesBase* child)
{
    MutexLocker locker(m_childrenMutex);
    m_children.push_back(child);
}

void VehiclesGroup::vehiclePropertyDefinitionAdded(const VehiclePropertyDefinition* definition)
{
    MutexLocker locker(m_childrenMutex);
    for (AVehiclesBase* member : m_children)
        member->vehiclePropertyDefinitionAdded(definition);
}

void VehiclesGroup::vehiclePropertyDefinitionRemoved(const std::wstring& id)
{
    MutexLocker locker(m_childrenMutex);
    for (AVehiclesBase* member : m_children)
        member->vehiclePropertyDefinitionRemoved(id);
}

void VehiclesGroup::children(std::vector<AVehiclesBase*>& out) const
{
    MutexLocker locker(m_childrenMutex);
    out = m_children;
}

Vehicle* VehiclesGroup::findVehicle(VehicleTest test, const void* data) const
{
    MutexLocker locker(m_childrenMutex);
    for (AVehiclesBase* member : m_children) {
        if (member->type() == Vehicle::m_type) {
            auto* vehicle = static_cast<Vehicle*>(member);
            if (test(vehicle, data)) {
                vehicle->lockDeletion();
                return vehicle;
            }
        } else if (Vehicle* found = static_cast<VehiclesGroup*>(member)->findVehicle(test, data)) {
            return found;
        }
    }
    return nullptr;
}

bool VehiclesGroup::testVehicleId(const Vehicle* vehicle, const void* id)
{
    return vehicle->id() == static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(id));
}

Vehicle* VehiclesGroup::findVehicle(unsigned id) const
{
    return findVehicle(testVehicleId, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(id)));
}

void VehiclesGroup::forAllVehicles(VehicleVisit visit, const void* data) const
{
    MutexLocker locker(m_childrenMutex);
    for (AVehiclesBase* member : m_children) {
        if (member->type() == Vehicle::m_type)
            visit(static_cast<Vehicle*>(member), data);
        else
            static_cast<VehiclesGroup*>(member)->forAllVehicles(visit, data);
    }
}

Vehicle* VehiclesGroup::findNearest(TmPoint<int> point, unsigned& distance)
{
    MutexLocker locker(m_childrenMutex);
    distance = std::numeric_limits<unsigned>::max();
    Vehicle* nearest = nullptr;
    const auto take = [&](Vehicle* vehicle, unsigned metres) {
        if (nearest)
            nearest->unlockDeletion();
        nearest = vehicle;
        distance = metres;
    };
    for (AVehiclesBase* member : m_children) {
        if (member->type() == Vehicle::m_type) {
            auto* vehicle = static_cast<Vehicle*>(member);
            const vhl::VhlData last = vehicle->vhlDataLast(false);
            if (!last.coordinateValid())
                continue;
            const double metres = velm::orthodrome(point, last.coordinate());
            if (metres < distance) {
                vehicle->lockDeletion();
                take(vehicle, static_cast<unsigned>(metres));
            }
        } else {
            unsigned metres = 0;
            Vehicle* found = static_cast<VehiclesGroup*>(member)->findNearest(point, metres);
            if (!found)
                continue;
            if (metres < distance)
                take(found, metres);
            else
                found->unlockDeletion();
        }
    }
    return nearest;
}

unsigned VehiclesGroup::vehiclesCount() const
{
    MutexLocker locker(m_childrenMutex);
    unsigned count = 0;
    for (const AVehiclesBase* member : m_children)
        count += member->type() == Vehicle::m_type ? 1 : static_cast<const VehiclesGroup*>(member)->vehiclesCount();
    return count;
}

bool VehiclesGroup::deleteChild(const AVehiclesBase* object)
{
    MutexLocker locker(m_childrenMutex);
    for (auto it = m_children.begin(); it != m_children.end(); ++it) {
        if (*it == object) {
            if (!deleteVehiclesClass(object))
                return false;
            m_children.erase(it);
            return true;
        }
        if ((*it)->type() == m_type && static_cast<VehiclesGroup*>(*it)->deleteChild(object))
            return true;
    }
    return false;
}

bool VehiclesGroup::takeChild(const AVehiclesBase* object)
{
    MutexLocker locker(m_childrenMutex);
    const auto found = std::find(m_children.begin(), m_children.end(), object);
    if (found == m_children.end())
        return false;
    m_children.erase(found);
    return true;
}

bool VehiclesGroup::contains(const AVehiclesBase* object) const
{
    for (const AVehiclesBase* group = this; group; group = group->parentGroup())
        if (group == object)
            return true;
    return false;
}

bool VehiclesGroup::moveChild(AVehiclesBase* object)
{
    if (!object || contains(object))
        return false;
    VehiclesGroup* from = object->parentGroup();
    if (from)
        from->lockDeletion();
    object->lockDeletion();
    lockDeletion();
    if (from && from->takeChild(object)) {
        MutexLocker locker(m_childrenMutex);
        m_children.push_back(object);
        object->setParentGroup(this);
    }
    unlockDeletion();
    object->unlockDeletion();
    if (from)
        from->unlockDeletion();
    return true;
}

bool VehiclesGroup::vehiclesHierarchyRead(const VehiclesManager* manager, const std::wstring& path,
                                          beacon::ROperator& reader,
                                          const std::vector<thd::ATrackingHardware*>& hardware,
                                          const std::list<VehiclePropertyDefinition>& definitions)
{
    MutexLocker locker(m_childrenMutex);
    try {
        const std::wstring name = reader.read(L"name");
        if (name.size() < path.size() || name.compare(0, path.size(), path) != 0)
            VELM_THROW(velm::exception("The vehicle path '%ls' does not lie in '%ls'.", name.c_str(), path.c_str()));
        const std::wstring rest = name.substr(path.size());
        if (rest.empty())
            return true;
        const std::size_t slash = rest.find(L'/');
        if (slash == std::wstring::npos) {
            Vehicle* vehicle =
                manager->createVehicle(this, rest, path, vehiclesXmlDoc(), vhlFilesRootPath(), definitions, 0);
            m_children.push_back(vehicle);
            return vehicle->vehiclesHierarchyRead(manager, path, reader, hardware, definitions);
        }
        const std::wstring groupName = rest.substr(0, slash);
        VehiclesGroup* group = nullptr;
        for (AVehiclesBase* member : m_children)
            if (member->type() == m_type && member->name() == groupName) {
                group = static_cast<VehiclesGroup*>(member);
                break;
            }
        if (!group) {
            group = new VehiclesGroup(this, groupName, vehiclesXmlDoc(), vhlFilesRootPath());
            m_children.push_back(group);
        }
        return group->vehiclesHierarchyRead(manager, path + groupName + L"/", reader, hardware, definitions);
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        return false;
    }
}

bool VehiclesGroup::vehiclesHierarchyWrite(const std::wstring& path, VehicleElements& elements) const
{
    MutexLocker locker(m_childrenMutex);
    const std::wstring own = path + name() + L"/";
    if (m_children.empty()) {
        try {
            beacon::RWBOperator group(vehiclesXmlDoc(), nullptr);
            group.createNode(nullptr, L"empty_group");
            group.write(L"name", own);
        } catch (velm::exception& ex) {
            VELM_REPORT_CAUGHT("velm::exception& ex", ex);
            return false;
        }
        return true;
    }
    bool all = true;
    for (const AVehiclesBase* member : m_children)
        all = member->vehiclesHierarchyWrite(own, elements) && all;
    return all;
}

} // namespace vehicles
