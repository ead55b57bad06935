// What the subsystem does in the GUI thread around vehicle actions and vehicle requests: the
// terminal lines of finished actions, merging downloaded history, follow-up actions, cancels,
// the nearest vehicle, scheduled actions, persistent actions across runs and the administrator
// password.

#include "plugins/tracker/tracker_subsystem.h"

#include "plugins/tracker/communication_threads.h"
#include "plugins/tracker/history_merger.h"
#include "plugins/tracker/password_verifier.h"
#include "plugins/tracker/remote_commands_history_dlg.h"
#include "plugins/tracker/vehicle_qt.h"
#include "plugins/tracker/vehicles_dlg.h"
#include "plugins/tracker/vehicles_manager_qt.h"

#include "beacon/r_operator.h"
#include "beacon/rwb_operator.h"
#include "bss/an_application.h"
#include "common/date_time.h"
#include "common/log_file.h"
#include "common/transcoder.h"
#include "common/unit_convertor.h"
#include "thd_velm/tracking_hardware_velm.h"
#include "vehicles/vehicle_scheduler_task_user_data.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cwchar>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace tracker {

namespace {

// Shutdown waits this long for the worker threads to give up the vehicles' actions, cancelling
// again on every pass.
constexpr qint64 kDrainLimit = 30000;
constexpr unsigned long kDrainPass = 50;
// A server that has neither taken nor answered the stop requests by then never will: the lines
// are dropped, which ends whatever still waits on them. From then on they are dropped again this
// often, so that a line dialled anew for an action still queued cannot hold the exit either.
constexpr std::chrono::milliseconds kStopGrace(2000);
constexpr std::chrono::milliseconds kDropAgain(100);

// Drops the vehicle threads' lines once the grace is over, until let go of; a line whose server
// has been seen not to take or not to answer what it is sent (a server that stopped reading)
// goes before, as soon as that is seen, and again whenever it is seen anew: its stop requests can
// never go or be confirmed, and waiting the whole grace for them held every close of such a fleet
// for seconds. A server that reads keeps its line for the whole grace, so that its units are told
// to stop. The time is kept by a thread of its own: the GUI thread may itself be waiting for a
// queue that a communication thread holds while its write waits for room on a server that does
// not read.
class LineDeadline {
public:
    LineDeadline(const CommunicationThreads* threads, std::chrono::milliseconds grace)
        : m_watch([this, threads, grace] {
              const auto released = [this] { return m_done; };
              const unsigned since = velm::DateTime::clockMiliseconds();
              const auto end = std::chrono::steady_clock::now() + grace;
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!threads)
                  return;
              bool said = false;
              do {
                  lock.unlock();
                  if (threads->dropStalledConnections(since) && !std::exchange(said, true))
                      g_log.warning(false, L"The GPRS server takes or answers nothing more: its line is dropped at "
                                           L"the close without waiting for the stop requests");
                  lock.lock();
              } while (!m_released.wait_until(lock, std::min(end, std::chrono::steady_clock::now() + kDropAgain),
                                              released) &&
                       std::chrono::steady_clock::now() < end);
              if (m_done)
                  return;
              do {
                  lock.unlock();
                  threads->dropConnections();
                  lock.lock();
              } while (!m_released.wait_for(lock, kDropAgain, released));
          })
    {
    }
    ~LineDeadline()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_released.notify_all();
        m_watch.join();
    }
    LineDeadline(const LineDeadline&) = delete;
    LineDeadline& operator=(const LineDeadline&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_done = false;
    std::thread m_watch; // last: it starts once the members it uses are made
};

const wchar_t kOwnerPrefix[] = L"__vehicle_";

struct FinalStatus {
    const char* result; // null: no result line
    bool error;
};

FinalStatus finalStatus(unsigned status)
{
    switch (status) {
    case thd::actionFinished: return {QT_TRANSLATE_NOOP("tracker::TrackerSubsystem", "Success"), false};
    case thd::actionTimeout: return {QT_TRANSLATE_NOOP("tracker::TrackerSubsystem", "Timeout"), true};
    case thd::actionCancelled: return {QT_TRANSLATE_NOOP("tracker::TrackerSubsystem", "User disconnect"), true};
    case thd::actionBroken: return {QT_TRANSLATE_NOOP("tracker::TrackerSubsystem", "Connection broken"), true};
    case thd::actionRemoteError: return {QT_TRANSLATE_NOOP("tracker::TrackerSubsystem", "Remote device error"), true};
    case thd::actionFailed: return {QT_TRANSLATE_NOOP("tracker::TrackerSubsystem", "Failed"), true};
    default: return {nullptr, true};
    }
}

velm::DateTime unpacked(std::uint64_t value)
{
    return velm::DateTime(velm::Date(static_cast<std::uint32_t>(value >> 32)),
                          velm::Time(static_cast<std::uint32_t>(value & 0xFFFFFFFFu)));
}

} // namespace

namespace {

bool isRemoteCommand(const thd::VehicleAction& action)
{
    return action.name() == thd_velm::TrackingHardwareVelm::actionIdRemoteCommand();
}

bool isTracking(const thd::VehicleAction& action)
{
    return action.name() == thd_velm::TrackingHardwareVelm::actionIdTrack();
}

// What the Vehicles dock shows beside a vehicle whose tracking ended: nothing after a stop that
// the user asked for or a track that ran its course, else that its positions on the map are no
// longer live.
QString trackingEndText(unsigned status)
{
    return status == thd::actionFinished || status == thd::actionCancelled
               ? QString()
               : TrackerSubsystem::tr("Tracking lost");
}

void showTrackingStatus(const thd::VehicleAction& action, const QString& status)
{
    if (auto* vehicle = dynamic_cast<VehicleQt*>(&action.vehicle()))
        emit vehicle->vehicleStatus(vehicle, status);
}

// A track whose GPRS line broke (the server went away) is queued again at once: it waits while
// the thread tries the server on each of its passes and tracks the vehicle as soon as the server
// answers, as a dispatcher expects of a vehicle shown as "Tracking lost". Other ends (a stop, a
// refusal, a unit that does not answer) wait for the user.
void trackAgainWhenServerAnswers(CommunicationThreads* threads, const thd::VehicleAction& lost)
{
    if (!threads || lost.status() != thd::actionBroken || lost.deviceType() != device::DeviceTypeTcpIp)
        return;
    const thd::TrackingHardwareAction run(static_cast<const thd::TrackingHardwareActionDefinition&>(lost),
                                          thd::TrackingHardwareAction::uniqueId(), 0, 0, "");
    auto action = std::make_unique<thd::VehicleAction>(run, lost.vehicle(), device::DeviceTypeTcpIp, lost.scheduled());
    if (threads->executeWhenConnected(action.get()))
        action.release();
}

} // namespace

void TrackerSubsystem::actionExecutionStarted(thd::VehicleAction* pVehicleAction)
{
    // The remote-communication dock lists a remote command from its start.
    if (pVehicleAction && m_pRemoteCommandsHistoryDlg && isRemoteCommand(*pVehicleAction))
        m_pRemoteCommandsHistoryDlg->newRemoteCommand(*pVehicleAction);
    if (pVehicleAction && isTracking(*pVehicleAction))
        showTrackingStatus(*pVehicleAction, QString());
}

void TrackerSubsystem::actionExecutionFinished(thd::VehicleAction* pVehicleAction)
{
    if (m_finishedWaiting.empty() && m_finishedThisTurn < kFinishedPerTurn) {
        ++m_finishedThisTurn;
        finishAction(pVehicleAction);
    } else {
        m_finishedWaiting.push_back(pVehicleAction);
    }
    // Posted while this turn's events are handled, it runs in the next turn, after a repaint.
    if (!std::exchange(m_finishingTurnPosted, true))
        QMetaObject::invokeMethod(this, &TrackerSubsystem::nextFinishingTurn, Qt::QueuedConnection);
}

void TrackerSubsystem::nextFinishingTurn()
{
    m_finishingTurnPosted = false;
    m_finishedThisTurn = 0;
    finishWaitingActions(kFinishedPerTurn);
    // A turn that ended actions counts them until the next one begins.
    if (m_finishedThisTurn > 0 && !std::exchange(m_finishingTurnPosted, true))
        QMetaObject::invokeMethod(this, &TrackerSubsystem::nextFinishingTurn, Qt::QueuedConnection);
}

void TrackerSubsystem::finishWaitingActions(unsigned most)
{
    while (!m_finishedWaiting.empty() && m_finishedThisTurn < most) {
        thd::VehicleAction* action = m_finishedWaiting.front();
        m_finishedWaiting.pop_front();
        ++m_finishedThisTurn;
        finishAction(action);
    }
}

void TrackerSubsystem::finishAction(thd::VehicleAction* pVehicleAction)
{
    // Shared with the end of the merge below: the action keeps its vehicle until then.
    const std::shared_ptr<thd::VehicleAction> action(pVehicleAction);
    vehicles::Vehicle& vehicle = action->vehicle();
    try {
        if (m_pRemoteCommandsHistoryDlg && isRemoteCommand(*action)) {
            const unsigned status = action->status();
            const QString result = status == thd::actionFinished    ? tr("Finished")
                                   : status == thd::actionCancelled ? tr("Canceled")
                                   : status >= thd::actionTimeout   ? tr("Failed")
                                                                    : QString();
            m_pRemoteCommandsHistoryDlg->remoteCommandResponse(*action, unpacked(action->outputDataUbig()), result,
                                                               status == thd::actionFinished);
        }
        if (action->vhlData() && vehicle.hasUnmergedVhlData() && !m_closing) {
            const auto line = [this, action](const QString& message) {
                const vehicles::Vehicle& owner = action->vehicle();
                emit showConnectionTerminalMessage(owner.id(), action->id(), QString::fromStdWString(action->userName()),
                                                   QString::fromStdWString(owner.name()), QString(), message, false,
                                                   false, false);
            };
            line(tr("Merging new data") + QStringLiteral("..."));
            if (isTracking(*action))
                showTrackingStatus(*action, trackingEndText(action->status()));
            // A merge syncs day files to the disk: it runs off the GUI thread, and the action's
            // end goes on, in order, once it is done.
            m_pHistoryMerger->merge(vehicle, [this, action, line] {
                line(tr("Data merged"));
                emit vhlDataChanged(action->vehicle());
                actionEnd(*action, false);
            });
            return;
        }
        actionEnd(*action, true);
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    } catch (std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    }
}

void TrackerSubsystem::actionEnd(thd::VehicleAction& action, bool trackingStatus)
{
    vehicles::Vehicle& vehicle = action.vehicle();
    try {
        actionResultLines(action);
        if (isTracking(action)) {
            if (trackingStatus)
                showTrackingStatus(action, trackingEndText(action.status()));
            if (!m_closing)
                trackAgainWhenServerAnswers(m_pCommunicationThreads, action);
        }
        if (thd::ATrackingHardware* hardware = vehicle.hardware()) {
            // The follow-up definition is the hardware's to delete with the caller.
            if (const std::unique_ptr<const thd::TrackingHardwareActionDefinition> next{
                    hardware->actionFinalize(action)})
                VehicleQt::vehiclesActionExecute(this, {&vehicle}, next.get(), false, action.deviceType(), false, 0,
                                                 0);
        }
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    } catch (std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    }
}

void TrackerSubsystem::actionResultLines(const thd::VehicleAction& action)
{
    const unsigned status = action.status();
    // Every line names the vehicle: the terminal keeps only its newest entries, so a fleet's last
    // lines may open an entry of their own.
    const QString actionName = QString::fromStdWString(action.userName());
    const QString vehicleName = QString::fromStdWString(action.vehicle().name());
    const std::uint32_t vehicleId = action.vehicle().id();
    const FinalStatus final = finalStatus(status);
    if (final.result)
        emit showConnectionTerminalMessage(vehicleId, action.id(), actionName, vehicleName, QString(), tr(final.result),
                                           final.error, false, false);
    if (status == thd::actionFinished)
        emit showConnectionTerminalMessage(vehicleId, action.id(), QString(), vehicleName, tr("Finished"), QString(),
                                           false, false, true);
    else if (status >= thd::actionTimeout)
        emit showConnectionTerminalMessage(vehicleId, action.id(), QString(), vehicleName, tr("Failed"), QString(), true,
                                           false, true);
}

void TrackerSubsystem::communicationDeviceDisconnect()
{
    if (m_pVehiclesManager)
        m_pVehiclesManager->forAllVehicles(&VehicleQt::vehicleCancelActions, nullptr);
}

void TrackerSubsystem::disconnectAction(int actionId)
{
    if (!m_pCommunicationThreads)
        return;
    // A persistent action stopped by the user is not restored at the next start.
    if (m_pCommunicationThreads->cancelRemoteCommand(static_cast<std::uint32_t>(actionId)))
        return;
    m_pCommunicationThreads->setActionPersistent(static_cast<std::uint32_t>(actionId), false);
    m_pCommunicationThreads->cancelAction(thd::actionCancelled, static_cast<std::uint32_t>(actionId));
}

void TrackerSubsystem::vehicleFindNearest(QString name, Point32bit position)
{
    if (!isNameAllowed(name, QStringLiteral("vehicleFindNearest(const QString&, const Point32bit&)")) ||
        !m_pVehiclesManager)
        return;
    unsigned distance = 0;
    vehicles::Vehicle* nearest = m_pVehiclesManager->findNearest(position, distance);
    if (!nearest) {
        bss::AnApplication::messageInformation(tr("Tracking"), tr("There is no vehicle with known position."),
                                               QMessageBox::Ok);
        return;
    }
    std::wstring metres;
    app().unitsConvertor()->format(distance, velm::UnitConvertor::Distance, metres, 1, velm::UnitConvertor::Decimals);
    const QString text = tr("Nearest vehicle is") + QStringLiteral(": ") + QString::fromStdWString(nearest->name()) +
                         QStringLiteral(" (") + QString::fromStdWString(metres) + QLatin1Char(')');
    nearest->unlockDeletion();
    bss::AnApplication::messageInformation(tr("Tracking"), text, QMessageBox::Ok);
}

void TrackerSubsystem::vehicleReportNearest(QString name, Point32bit position)
{
    if (isNameAllowed(name, QStringLiteral("vehicleReportNearest(const QString&, const Point32bit&)")) &&
        m_pVehiclesDlg)
        m_pVehiclesDlg->reportNearest(position);
}

void TrackerSubsystem::vehicleUnschedule(vehicles::Vehicle& vehicle)
{
    scheduler::SchedulerTasks& tasks = vehicle.schedulerTasks();
    std::wstring owner;
    {
        synchronisation::MutexLocker locker(tasks.mutex());
        if (tasks.list().empty())
            return;
        if (const std::unique_ptr<scheduler::ASchedulerTaskUserData> data = tasks.list().front().userDataCopy())
            owner = data->owner();
    }
    emit unschedule(owner);
}

void TrackerSubsystem::vehicleSchedule(vehicles::Vehicle& vehicle, bool withImmediateTasks)
{
    vehicleUnschedule(vehicle);
    scheduler::SchedulerTasks& tasks = vehicle.schedulerTasks();
    if (!tasks.enabled())
        return;
    synchronisation::MutexLocker locker(tasks.mutex());
    for (scheduler::SchedulerTask& task : tasks.list()) {
        if (task.enabled() && (task.type() != scheduler::SchedulerTask::RunNow || withImmediateTasks))
            emit schedule(task);
    }
}

void TrackerSubsystem::vehicleScheduled(scheduler::ASchedulerTaskUserData* pTaskUserData, std::wstring owner)
{
    if (owner.compare(0, std::wcslen(kOwnerPrefix), kOwnerPrefix) != 0)
        return;
    const std::unique_ptr<scheduler::ASchedulerTaskUserData> data(pTaskUserData);
    const auto* vehicleData = dynamic_cast<const vehicles::VehicleSchedulerTaskUserData*>(data.get());
    int id = -1;
    // The task is run whether or not the vehicles dock is open: it needs no dock.
    if (!vehicleData || !m_pVehiclesManager || std::swscanf(data->owner().c_str(), L"__vehicle_%d", &id) != 1) {
        g_log.warning(false, L"Scheduled task of '%ls' not run", owner.c_str());
        return;
    }
    const thd::TrackingHardwareActionDefinition definition = vehicleData->actionDefinition();
    if (vehicles::Vehicle* vehicle = m_pVehiclesManager->findVehicle(static_cast<unsigned>(id))) {
        VehicleQt::vehiclesActionExecute(this, {vehicle}, &definition, true,
                                         static_cast<device::DeviceType>(vehicleData->deviceType()), false, 0, 0);
        vehicle->unlockDeletion();
    }
}

bool TrackerSubsystem::administratorPasswordCheck(const QString& text)
{
    m_administratorPasswordOk = m_administratorPassword.isEmpty()
                                    ? text.isEmpty()
                                    : PasswordVerifier::matches(text, m_administratorPassword);
    if (!m_administratorPasswordOk)
        bss::AnApplication::messageWarning(tr("Settings"), tr("Invalid password"), QMessageBox::Ok);
    return m_administratorPasswordOk;
}

void TrackerSubsystem::setAdministratorPassword(const QString& password)
{
    m_administratorPassword = PasswordVerifier::make(password);
    if (beacon::Doc* settings = sfsDoc()) {
        beacon::RWBOperator writer(settings, L"/TRACKER");
        writer.write(L"private_journey_settings", m_administratorPassword.toStdWString(), std::nothrow);
    }
}

void TrackerSubsystem::restorePersistentActions()
{
    beacon::ROperator element(sfsDoc(), L"/TRACKER/persistent_action");
    for (bool more = element.isValid(); more; more = element++) {
        const wchar_t* const keys[] = {L"action_id",  L"action_name",    L"action_start_time", L"vehicle_id",
                                       L"user_data_ubig", L"user_data_uint", L"user_data_string"};
        // An element that lost a value is skipped, never the start of the program.
        if (std::any_of(std::begin(keys), std::end(keys),
                        [&](const wchar_t* key) { return element.read(key, std::nothrow).empty(); })) {
            g_log.warning(false, L"An incomplete persistent action in the settings is skipped");
            continue;
        }
        const auto actionId = element.read(L"action_id", 0u, std::nothrow);
        const std::string name = velm::Transcoder::codepage(element.read(L"action_name", std::nothrow));
        const auto start = element.read(L"action_start_time", 0ull, std::nothrow);
        const auto vehicleId = element.read(L"vehicle_id", 0u, std::nothrow);
        const auto ubig = element.read(L"user_data_ubig", 0ull, std::nothrow);
        const auto uint = element.read(L"user_data_uint", 0u, std::nothrow);
        const std::string text = velm::Transcoder::codepage(element.read(L"user_data_string", std::nothrow));

        vehicles::Vehicle* vehicle = m_pVehiclesManager->findVehicle(vehicleId);
        if (vehicle)
            vehicle->unlockDeletion();
        thd::ATrackingHardware* hardware = vehicle ? vehicle->hardware() : nullptr;
        const thd::TrackingHardwareActionDefinition* definition = hardware ? hardware->actionDefinition(name) : nullptr;
        if (!definition)
            continue;
        const thd::TrackingHardwareAction run(*definition, actionId, ubig, uint, text);
        auto action = std::make_unique<thd::VehicleAction>(run, *vehicle, device::DeviceTypeTcpIp, false);
        action->setExecutionStartTime(unpacked(start));
        if (m_pCommunicationThreads->resumePersistentAction(action.get()))
            action.release();
    }
}

void TrackerSubsystem::drainActions()
{
    if (!m_pVehiclesManager)
        return;
    const LineDeadline deadline(m_pCommunicationThreads, kStopGrace);
    // Every running action is told at once, so that none is left running (and its line dialled
    // again) while the passes below wait behind a thread that is sending stops.
    if (m_pCommunicationThreads)
        m_pCommunicationThreads->requestStopAll();
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        m_pVehiclesManager->forAllVehicles(&VehicleQt::vehicleCancelActions, nullptr);
        QCoreApplication::processEvents();
        vehicles::Vehicle* busy = m_pVehiclesManager->findVehicle(&VehicleQt::vehicleHasActions, nullptr);
        if (!busy)
            return;
        busy->unlockDeletion();
        if (clock.elapsed() > kDrainLimit) {
            g_log.warning(false, L"Vehicle actions still running at shutdown");
            return;
        }
        QThread::msleep(kDrainPass);
    }
}

} // namespace tracker
