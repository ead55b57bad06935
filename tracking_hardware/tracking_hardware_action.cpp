/*
 * Implements actions from their description to their run on a vehicle. A definition describes an
 * action, a TrackingHardwareAction adds an id with user and output data, and a VehicleAction ties
 * such a run to a vehicle and a status. Getters and setters go through the object's mutex, apart
 * from those for the id and the vehicle. Ids come from one shared registry that counts the live
 * runs carrying each, because copies keep the id. Status changes also feed two global counters
 * that can be read without visiting each action. VehicleActions is a locked queue of plain
 * pointers that counts its own changes.
 */
#include "tracking_hardware/tracking_hardware_action.h"

#include <algorithm>
#include <atomic>
#include <random>
#include <unordered_map>

namespace thd {

using synchronisation::MutexLocker;

const char* const TrackingHardwareActionDefinition::kSeparator = "__SEPARATOR";

namespace {

// Live vehicle actions whose status is stop requested.
std::atomic<unsigned> g_pendingStopRequests{0};
// Statuses that became final.
std::atomic<std::uint64_t> g_finishings{0};

} // namespace

// ---------------------------------------------------------------------------------------------
// Definitions

TrackingHardwareActionDefinition::TrackingHardwareActionDefinition()
{
    // An object built without arguments is a separator: only its name is set here, and the other
    // values keep their defaults.
    m_values.m_name = kSeparator;
}

// The values are matched to the members of Values by position. Five bools stand in a row, as do
// two versions, so swapping two of them would compile without complaint.
TrackingHardwareActionDefinition::TrackingHardwareActionDefinition(const std::string& id, const std::wstring& userName,
                                                                   bool administratorOnly, bool isPublic, bool vhlData,
                                                                   bool schedulable, bool persistent,
                                                                   const velm::Version& firmwareVersionFrom,
                                                                   const velm::Version& firmwareVersionTo)
    : m_values{id,          userName,   administratorOnly,   isPublic,         vhlData,
               schedulable, persistent, firmwareVersionFrom, firmwareVersionTo}
{
}

TrackingHardwareActionDefinition::TrackingHardwareActionDefinition(const TrackingHardwareActionDefinition& other)
    : m_values(other.values())
{
}

TrackingHardwareActionDefinition&
TrackingHardwareActionDefinition::operator=(const TrackingHardwareActionDefinition& other)
{
    if (this != &other) {
        // One mutex at a time, so two threads assigning in opposite directions cannot deadlock.
        Values copied = other.values();
        MutexLocker locker(m_mutex);
        m_values = std::move(copied);
    }
    return *this;
}

TrackingHardwareActionDefinition::~TrackingHardwareActionDefinition() = default;

TrackingHardwareActionDefinition* TrackingHardwareActionDefinition::createCopy() const
{
    return new TrackingHardwareActionDefinition(*this);
}

TrackingHardwareActionDefinition::Values TrackingHardwareActionDefinition::values() const
{
    return locked(m_values);
}

// Takes one copy after the other, so two mutexes are never held together. Only the definition
// values count here: two runs with different ids or user data can compare equal.
bool TrackingHardwareActionDefinition::operator==(const TrackingHardwareActionDefinition& other) const
{
    return this == &other || values() == other.values();
}

std::string TrackingHardwareActionDefinition::name() const
{
    return locked(m_values.m_name);
}

std::wstring TrackingHardwareActionDefinition::userName() const
{
    return locked(m_values.m_userName);
}

bool TrackingHardwareActionDefinition::administratorOnly() const
{
    return locked(m_values.m_administratorOnly);
}

bool TrackingHardwareActionDefinition::isPublic() const
{
    return locked(m_values.m_isPublic);
}

bool TrackingHardwareActionDefinition::vhlData() const
{
    return locked(m_values.m_vhlData);
}

bool TrackingHardwareActionDefinition::schedulable() const
{
    return locked(m_values.m_schedulable);
}

bool TrackingHardwareActionDefinition::persistent() const
{
    return locked(m_values.m_persistent);
}

velm::Version TrackingHardwareActionDefinition::firmwareVersionFrom() const
{
    return locked(m_values.m_firmwareVersionFrom);
}

velm::Version TrackingHardwareActionDefinition::firmwareVersionTo() const
{
    return locked(m_values.m_firmwareVersionTo);
}

void TrackingHardwareActionDefinition::setPersistent(bool persistent)
{
    lockedSet(m_values.m_persistent, persistent);
}

// Both bounds are inclusive, and a bound that is not valid sets no limit. With a range from 2 to
// 4, a unit at 4 passes because 4 < 4 is false, while one at 5 fails because 4 < 5. An unknown
// version fails as soon as either bound is valid.
bool TrackingHardwareActionDefinition::availableFor(const velm::Version& firmwareVersion) const
{
    MutexLocker locker(m_mutex);
    const velm::Version& from = m_values.m_firmwareVersionFrom;
    const velm::Version& to = m_values.m_firmwareVersionTo;
    const bool known = firmwareVersion.valid();
    const bool fromHolds = !from.valid() || (known && !(firmwareVersion < from));
    const bool toHolds = !to.valid() || (known && !(to < firmwareVersion));
    return fromHolds && toHolds;
}

// ---------------------------------------------------------------------------------------------
// Runs and their ids

namespace {

// Both ends can be drawn, so 0 is never handed out and each drawn id also fits a signed 32-bit
// integer.
constexpr std::uint32_t kFirstId = 1;
constexpr std::uint32_t kLastId = 2147483646;

// Ids handed out and not yet given up: the number of live runs that carry each (0 while the
// caller of uniqueId has not made its run yet).
struct IdRegistry {
    synchronisation::Mutex mutex;
    std::unordered_map<std::uint32_t, unsigned> holders;
    std::mt19937_64 generator{std::random_device{}()};
};

// Built on first use, and only once even if two threads arrive together.
IdRegistry& idRegistry()
{
    static IdRegistry registry;
    return registry;
}

} // namespace

// Reserves the id before returning it, with a count of 0, so a second caller cannot draw the same
// one before the first has made its run. Without a run the reservation stays, since only releaseId
// removes entries.
std::uint32_t TrackingHardwareAction::uniqueId()
{
    IdRegistry& registry = idRegistry();
    MutexLocker locker(registry.mutex);
    std::uniform_int_distribution<std::uint32_t> draw(kFirstId, kLastId);
    for (;;) {
        const std::uint32_t candidate = draw(registry.generator);
        // The insertion fails for an id already in the registry, and the loop draws again.
        if (registry.holders.try_emplace(candidate, 0).second)
            return candidate;
    }
}

// An id that did not come from uniqueId is entered here with 0 and raised to 1, so later draws
// avoid it too.
void TrackingHardwareAction::holdId(std::uint32_t id)
{
    IdRegistry& registry = idRegistry();
    MutexLocker locker(registry.mutex);
    ++registry.holders[id];
}

// Frees the id when its last run goes. For example, uniqueId enters 0, the first run makes it 1
// and a copy 2; destroying one run brings it back to 1, and destroying the other erases the entry,
// so the id can be drawn again. An id not in the registry is ignored.
void TrackingHardwareAction::releaseId(std::uint32_t id)
{
    IdRegistry& registry = idRegistry();
    MutexLocker locker(registry.mutex);
    const auto found = registry.holders.find(id);
    if (found != registry.holders.end() && (found->second <= 1))
        registry.holders.erase(found);
    else if (found != registry.holders.end())
        --found->second;
}

TrackingHardwareAction::TrackingHardwareAction(std::uint32_t id) : m_id(id)
{
    holdId(id);
}

TrackingHardwareAction::TrackingHardwareAction(std::uint32_t id, const std::string& idText,
                                               const std::wstring& userName, bool administratorOnly, bool isPublic,
                                               bool vhlData, bool schedulable, bool persistent,
                                               std::uint64_t userDataUbig, std::uint32_t userDataUint,
                                               const std::string& userDataString)
    : TrackingHardwareActionDefinition(idText, userName, administratorOnly, isPublic, vhlData, schedulable, persistent,
                                       velm::Version(), velm::Version()),
      m_id(id), m_userDataUint(userDataUint), m_userDataUbig(userDataUbig), m_userDataString(userDataString)
{
    holdId(id);
}

TrackingHardwareAction::TrackingHardwareAction(const TrackingHardwareActionDefinition& definition, std::uint32_t id,
                                               std::uint64_t userDataUbig, std::uint32_t userDataUint,
                                               const std::string& userDataString)
    : TrackingHardwareActionDefinition(definition), m_id(id), m_userDataUint(userDataUint),
      m_userDataUbig(userDataUbig), m_userDataString(userDataString)
{
    holdId(id);
}

TrackingHardwareAction::TrackingHardwareAction(const TrackingHardwareAction& other)
    : TrackingHardwareActionDefinition(other)
{
    MutexLocker locker(other.m_mutex);
    m_id = other.m_id;
    m_userDataUint = other.m_userDataUint;
    m_userDataUbig = other.m_userDataUbig;
    m_userDataString = other.m_userDataString;
    m_outputDataUbig = other.m_outputDataUbig;
    m_outputDataString = other.m_outputDataString;
    // The copy carries the same id and so counts as one more holder. The registry mutex is taken
    // while the other action's mutex is held; the registry functions never lock an action, so the
    // order cannot reverse.
    holdId(m_id);
}

TrackingHardwareAction::~TrackingHardwareAction()
{
    releaseId(m_id);
}

// Builds the run type behind the base pointer, so the copy keeps its id and data instead of
// shrinking to a definition. The caller owns it.
TrackingHardwareActionDefinition* TrackingHardwareAction::createCopy() const
{
    return new TrackingHardwareAction(*this);
}

// Takes no lock: the constructors set the id and no setter changes it.
std::uint32_t TrackingHardwareAction::id() const
{
    // A worker looks an arriving frame's run up by its id among hundreds of running ones.
    return m_id;
}

std::uint32_t TrackingHardwareAction::userDataUint() const
{
    return locked(m_userDataUint);
}

std::uint64_t TrackingHardwareAction::userDataUbig() const
{
    return locked(m_userDataUbig);
}

std::string TrackingHardwareAction::userDataString() const
{
    return locked(m_userDataString);
}

std::uint64_t TrackingHardwareAction::outputDataUbig() const
{
    return locked(m_outputDataUbig);
}

std::string TrackingHardwareAction::outputDataString() const
{
    return locked(m_outputDataString);
}

void TrackingHardwareAction::setUserDataUint(std::uint32_t value)
{
    lockedSet(m_userDataUint, value);
}

void TrackingHardwareAction::setUserDataUbig(std::uint64_t value)
{
    lockedSet(m_userDataUbig, value);
}

void TrackingHardwareAction::setUserDataString(const std::string& value)
{
    lockedSet(m_userDataString, value);
}

void TrackingHardwareAction::setOutputDataUbig(std::uint64_t value)
{
    lockedSet(m_outputDataUbig, value);
}

void TrackingHardwareAction::setOutputDataString(const std::string& value)
{
    lockedSet(m_outputDataString, value);
}

// ---------------------------------------------------------------------------------------------
// Vehicle actions

VehicleAction::VehicleAction(const TrackingHardwareAction& run, vehicles::Vehicle& vehicle,
                             device::DeviceType deviceType, bool scheduled)
    : TrackingHardwareAction(run), m_vehicle(vehicle), m_deviceType(deviceType), m_scheduled(scheduled)
{
    // Each object, copies included, makes this call once and its destructor makes the matching
    // unlock call, so the two stay balanced.
    lockVehicleDeletion(m_vehicle);
}

VehicleAction::VehicleAction(const VehicleAction& other) : TrackingHardwareAction(other), m_vehicle(other.m_vehicle)
{
    {
        MutexLocker locker(other.m_mutex);
        m_status = other.m_status;
        m_statusAdditionalInfo = other.m_statusAdditionalInfo;
        m_deviceType = other.m_deviceType;
        m_scheduled = other.m_scheduled;
        m_executionStartTime = other.m_executionStartTime;
        m_persistentResumed = other.m_persistentResumed;
    }
    // The copy is a further live action with a pending stop and its destructor will take one off,
    // so it must be counted here.
    if (m_status == actionStopRequested)
        ++g_pendingStopRequests;
    lockVehicleDeletion(m_vehicle);
}

VehicleAction::~VehicleAction()
{
    // An action destroyed while its stop is still pending takes its share back; otherwise the
    // count would never return to 0.
    if (m_status == actionStopRequested)
        --g_pendingStopRequests;
    unlockVehicleDeletion(m_vehicle);
}

TrackingHardwareActionDefinition* VehicleAction::createCopy() const
{
    return new VehicleAction(*this);
}

vehicles::Vehicle& VehicleAction::vehicle() const
{
    return m_vehicle;
}

device::DeviceType VehicleAction::deviceType() const
{
    return locked(m_deviceType);
}

bool VehicleAction::scheduled() const
{
    return locked(m_scheduled);
}

VehicleActionStatus VehicleAction::status() const
{
    return locked(m_status);
}

std::uint32_t VehicleAction::statusAdditionalInfo() const
{
    return locked(m_statusAdditionalInfo);
}

velm::DateTime VehicleAction::executionStartTime() const
{
    return locked(m_executionStartTime);
}

bool VehicleAction::persistentResumed() const
{
    return locked(m_persistentResumed);
}

// Every status above 63 is final, the same limit that setStatus uses.
bool VehicleAction::finished() const
{
    MutexLocker locker(m_mutex);
    return m_status > 63;
}

// Keeps the global counters in step with the status, so changes to a live action must come through
// here. Only a real change counts: requesting a stop twice adds 1, and leaving that status takes
// it off again.
void VehicleAction::setStatus(VehicleActionStatus status)
{
    MutexLocker locker(m_mutex);
    if (status == actionStopRequested && m_status != actionStopRequested)
        ++g_pendingStopRequests;
    else if (status != actionStopRequested && m_status == actionStopRequested)
        --g_pendingStopRequests;
    // Counts the crossing, not the final status itself: 63 to 64 is a finishing, 64 to 65 is not.
    const bool finishing = m_status <= 63 && status > 63;
    m_status = status;
    // Counted after the status is set: a worker that reads the new count finds the status too.
    if (finishing)
        ++g_finishings;
}

// Covers all live vehicle actions, in whatever queue they are. At 0, a caller can skip looking
// through them for stop requests.
unsigned VehicleAction::pendingStopRequests()
{
    return g_pendingStopRequests.load();
}

// Only ever goes up, so a caller keeps the last value and compares it to learn whether something
// finished in between.
std::uint64_t VehicleAction::finishings()
{
    return g_finishings.load();
}

void VehicleAction::setStatusAdditionalInfo(std::uint32_t info)
{
    lockedSet(m_statusAdditionalInfo, info);
}

void VehicleAction::setExecutionStartTime(const velm::DateTime& time)
{
    lockedSet(m_executionStartTime, time);
}

void VehicleAction::setPersistentResumed(bool resumed)
{
    lockedSet(m_persistentResumed, resumed);
}

// ---------------------------------------------------------------------------------------------
// Queues

unsigned VehicleActions::size() const
{
    MutexLocker locker(m_mutex);
    return static_cast<unsigned>(m_actions.size());
}

bool VehicleActions::empty() const
{
    MutexLocker locker(m_mutex);
    return m_actions.empty();
}

// The queue may shrink between a call to size and this one, so a loop over indexes must expect
// null. The lock covers the lookup, not the later use of the action.
VehicleAction* VehicleActions::action(unsigned index) const
{
    MutexLocker locker(m_mutex);
    return index < m_actions.size() ? m_actions[index] : nullptr;
}

// Null if no queued action has the id. Copies share an id, so the one nearest the front wins.
VehicleAction* VehicleActions::find(std::uint32_t id) const
{
    MutexLocker locker(m_mutex);
    const auto found =
        std::find_if(m_actions.begin(), m_actions.end(), [id](const VehicleAction* a) { return a->id() == id; });
    return found != m_actions.end() ? *found : nullptr;
}

// Vehicles are compared by address, not by content, and the first match from the front is
// returned.
VehicleAction* VehicleActions::find(const vehicles::Vehicle& vehicle) const
{
    MutexLocker locker(m_mutex);
    const auto found = std::find_if(m_actions.begin(), m_actions.end(),
                                    [&vehicle](const VehicleAction* a) { return &a->vehicle() == &vehicle; });
    return found != m_actions.end() ? *found : nullptr;
}

void VehicleActions::push_front(VehicleAction* action)
{
    MutexLocker locker(m_mutex);
    m_actions.push_front(action);
    ++m_changes;
}

void VehicleActions::push_back(VehicleAction* action)
{
    MutexLocker locker(m_mutex);
    m_actions.push_back(action);
    ++m_changes;
}

// Drops the pointer without deleting the action, so fetch it first if it is still needed. An empty
// queue is left alone and counts no change.
void VehicleActions::pop_front()
{
    MutexLocker locker(m_mutex);
    if (m_actions.empty())
        return;
    m_actions.pop_front();
    ++m_changes;
}

// Matches the pointer itself, so a copy with the same id is not removed. The action is not
// deleted; false means it was not queued.
bool VehicleActions::erase(const VehicleAction* action)
{
    MutexLocker locker(m_mutex);
    const auto found = std::find(m_actions.begin(), m_actions.end(), action);
    if (found == m_actions.end())
        return false;
    m_actions.erase(found);
    ++m_changes;
    return true;
}

// Moves with each push and each successful removal, so an unequal value tells a caller that its
// own picture of the queue is out of date. Status changes of queued actions do not show here.
std::uint64_t VehicleActions::changes() const
{
    MutexLocker locker(m_mutex);
    return m_changes;
}

} // namespace thd
