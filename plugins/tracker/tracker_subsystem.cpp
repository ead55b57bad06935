/*
 * Builds, runs down and destroys the vehicle tracking plug-in, and drives its docks. The
 * constructor loads the hardware and report plug-ins, init() makes the geofences, communication
 * threads, vehicles, map tracks and docks, free() stores what the next start needs and lets the
 * actions and docks go, and the destructor removes the rest. The order in each of them matters,
 * because actions and waiting merges hold vehicles, and the vehicles manager is handed the
 * hardwares. Each dock's show and hide slots set a flag that free() writes to "/TRACKER" and
 * init() reads back. The two C functions at the end let a host create and delete the subsystem.
 */
#include "plugins/tracker/tracker_subsystem.h"

#include "plugins/tracker/communication_threads.h"
#include "plugins/tracker/connection_terminal_dlg.h"
#include "plugins/tracker/dock_pictures.h"
#include "plugins/tracker/history_merger.h"
#include "plugins/tracker/map_tracks.h"
#include "plugins/tracker/remote_commands_history_dlg.h"
#include "plugins/tracker/settings_dlg.h"
#include "plugins/tracker/settings_wizard.h"
#include "plugins/tracker/vehicle_geofences.h"
#include "plugins/tracker/vehicle_history_dlg.h"
#include "plugins/tracker/vehicles_dlg.h"
#include "plugins/tracker/vehicle_qt.h"
#include "plugins/tracker/vehicles_manager_qt.h"

#include "atlas/atlas_composer.h"
#include "beacon/r_operator.h"
#include "beacon/rwb_operator.h"
#include "bss/an_application.h"
#include "bss/document_check.h"
#include "common/exception.h"
#include "common/filedriver/file_path.h"
#include "common/log_file.h"
#include "common/platform/file.h"
#include "thd_velm/tracking_hardware_velm.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QMetaType>
#include <QPixmap>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

// Stands outside the namespaces because the macro specializes a Qt template, which must be done at
// global scope.
Q_DECLARE_METATYPE(vhl::VhlData)

namespace tracker {

namespace {

// The history root, the vehicles file and the shipped default vehicles file, from the atlas.
struct VehiclePaths {
    std::wstring historyRoot;
    std::wstring vehiclesFile;
    std::wstring defaultVehiclesFile;
};

// The texts are joined without adding a separator, so "vhl_root_path" has to end with one:
// "/data/" gives "/data/settings.veh", while "/data" would give "/datasettings.veh". The default
// file sits in the folder of "veh_settings", its name prefixed with "default_".
VehiclePaths vehiclePaths(const AtlasComposer& atlas)
{
    const std::wstring root = atlas.item(L"vhl_root_path");
    const filedriver::FilePath settings(atlas.item(L"veh_settings"));
    VehiclePaths paths;
    paths.historyRoot = filedriver::FilePath(root + L"vhl").completeDirectoryName();
    paths.vehiclesFile = root + L"settings.veh";
    paths.defaultVehiclesFile = settings.extractFilePath() + L"default_" + settings.extractFileName(false);
    return paths;
}

// One replacement player for the whole process, not owned here: storing another does not delete
// the former. Atomic, so a reader on another thread needs no lock.
std::atomic<sound::ASoundsPlayer*> g_soundsPlayer{nullptr};

// Both the name and the class must fit. A hardware of another name, or one named "VTU" of another
// class, gives null, so callers test the result.
thd_velm::TrackingHardwareVelm* builtInUnit(thd::ATrackingHardware* hardware)
{
    return hardware->name() == L"VTU" ? dynamic_cast<thd_velm::TrackingHardwareVelm*>(hardware) : nullptr;
}

} // namespace

TrackerSubsystem::TrackerSubsystem(bss::AnApplication& application) : bss::ASubsystem(application)
{
    m_journeySeparator = vehicles::JourneySeparator(300);
    m_pHistoryMerger = new HistoryMerger(this);
    m_modemParams.toneDialing = true;
    const QString folder = pluginFolder();
    loadTrackingHardwares(folder);
    // The subsystem is its own receiver: a hardware emits these from a worker thread, and the
    // automatic connection type then queues the slot to the thread this object lives in, where
    // boxes may be shown.
    connect(this, &TrackerSubsystem::dialogBoxMessageReceived, this, &TrackerSubsystem::showDialogBoxMessage);
    connect(this, &TrackerSubsystem::dialogBoxQuestionReceived, this, &TrackerSubsystem::showDialogBoxQuestion);
    loadReporters(folder);
    // A queued signal stores copies of its arguments, for which Qt must know the type by the name
    // used in the signal. Without this, newVhlDataReceived could not cross threads.
    qRegisterMetaType<vhl::VhlData>("vhl::VhlData");
}

TrackerSubsystem::~TrackerSubsystem()
{
    // Its worker may be merging a vehicle, and its waiting continuations hold actions.
    delete m_pHistoryMerger;
    // Cleared, as the other pointers below are, because slots of this object still run further
    // down, at sendPostedEvents, and must not meet a deleted object.
    m_pHistoryMerger = nullptr;
    // The geofence objects go before the vehicles that draw them.
    delete m_pVehicleGeofences;
    m_pVehicleGeofences = nullptr;
    // The threads go first: their leftover actions hold vehicles, which the manager's
    // destructor would wait for. What they handed over meanwhile is finished before that too.
    delete m_pCommunicationThreads;
    m_pCommunicationThreads = nullptr;
    // Queued slot calls are posted events, and Qt drops those of a destroyed receiver. Delivering
    // them here keeps the actions they carry from being lost. It comes before the loop below
    // because such a call may still add to m_finishedWaiting.
    QCoreApplication::sendPostedEvents(this);
    // Those that never had their turn go as the threads' leftovers go, releasing their vehicles.
    for (thd::VehicleAction* action : m_finishedWaiting)
        delete action;
    m_finishedWaiting.clear();
    delete m_pMapTracks;
    // The vehicles let their downloads go unsynced: they are synced together afterwards, with the
    // folders that hold them. A sync of the whole file system waited for every other program's
    // writes as well, seconds on a busy machine.
    std::vector<std::wstring> unsynced;
    // The paths are gathered while the vehicles exist, and synced once the manager is gone. Two
    // paths go in per vehicle with unmerged downloads, plus the root: 2 such vehicles in a fleet
    // of 300 give 5 paths. Without a manager (init never ran) the list stays empty.
    if (m_pVehiclesManager) {
        m_pVehiclesManager->forAllVehicles(
            [](vehicles::Vehicle* vehicle, const void* list) {
                if (!vehicle->hasUnmergedVhlData())
                    return;
                // The visitor can capture nothing, so the list travels as its context pointer.
                // Casting const away is allowed because the vector itself is not const.
                auto& paths = *static_cast<std::vector<std::wstring>*>(const_cast<void*>(list));
                paths.push_back(vehicle->downloadsFilePath());
                paths.push_back(vehicle->vhlFilesPath());
            },
            &unsynced);
        unsynced.push_back(m_pVehiclesManager->vhlFilesRootPath());
    }
    delete m_pVehiclesManager;
    velm::platform::syncFiles(unsynced);
    // Plug-in objects go last: the manager was given the hardwares in init(), so they must outlive
    // it.
    for (reporter::AReporter* reporter : m_reporters)
        delete reporter;
    for (thd::ATrackingHardware* hardware : m_trackingHardwares)
        delete hardware;
}

void TrackerSubsystem::dependencies(QStringList& first, QStringList& second)
{
    second.append(QStringLiteral("TOSSYS"));
    second.append(QStringLiteral("FINDSYS"));
}

sound::ASoundsPlayer* TrackerSubsystem::soundsPlayer() const
{
    // Loaded once into a local, so that the test and the returned value agree even if
    // setSoundsPlayer runs in between.
    sound::ASoundsPlayer* player = g_soundsPlayer.load();
    return player ? player : app().soundsPlayer();
}

void TrackerSubsystem::setSoundsPlayer(sound::ASoundsPlayer* player)
{
    g_soundsPlayer.store(player);
}

void TrackerSubsystem::init()
{
    m_pVehicleGeofences = new VehicleGeofences(this);
    m_pCommunicationThreads = new CommunicationThreads(*this);
    const VehiclePaths paths = vehiclePaths(atlasComposer());
    // A damaged or far too large vehicles file is not read: the user is told plainly what is wrong
    // and where, and the file stays as it is for them to mend.
    const bss::DocumentCheck check = bss::checkDocument(paths.vehiclesFile);
    // A missing file counts as readable, so a first start gives no warning. Only a file that is
    // there but fails the check leads to the message below.
    const bool readable = check.ok() || check.problem == bss::DocumentProblem::Missing;
    // Downloads left by the last run are merged in the background (below): a fleet's hundreds of
    // merges held the window back for half a minute.
    {
        vehicles::Vehicle::setMergeWhenMade(false);
        // A scope guard rather than ownership: "this" only serves as a non-null pointer, without
        // which the deleter would not run. The flag is shared by all vehicles, so it must return
        // to true even when making the manager throws.
        const std::unique_ptr<void, void (*)(void*)> restore(this, [](void*) {
            vehicles::Vehicle::setMergeWhenMade(true);
        });
        m_pVehiclesManager =
            new VehiclesManagerQt(paths.defaultVehiclesFile, paths.vehiclesFile, paths.historyRoot, *this, readable);
        m_pVehiclesManager->init(m_trackingHardwares);
    }
    if (!readable) {
        const QString file = bss::nativePath(paths.vehiclesFile);
        const QString saved = bss::nativePath(m_pVehiclesManager->saveFilePath());
        g_log.warning(false, L"the vehicles file '%ls' %ls; it is kept as it is and the vehicles are saved to '%ls'",
                      file.toStdWString().c_str(), check.words().toStdWString().c_str(), saved.toStdWString().c_str());
        bss::AnApplication::messageWarning(tr("Orbisk"),
                                           tr("Your vehicles file %1 %2.\n\nIt is kept as it is, and Orbisk starts "
                                              "with the default vehicles; they are saved to %3.")
                                               .arg(file, check.words(), saved),
                                           QMessageBox::Ok);
    }
    m_pMapTracks = new MapTracks(this);

    m_pVehiclesDlg = new VehiclesDlg(*this);
    emit newInputDialog(objectName(), tr("Vehicles"), QStringLiteral("VEHICLES_DLG"), m_pVehiclesDlg);
    // Whoever deletes the dock, widgetClosed then nulls the member, so the delete in free() cannot
    // hit it a second time.
    connect(m_pVehiclesDlg, &QObject::destroyed, this, &TrackerSubsystem::widgetClosed);
    emit isVehiclesDlg(true);

    m_pVehicleHistoryDlg = new VehicleHistoryDlg(*this);
    announceOutputDock(m_pVehicleHistoryDlg, tr("Vehicle History"), 1, L"vehicle_history_visible",
                       &TrackerSubsystem::showVehicleHistory);
    m_pConnectionTerminalDlg = new ConnectionTerminalDlg(*this);
    announceOutputDock(m_pConnectionTerminalDlg, tr("Connection Terminal"), 2147483647,
                       L"communication_terminal_visible", &TrackerSubsystem::showConnectionTerminal);
    m_pRemoteCommandsHistoryDlg = new RemoteCommandsHistoryDlg(*this);
    announceOutputDock(m_pRemoteCommandsHistoryDlg, tr("Remote communication"), 2147483647,
                       L"remote_communication_visible", &TrackerSubsystem::showRemoteCommandsHistory);

    bss::ASubsystem::init();
    restorePersistentActions();
    mergeLeftDownloads();
}

// Works in two passes: the vehicles are listed first, and merges are queued only after
// forAllVehicles has returned.
void TrackerSubsystem::mergeLeftDownloads()
{
    std::vector<vehicles::Vehicle*> left;
    m_pVehiclesManager->forAllVehicles(
        [](vehicles::Vehicle* vehicle, const void* out) {
            if (vehicle->hasUnmergedVhlData())
                static_cast<std::vector<vehicles::Vehicle*>*>(const_cast<void*>(out))->push_back(vehicle);
        },
        &left);
    for (vehicles::Vehicle* vehicle : left) {
        // Kept from deletion until merged, or until the merge is dropped at the end.
        vehicle->lockDeletion();
        // This pointer never deletes the vehicle; its deleter undoes the lockDeletion above. The
        // continuation holds a copy, so the unlock comes when the last copy goes, whether the
        // merge ended or was dropped. The destructor therefore deletes the merger before the
        // manager.
        const std::shared_ptr<vehicles::Vehicle> kept(vehicle, [](vehicles::Vehicle* v) { v->unlockDeletion(); });
        m_pHistoryMerger->merge(*vehicle, [this, kept] { emit vhlDataChanged(*kept); });
    }
}

// The title must be the same text that the show and hide slots emit, since they name the dock by
// it. The dock is announced first and shown or hidden after. A missing key reads as 1, so a dock
// is shown on the first start; a stored 0 hides it.
void TrackerSubsystem::announceOutputDock(QWidget* dock, const QString& title, int group, const wchar_t* visibleKey,
                                          void (TrackerSubsystem::*show)(bool))
{
    emit newOutputDialog(objectName(), title, group, dock);
    connect(dock, &QObject::destroyed, this, &TrackerSubsystem::widgetClosed);
    const beacon::ROperator settings(sfsDoc(), L"/TRACKER");
    (this->*show)(settings.read(visibleKey, 1, std::nothrow) != 0);
}

// A dock that was destroyed counts as hidden, even if its show slot ran last. free() must
// therefore ask before it deletes the docks.
int TrackerSubsystem::visibilityValue(const QWidget* dock, bool shown) const
{
    return dock && shown ? 1 : 0;
}

void TrackerSubsystem::free()
{
    if (m_pVehiclesManager)
        m_pVehiclesManager->forAllVehicles(
            [](vehicles::Vehicle* vehicle, const void* subsystem) {
                static_cast<TrackerSubsystem*>(const_cast<void*>(subsystem))->vehicleUnschedule(*vehicle);
            },
            this);
    // Saved before drainActions, while the communication threads still have the actions.
    if (m_pCommunicationThreads && sfsDoc())
        m_pCommunicationThreads->savePersistentActions(sfsDoc());
    m_closing = true;
    // The ~0u passed below is the largest unsigned value, so the usual limit of kFinishedPerTurn
    // does not hold actions back here.
    drainActions();
    // The finished actions still waiting for their turn end now: the close turns the event loop
    // no more.
    finishWaitingActions(~0u);
    // Vehicles that wait for their merge keep their downloads for the next start.
    m_pHistoryMerger->stop();
    if (beacon::Doc* settings = sfsDoc()) {
        beacon::RWBOperator writer(settings, L"/TRACKER");
        writer.write(L"vehicle_history_visible", visibilityValue(m_pVehicleHistoryDlg, m_vehicleHistoryShown),
                     std::nothrow);
        writer.write(L"communication_terminal_visible",
                     visibilityValue(m_pConnectionTerminalDlg, m_connectionTerminalShown), std::nothrow);
        writer.write(L"remote_communication_visible",
                     visibilityValue(m_pRemoteCommandsHistoryDlg, m_remoteCommandsHistoryShown), std::nothrow);
        for (thd::ATrackingHardware* hardware : m_trackingHardwares) {
            if (thd_velm::TrackingHardwareVelm* unit = builtInUnit(hardware)) {
                writer.write(L"vtu_last_news_id", unit->lastNewsId(), std::nothrow);
                // Only the first built-in unit's id is stored, as there is a single key for it.
                break;
            }
        }
    }
    // Each of these deletes emits destroyed, and widgetClosed nulls the member at once. The map
    // tracks are not connected to it, so their pointer is cleared by hand; otherwise the
    // destructor would delete them again.
    delete m_pSettingsWidget;
    delete m_pVehiclesDlg;
    delete m_pVehicleHistoryDlg;
    delete m_pConnectionTerminalDlg;
    delete m_pRemoteCommandsHistoryDlg;
    delete m_pMapTracks;
    m_pMapTracks = nullptr;
    bss::ASubsystem::free();
}

void TrackerSubsystem::getSettingsWidgets()
{
    auto* page = new SettingsDlg(this);
    // Kept only so that free() can delete a page that still exists; widgetClosed forgets it when
    // the settings dialog deletes it first.
    m_pSettingsWidget = page;
    connect(page, &QObject::destroyed, this, &TrackerSubsystem::widgetClosed);
    // A resource that cannot be loaded gives a null pixmap, and the page then gets the tracking
    // unit's picture instead.
    QPixmap picture(QStringLiteral(":/pics/trackerSettings.png"));
    if (picture.isNull())
        picture = trackingUnitPicture(32);
    emit addSettingsWidget(tr("Tracking"), picture, page);
}

thd::ATrackingHardware* TrackerSubsystem::trackingHardware(const std::wstring& name) const
{
    for (thd::ATrackingHardware* hardware : m_trackingHardwares)
        if (hardware->name() == name)
            return hardware;
    return nullptr;
}

void TrackerSubsystem::vehiclesDlgRefresh()
{
    if (m_pVehiclesDlg)
        m_pVehiclesDlg->fillVehiclesHierarchy(nullptr, nullptr);
}

bool TrackerSubsystem::saveVehicles()
{
    // A save that fails, or that the tracking core keeps back after an earlier failure of the run,
    // is said: the user must not believe the vehicles are on the disk.
    const bool saved = m_pVehiclesManager && m_pVehiclesManager->vehiclesSettingsSave();
    // A true result alone is not enough: the exception handler is asked after the save, so a
    // failure recorded there still counts. Having no manager also counts as a failed save.
    if (saved && !velm::g_exceptionHandler.wasException())
        return true;
    bss::AnApplication::messageWarning(tr("Tracking"), tr("The vehicles could not be saved."), QMessageBox::Ok);
    return false;
}

void TrackerSubsystem::showSettingsWizard()
{
    SettingsWizard wizard(this, bss::AnApplication::mainWindow());
    // Only the settings document is reported as changed (the second flag). A cancelled wizard
    // applies nothing.
    if (wizard.exec() == QDialog::Accepted)
        xmlDocumentsChanged(false, true, false);
}

// By the time destroyed arrives, the derived parts of the widget are gone, so the pointer may only
// be compared, not cast down or used.
void TrackerSubsystem::widgetClosed(QObject* pWidget)
{
    if (pWidget == m_pSettingsWidget) {
        m_pSettingsWidget = nullptr;
    } else if (pWidget == m_pVehicleHistoryDlg) {
        m_pVehicleHistoryDlg = nullptr;
    } else if (pWidget == m_pConnectionTerminalDlg) {
        m_pConnectionTerminalDlg = nullptr;
    } else if (pWidget == m_pRemoteCommandsHistoryDlg) {
        m_pRemoteCommandsHistoryDlg = nullptr;
    } else if (pWidget == m_pVehiclesDlg) {
        m_pVehiclesDlg = nullptr;
        emit isVehiclesDlg(false);
    }
}

// The flag records which slot ran last, not what is on the screen. The first signal asks for the
// dock by owner and title, the second reports the new state. The other two docks follow the same
// pattern.
void TrackerSubsystem::showVehicleHistory()
{
    m_vehicleHistoryShown = true;
    emit showOutputDialog(objectName(), tr("Vehicle History"));
    emit vehicleHistoryVisible(true);
}

void TrackerSubsystem::hideVehicleHistory()
{
    m_vehicleHistoryShown = false;
    emit hideOutputDialog(objectName(), tr("Vehicle History"));
    emit vehicleHistoryVisible(false);
}

// The overload that announceOutputDock receives: its parameter type, a member taking a bool,
// selects this one from the two of the same name.
void TrackerSubsystem::showVehicleHistory(bool bShow)
{
    bShow ? showVehicleHistory() : hideVehicleHistory();
}

void TrackerSubsystem::showConnectionTerminal()
{
    m_connectionTerminalShown = true;
    emit showOutputDialog(objectName(), tr("Connection Terminal"));
    emit connectionTerminalVisible(true);
}

void TrackerSubsystem::hideConnectionTerminal()
{
    m_connectionTerminalShown = false;
    emit hideOutputDialog(objectName(), tr("Connection Terminal"));
    emit connectionTerminalVisible(false);
}

void TrackerSubsystem::showConnectionTerminal(bool bShow)
{
    bShow ? showConnectionTerminal() : hideConnectionTerminal();
}

// This dock goes by the title "Remote communication", as announced in init(), and not by the name
// of its class or slots.
void TrackerSubsystem::showRemoteCommandsHistory()
{
    m_remoteCommandsHistoryShown = true;
    emit showOutputDialog(objectName(), tr("Remote communication"));
    emit remoteCommandsHistoryVisible(true);
}

void TrackerSubsystem::hideRemoteCommandsHistory()
{
    m_remoteCommandsHistoryShown = false;
    emit hideOutputDialog(objectName(), tr("Remote communication"));
    emit remoteCommandsHistoryVisible(false);
}

void TrackerSubsystem::showRemoteCommandsHistory(bool bShow)
{
    bShow ? showRemoteCommandsHistory() : hideRemoteCommandsHistory();
}

void TrackerSubsystem::applyHardwareLanguageAndNews()
{
    const std::string language = app().languageAbb().toStdString();
    const beacon::ROperator settings(sfsDoc(), L"/TRACKER");
    const unsigned storedNewsId = settings.read(L"vtu_last_news_id", 0u, std::nothrow);
    for (thd::ATrackingHardware* hardware : m_trackingHardwares) {
        hardware->setLanguage(language);
        // The larger id wins, so the unit never goes back to older news. With 40 stored, a unit at
        // 0 moves to 40, while one that has reached 45 stays there, since this file writes the key
        // only in free(). A missing key reads as 0 and changes nothing.
        if (thd_velm::TrackingHardwareVelm* unit = builtInUnit(hardware))
            unit->setLastNewsId(std::max(unit->lastNewsId(), storedNewsId));
    }
}

} // namespace tracker

extern "C" {

// C linkage keeps the plain name, so the function can be looked up in the loaded library. A null
// argument or another id gives null, and the caller owns what is returned.
bss::ASubsystem* createSys(const char* id, bss::AnApplication* application)
{
    if (id && application && std::strcmp(id, "TRACKERSYS") == 0)
        return new tracker::TrackerSubsystem(*application);
    return nullptr;
}

// Pairs with createSys, so that the object is deleted by the module that allocated it. The virtual
// destructor runs the tracker's own, and null does nothing.
void destroySys(bss::ASubsystem* subsystem)
{
    delete subsystem;
}
}
