#include "vehicles/vehicles_manager.h"

#include "beacon/rwb_operator.h"
#include "common/exception.h"
#include "common/filedriver/file_op.h"
#include "common/filedriver/file_path.h"
#include "common/log_file.h"
#include "tracking_hardware/a_tracking_hardware.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_elements.h"

namespace vehicles {

using filedriver::FileOp;
using filedriver::FilePath;
using synchronisation::MutexLocker;

std::uint32_t VehiclesManager::m_maxVehicleID = 0;

namespace {

std::wstring wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

std::string narrow(const std::wstring& text)
{
    std::string out;
    for (const wchar_t c : text)
        out.push_back(static_cast<char>(c));
    return out;
}

// Every element of the name under the root whose key the test refuses goes; the others stay in
// their places.
template <class Keep> void removeUnless(beacon::Doc* doc, const wchar_t* path, Keep keep)
{
    for (bool removed = true; removed;) {
        removed = false;
        beacon::RWBOperator element(doc, path);
        for (bool valid = element.isValid(); valid; valid = element.next())
            if (!keep(element)) {
                element.removeNode(L".");
                removed = true;
                break;
            }
    }
}

} // namespace

VehiclesManager::VehiclesManager(const std::wstring& defaultFilePath, const std::wstring& userFilePath,
                                 const std::wstring& vhlFilesRootPath, bool readUserFile)
    : VehiclesGroup(nullptr, L"", nullptr, vhlFilesRootPath), m_defaultFilePath(defaultFilePath),
      m_userFilePath(userFilePath)
{
    beacon::Doc* doc = beacon::Doc::createDoc(beacon::XmlDocument);
    // The units' GPRS passwords are kept in it.
    doc->setPrivate(true);
    setVehiclesXmlDoc(doc);
    bool fromUser = false;
    const bool userFileThere = FileOp::isAccessAllowed(FilePath(userFilePath.c_str()), false);
    if (userFileThere && !readUserFile) {
        // Its owner has said why; saves go beside it.
        m_keepUserFile = true;
    } else if (userFileThere) {
        try {
            doc->init(userFilePath.c_str());
            fromUser = true;
        } catch (velm::exception& ex) {
            VELM_REPORT_CAUGHT("velm::exception& ex", ex);
            g_log.warning(false, L"Failed to read  %ls", userFilePath.c_str());
            // The damaged file stays where it is for the user to mend; saves go beside it.
            m_keepUserFile = true;
        }
    }
    if (!fromUser) {
        try {
            doc->init(defaultFilePath.c_str());
        } catch (...) {
            deleteVehiclesXmlDoc();
            throw;
        }
    }
}

VehiclesManager::~VehiclesManager()
{
    vehiclesSettingsSave();
    // The vehicles are deleted by the group destructor after the document; none of them reads it
    // on the way out.
    deleteVehiclesXmlDoc();
    const FilePath dtd = FilePath(m_defaultFilePath.c_str()).extractFilePath() + L"veh.dtd";
    const FilePath target = FilePath(m_userFilePath.c_str()).extractFilePath() + L"veh.dtd";
    if (FileOp::isAccessAllowed(dtd, false))
        FileOp::fileCopy(target, dtd, false);
}

void VehiclesManager::init(const std::vector<thd::ATrackingHardware*>& hardware)
{
    const auto builtIn = [this](const wchar_t* id, const wchar_t* name, const char* mask, const wchar_t* value) {
        propertyDefinitionAdd(VehiclePropertyDefinition(id, name, L"__all_vehicles", true, mask, value));
    };
    builtIn(L"__CRN", L"CRN", "", L"");
    builtIn(L"__DRIVER", L"Driver", "", L"");
    builtIn(L"__PHONE_NUMBER", L"Phone number", "", L"");
    builtIn(L"__JOURNEY_TIME", L"Journeys identified by time", "__BOOL", L"yes");
    builtIn(L"__JOURNEY_INPUT", L"Journeys identified by input", "__BOOL", L"no");
    for (const thd::ATrackingHardware* hw : hardware)
        if (hw)
            for (const VehiclePropertyDefinition& definition : hw->hardwareVehiclePropertiesDefinitions())
                propertyDefinitionAdd(definition);
    readVehiclesPropertiesDefinitions();
    builtIn(L"__REMOTE_COMMANDS", L"Remote commands", "__BOOL", L"no");
    builtIn(L"__REMOTE_DEVICE_IP", L"Remote device IP address", "000.000.000.000", L"");
    vehiclesHierarchyRead(hardware);
}

void VehiclesManager::readVehiclesPropertiesDefinitions()
{
    MutexLocker locker(m_propertiesMutex);
    try {
        beacon::ROperator element(vehiclesXmlDoc(), L"/property_definition");
        for (bool valid = element.isValid(); valid; valid = element.next())
            m_propertiesDefinitions.emplace_back(element.read(L"id"), element.read(L"name"), element.read(L"type"),
                                                 false, narrow(element.read(L"value_mask", std::nothrow)),
                                                 element.read(L"default_value", std::nothrow));
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    }
}

bool VehiclesManager::vehiclesHierarchyRead(const std::vector<thd::ATrackingHardware*>& hardware)
{
    beacon::Doc* doc = vehiclesXmlDoc();
    try {
        m_maxVehicleID = beacon::ROperator(doc, nullptr).read(L"/max_vehicle_id", 0u);
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        // Saving now would find every vehicle of the file orphaned and drop it.
        g_log.warning(false, L"The vehicles file has no 'max_vehicle_id'; its vehicles are not loaded and it is not "
                             L"saved over.");
        m_keepUserFile = true;
        m_treeUnread = true;
        return false;
    }
    MutexLocker locker(m_propertiesMutex);
    bool all = true;
    for (const wchar_t* path : {L"/vehicle", L"/empty_group"}) {
        beacon::ROperator element(doc, path);
        for (bool valid = element.isValid(); valid; valid = element.next())
            all = VehiclesGroup::vehiclesHierarchyRead(this, L"/", element, hardware, m_propertiesDefinitions) && all;
    }
    return all;
}

std::uint32_t VehiclesManager::uniqueVehicleId(const std::wstring& vhlFilesRootPath)
{
    std::uint32_t id = m_maxVehicleID + 1;
    while (FileOp::isAccessAllowed(FilePath(Vehicle::vhlFilesPath(vhlFilesRootPath, id).c_str()), true))
        ++id;
    m_maxVehicleID = id;
    return id;
}

std::wstring VehiclesManager::saveFilePath() const
{
    return m_keepUserFile ? m_userFilePath + L".recovered" : m_userFilePath;
}

void VehiclesManager::writeVehiclesPropertiesDefinitions() const
{
    MutexLocker locker(m_propertiesMutex);
    beacon::Doc* doc = vehiclesXmlDoc();
    try {
        removeUnless(doc, L"/property_definition", [this](const beacon::ROperator& element) {
            return propertyDefinitionExists(element.read(L"id"));
        });
        for (const VehiclePropertyDefinition& definition : m_propertiesDefinitions) {
            if (definition.builtIn || definition.type == L"__one_vehicle")
                continue;
            beacon::RWBOperator element(doc, L"/property_definition", L"id", definition.id.c_str());
            if (!element.isValid()) {
                element = beacon::RWBOperator(doc, nullptr);
                element.createNode(L".", L"property_definition");
            }
            element.write(L"id", definition.id);
            element.write(L"name", definition.name);
            element.write(L"type", definition.type);
            element.write(L"value_mask", wide(definition.valueMask));
            element.write(L"default_value", definition.defaultValue);
        }
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    }
}

bool VehiclesManager::vehiclesHierarchyWrite() const
{
    MutexLocker locker(childrenMutex());
    beacon::Doc* doc = vehiclesXmlDoc();
    try {
        removeUnless(doc, L"/vehicle", [this](const beacon::ROperator& element) {
            Vehicle* vehicle = findVehicle(element.read(L"id", 0u, std::nothrow));
            if (vehicle)
                vehicle->unlockDeletion();
            return vehicle != nullptr;
        });
        beacon::RWBOperator(doc, nullptr).removeNode(L"/empty_group");
        VehicleElements elements(doc);
        const bool all = VehiclesGroup::vehiclesHierarchyWrite(L"", elements);
        beacon::RWOperator(doc, nullptr).write(L"/max_vehicle_id", static_cast<unsigned>(m_maxVehicleID));
        return all;
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        return false;
    }
}

bool VehiclesManager::vehiclesSettingsSave() const
{
    if (m_treeUnread) {
        g_log.warning(false, L"The vehicles were not loaded from '%ls'; the file is not saved over.",
                      m_userFilePath.c_str());
        return false;
    }
    writeVehiclesPropertiesDefinitions();
    vehiclesHierarchyWrite();
    // A damaged tree must not overwrite the user's file.
    if (velm::g_exceptionHandler.wasException())
        return true;
    const std::wstring path = saveFilePath();
    try {
        FileOp::createDirectoryStructure(FilePath(path.c_str()).extractFilePath());
        // The file as it stood before this save stays beside it.
        if (FileOp::isAccessAllowed(FilePath(path.c_str()), false))
            FileOp::fileCopy(FilePath((path + L".bak").c_str()), FilePath(path.c_str()), false);
        vehiclesXmlDoc()->save(path.c_str());
        if (m_keepUserFile)
            g_log.warning(false, L"The vehicles were saved to '%ls'; '%ls' was kept as it is.", path.c_str(),
                          m_userFilePath.c_str());
        return true;
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        return false;
    }
}

void VehiclesManager::propertiesDefinitions(std::list<VehiclePropertyDefinition>& out) const
{
    MutexLocker locker(m_propertiesMutex);
    out = m_propertiesDefinitions;
}

bool VehiclesManager::propertyDefinitionExists(const std::wstring& id) const
{
    MutexLocker locker(m_propertiesMutex);
    for (const VehiclePropertyDefinition& definition : m_propertiesDefinitions)
        if (definition.id == id)
            return true;
    return false;
}

bool VehiclesManager::propertyDefinitionAdd(const VehiclePropertyDefinition& definition)
{
    MutexLocker locker(m_propertiesMutex);
    for (VehiclePropertyDefinition& existing : m_propertiesDefinitions)
        if (existing.id == definition.id) {
            existing = definition;
            return false;
        }
    m_propertiesDefinitions.push_back(definition);
    vehiclePropertyDefinitionAdded(&m_propertiesDefinitions.back());
    return true;
}

bool VehiclesManager::propertyDefinitionRemove(const std::wstring& id)
{
    MutexLocker locker(m_propertiesMutex);
    for (auto it = m_propertiesDefinitions.begin(); it != m_propertiesDefinitions.end(); ++it)
        if (it->id == id) {
            vehiclePropertyDefinitionRemoved(id);
            m_propertiesDefinitions.erase(it);
            break;
        }
    return true;
}

const AVehiclesBase* VehiclesManager::findNamed(const std::wstring& name, unsigned type,
                                                const AVehiclesBase* start) const
{
    if (!start)
        return nullptr;
    if (start->type() == type && start->name() == name)
        return start;
    if (start->type() != m_type)
        return nullptr;
    std::vector<AVehiclesBase*> members;
    static_cast<const VehiclesGroup*>(start)->children(members);
    for (const AVehiclesBase* member : members)
        if (const AVehiclesBase* found = findNamed(name, type, member))
            return found;
    return nullptr;
}

bool VehiclesManager::vehicleExists(const std::wstring& name) const
{
    return findNamed(name, Vehicle::m_type, this) != nullptr;
}

bool VehiclesManager::vehiclesGroupExists(const std::wstring& name) const
{
    return findNamed(name, m_type, this) != nullptr;
}

bool VehiclesManager::validName(const std::wstring& name)
{
    return name.find(L'/') == std::wstring::npos;
}

VehiclesGroup* VehiclesManager::vehiclesGroupAdd(const std::wstring& name, const std::wstring& parentName,
                                                 bool* created)
{
    if (created)
        *created = false;
    if (!validName(name))
        return nullptr;
    auto* parent = const_cast<VehiclesGroup*>(static_cast<const VehiclesGroup*>(findNamed(parentName, m_type, this)));
    if (!parent)
        return nullptr;
    if (const AVehiclesBase* found = findNamed(name, m_type, parent))
        return const_cast<VehiclesGroup*>(static_cast<const VehiclesGroup*>(found));
    auto* group = new VehiclesGroup(parent, name, vehiclesXmlDoc(), vhlFilesRootPath());
    parent->appendChild(group);
    if (created)
        *created = true;
    return group;
}

Vehicle* VehiclesManager::vehicleAdd(const std::wstring& name, const std::wstring& groupName, bool* created)
{
    if (created)
        *created = false;
    if (!validName(name))
        return nullptr;
    auto* group = const_cast<VehiclesGroup*>(static_cast<const VehiclesGroup*>(findNamed(groupName, m_type, this)));
    if (!group)
        return nullptr;
    if (const AVehiclesBase* found = findNamed(name, Vehicle::m_type, group))
        return const_cast<Vehicle*>(static_cast<const Vehicle*>(found));
    MutexLocker properties(m_propertiesMutex);
    Vehicle* vehicle = createVehicle(group, name, groupName, vehiclesXmlDoc(), vhlFilesRootPath(),
                                     m_propertiesDefinitions, uniqueVehicleId(vhlFilesRootPath()));
    group->appendChild(vehicle);
    if (created)
        *created = true;
    return vehicle;
}

Vehicle* VehiclesManager::createVehicle(VehiclesGroup* group, const std::wstring& name, const std::wstring& groupName,
                                        beacon::Doc* doc, const std::wstring& vhlFilesRootPath,
                                        const std::list<VehiclePropertyDefinition>& definitions, std::uint32_t id) const
{
    return new Vehicle(group, name, groupName, doc, vhlFilesRootPath, definitions, id);
}

} // namespace vehicles
