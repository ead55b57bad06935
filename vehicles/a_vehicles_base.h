#pragma once

// What vehicles and groups of vehicles share in the vehicles tree: parent group, the vehicles
// document (owned by the root), the name, the root folder of the history folders, and the
// deletion lock that keeps an object alive while another thread uses it. Each value has its own
// mutex.

#include "common/rovenna_export.h"
#include "common/mutex.h"

#include <list>
#include <string>
#include <vector>

namespace beacon {
class Doc;
class ROperator;
} // namespace beacon

namespace thd {
class ATrackingHardware;
}

namespace vehicles {

class VehicleElements;
class VehiclesGroup;
class VehiclesManager;
struct VehiclePropertyDefinition;

class ROVENNA_EXPORT AVehiclesBase {
public:
    AVehiclesBase(VehiclesGroup* parentGroup, const std::wstring& name, beacon::Doc* vehiclesXmlDoc,
                  const std::wstring& vhlFilesRootPath);
    AVehiclesBase(const AVehiclesBase&) = delete;

    // 1 for a vehicle, 2 for a group.
    virtual unsigned type() const = 0;
    virtual void vehiclePropertyDefinitionAdded(const VehiclePropertyDefinition* definition) = 0;
    virtual void vehiclePropertyDefinitionRemoved(const std::wstring& id) = 0;
    virtual bool vehiclesHierarchyRead(const VehiclesManager* manager, const std::wstring& path,
                                       beacon::ROperator& reader, const std::vector<thd::ATrackingHardware*>& hardware,
                                       const std::list<VehiclePropertyDefinition>& definitions) = 0;
    // Writes the object into its elements, found among those of the save.
    virtual bool vehiclesHierarchyWrite(const std::wstring& path, VehicleElements& elements) const = 0;

    void setParentGroup(VehiclesGroup* group);
    VehiclesGroup* parentGroup() const;
    void setName(const std::wstring& name);
    std::wstring name() const;
    std::wstring vhlFilesRootPath() const;
    beacon::Doc* vehiclesXmlDoc() const;

    void lockDeletion();
    void unlockDeletion();
    bool deletionLocked() const;
    // Deletes the object unless its deletion lock is raised (then false and nothing changes).
    static bool deleteVehiclesClass(const AVehiclesBase* object);

protected:
    virtual ~AVehiclesBase();
    AVehiclesBase& operator=(const AVehiclesBase& other);

    void setVhlFilesRootPath(const std::wstring& path);
    void setVehiclesXmlDoc(beacon::Doc* doc);
    void deleteVehiclesXmlDoc();

private:
    VehiclesGroup* m_pParentGroup;
    mutable synchronisation::Mutex m_parentMutex;
    beacon::Doc* m_pVehiclesXmlDoc;
    mutable synchronisation::Mutex m_docMutex;
    unsigned m_deletionLock = 0;
    mutable synchronisation::Mutex m_deletionMutex;
    std::wstring m_name;
    mutable synchronisation::Mutex m_nameMutex;
    std::wstring m_vhlFilesRootPath;
    mutable synchronisation::Mutex m_rootPathMutex;
};

} // namespace vehicles
