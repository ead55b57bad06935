// A vehicle's element of the vehicles file: reading it when the tree is loaded and writing it
// back when the tree is saved.

#include "vehicles/vehicle.h"

#include "beacon/rwb_operator.h"
#include "common/exception.h"
#include "common/log_file.h"
#include "tracking_hardware/a_tracking_hardware.h"
#include "vehicles/vehicle_elements.h"
#include "vehicles/vehicle_scheduler_task_user_data.h"
#include "vehicles/vehicles_manager.h"

#include <cwchar>
#include <unordered_map>
#include <unordered_set>

namespace vehicles {

using synchronisation::MutexLocker;

namespace {

// Each wchar_t is cut to one char with no encoding conversion, so text survives the trip through
// narrow and wide only while it stays plain ASCII. Firmware versions and action names go through
// this pair.
std::string narrow(const std::wstring& text)
{
    std::string out;
    for (const wchar_t c : text)
        out.push_back(static_cast<char>(c));
    return out;
}

std::wstring wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// whenEmpty serves twice: it is returned at once when the path is missing, and it is also the
// default handed to the read, which is asked not to throw.
unsigned readNumber(const beacon::ROperator& reader, const wchar_t* path, unsigned whenEmpty)
{
    return reader.pathExist(path) ? reader.read(path, whenEmpty, std::nothrow) : whenEmpty;
}

// "x,y;x,y;..."; a piece that is not two numbers is skipped.
geometry::Vector readArea(const std::wstring& text)
{
    geometry::Vector area;
    std::size_t begin = 0;
    // The test is <= because the last piece ends at text.size() and then moves begin one past it.
    // "1,2;3,4" has 7 characters: the pieces are 0-3 and 4-7, then begin is 8 and the loop stops.
    // Empty text gives one empty piece, which scans no numbers and leaves the area empty.
    while (begin <= text.size()) {
        std::size_t end = text.find(L';', begin);
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring piece = text.substr(begin, end - begin);
        int x = 0;
        int y = 0;
        if (std::swscanf(piece.c_str(), L"%d,%d", &x, &y) == 2)
            area.addPoint(TmPoint<int>(x, y));
        begin = end + 1;
    }
    return area;
}

// The inverse of readArea: separators go between points and none after the last, so (1,2) and
// (3,4) become "1,2;3,4". An area without points becomes empty text, which reads back as an area
// without points.
std::wstring areaText(const geometry::Vector& area)
{
    std::wstring text;
    for (unsigned i = 0; i < area.count(); ++i) {
        if (i > 0)
            text += L";";
        text += std::to_wstring(area[i].x) + L"," + std::to_wstring(area[i].y);
    }
    return text;
}

std::uint64_t joinWords(std::uint32_t high, std::uint32_t low)
{
    // high is widened before the shift, since shifting a 32-bit value by 32 is undefined. High 1
    // and low 2 give 4294967298.
    return (std::uint64_t{high} << 32) | low;
}

// The counterpart of writeTask; the two must agree on element names and on how the times are
// packed. The vehicle is touched in the last statement alone, so an exception from a read adds no
// half-read task and goes to eachChild, which logs it.
void readTask(Vehicle& vehicle, const beacon::ROperator& task)
{
    const bool enabled = task.read(L"enabled", 0u) != 0;
    const bool visible = task.read(L"visible", 1u, std::nothrow) != 0;
    const unsigned device = task.read(L"communication_device", 0u, std::nothrow);
    const auto type = static_cast<scheduler::SchedulerTask::Type>(task.read(L"type", 0u));
    std::uint32_t time1 = 0;
    std::uint32_t time2 = 0;
    // A Once task keeps two 32-bit values in one number, time1 in the high word and time2 in the
    // low one: 4294967298 is read as time1 = 1 and time2 = 2.
    if (type == scheduler::SchedulerTask::Once) {
        const unsigned long long both = task.read(L"time", 0ull);
        time1 = static_cast<std::uint32_t>(both >> 32);
        time2 = static_cast<std::uint32_t>(both);
    } else if (type >= scheduler::SchedulerTask::Daily && type <= scheduler::SchedulerTask::Periodic) {
        // This branch depends on the order of the enumerators from Daily to Periodic. A type
        // outside that range, other than Once, is loaded with both times 0.
        time1 = task.read(L"time", 0u);
    }
    // The masks drop bits outside the known days and hours before the values reach the task.
    const unsigned days = task.read(L"days_restrictions", 0u) & scheduler::SchedulerTask::kAllDays;
    const unsigned hours = task.read(L"hours_restrictions", 0u) & scheduler::SchedulerTask::kAllHours;
    const std::string action = narrow(task.read(L"action_id"));
    const unsigned long long last = task.read(L"last_scheduled_time", 0ull);
    const unsigned runs = task.read(L"scheduled_count", 0u, std::nothrow);
    // Unpacks what writeTask joined: the date value sits in the high 32 bits, the time value in
    // the low 32.
    const velm::DateTime lastRun(velm::Date(static_cast<std::uint32_t>(last >> 32)),
                                 velm::Time(static_cast<std::uint32_t>(last)));
    vehicle.schedulerTaskLoad(enabled, visible, type, time1, time2, days, hours, action, device, lastRun, runs);
}

void writeTask(const beacon::RWBOperator& vehicle, const scheduler::SchedulerTask& task)
{
    // The cast gives null when the task has no user data or data of another type. Such a task is
    // still written, with device 0 and an empty action id.
    const auto* data = dynamic_cast<const VehicleSchedulerTaskUserData*>(task.userData());
    // The node is created and filled through a separate operator, because the caller passes the
    // same vehicle operator again for the next task.
    beacon::RWBOperator element(vehicle);
    element.createNode(L".", L"scheduler_task");
    element.write(L"enabled", task.enabled() ? 1u : 0u);
    element.write(L"visible", task.visible() ? 1u : 0u);
    element.write(L"communication_device", data ? data->deviceType() : 0u);
    element.write(L"type", static_cast<unsigned>(task.type()));
    // Three cases: Once packs both times, RunNow leaves 0, and the other types store time1 alone
    // as a plain number. A change here needs the matching change in readTask.
    unsigned long long time = 0;
    if (task.type() == scheduler::SchedulerTask::Once)
        time = joinWords(task.time1(), task.time2());
    else if (task.type() != scheduler::SchedulerTask::RunNow)
        time = task.time1();
    element.write(L"time", time);
    element.write(L"days_restrictions", task.dayMask());
    element.write(L"hours_restrictions", task.hourMask());
    element.write(L"action_id", data ? wide(data->actionDefinition().name()) : std::wstring());
    element.write(L"last_scheduled_time", static_cast<unsigned long long>(
                                              joinWords(task.lastRun().date().value(), task.lastRun().time().value())));
    element.write(L"scheduled_count", task.type() == scheduler::SchedulerTask::RunNow ? 0u : task.runs());
}

// Each child of the name in turn; a malformed one is logged and skipped.
template <class Read> void eachChild(const beacon::ROperator& parent, const wchar_t* name, Read read)
{
    beacon::ROperator child(parent, name);
    // The name is compared once, before the first pass; after that the result of next() alone
    // decides whether the walk goes on.
    for (bool valid = child.isValid() && child.nodeName() == name; valid; valid = child.next()) {
        try {
            read(child);
        } catch (velm::exception& ex) {
            VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        }
    }
}

} // namespace

// Single fields are read first, inside one try: an exception there skips the fields after it and
// makes the result false, but properties, tasks and geofences are still read. A malformed child
// among those is logged by eachChild and does not change the result. A field missing from the
// element leaves the vehicle's present value alone.
bool Vehicle::vehiclesHierarchyRead(const VehiclesManager*, const std::wstring&, beacon::ROperator& reader,
                                    const std::vector<thd::ATrackingHardware*>& hardware,
                                    const std::list<VehiclePropertyDefinition>&)
{
    bool clean = true;
    try {
        // 0 stands for no id, whether it is missing or stored as 0; the vehicle then gets a fresh
        // one from the manager.
        std::uint32_t id = reader.read(L"id", 0u);
        if (id == 0)
            id = VehiclesManager::uniqueVehicleId(vhlFilesRootPath());
        setId(id);

        if (reader.pathExist(L"hardware")) {
            const std::wstring name = reader.read(L"hardware", std::nothrow);
            // Cleared before the search, so a name that matches none of the given hardware leaves
            // the vehicle without any instead of with its former one. The first match wins.
            setHardware(nullptr);
            for (thd::ATrackingHardware* candidate : hardware)
                if (candidate && candidate->name() == name) {
                    setHardware(candidate);
                    break;
                }
        }
        if (reader.pathExist(L"firmware"))
            setFirmwareVersion(velm::Version::fromString(narrow(reader.read(L"firmware", std::nothrow))));
        if (reader.pathExist(L"icon_path"))
            setIconPath(reader.read(L"icon_path", std::nothrow));
        if (reader.pathExist(L"last_position_visible"))
            setLastPositionVisible(readNumber(reader, L"last_position_visible", 0) != 0);
        if (reader.pathExist(L"auto_zoom"))
            setAutoZoom(readNumber(reader, L"auto_zoom", 0) != 0);
        if (reader.pathExist(L"color"))
            setColor(velm::Colour(readNumber(reader, L"color", 12632256)));
        if (reader.pathExist(L"scheduling_enabled"))
            m_schedulerTasks.setEnabled(readNumber(reader, L"scheduling_enabled", 1) != 0);
        if (reader.pathExist(L"alarm_input1"))
            setInput1Alarm(static_cast<AlarmType>(readNumber(reader, L"alarm_input1", 0)));
        if (reader.pathExist(L"alarm_input2"))
            setInput2Alarm(static_cast<AlarmType>(readNumber(reader, L"alarm_input2", 0)));
        if (reader.pathExist(L"alarm_speed"))
            setSpeedAlarm(readNumber(reader, L"alarm_speed", 0));
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        clean = false;
    }
    eachChild(reader, L"property", [this](const beacon::ROperator& property) {
        propertySetValue(property.read(L"id"), property.read(L"value", std::nothrow));
    });
    eachChild(reader, L"scheduler_task", [this](const beacon::ROperator& task) { readTask(*this, task); });
    eachChild(reader, L"geofence", [this](const beacon::ROperator& geofence) {
        // A geofence whose flags can't be read comes in disabled and with its warning off.
        addGeofence(Geofence(
            geofence.read(L"name", std::nothrow), readArea(geofence.read(L"coordinates", std::nothrow)),
            geofence.read(L"enabled", 0u, std::nothrow) != 0, geofence.read(L"warning_off", 1u, std::nothrow) != 0));
    });
    // Runs after failed fields too, so the day list is filled in either case.
    createVhlFilesList();
    return clean;
}

VehicleElements::VehicleElements(beacon::Doc* doc) : m_doc(doc)
{
    // Under each of its ids, as the lookup by id matched any of them: a vehicle whose element has
    // two fails to write it, as before.
    beacon::RWBOperator element(doc, L"/vehicle");
    for (bool valid = element.isValid(); valid; valid = element.next()) {
        beacon::ROperator key(element, L"id");
        // emplace leaves an existing entry alone, so if two elements carry id 7 the first in the
        // document is the one found. A new operator is stored for each entry because element
        // itself moves on with next().
        for (bool more = key.isValid(); more; more = key.next())
            m_elements.emplace(key.read(L".", std::nothrow), beacon::RWBOperator(element));
    }
}

beacon::RWBOperator VehicleElements::element(const std::wstring& id)
{
    if (const auto found = m_elements.find(id); found != m_elements.end())
        return found->second;
    beacon::RWBOperator added(m_doc, nullptr);
    added.createNode(L".", L"vehicle");
    // Remembered so that asking for the same id again in this save returns this element and does
    // not add a second one. The node is created first, because the stored operator has to stand on
    // it.
    m_elements.emplace(id, added);
    return added;
}

// False means there is no document or a velm::exception ended the write; values written before the
// exception stay in the document. Tasks and geofences have their own try blocks, so trouble in one
// is logged, does not stop the other and does not change the result.
bool Vehicle::vehiclesHierarchyWrite(const std::wstring& path, VehicleElements& elements) const
{
    if (!vehiclesXmlDoc())
        return false;
    try {
        beacon::RWBOperator element = elements.element(std::to_wstring(id()));
        element.write(L"id", static_cast<unsigned>(id()));
        element.write(L"name", path + name());
        const thd::ATrackingHardware* hw = hardware();
        // Without hardware an empty name is written, which replaces the name left by an earlier
        // save.
        element.write(L"hardware", hw ? hw->name() : std::wstring());
        element.write(L"firmware", wide(velm::Version::toString(firmwareVersion())));
        element.write(L"icon_path", iconPath());
        element.write(L"last_position_visible", lastPositionVisible() ? 1u : 0u);
        element.write(L"auto_zoom", autoZoom() ? 1u : 0u);
        element.write(L"color", color().value());
        element.write(L"scheduling_enabled", m_schedulerTasks.enabled() ? 1u : 0u);
        element.write(L"alarm_input1", static_cast<unsigned>(input1Alarm()));
        element.write(L"alarm_input2", static_cast<unsigned>(input2Alarm()));
        element.write(L"alarm_speed", speedAlarm());

        std::vector<VehicleProperty> values;
        properties(values);
        std::unordered_set<std::wstring> kept;
        for (const VehicleProperty& value : values)
            if (value.definition)
                kept.insert(value.definition->id);
        // Elements of properties the vehicle no longer has go; the others keep their place. Each
        // element's id is read once: a lookup of every property among all the elements made the
        // save of a large fleet quadratic in the properties.
        std::unordered_map<std::wstring, beacon::RWBOperator> present;
        // Elements to remove are collected here and removed after the walk, since removing the
        // node that child stands on would leave next() without a place to go on from.
        std::vector<beacon::RWBOperator> gone;
        {
            beacon::RWBOperator child(element, L"property");
            for (bool valid = child.isValid() && child.nodeName() == L"property"; valid; valid = child.next()) {
                std::wstring id = child.read(L"id", std::nothrow);
                // With A and B on the vehicle and elements A, C, A in the document, C goes to
                // gone, the first A goes to present, and B, found in neither, is added further
                // down.
                if (!kept.contains(id))
                    gone.push_back(child);
                else
                    present.emplace(std::move(id), child); // the first of an id is the one written
            }
        }
        for (beacon::RWBOperator& child : gone)
            child.removeNode(L".");
        for (const VehicleProperty& value : values) {
            if (!value.definition)
                continue;
            if (const auto found = present.find(value.definition->id); found != present.end()) {
                found->second.write(L"value", value.value);
            } else {
                beacon::RWBOperator added(element);
                added.createNode(L".", L"property");
                added.write(L"id", value.definition->id);
                added.write(L"value", value.value);
            }
        }

        {
            // The lock covers both the test of the pointer and its use, so a thread that replaces
            // the settings under this mutex can't do so in between.
            MutexLocker locker(m_dataMutex);
            if (m_pHardwareSettings)
                m_pHardwareSettings->write(element);
        }

        try {
            // Tasks are not matched to their old elements as properties are: the old ones are
            // removed and the current list is written anew.
            element.removeNode(L"scheduler_task");
            for (const scheduler::SchedulerTask& task : m_schedulerTasks.tasks()) {
                // One-shot tasks that have run are left out, so they don't come back at the next
                // load. A Once task with 0 runs is still due and is written; a Daily task with 12
                // runs is written as well.
                const bool spent = (task.type() == scheduler::SchedulerTask::Once ||
                                    task.type() == scheduler::SchedulerTask::OnceAfterDelay) &&
                                   task.runs() != 0;
                if (!spent)
                    writeTask(element, task);
            }
        } catch (velm::exception& ex) {
            VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        }

        try {
            element.removeNode(L"geofence");
            for (const Geofence& geofence : geofences()) {
                beacon::RWBOperator added(element);
                added.createNode(L".", L"geofence");
                added.write(L"name", geofence.name);
                added.write(L"coordinates", areaText(geofence.area));
                added.write(L"enabled", geofence.enabled ? 1u : 0u);
                added.write(L"warning_off", geofence.warningOff ? 1u : 0u);
            }
        } catch (velm::exception& ex) {
            VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        }
        return true;
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        return false;
    }
}

} // namespace vehicles
