/*
 * Carries a vehicle's identity, hardware, appearance, properties and geofences, and ties them to
 * the history folder named after its id. Construction fills the properties and then takes up the
 * history; a new id first closes the files of the old folder and then looks for downloads in the
 * new one. The plain values sit behind the data mutex, which some methods take again while they
 * hold it, so it has to be recursive. Where the file mutexes are needed as well, they are taken
 * before it.
 */
#include "vehicles/vehicle.h"

#include "beacon/rwb_operator.h"
#include "common/exception.h"
#include "common/filedriver/file_driver.h"
#include "common/filedriver/file_op.h"
#include "common/filedriver/file_path.h"
#include "common/geometry/vector_find_c.h"
#include "common/log_file.h"
#include "common/platform/wformat.h"
#include "tracking_hardware/a_tracking_hardware.h"
#include "vhl/vhl_file.h"

#include <algorithm>
#include <atomic>

namespace vehicles {

using synchronisation::MutexLocker;

Vehicle::Vehicle(VehiclesGroup* parentGroup, const std::wstring& name, const std::wstring& groupName,
                 beacon::Doc* vehiclesXmlDoc, const std::wstring& vhlFilesRootPath,
                 const std::list<VehiclePropertyDefinition>& definitions, std::uint32_t id)
    : AVehiclesBase(parentGroup, name, vehiclesXmlDoc, vhlFilesRootPath), m_id(id), m_groupName(groupName)
{
    // Bound by reference because the address is kept in the property: with a copy, each property
    // would point to a loop variable that is gone. The definitions must outlive the vehicle.
    for (const VehiclePropertyDefinition& definition : definitions)
        Vehicle::vehiclePropertyDefinitionAdded(&definition);
    // Comes last, as the folder path is built from the root path and the id set above.
    takeUpHistory();
}

namespace {

// Read each time a history is taken up, so it also decides for a vehicle that gets its id later
// through setId.
std::atomic<bool> g_mergeWhenMade{true};

} // namespace

void Vehicle::setMergeWhenMade(bool merge) { g_mergeWhenMade = merge; }

// Positions received before the process last ended (a crash included) go to their days now, or
// when the owner merges them.
void Vehicle::takeUpHistory()
{
    {
        MutexLocker locker(m_newVhlDataMutex);
        // Refreshed before the question below, because the folder may have changed since the flag
        // was last set.
        m_downloadsExist = filedriver::FileOp::isAccessAllowed(downloadsFilePath(), false);
    }
    if (hasUnmergedVhlData() && g_mergeWhenMade)
        mergeNewVhlData();
    else
        createVhlFilesList();
}

Vehicle::~Vehicle()
{
    // The downloads file stays on the disk: the next start merges it. Each append went to the
    // system as it came, so no position waits in the process; it is let go without a sync of its
    // own: the owner of a fleet syncs the downloads of all its vehicles together
    // (velm::platform::syncFiles).
    m_pNewVhlDataFile.reset();
    // Null when no hardware was set, and then nothing happens. The hardware itself is not owned
    // and stays.
    delete m_pHardwareSettings;
}

// The other vehicle's values go into locals under its data mutex and are stored under this one's
// afterwards. The two data mutexes are never held together, so two threads assigning in opposite
// directions cannot block each other on them.
Vehicle& Vehicle::operator=(const Vehicle& other)
{
    if (this == &other)
        return *this;
    // First, because it brings the new root path, which the downloads path and the day list below
    // depend on.
    AVehiclesBase::operator=(other);
    std::uint32_t id;
    velm::Version firmware;
    std::wstring groupName;
    std::vector<VehicleProperty> properties;
    std::wstring iconPath;
    bool lastPositionVisible;
    bool autoZoom;
    velm::Colour colour;
    std::vector<Geofence> geofences;
    {
        MutexLocker locker(other.m_dataMutex);
        id = other.m_id;
        firmware = other.m_firmwareVersion;
        groupName = other.m_groupName;
        properties = other.m_properties;
        iconPath = other.m_iconPath;
        lastPositionVisible = other.m_lastPositionVisible;
        autoZoom = other.m_autoZoom;
        colour = other.m_color;
        geofences = other.m_geofences;
    }
    moveHistoryFolder(id);
    {
        MutexLocker locker(m_newVhlDataMutex);
        // Uses the new root path and id. Downloads found there are only noted, not merged as
        // takeUpHistory may do.
        m_downloadsExist = filedriver::FileOp::isAccessAllowed(downloadsFilePath(), false);
    }
    {
        MutexLocker locker(m_dataMutex);
        m_id = id;
        m_firmwareVersion = firmware;
        m_groupName = groupName;
        m_properties = std::move(properties);
        m_iconPath = iconPath;
        m_lastPositionVisible = lastPositionVisible;
        m_autoZoom = autoZoom;
        m_color = colour;
        // The geofences keep the ids they had in the other vehicle; createGeofence is not called
        // for them here.
        m_geofences = std::move(geofences);
    }
    m_schedulerTasks = other.m_schedulerTasks;
    // Atomics cannot be assigned from one another, so each value is loaded and stored on its own,
    // outside the data mutex.
    m_input1Alarm.store(other.m_input1Alarm.load());
    m_input2Alarm.store(other.m_input2Alarm.load());
    m_speedAlarm.store(other.m_speedAlarm.load());
    createVhlFilesList();
    return *this;
}

// ---------------------------------------------------------------------------------------------
// Identity and hardware

std::uint32_t Vehicle::id() const
{
    return locked(m_id);
}

void Vehicle::setId(std::uint32_t id)
{
    // Qualified because the parameter hides the method. An unchanged id leaves the open files
    // alone and starts no merge.
    if (id == Vehicle::id())
        return;
    moveHistoryFolder(id);
    // A vehicle read from the vehicles file learns its id only now: its history is in this folder.
    takeUpHistory();
}

// Nothing on the disk is moved or renamed: the open files are closed and the id changes, so later
// paths lead to the other folder. The downloads and day-file mutexes stay held until the id is
// set, so no thread that takes either of them can reopen a file of the old folder in between.
void Vehicle::moveHistoryFolder(std::uint32_t id)
{
    // The history folder changes with the id: the open files belong to the old one.
    MutexLocker downloadsLocker(m_newVhlDataMutex);
    closeDownloadsFile();
    MutexLocker fileLocker(m_vhlFileMutex);
    m_pVhlFile.reset();
    MutexLocker locker(m_dataMutex);
    m_id = id;
}

std::wstring Vehicle::groupName() const
{
    return locked(m_groupName);
}

void Vehicle::setGroupName(const std::wstring& name)
{
    lockedSet(m_groupName, name);
}

thd::ATrackingHardware* Vehicle::hardware() const
{
    return locked(m_pHardware);
}

// The mutex covers reading the pointer, not the use of the settings. The object lives until
// another hardware is set or the vehicle is destroyed.
thd::ATrackingHardwareSettings* Vehicle::hardwareSettings() const
{
    return locked(m_pHardwareSettings);
}

void Vehicle::setHardwareSettings(thd::ATrackingHardwareSettings* settings)
{
    MutexLocker locker(m_dataMutex);
    m_pHardwareSettings = settings;
}

void Vehicle::setHardware(thd::ATrackingHardware* hardware)
{
    MutexLocker locker(m_dataMutex);
    // Returning here keeps the present settings object, with any changes made to it since it was
    // loaded.
    if (hardware == m_pHardware)
        return;
    delete m_pHardwareSettings;
    m_pHardwareSettings = nullptr;
    m_pHardware = hardware;
    if (hardware)
        m_pHardwareSettings = hardware->createHardwareSettings();
    // Reached with null when the hardware was taken away or made no settings.
    if (!m_pHardwareSettings)
        return;
    try {
        beacon::Doc* doc = vehiclesXmlDoc();
        if (!doc)
            return;
        // The id is read directly, as the mutex is already held. It is searched as plain decimal
        // text, so vehicle 7 is looked up as "7", not in the five-digit form of the folder name.
        const std::wstring id = std::to_wstring(m_id);
        beacon::RWBOperator reader(doc, L"/vehicle", L"id", id.c_str());
        // A vehicle that has no element in the document yet keeps the settings as the hardware
        // made them.
        if (reader.isValid())
            m_pHardwareSettings->read(reader);
    } catch (velm::exception& ex) {
        // The exception goes no further: the new hardware and its settings object are already in
        // place and stay so.
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    }
}

velm::Version Vehicle::firmwareVersion() const
{
    return locked(m_firmwareVersion);
}

void Vehicle::setFirmwareVersion(const velm::Version& version)
{
    lockedSet(m_firmwareVersion, version);
}

// ---------------------------------------------------------------------------------------------
// Appearance

std::wstring Vehicle::iconPath() const
{
    // A copy of the whole text, so the caller can go on using it while another thread sets a new
    // path.
    return locked(m_iconPath);
}

void Vehicle::setIconPath(const std::wstring& path)
{
    lockedSet(m_iconPath, path);
}

bool Vehicle::lastPositionVisible() const
{
    return locked(m_lastPositionVisible);
}

void Vehicle::setLastPositionVisible(bool visible)
{
    lockedSet(m_lastPositionVisible, visible);
}

bool Vehicle::autoZoom() const
{
    return locked(m_autoZoom);
}

void Vehicle::setAutoZoom(bool autoZoom)
{
    lockedSet(m_autoZoom, autoZoom);
}

velm::Colour Vehicle::color() const
{
    return locked(m_color);
}

void Vehicle::setColor(const velm::Colour& colour)
{
    lockedSet(m_color, colour);
}

// ---------------------------------------------------------------------------------------------
// Properties

void Vehicle::vehiclePropertyDefinitionAdded(const VehiclePropertyDefinition* definition)
{
    if (!definition)
        return;
    MutexLocker locker(m_dataMutex);
    // Appended without looking for an equal id; the lookups by id take the first match.
    m_properties.push_back({definition, definition->defaultValue});
}

void Vehicle::vehiclePropertyDefinitionRemoved(const std::wstring& id)
{
    MutexLocker locker(m_dataMutex);
    // The id is read through the stored pointer, so the definition must still exist when this is
    // called. An unknown id changes nothing.
    const auto found = std::find_if(m_properties.begin(), m_properties.end(),
                                    [&id](const VehicleProperty& p) { return p.definition->id == id; });
    if (found != m_properties.end())
        m_properties.erase(found);
}

void Vehicle::properties(std::vector<VehicleProperty>& out) const
{
    MutexLocker locker(m_dataMutex);
    out = m_properties;
}

namespace {

// A template so that it serves const and changing callers, giving a const or a plain iterator. The
// caller holds the data mutex for as long as it uses the iterator, since adding or removing a
// property invalidates it.
template <class Properties> auto findProperty(Properties& properties, const std::wstring& id)
{
    return std::find_if(properties.begin(), properties.end(),
                        [&id](const VehicleProperty& p) { return p.definition->id == id; });
}

} // namespace

bool Vehicle::propertyExists(const std::wstring& id) const
{
    MutexLocker locker(m_dataMutex);
    return findProperty(m_properties, id) != m_properties.end();
}

std::wstring Vehicle::propertyName(const std::wstring& id) const
{
    MutexLocker locker(m_dataMutex);
    const auto found = findProperty(m_properties, id);
    return found != m_properties.end() ? found->definition->name : std::wstring();
}

std::wstring Vehicle::propertyValue(const std::wstring& id) const
{
    MutexLocker locker(m_dataMutex);
    const auto found = findProperty(m_properties, id);
    // Empty for a missing property as well as for an empty value; propertyExists tells the two
    // apart.
    return found != m_properties.end() ? found->value : std::wstring();
}

bool Vehicle::propertySetValue(const std::wstring& id, const std::wstring& value)
{
    MutexLocker locker(m_dataMutex);
    const auto found = findProperty(m_properties, id);
    if (found == m_properties.end())
        return false;
    // Stored as given: the definition's value mask is not applied here.
    found->value = value;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Geofences

unsigned Vehicle::createGeofence(const Geofence&)
{
    // A plain vehicle draws no shapes, so its new geofences all get id 0 and only their names tell
    // them apart.
    return 0;
}

void Vehicle::destroyGeofence(const Geofence&) {}

void Vehicle::addGeofence(const Geofence& geofence)
{
    MutexLocker locker(m_dataMutex);
    // Keeps names unique on this path: adding "Depot" twice leaves one entry, the newer, at the
    // end of the list. The call takes the data mutex a second time.
    removeGeofence(geofence.name);
    // Built from the single values so that the id starts at 0 instead of carrying over the
    // caller's.
    Geofence entry(geofence.name, geofence.area, geofence.enabled, geofence.warningOff);
    entry.id = createGeofence(entry);
    m_geofences.push_back(std::move(entry));
}

void Vehicle::setGeofences(const std::vector<Geofence>& geofences)
{
    MutexLocker locker(m_dataMutex);
    const std::vector<Geofence> previous = m_geofences;
    // The old geofences are destroyed while their ids are still known, before the list is
    // replaced.
    for (const Geofence& geofence : previous)
        destroyGeofence(geofence);
    m_geofences = geofences;
    // Ids that came with the given list are overwritten. Unlike addGeofence, this does not look
    // for equal names.
    for (Geofence& geofence : m_geofences)
        geofence.id = createGeofence(geofence);
}

void Vehicle::createGeofences(Vehicle* vehicle, const void*)
{
    if (!vehicle)
        return;
    MutexLocker locker(vehicle->m_dataMutex);
    // Goes by reference to store each new id in the list itself. The call is virtual, so the class
    // of the given vehicle decides what is created.
    for (Geofence& geofence : vehicle->m_geofences)
        geofence.id = vehicle->createGeofence(geofence);
}

bool Vehicle::removeGeofence(const std::wstring& name)
{
    MutexLocker locker(m_dataMutex);
    const auto found =
        std::find_if(m_geofences.begin(), m_geofences.end(), [&name](const Geofence& g) { return g.name == name; });
    if (found == m_geofences.end())
        return false;
    m_geofences.erase(found);
    return true;
}

bool Vehicle::removeGeofence(unsigned id)
{
    MutexLocker locker(m_dataMutex);
    // Takes the first match only, which matters where several geofences share an id.
    const auto found =
        std::find_if(m_geofences.begin(), m_geofences.end(), [id](const Geofence& g) { return g.id == id; });
    if (found == m_geofences.end())
        return false;
    m_geofences.erase(found);
    return true;
}

bool Vehicle::geofenceExists(const std::wstring& name) const
{
    MutexLocker locker(m_dataMutex);
    return std::any_of(m_geofences.begin(), m_geofences.end(), [&name](const Geofence& g) { return g.name == name; });
}

bool Vehicle::geofenceExists(unsigned id) const
{
    MutexLocker locker(m_dataMutex);
    return std::any_of(m_geofences.begin(), m_geofences.end(), [id](const Geofence& g) { return g.id == id; });
}

bool Vehicle::setGeofenceEnabled(const std::wstring& name, bool enabled)
{
    MutexLocker locker(m_dataMutex);
    const auto found =
        std::find_if(m_geofences.begin(), m_geofences.end(), [&name](const Geofence& g) { return g.name == name; });
    if (found == m_geofences.end())
        return false;
    found->enabled = enabled;
    return true;
}

std::vector<Vehicle::Geofence> Vehicle::geofences() const
{
    return locked(m_geofences);
}

bool Vehicle::positionWithinGeofences(const TmPoint<int>& point) const
{
    MutexLocker locker(m_dataMutex);
    for (const Geofence& geofence : m_geofences) {
        if (!geofence.enabled)
            continue;
        const geometry::VectorFindC area(geofence.area.points(), geofence.area.count());
        const bool inside = area.isPtInArea(point, -1);
        // The two flags must agree. With warningOff true, a point outside gives false != true and
        // breaks the geofence; with warningOff false, a point inside gives true != false and
        // breaks it too.
        if (inside != geofence.warningOff)
            return false;
    }
    // Also the answer when there are no geofences or all are disabled.
    return true;
}

// ---------------------------------------------------------------------------------------------
// History folder

std::wstring Vehicle::vhlFilesPath(const std::wstring& root, std::uint32_t id)
{
    // The root is joined without a separator, so it must end with one. Five digits are a minimum:
    // id 7 gives "VEH00007" and id 123456 gives "VEH123456".
    return filedriver::FilePath(root + velm::platform::formatWide(L"VEH%05u", id)).completeDirectoryName();
}

std::wstring Vehicle::vhlFilesPath() const
{
    // Root and id are read under two different mutexes, one after the other.
    return vhlFilesPath(vhlFilesRootPath(), id());
}

} // namespace vehicles
