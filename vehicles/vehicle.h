#pragma once

// One tracked vehicle as the whole system sees it: id, name and group, its tracking hardware and
// that hardware's settings, firmware version of the unit, properties, the look of its track,
// alarm rules, geofences, scheduled actions and its position history. Communication threads
// append positions and read settings while the GUI thread edits and draws the vehicle, so every
// member sits behind a mutex; getters return copies.
//
// History: one daily history file per day in the folder "VEH%05d" below the history root, and a
// downloads file in that folder ("downloads.vhd") that holds positions received but not yet
// merged into the days, 32 bytes each in order of receipt. It is an ordinary file, so positions
// survive a crash of the process; a vehicle that finds one when it is made merges it, unless the
// process leaves that to its owner (setMergeWhenMade: a fleet's program merges them in the
// background once its window shows). A merge
// removes the file only once every run of positions is in its day; runs whose day cannot be
// written stay in it for the next merge.
//
// Lock order: downloads mutex, then the shared record buffer of the day files, then the day-file
// mutex, then the day list's mutex.

#include "common/rovenna_export.h"
#include "common/colour.h"
#include "common/date_time.h"
#include "common/geometry/vector.h"
#include "common/mutex.h"
#include "common/version.h"
#include "scheduler/scheduler_task.h"
#include "tracking_hardware/vehicle_property.h"
#include "vehicles/a_vehicles_base.h"
#include "vehicles/vehicle_journey.h"
#include "vhl/vhl_data.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace filedriver {
class FileDriver;
}
namespace vhl {
class VhlFile;
}
namespace thd {
class ATrackingHardwareSettings;
}

namespace vehicles {

class ROVENNA_EXPORT Vehicle : public AVehiclesBase {
public:
    static constexpr unsigned m_type = 1;
    static const wchar_t* const kDownloadsFileName;

    enum AlarmType : std::uint32_t { NoAlarm = 0, AlarmWhenOn = 1, AlarmWhenOff = 2 };

    struct Geofence {
        Geofence(const std::wstring& name_, const geometry::Vector& area_, bool enabled_, bool warningOff_)
            : name(name_), area(area_), enabled(enabled_), warningOff(warningOff_)
        {
        }
        // What createGeofence returned for it; 0 until then.
        unsigned id = 0;
        std::wstring name;
        // A closed polygon in map coordinates; the geofence keeps its own points.
        geometry::Vector area;
        bool enabled;
        // true: the vehicle must stay inside; false: it must stay outside.
        bool warningOff;
    };

    Vehicle(VehiclesGroup* parentGroup, const std::wstring& name, const std::wstring& groupName,
            beacon::Doc* vehiclesXmlDoc, const std::wstring& vhlFilesRootPath,
            const std::list<VehiclePropertyDefinition>& definitions, std::uint32_t id);
    ~Vehicle() override;
    // Copies the value members (not the hardware, its settings or the open files, which stay
    // with their own vehicle).
    Vehicle& operator=(const Vehicle& other);

    unsigned type() const override { return m_type; }
    void vehiclePropertyDefinitionAdded(const VehiclePropertyDefinition* definition) override;
    void vehiclePropertyDefinitionRemoved(const std::wstring& id) override;

    // The vehicle's element of the vehicles file. Reading takes the id first (0 asks for a new
    // one), then the rest; a malformed property, task or geofence is skipped and the rest still
    // read, so the next save loses nothing but that child.
    bool vehiclesHierarchyRead(const VehiclesManager* manager, const std::wstring& path, beacon::ROperator& reader,
                               const std::vector<thd::ATrackingHardware*>& hardware,
                               const std::list<VehiclePropertyDefinition>& definitions) override;
    bool vehiclesHierarchyWrite(const std::wstring& path, VehicleElements& elements) const override;

    std::uint32_t id() const;
    std::wstring groupName() const;

    // Hardware. The hardware is not owned; the settings object is.
    thd::ATrackingHardware* hardware() const;
    thd::ATrackingHardwareSettings* hardwareSettings() const;
    void setHardwareSettings(thd::ATrackingHardwareSettings* settings);
    // A new hardware makes its settings and loads them from the vehicle's element of the vehicles
    // document; the same hardware again changes nothing.
    void setHardware(thd::ATrackingHardware* hardware);
    velm::Version firmwareVersion() const;
    void setFirmwareVersion(const velm::Version& version);

    // Appearance.
    std::wstring iconPath() const;
    void setIconPath(const std::wstring& path);
    bool lastPositionVisible() const;
    void setLastPositionVisible(bool visible);
    bool autoZoom() const;
    void setAutoZoom(bool autoZoom);
    velm::Colour color() const;
    void setColor(const velm::Colour& colour);

    // Alarm rules (evaluated by the tracker against the newest position).
    AlarmType input1Alarm() const { return m_input1Alarm.load(); }
    void setInput1Alarm(AlarmType alarm) { m_input1Alarm.store(alarm); }
    AlarmType input2Alarm() const { return m_input2Alarm.load(); }
    void setInput2Alarm(AlarmType alarm) { m_input2Alarm.store(alarm); }
    // In the speed unit of history records; 0: no speed alarm.
    unsigned speedAlarm() const { return m_speedAlarm.load(); }
    void setSpeedAlarm(unsigned limit) { m_speedAlarm.store(limit); }

    // Properties, by definition id (exact, case-sensitive).
    void properties(std::vector<VehicleProperty>& out) const;
    bool propertyExists(const std::wstring& id) const;
    std::wstring propertyName(const std::wstring& id) const;
    std::wstring propertyValue(const std::wstring& id) const;
    // False (and nothing added) when the vehicle has no such property.
    bool propertySetValue(const std::wstring& id, const std::wstring& value);

    // Geofences.
    void addGeofence(const Geofence& geofence);
    void setGeofences(const std::vector<Geofence>& geofences);
    static void createGeofences(Vehicle* vehicle, const void* unused);
    // These do not call destroyGeofence; the caller does.
    bool removeGeofence(const std::wstring& name);
    bool removeGeofence(unsigned id);
    bool geofenceExists(const std::wstring& name) const;
    bool geofenceExists(unsigned id) const;
    bool setGeofenceEnabled(const std::wstring& name, bool enabled);
    std::vector<Geofence> geofences() const;
    // False when an enabled geofence is broken at the point.
    bool positionWithinGeofences(const TmPoint<int>& point) const;

    // "<root>VEH%05d/".
    static std::wstring vhlFilesPath(const std::wstring& root, std::uint32_t id);
    std::wstring vhlFilesPath() const;

    // New positions. A record without a valid date, a time or a valid coordinate is refused.
    bool newVhlData(const vhl::VhlData& record);
    // Appends the acceptable records to the downloads file; true when at least one was accepted
    // and all were written.
    bool newVhlData(const std::vector<vhl::VhlData>& records);
    // Makes the folder the downloads file goes into, before the positions come: a fleet that
    // starts to report made hundreds of folders, each looked up among the others, while its
    // first positions waited.
    void prepareDownloads();
    // Answers at once, also while the vehicle is being merged (true until its positions are in
    // their days).
    bool hasUnmergedVhlData() const;
    // "<vhlFilesPath>downloads.vhd".
    std::wstring downloadsFilePath() const;
    // Whether a vehicle made from now on merges the downloads it finds (true at first). For the
    // whole process: its owner then merges them (mergeNewVhlData) when it can.
    static void setMergeWhenMade(bool merge);
    void discardNewVhlData();
    // Merges the downloads into the day files. False when some run could not be merged; those
    // runs stay in the downloads file.
    bool mergeNewVhlData();
    // When false, new positions are accepted and dropped.
    void setUseTempFile(bool use);

    // Day files.
    void vhlFilesList(std::vector<velm::Date>& out) const;
    unsigned vhlDataCount(const velm::Date& date);
    bool vhlDataAtPosition(const velm::Date& date, unsigned index, vhl::VhlData& record);
    bool vhlDataAtTime(const velm::Date& date, const velm::Time& time, vhl::VhlData& record, unsigned& index);
    bool vhlDataFirst(const velm::Date& date, vhl::VhlData& record, bool onlyValid);
    bool vhlDataLast(const velm::Date& date, vhl::VhlData& record, bool onlyValid);

    // The records of the day between from and to (both included): their count, the first of them
    // in the shared record buffer and its index in the day. The shared buffer stays taken after
    // the call, whatever the result, until vhlDataRealeaseAccess. Meanwhile the caller reads
    // days only: the downloads operations take their lock before the shared buffer.
    unsigned vhlDataGetAccess(const velm::Date& date, const vhl::VhlData** first, const velm::Time& from,
                              const velm::Time& to, unsigned* index);
    void vhlDataRealeaseAccess();
    unsigned vhlDataInfo(const velm::Date& date, const velm::Time& from, const velm::Time& to, unsigned* index);

    // The newest record of the vehicle, unmerged downloads included; status 255 and nothing
    // present when there is none.
    vhl::VhlData vhlDataLast(bool onlyValid);
    bool deleteVhlData(const velm::Date& date, const std::vector<unsigned>& indexes);

    // Journeys. A day that cannot be opened gives no journeys, no positions, or false.
    std::vector<VehicleJourney> dayJourneys(const velm::Date& date, const JourneySeparator& separator);
    // Extends the journey into the following days (or, backwards, the preceding ones).
    void completeJourney(VehicleJourney& journey, const JourneySeparator& separator, bool backwards);
    // The stored positions of the journey; of a private one with hidePrivate, only its two ends.
    std::vector<vhl::VhlData> journeyPositions(const VehicleJourney& journey, bool hidePrivate);
    // For one stored position: metres driven since its journey's first position, and whether it
    // is the journey's first or last. Each pointer may be null.
    bool journeyPosition(const velm::Date& date, unsigned index, const JourneySeparator& separator, unsigned* meters,
                         bool* isFirst, bool* isLast);

    // Scheduled tasks.
    scheduler::SchedulerTasks& schedulerTasks() { return m_schedulerTasks; }
    // Adds a copy owned by this vehicle ("__vehicle_<id>").
    void schedulerTaskAdd(const scheduler::SchedulerTask& task);
    bool schedulerTaskDelete(const scheduler::SchedulerTask& task);
    // Every task of that action; true when at least one went.
    bool schedulerTaskDelete(const std::string& actionId);
    bool schedulerTaskSetEnabled(const scheduler::SchedulerTask& task, bool enabled);
    // A task read from the vehicles file joins only when the hardware offers its action.
    bool schedulerTaskLoad(bool enabled, bool visible, scheduler::SchedulerTask::Type type, std::uint32_t time1,
                           std::uint32_t time2, unsigned dayMask, unsigned hourMask, const std::string& actionId,
                           unsigned deviceType, const velm::DateTime& lastRun, unsigned runs);

protected:
    // The tracker puts a geofence's shape on the map and returns its id; called with the data
    // mutex held, and must not call back into the geofence operations.
    virtual unsigned createGeofence(const Geofence& geofence);
    virtual void destroyGeofence(const Geofence& geofence);

    // Rebuilds the day list from the history folder.
    void createVhlFilesList();

private:
    // A copy of the member, or its new value, under the data mutex.
    template <class T> T locked(const T& member) const
    {
        synchronisation::MutexLocker locker(m_dataMutex);
        return member;
    }
    template <class T, class U> void lockedSet(T& member, const U& value)
    {
        synchronisation::MutexLocker locker(m_dataMutex);
        member = value;
    }

    void setId(std::uint32_t id);
    void takeUpHistory();
    void moveHistoryFolder(std::uint32_t id);
    void forgetNewest();
    vhl::VhlData findNewest(bool onlyValid);
    void setGroupName(const std::wstring& name);

    bool openVhlFile(const velm::Date& date, bool buffered, bool create);
    velm::Date prevVhlFile(const velm::Date& date) const;
    velm::Date nextVhlFile(const velm::Date& date) const;
    bool prevVhlFileOpen(velm::Date& date, bool buffered);
    bool nextVhlFileOpen(velm::Date& date, bool buffered);

    // Opens the downloads file for appending (made when missing).
    filedriver::FileDriver& downloadsFile();
    void closeDownloadsFile();
    // The file's records whose time a unit can have sent; with reportSkipped the others are
    // counted in one log line. Throws when the file cannot be read whole, so that it is kept.
    std::vector<vhl::VhlData> readDownloads(bool reportSkipped = false);
    void rewriteDownloads(const std::vector<vhl::VhlData>& records);
    // Throws when the file stays on the disk.
    void removeDownloads();

    mutable synchronisation::Mutex m_dataMutex;
    std::uint32_t m_id;
    thd::ATrackingHardware* m_pHardware = nullptr;
    thd::ATrackingHardwareSettings* m_pHardwareSettings = nullptr;
    velm::Version m_firmwareVersion;
    std::wstring m_groupName;
    std::vector<VehicleProperty> m_properties;
    std::wstring m_iconPath;
    bool m_lastPositionVisible = true;
    bool m_autoZoom = false;
    velm::Colour m_color{0, 192, 192};

    std::vector<velm::Date> m_vhlFilesList;
    mutable synchronisation::Mutex m_vhlFilesListMutex;
    std::unique_ptr<vhl::VhlFile> m_pVhlFile;
    mutable synchronisation::Mutex m_vhlFileMutex;
    std::unique_ptr<filedriver::FileDriver> m_pNewVhlDataFile;
    bool m_useTempFile = true;
    // The downloads file is on the disk (it may be closed). Changed under the downloads mutex, read
    // without it: a merge holds that mutex while it syncs day files, and the GUI thread asks.
    std::atomic<bool> m_downloadsExist{false};
    mutable synchronisation::Mutex m_newVhlDataMutex;
    // The newest record (any, and valid only), kept once found: a fleet asks for it at every
    // position, and finding it reads the whole downloads file. Updated by new positions and
    // forgotten whenever the day files change. A lock of its own, taken last and alone.
    mutable synchronisation::Mutex m_newestMutex;
    vhl::VhlData m_newest[2];
    bool m_newestKnown[2] = {false, false};
    std::uint64_t m_newestGeneration = 0;

    scheduler::SchedulerTasks m_schedulerTasks;
    std::vector<Geofence> m_geofences;
    std::atomic<AlarmType> m_input1Alarm{NoAlarm};
    std::atomic<AlarmType> m_input2Alarm{NoAlarm};
    std::atomic<unsigned> m_speedAlarm{0};
};

} // namespace vehicles
