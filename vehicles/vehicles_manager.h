#pragma once

// The root of the vehicles tree. It owns the vehicles document, the property definitions, the
// highest vehicle id handed out and the paths of the vehicles file, loads the whole tree (vehicles
// with their properties, tasks, geofences and hardware settings, groups by path, saved property
// definitions) from the vehicles file and writes it back.
//
// The file is written to a temporary file beside it and put in place in one step, the previous
// one kept as "<file>.bak", so a crash leaves the old file or the new one. A user file that does
// not parse, or whose tree could not be loaded (no "max_vehicle_id"), is never overwritten: the
// manager then saves to "<file>.recovered" and warns, so the user's vehicles stay on the disk.

#include "tracking_hardware/vehicle_property.h"
#include "vehicles/vehicles_group.h"

#include <list>

namespace vehicles {

class ROVENNA_EXPORT VehiclesManager : public VehiclesGroup {
public:
    static std::uint32_t m_maxVehicleID;

    // Without readUserFile the user file is kept as it is, unread (its owner found it damaged
    // or too large), as when it does not parse.
    VehiclesManager(const std::wstring& defaultFilePath, const std::wstring& userFilePath,
                    const std::wstring& vhlFilesRootPath, bool readUserFile = true);
    ~VehiclesManager() override;

    void init(const std::vector<thd::ATrackingHardware*>& hardware);
    // False only when the file could not be saved.
    bool vehiclesSettingsSave() const;
    static std::uint32_t uniqueVehicleId(const std::wstring& vhlFilesRootPath);

    void propertiesDefinitions(std::list<VehiclePropertyDefinition>& out) const;
    bool propertyDefinitionExists(const std::wstring& id) const;
    bool propertyDefinitionAdd(const VehiclePropertyDefinition& definition);
    bool propertyDefinitionRemove(const std::wstring& id);

    bool vehicleExists(const std::wstring& name) const;
    bool vehiclesGroupExists(const std::wstring& name) const;
    // A name holding '/' is refused (null): paths in the vehicles file are split at it.
    VehiclesGroup* vehiclesGroupAdd(const std::wstring& name, const std::wstring& parentName, bool* created);
    Vehicle* vehicleAdd(const std::wstring& name, const std::wstring& groupName, bool* created);

    virtual Vehicle* createVehicle(VehiclesGroup* group, const std::wstring& name, const std::wstring& groupName,
                                   beacon::Doc* doc, const std::wstring& vhlFilesRootPath,
                                   const std::list<VehiclePropertyDefinition>& definitions, std::uint32_t id) const;

    // Where the next save goes: the user file, or beside it when that must be kept.
    std::wstring saveFilePath() const;

    // Used while the tree is loaded and saved.
    static bool validName(const std::wstring& name);

private:
    const AVehiclesBase* findNamed(const std::wstring& name, unsigned type, const AVehiclesBase* start) const;
    bool vehiclesHierarchyRead(const std::vector<thd::ATrackingHardware*>& hardware);
    bool vehiclesHierarchyWrite() const;
    void readVehiclesPropertiesDefinitions();
    void writeVehiclesPropertiesDefinitions() const;
    void saveDocument(const std::wstring& path) const;

    std::list<VehiclePropertyDefinition> m_propertiesDefinitions;
    mutable synchronisation::Mutex m_propertiesMutex;
    std::wstring m_defaultFilePath;
    std::wstring m_userFilePath;
    // The user file exists but its document or tree could not be read: keep it as it is.
    bool m_keepUserFile = false;
    // The tree could not be read: the document still holds vehicles the tree lacks.
    bool m_treeUnread = false;
};

} // namespace vehicles
