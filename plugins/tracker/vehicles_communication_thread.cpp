#include "plugins/tracker/vehicles_communication_thread.h"

#include "plugins/tracker/tracker_circuit.h"

#include "beacon/rwb_operator.h"
#include "common/date_time.h"
#include "common/exception.h"
#include "common/thread.h"
#include "common/transcoder.h"
#include "tracking_hardware/a_tracking_hardware.h"
#include "vehicles/vehicle.h"

#include <QMetaType>

#include <algorithm>
#include <vector>

namespace tracker {

namespace {

// Locks a queue for a scope.
class QueueLock {
public:
    explicit QueueLock(const thd::VehicleActions& queue) : m_queue(queue) { m_queue.lock(); }
    ~QueueLock() { m_queue.unlock(); }
    QueueLock(const QueueLock&) = delete;
    QueueLock& operator=(const QueueLock&) = delete;

private:
    const thd::VehicleActions& m_queue;
};

thd::ATrackingHardware* hardwareOf(const thd::VehicleAction& action)
{
    return action.vehicle().hardware();
}

// Runs a step that calls hardware under a queue lock; whatever it throws is logged and the pass
// goes on.
template <class Step> void guarded(Step step)
{
    try {
        step();
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    } catch (std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
}

std::uint64_t packed(const velm::DateTime& time)
{
    return (static_cast<std::uint64_t>(time.date().value()) << 32) | time.time().value();
}

} // namespace

AVehiclesCommunicationThread::AVehiclesCommunicationThread(bss::AnApplication* application)
{
    qRegisterMetaType<thd::VehicleAction*>("thd::VehicleAction*");
    qRegisterMetaType<device::ADevice::DeviceDisconnectReason>("device::ADevice::DeviceDisconnectReason");
    if (application)
        registerInTrackerCircuit(*application, QStringLiteral("TRACKERSYS-COMMUNICATIONTHREAD"), this);
}

AVehiclesCommunicationThread::~AVehiclesCommunicationThread()
{
    // The vehicles wait for their actions' deletion locks; left over here, they would wait
    // forever.
    QueueLock waiting(m_waitingActions);
    for (thd::VehicleActions* queue : {&m_waitingActions, &m_executingActions}) {
        while (thd::VehicleAction* action = queue->front()) {
            queue->pop_front();
            action->setStatus(thd::actionFailed);
            delete action;
        }
    }
}

void AVehiclesCommunicationThread::addAction(thd::VehicleAction* action)
{
    m_waitingActions.push_back(action);
    wake();
}

bool AVehiclesCommunicationThread::hasAction(std::uint32_t actionId) const
{
    QueueLock waiting(m_waitingActions);
    return m_waitingActions.find(actionId) || m_executingActions.find(actionId);
}

bool AVehiclesCommunicationThread::hasWaitingAction(std::uint32_t actionId) const
{
    return m_waitingActions.find(actionId) != nullptr;
}

bool AVehiclesCommunicationThread::hasEqualAction(const thd::VehicleAction& action) const
{
    const std::uint32_t vehicleId = action.vehicle().id();
    QueueLock waiting(m_waitingActions);
    QueueLock executing(m_executingActions);
    for (const thd::VehicleActions* queue : {&m_waitingActions, &m_executingActions}) {
        for (unsigned i = 0; const thd::VehicleAction* queued = queue->action(i); ++i) {
            if (queued != &action && queued->vehicle().id() == vehicleId &&
                static_cast<const thd::TrackingHardwareActionDefinition&>(*queued) == action)
                return true;
        }
    }
    return false;
}

bool AVehiclesCommunicationThread::hasVehicleAction(const vehicles::Vehicle& vehicle) const
{
    QueueLock waiting(m_waitingActions);
    return m_waitingActions.find(vehicle) || m_executingActions.find(vehicle);
}

bool AVehiclesCommunicationThread::removeWaitingAction(std::uint32_t actionId)
{
    QueueLock waiting(m_waitingActions);
    thd::VehicleAction* action = m_waitingActions.find(actionId);
    return action && m_waitingActions.erase(action);
}

bool AVehiclesCommunicationThread::cancelVehicleAction(thd::VehicleActionStatus status,
                                                       const vehicles::Vehicle& vehicle)
{
    QueueLock waiting(m_waitingActions);
    QueueLock executing(m_executingActions);
    if (thd::VehicleAction* action = m_waitingActions.find(vehicle)) {
        m_waitingActions.erase(action);
        action->setStatus(status);
        emit actionExecutionFinished(action);
        return true;
    }
    for (unsigned i = 0; thd::VehicleAction* action = m_executingActions.action(i); ++i) {
        // One already told to stop is on its way out; the next of the vehicle is the one to stop.
        if (&action->vehicle() != &vehicle || action->finished() || action->status() == thd::actionStopRequested)
            continue;
        action->setStatus(action->persistent() ? thd::actionCancelled : thd::actionStopRequested);
        wake();
        return true;
    }
    return false;
}

bool AVehiclesCommunicationThread::cancelAction(thd::VehicleActionStatus status, std::uint32_t actionId)
{
    bool found = false;
    {
        QueueLock waiting(m_waitingActions);
        QueueLock executing(m_executingActions);
        if (thd::VehicleAction* action = m_waitingActions.find(actionId)) {
            m_waitingActions.erase(action);
            action->setStatus(status);
            emit actionExecutionFinished(action);
            found = true;
        } else if (thd::VehicleAction* running = m_executingActions.find(actionId)) {
            if (!running->finished())
                running->setStatus(running->persistent() ? thd::actionCancelled : thd::actionStopRequested);
            found = true;
        }
    }
    if (found) {
        wake();
        // A serial port or modem line serves one action: the user's cancel closes it.
        const device::DeviceType type = communication().deviceType();
        if (type != device::DeviceTypeTcpIp && type != device::DeviceTypeUnknown)
            communication().disconnect(device::ADevice::DisconnectRequested);
    }
    return found;
}

void AVehiclesCommunicationThread::requestStopAll()
{
    QueueLock executing(m_executingActions);
    for (unsigned i = 0; thd::VehicleAction* action = m_executingActions.action(i); ++i) {
        if (!action->finished())
            action->setStatus(action->persistent() ? thd::actionCancelled : thd::actionStopRequested);
    }
    wake();
}

void AVehiclesCommunicationThread::setActionPersistent(std::uint32_t actionId, bool persistent)
{
    QueueLock executing(m_executingActions);
    if (thd::VehicleAction* action = m_executingActions.find(actionId))
        action->setPersistent(persistent);
}

void AVehiclesCommunicationThread::savePersistentActions(beacon::Doc* doc)
{
    guarded([&] {
        beacon::RWBOperator tracker(doc, L"/TRACKER");
        while (tracker.pathExist(L"persistent_action"))
            tracker.removeNode(L"persistent_action");
        QueueLock executing(m_executingActions);
        for (unsigned i = 0; const thd::VehicleAction* action = m_executingActions.action(i); ++i) {
            if (!action->persistent() || action->finished())
                continue;
            beacon::RWBOperator node(doc, L"/TRACKER");
            node.createNode(L".", L"persistent_action");
            node.write(L"action_id", static_cast<unsigned>(action->id()));
            node.write(L"action_name", velm::Transcoder::unicode(action->name()));
            node.write(L"action_start_time", static_cast<unsigned long long>(packed(action->executionStartTime())));
            node.write(L"vehicle_id", static_cast<unsigned>(action->vehicle().id()));
            node.write(L"user_data_ubig", static_cast<unsigned long long>(action->userDataUbig()));
            node.write(L"user_data_uint", static_cast<unsigned>(action->userDataUint()));
            node.write(L"user_data_string", velm::Transcoder::unicode(action->userDataString()));
        }
    });
}

void AVehiclesCommunicationThread::disconnect(device::ADevice::DeviceDisconnectReason reason)
{
    communication().disconnect(reason);
}

void AVehiclesCommunicationThread::disconnect()
{
    disconnect(device::ADevice::DisconnectRequested);
}

void AVehiclesCommunicationThread::wake()
{
    m_wakeup.raise();
}

void AVehiclesCommunicationThread::rest(unsigned milliseconds)
{
    m_wakeup.wait(milliseconds);
}

void AVehiclesCommunicationThread::actionLoop(ActionLoopDevice& loop)
{
    std::uint32_t lastStayOnline = velm::DateTime::clockMiliseconds();
    loop.useDevice(true);
    while (!loop.stopRequested()) {
        stayOnline(loop.device(), lastStayOnline);
        // Counted before the queues are looked at: a caller queues its action before it asks to
        // connect, so every request counted here found the queues as this pass sees them.
        const std::uint64_t requests = loop.connectRequestCount();
        if (m_waitingActions.empty() && m_executingActions.empty()) {
            // The actions these callers queued have run (a serial action opens and closes its
            // port) or were cancelled: nothing is left to connect for, and an idle pass never
            // attempts, so they get their answer here instead of waiting forever.
            loop.answerConnectRequests(requests);
            rest(kIdlePause);
            continue;
        }
        endBrokenActions(loop.device());
        // Cancelled actions leave also while there is no connection (with one, they leave after
        // the connection step: a walk of the running actions is what a pass costs).
        if (device::ADevice* device = loop.device(); !device || !device->connected()) {
            endFinishedActions(device);
            if (m_waitingActions.empty() && m_executingActions.empty())
                continue;
        }
        bool wasConnected = false;
        if (!loop.connectStep(&wasConnected)) {
            rest(kIdlePause);
            continue;
        }
        if (!wasConnected && !postConnect(loop)) {
            // Not at once: the persistent actions left wait for the server, not a loop of logins.
            rest(kIdlePause);
            continue;
        }
        device::ADevice* device = loop.device();
        endFinishedActions(device);
        const bool processed = device->type() == device::DeviceTypeTcpIp && readIncomingData(*device);
        if (thd::VehicleAction* action = nextAction()) {
            execute(*action, *device);
        } else if (!processed) {
            // Until the next bytes come rather than for a fixed pause, so that a position is
            // handed on as it arrives; the pause bounds the wait, so that the passes still look
            // at the actions' time limits, stop requests and the line's idle time.
            device->waitForInput(kIdlePause, m_wakeup);
        }
    }
    loop.useDevice(false);
}

void AVehiclesCommunicationThread::stayOnline(device::ADevice* device, std::uint32_t& lastStayOnline)
{
    if (!device || device->type() != device::DeviceTypeTcpIp || !device->connected())
        return;
    // Unsigned difference: the millisecond clock wraps after 2^32 ms.
    const std::uint32_t now = velm::DateTime::clockMiliseconds();
    if (now - lastStayOnline <= kStayOnlinePeriod)
        return;
    for (thd::ATrackingHardware* hardware : m_postConnectedHardware)
        guarded([&] { hardware->deviceStayOnline(*device); });
    lastStayOnline = now;
}

void AVehiclesCommunicationThread::endBrokenActions(device::ADevice* device)
{
    QueueLock executing(m_executingActions);
    guarded([&] {
        if (device && device->connected())
            return;
        for (unsigned i = 0; thd::VehicleAction* action = m_executingActions.action(i);) {
            if (action->finished() || action->persistent()) {
                ++i;
                continue;
            }
            action->setStatus(thd::actionBroken);
            handOver(action, device, true);
        }
    });
}

bool AVehiclesCommunicationThread::postConnect(ActionLoopDevice& loop)
{
    device::ADevice* device = loop.device();
    QueueLock waiting(m_waitingActions);
    QueueLock executing(m_executingActions);
    thd::VehicleAction* first = m_executingActions.front();
    if (!first)
        first = m_waitingActions.front();
    if (!first)
        return true;
    thd::ATrackingHardware* hardware = hardwareOf(*first);
    bool accepted = false;
    guarded([&] { accepted = hardware && hardware->devicePostConnect(*device, loop.params()); });
    if (!accepted) {
        communication().disconnect(device::ADevice::DisconnectOrdinary);
        // The first ordinary action ends failed, so that the failure is said. A persistent one
        // waits for a server that sets the line up, as it waits for one that is away: failing it
        // lost the command when a slow machine reached a server that was going away.
        thd::VehicleAction* failing = nullptr;
        for (thd::VehicleActions* queue : {&m_executingActions, &m_waitingActions})
            for (unsigned i = 0; thd::VehicleAction* action = queue->action(i); ++i)
                if (!failing && !action->persistent())
                    failing = action;
        if (!failing)
            return false;
        failing->setStatus(thd::actionFailed);
        if (!m_executingActions.erase(failing))
            m_waitingActions.erase(failing);
        emit actionExecutionFinished(failing);
        return false;
    }
    m_postConnectedHardware.insert(hardware);
    // Persistent actions go back to the front of the waiting queue and run again as they were;
    // the others lost their connection. One already finished keeps its own status.
    for (unsigned i = 0; thd::VehicleAction* action = m_executingActions.action(i);) {
        if (action->persistent() && !action->finished()) {
            m_executingActions.erase(action);
            action->setPersistentResumed(true);
            m_waitingActions.push_front(action);
            continue;
        }
        if (!action->finished())
            action->setStatus(thd::actionBroken);
        ++i;
    }
    return true;
}

void AVehiclesCommunicationThread::endFinishedActions(device::ADevice* device)
{
    QueueLock executing(m_executingActions);
    // Walked only when an action came to an end or the queue changed since the last whole walk: a
    // pass follows every frame of a tracked fleet, and a walk takes the lock of every action. The
    // count is read before the walk, so an action that ends meanwhile is looked for again.
    const std::uint64_t finishings = thd::VehicleAction::finishings();
    if (finishings == m_walkedFinishings && m_executingActions.changes() == m_walkedChanges)
        return;
    bool walked = false;
    guarded([&] {
        for (unsigned i = 0; thd::VehicleAction* action = m_executingActions.action(i);) {
            if (action->finished())
                handOver(action, device, true);
            else
                ++i;
        }
        walked = true;
    });
    if (!walked)
        return;
    // The queue is held: the walk's own hand-overs are the only changes since it began.
    m_walkedFinishings = finishings;
    m_walkedChanges = m_executingActions.changes();
}

bool AVehiclesCommunicationThread::readIncomingData(device::ADevice& device)
{
    bool processed = false;
    // One frame per executing action at most in a pass, so that waiting actions still start
    // between passes. A hardware that found nothing waiting is not asked again in this pass:
    // with a fleet on one server, a pause or an empty read per vehicle held every position back
    // by seconds and took minutes to start tracking them all. With nothing read and nothing to
    // start, the loop waits for the line.
    //
    // The queue is held for one frame at a time, not for the pass: a pass over a tracked fleet
    // decodes and stores hundreds of positions, and the GUI thread, which takes the queue to ask
    // whether a vehicle's action runs already, waited a pass for every vehicle it was given.
    //
    // The hardwares and their shares of frames are gathered in one walk of the queue, and kept
    // until the queue changes: a pass follows every frame that arrives, and a walk per pass,
    // which takes the lock of every action and vehicle, cost more than the decoding. Only this
    // thread takes actions out of the queue, so the hardwares gathered stay.
    {
        QueueLock executing(m_executingActions);
        if (m_executingActions.changes() != m_readersChanges) {
            m_readers.clear();
            for (unsigned i = 0; const thd::VehicleAction* action = m_executingActions.action(i); ++i) {
                thd::ATrackingHardware* hardware = hardwareOf(*action);
                if (!hardware)
                    continue;
                const auto known = std::find_if(m_readers.begin(), m_readers.end(), [hardware](const Reader& reader) {
                    return reader.hardware == hardware;
                });
                if (known == m_readers.end())
                    m_readers.push_back({hardware, 1});
                else
                    ++known->frames;
            }
            m_readersChanges = m_executingActions.changes();
        }
    }
    std::vector<Reader> readers = m_readers;
    for (bool more = true; more;) {
        more = false;
        for (Reader& reader : readers) {
            if (reader.frames == 0)
                continue;
            bool read = false;
            {
                QueueLock executing(m_executingActions);
                guarded([&] { read = reader.hardware->readAndProcessData(device, m_executingActions); });
            }
            if (!read) {
                reader.frames = 0;
                continue;
            }
            processed = true;
            more = --reader.frames > 0 || more;
        }
    }
    return processed;
}

thd::VehicleAction* AVehiclesCommunicationThread::nextAction()
{
    QueueLock waiting(m_waitingActions);
    QueueLock executing(m_executingActions);
    thd::VehicleAction* action = m_waitingActions.front();
    if (!action)
        return nullptr;
    if (!(action->persistent() && action->persistentResumed()))
        action->setExecutionStartTime(velm::DateTime::currentUtcDateTime());
    m_waitingActions.pop_front();
    m_executingActions.push_back(action);
    return action;
}

void AVehiclesCommunicationThread::execute(thd::VehicleAction& action, device::ADevice& device)
{
    thd::ATrackingHardware* hardware = hardwareOf(action);
    bool accepted = false;
    // A cancel that came meanwhile wins; the hardware never sees the action.
    if (action.status() == thd::actionStopRequested) {
        action.setStatus(thd::actionCancelled);
    } else if (!action.finished()) {
        action.setStatus(thd::actionExecuting);
        guarded([&] { accepted = hardware && hardware->actionPreExecute(action, device); });
    }
    // A persistent action whose link went before it was taken waits for the next, as one whose
    // link goes later does: postConnect resumes it.
    if (!accepted && action.persistent() && !action.finished() && !device.connected())
        return;
    if (!accepted) {
        // A refusal that left no final status ends as a failure, so that it is reported.
        if (!action.finished())
            action.setStatus(thd::actionFailed);
        QueueLock executing(m_executingActions);
        m_executingActions.erase(&action);
        emit actionExecutionFinished(&action);
        return;
    }
    emit actionExecutionStarted(&action);
    // Its positions are stored as they come: where they go is made now.
    guarded([&] { action.vehicle().prepareDownloads(); });
    guarded([&] { hardware->actionExecute(action, device); });
    if (!action.finished())
        return;
    {
        QueueLock executing(m_executingActions);
        guarded([&] { handOver(&action, &device, true); });
    }
    if (device.type() != device::DeviceTypeTcpIp)
        device.disconnect();
}

void AVehiclesCommunicationThread::handOver(thd::VehicleAction* action, device::ADevice* device, bool postExecute)
{
    m_executingActions.erase(action);
    if (postExecute && device) {
        if (thd::ATrackingHardware* hardware = hardwareOf(*action))
            guarded([&] { hardware->actionPostExecute(*action, *device); });
    }
    emit actionExecutionFinished(action);
}

} // namespace tracker
