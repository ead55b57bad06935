#pragma once

// A vehicle communication thread: runs the tracking-hardware actions that the tracker queues for
// vehicles over one kind of device (serial port, modem, TCP/IP to the GPRS server, or none for
// virtual hardware). It keeps two queues, connects its device when there is work, lets each
// action's hardware prepare and execute it, reads what arrives for running actions, keeps an idle
// GPRS connection alive, and reports the start and end of every action with a signal.
//
// Ownership: an action belongs to the thread from addAction until actionExecutionFinished, whose
// receiver deletes it. Only the worker removes actions from the executing queue: a cancel of an
// executing action only marks it (stop requested, or cancelled for a persistent one), and the
// worker hands it over once the hardware has let go of it. So an action is never handed over
// while the worker still uses it.
//
// Locks: the waiting queue's lock is always taken before the executing queue's. Hardware calls
// made under a queue lock (actionPostExecute, devicePostConnect, readAndProcessData) must not
// wait for the GUI thread, which takes the same locks to add, query and cancel.
//
// A serial or modem connection lasts one action; a TCP/IP connection stays open until it drops or
// is disconnected. The worker's loop lives in this class; the thread it runs in is a
// communication thread of the device kind (VehiclesCommunicationThread<T> below).

#include "communication/a_communication_thread.h"
#include "device/wakeup.h"
#include "tracking_hardware/tracking_hardware_action.h"

#include <QObject>

#include <cstdint>
#include <set>
#include <type_traits>
#include <vector>

namespace beacon {
class Doc;
}
namespace bss {
class AnApplication;
}
namespace thd {
class ATrackingHardware;
}
namespace vehicles {
class Vehicle;
}

namespace tracker {

// What the action loop needs of the thread that runs it.
class ActionLoopDevice {
public:
    virtual ~ActionLoopDevice() = default;
    // The device, null until the first connection attempt made it.
    virtual device::ADevice* device() const = 0;
    virtual device::ADevice::DeviceIoParams* params() const = 0;
    // One forced connection attempt unless connected; wasConnected tells which.
    virtual bool connectStep(bool* wasConnected) = 0;
    virtual bool stopRequested() const = 0;
    // Callers waiting in connect(): how many have asked so far, and their answer without an
    // attempt up to such a count.
    virtual std::uint64_t connectRequestCount() const = 0;
    virtual void answerConnectRequests(std::uint64_t upTo) = 0;
    // The loop counts as a user of the device for its whole run.
    virtual void useDevice(bool use) = 0;
};

class AVehiclesCommunicationThread : public QObject {
    Q_OBJECT

public:
    // The pause of an idle pass, and the keep-alive period of an idle GPRS connection.
    static constexpr unsigned kIdlePause = 250;
    static constexpr std::uint32_t kStayOnlinePeriod = 1800000;

    // Registers in the tracker circuit as "TRACKERSYS-COMMUNICATIONTHREAD" when there is one.
    explicit AVehiclesCommunicationThread(bss::AnApplication* application);
    // The thread must have ended. Actions still queued end with 132 and are deleted without a
    // signal, which releases their vehicles.
    ~AVehiclesCommunicationThread() override;

    // The communication thread that runs the loop.
    virtual communication::ACommunicationThread& communication() = 0;
    const communication::ACommunicationThread& communication() const
    {
        return const_cast<AVehiclesCommunicationThread*>(this)->communication();
    }

    void addAction(thd::VehicleAction* action);
    bool hasAction(std::uint32_t actionId) const;
    bool hasWaitingAction(std::uint32_t actionId) const;
    // An action with an equal definition for a vehicle of the same id is queued.
    bool hasEqualAction(const thd::VehicleAction& action) const;
    bool hasVehicleAction(const vehicles::Vehicle& vehicle) const;
    // Takes the action out of the waiting queue without a signal; false when it is not waiting.
    bool removeWaitingAction(std::uint32_t actionId);
    // Cancel one action: a waiting one ends at once with the status, an executing one is marked
    // (stop requested; a persistent one cancelled) and ends when the worker hands it over.
    virtual bool cancelVehicleAction(thd::VehicleActionStatus status, const vehicles::Vehicle& vehicle);
    virtual bool cancelAction(thd::VehicleActionStatus status, std::uint32_t actionId);
    // Asks every running action to stop (shutdown); the waiting ones stay.
    void requestStopAll();
    void setActionPersistent(std::uint32_t actionId, bool persistent);
    // Replaces the "/TRACKER/persistent_action" elements by the executing persistent actions.
    void savePersistentActions(beacon::Doc* doc);

    // The loop, run by the worker thread.
    void actionLoop(ActionLoopDevice& device);
    // Wakes the loop from an idle pause or its wait for the line.
    void wake();

signals:
    void actionExecutionStarted(thd::VehicleAction* pAction);
    void actionExecutionFinished(thd::VehicleAction* pAction);

public slots:
    void disconnect(device::ADevice::DeviceDisconnectReason reason);
    void disconnect();

private:
    // Steps of a pass; each returns whether the pass goes on.
    void stayOnline(device::ADevice* device, std::uint32_t& lastStayOnline);
    void endBrokenActions(device::ADevice* device);
    bool postConnect(ActionLoopDevice& loop);
    void endFinishedActions(device::ADevice* device);
    bool readIncomingData(device::ADevice& device);
    thd::VehicleAction* nextAction();
    void execute(thd::VehicleAction& action, device::ADevice& device);
    // Takes the executing action out of its queue and hands it over; the queue lock is held.
    void handOver(thd::VehicleAction* action, device::ADevice* device, bool postExecute);
    void rest(unsigned milliseconds);

    thd::VehicleActions m_waitingActions;
    thd::VehicleActions m_executingActions;
    std::set<thd::ATrackingHardware*> m_postConnectedHardware;
    // What the last whole walk for finished actions saw: the count of actions that came to an
    // end and the executing queue's changes.
    std::uint64_t m_walkedFinishings = ~std::uint64_t(0);
    std::uint64_t m_walkedChanges = ~std::uint64_t(0);
    // The hardwares of the executing actions, each with its number of actions (frames a pass
    // reads at most), as of the queue's changes counted.
    struct Reader {
        thd::ATrackingHardware* hardware;
        unsigned frames;
    };
    std::vector<Reader> m_readers;
    std::uint64_t m_readersChanges = ~std::uint64_t(0);

    device::Wakeup m_wakeup;
};

// The loop's thread over the device kind T (a communication thread whose deviceCreate makes the
// device); the virtual base is built without connection parameters, which the owner sets before
// the first start.
template <class T> class VehiclesCommunicationThread : public AVehiclesCommunicationThread {
public:
    explicit VehiclesCommunicationThread(bss::AnApplication* application)
        : AVehiclesCommunicationThread(application), m_worker(*this)
    {
    }
    ~VehiclesCommunicationThread() override = default;

    communication::ACommunicationThread& communication() override { return m_worker; }

private:
    class Worker : public T, public ActionLoopDevice {
    public:
        explicit Worker(AVehiclesCommunicationThread& owner)
            requires std::is_constructible_v<T, device::ADevice::DeviceIoParams*>
            : communication::ACommunicationThread(nullptr), T(nullptr), m_owner(owner)
        {
        }
        explicit Worker(AVehiclesCommunicationThread& owner)
            requires(!std::is_constructible_v<T, device::ADevice::DeviceIoParams*>)
            : communication::ACommunicationThread(nullptr), T(), m_owner(owner)
        {
        }

        void die() override
        {
            T::die();
            m_owner.wake();
        }

        device::ADevice* device() const override
        {
            synchronisation::MutexLocker locker(this->m_deviceMutex);
            return this->m_pDevice;
        }
        device::ADevice::DeviceIoParams* params() const override { return this->connectionParams(); }
        bool connectStep(bool* wasConnected) override { return this->connectIfRequired(true, wasConnected); }
        bool stopRequested() const override { return this->shouldDie(); }
        std::uint64_t connectRequestCount() const override { return T::connectRequestCount(); }
        void answerConnectRequests(std::uint64_t upTo) override { T::answerConnectRequests(upTo); }
        void useDevice(bool use) override
        {
            synchronisation::MutexLocker locker(this->m_deviceMutex);
            use ? ++this->m_deviceUsers : --this->m_deviceUsers;
        }

    protected:
        void threadExecution() override { m_owner.actionLoop(*this); }

    private:
        AVehiclesCommunicationThread& m_owner;
    };

    Worker m_worker;
};

} // namespace tracker
