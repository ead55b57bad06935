#pragma once

// What a tracking hardware can do (an action definition), one run of it with a unique id, and a
// run bound to one vehicle and one kind of device, with the queue the communication threads keep
// them in. Every object guards its members with its own mutex, as the GUI thread and the
// communication threads read and change them at once.

#include "common/rovenna_export.h"
#include "common/date_time.h"
#include "common/mutex.h"
#include "common/version.h"
#include "device/a_device.h"

#include <cstdint>
#include <deque>
#include <string>

namespace vehicles {
class Vehicle;
}

namespace thd {

// Raise and lower the vehicle's deletion lock. The vehicles layer defines them, so that a vehicle
// action holds its vehicle without this layer including the vehicle's class.
void lockVehicleDeletion(vehicles::Vehicle& vehicle);
void unlockVehicleDeletion(vehicles::Vehicle& vehicle);

class ROVENNA_EXPORT TrackingHardwareActionDefinition {
public:
    // The id of a menu separator.
    static const char* const kSeparator;

    // The menu separator: public, every other flag false, both versions unset.
    TrackingHardwareActionDefinition();
    TrackingHardwareActionDefinition(const std::string& id, const std::wstring& userName, bool administratorOnly,
                                     bool isPublic, bool vhlData, bool schedulable, bool persistent,
                                     const velm::Version& firmwareVersionFrom, const velm::Version& firmwareVersionTo);
    TrackingHardwareActionDefinition(const TrackingHardwareActionDefinition& other);
    TrackingHardwareActionDefinition& operator=(const TrackingHardwareActionDefinition& other);
    virtual ~TrackingHardwareActionDefinition();

    // A heap copy of the object's own class; the caller owns it.
    virtual TrackingHardwareActionDefinition* createCopy() const;

    // True when the id, the user name, the five flags and both versions are equal.
    bool operator==(const TrackingHardwareActionDefinition& other) const;

    std::string name() const;
    std::wstring userName() const;
    bool administratorOnly() const;
    bool isPublic() const;
    bool vhlData() const;
    bool schedulable() const;
    bool persistent() const;
    velm::Version firmwareVersionFrom() const;
    velm::Version firmwareVersionTo() const;
    void setPersistent(bool persistent);

    // The definition is offered for a unit of that firmware version (unknown when not valid).
    bool availableFor(const velm::Version& firmwareVersion) const;

protected:
    // A copy of the member, or its new value, under the object's mutex.
    template <class T> T locked(const T& member) const
    {
        synchronisation::MutexLocker locker(m_mutex);
        return member;
    }
    template <class T, class U> void lockedSet(T& member, const U& value)
    {
        synchronisation::MutexLocker locker(m_mutex);
        member = value;
    }

    mutable synchronisation::Mutex m_mutex;

private:
    struct Values {
        std::string m_name;
        std::wstring m_userName;
        bool m_administratorOnly = false;
        bool m_isPublic = true;
        bool m_vhlData = false;
        bool m_schedulable = false;
        bool m_persistent = false;
        velm::Version m_firmwareVersionFrom;
        velm::Version m_firmwareVersionTo;
        bool operator==(const Values&) const = default;
    };
    Values values() const;

    Values m_values;
};

// One run of a definition. Its id is also the request id on the wire, so no two live runs of
// different origin may share one: ids come from uniqueId, and an id stays taken while any run
// (or copy of a run) carries it.
class ROVENNA_EXPORT TrackingHardwareAction : public TrackingHardwareActionDefinition {
public:
    explicit TrackingHardwareAction(std::uint32_t id);
    TrackingHardwareAction(std::uint32_t id, const std::string& idText, const std::wstring& userName,
                           bool administratorOnly, bool isPublic, bool vhlData, bool schedulable, bool persistent,
                           std::uint64_t userDataUbig, std::uint32_t userDataUint, const std::string& userDataString);
    TrackingHardwareAction(const TrackingHardwareActionDefinition& definition, std::uint32_t id,
                           std::uint64_t userDataUbig, std::uint32_t userDataUint, const std::string& userDataString);
    TrackingHardwareAction(const TrackingHardwareAction& other);
    TrackingHardwareAction& operator=(const TrackingHardwareAction&) = delete;
    ~TrackingHardwareAction() override;

    TrackingHardwareActionDefinition* createCopy() const override;

    // An id in 1..2147483646 that no live run carries and no other caller was given; it is held
    // for the caller's run until the last run carrying it is gone.
    static std::uint32_t uniqueId();

    // Runs are equal only when they are the same object.
    bool operator==(const TrackingHardwareAction& other) const { return this == &other; }

    std::uint32_t id() const;
    std::uint32_t userDataUint() const;
    std::uint64_t userDataUbig() const;
    std::string userDataString() const;
    std::uint64_t outputDataUbig() const;
    std::string outputDataString() const;
    void setUserDataUint(std::uint32_t value);
    void setUserDataUbig(std::uint64_t value);
    void setUserDataString(const std::string& value);
    void setOutputDataUbig(std::uint64_t value);
    void setOutputDataString(const std::string& value);

private:
    static void holdId(std::uint32_t id);
    static void releaseId(std::uint32_t id);

    // Set once when the run is made and never changed: read without the lock.
    std::uint32_t m_id;
    std::uint32_t m_userDataUint = 0;
    std::uint64_t m_userDataUbig = 0;
    std::string m_userDataString;
    std::uint64_t m_outputDataUbig = 0;
    std::string m_outputDataString;
};

enum VehicleActionStatus : unsigned {
    actionQueued = 1,
    actionRegistered = 2,
    actionUnitConnected = 3,
    actionExecuting = 4,
    actionStopRequested = 5,
    actionStopSent = 6,
    actionFinished = 64,
    actionTimeout = 128,
    actionCancelled = 129,
    actionBroken = 130,
    actionRemoteError = 131,
    actionFailed = 132,
};

// A run for one vehicle over one kind of device. While it exists it holds one count of the
// vehicle's deletion lock, so the vehicle outlives it.
class ROVENNA_EXPORT VehicleAction : public TrackingHardwareAction {
public:
    VehicleAction(const TrackingHardwareAction& run, vehicles::Vehicle& vehicle, device::DeviceType deviceType,
                  bool scheduled);
    VehicleAction(const VehicleAction& other);
    // Assigning would have to copy one vehicle onto another through the reference.
    VehicleAction& operator=(const VehicleAction&) = delete;
    ~VehicleAction() override;

    TrackingHardwareActionDefinition* createCopy() const override;

    bool operator==(const VehicleAction& other) const { return this == &other; }

    vehicles::Vehicle& vehicle() const;
    device::DeviceType deviceType() const;
    bool scheduled() const;
    VehicleActionStatus status() const;
    std::uint32_t statusAdditionalInfo() const;
    velm::DateTime executionStartTime() const;
    bool persistentResumed() const;
    // The status is final (above 63).
    bool finished() const;
    void setStatus(VehicleActionStatus status);
    void setStatusAdditionalInfo(std::uint32_t info);
    // How many live actions, of any queue, wait for their stop to be sent (status stop
    // requested): a worker that finds none has no queue to walk for them.
    static unsigned pendingStopRequests();
    // How many times an action, of any queue, came to a final status: a worker that saw the same
    // count at its last walk of a queue that has not changed since has no finished action to find.
    static std::uint64_t finishings();
    void setExecutionStartTime(const velm::DateTime& time);
    void setPersistentResumed(bool resumed);

private:
    vehicles::Vehicle& m_vehicle;
    VehicleActionStatus m_status = actionQueued;
    std::uint32_t m_statusAdditionalInfo = 0xFFFFFFFF;
    device::DeviceType m_deviceType;
    bool m_scheduled;
    velm::DateTime m_executionStartTime;
    bool m_persistentResumed = false;
};

// A queue of vehicle actions that owns none of them. Its mutex is recursive: a thread that holds
// it through lock may walk the queue with size and action.
class ROVENNA_EXPORT VehicleActions {
public:
    void lock() const { m_mutex.lock(); }
    void unlock() const { m_mutex.unlock(); }

    unsigned size() const;
    bool empty() const;
    // Null when the index is not below the size.
    VehicleAction* action(unsigned index) const;
    VehicleAction* front() const { return action(0); }
    VehicleAction* find(std::uint32_t id) const;
    // The first action of that vehicle (by address).
    VehicleAction* find(const vehicles::Vehicle& vehicle) const;

    void push_front(VehicleAction* action);
    void push_back(VehicleAction* action);
    void pop_front();
    // False when the pointer is not queued.
    bool erase(const VehicleAction* action);
    // How many times an action joined or left the queue.
    std::uint64_t changes() const;

private:
    std::deque<VehicleAction*> m_actions;
    std::uint64_t m_changes = 0;
    mutable synchronisation::Mutex m_mutex;
};

} // namespace thd
