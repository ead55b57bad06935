#pragma once

// The vehicle tracker subsystem ("TRACKERSYS"): the spine of vehicle tracking. It loads the
// tracking-hardware ("thd*") and report ("rpt*") plug-ins of the program folder, owns the
// vehicles, the communication threads, the map tracks and the docks, applies the "/TRACKER"
// settings, finishes every vehicle action and answers the requests of other plug-ins that the
// circuit wires to it (nearest vehicle, addresses of positions, scheduled tasks).
//
// It lives in the GUI thread. Tracking hardwares call it from the communication worker threads
// through seven callbacks; each becomes a signal, so that it reaches the receivers in the GUI
// thread queued. The one blocking exchange is a hardware's question, which holds the asking worker
// until the GUI thread has answered it (one question at a time across all workers).

#include "bss/a_subsystem.h"
#include "bss/map_signal_types.h"
#include "common/mutex.h"
#include "common/tm_point.h"
#include "device/a_com_device.h"
#include "device/a_modem_device.h"
#include "device/a_tcp_ip_device.h"
#include "kanagom/map_values.h"
#include "magma/find_processor.h"
#include "reporting/a_reporter.h"
#include "scheduler/scheduler_task.h"
#include "tracking_hardware/a_tracking_hardware.h"
#include "vehicles/vehicle_journey.h"
#include "vhl/vhl_data.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <string>
#include <vector>

#include <QWaitCondition>

namespace sound {
class ASoundsPlayer;
}
namespace vehicles {
class Vehicle;
}

namespace tracker {

class CommunicationThreads;
class ConnectionTerminalDlg;
class HistoryMerger;
class MapTracks;
class RemoteCommandsHistoryDlg;
class VehicleGeofences;
class VehicleHistoryDlg;
class VehiclesDlg;
class VehiclesManagerQt;

class TrackerSubsystem : public bss::ASubsystem {
    Q_OBJECT

public:
    // The finished actions that end in one turn of the event loop at most (actionExecutionFinished).
    static constexpr unsigned kFinishedPerTurn = 25;

    // Loads the plug-ins of the plug-in folder; nothing else is made before init.
    explicit TrackerSubsystem(bss::AnApplication& application);
    ~TrackerSubsystem() override;

    void init() override;
    void free() override;
    void dependencies(QStringList& first, QStringList& second) override;
    // Offers the tracking page to the settings dialog, which owns it from then on.
    void getSettingsWidgets() override;

    // The folder the plug-ins are loaded from: the program's folder unless a test named another
    // (an empty text restores the program's folder). Read when a subsystem is constructed.
    static void setPluginFolder(const QString& folder);
    static QString pluginFolder();
    // Seconds after which a hardware's question answers itself with its default (15).
    static void setQuestionTimeout(int seconds);
    // The player of the tracker's sounds: the application's, unless another was put in its place
    // (null restores the application's).
    sound::ASoundsPlayer* soundsPlayer() const;
    static void setSoundsPlayer(sound::ASoundsPlayer* player);

    // Settings (guarded by m_mutex; the worker threads read copies).
    device::DeviceType defaultCommunicationDeviceType() const;
    device::ComIoParams comConnectionParams() const;
    device::ModemIoParams modemConnectionParams() const;
    device::TcpIpIoParams tcpIpConnectionParams() const;
    unsigned reconnectAttempts() const;
    unsigned disconnectTime() const;
    unsigned nearestObjectsDistance() const;

    // The scrambled text form of passwords in the settings: the scrambled bytes as decimal
    // numbers separated by ",".
    static QString passwordScramble(const QString& text);
    static QString passwordUnscramble(const QString& text);

    // Addresses of positions: the name of a nearby user object of the chosen types, else the
    // street, number and area from the map.
    void positionsAddresses(const std::vector<vhl::VhlData>& positions, std::vector<std::wstring>& addresses);
    QString positionAddress(const vhl::VhlData& position);
    void nearestObjectModelsUpdate();

    VehiclesManagerQt* vehiclesManager() const { return m_pVehiclesManager; }
    const std::vector<thd::ATrackingHardware*>& trackingHardwares() const { return m_trackingHardwares; }
    // The first loaded tracking hardware of that name, null when none is.
    thd::ATrackingHardware* trackingHardware(const std::wstring& name) const;
    const std::vector<reporter::AReporter*>& reporters() const { return m_reporters; }
    const vehicles::JourneySeparator& journeySeparator() const { return m_journeySeparator; }
    bool clearHistoryAfterDownload() const { return m_clearHistoryAfterDownload; }
    // The administrator password: whether one is set, the check of a typed one (remembered for
    // the actions only the administrator may start), and setting a new one.
    bool hasAdministratorPassword() const { return !m_administratorPassword.isEmpty(); }
    bool administratorPasswordOk() const { return m_administratorPasswordOk; }
    bool administratorPasswordCheck(const QString& text);
    void setAdministratorPassword(const QString& password);

    // A vehicle's scheduled tasks leave the scheduler, or go to it (those of type "now" only with
    // immediate ones).
    void vehicleUnschedule(vehicles::Vehicle& vehicle);
    void vehicleSchedule(vehicles::Vehicle& vehicle, bool withImmediateTasks);

    VehiclesDlg* vehiclesDlg() const { return m_pVehiclesDlg; }
    // Rebuilds the whole tree of the vehicles dock, when there is one.
    void vehiclesDlgRefresh();
    // Writes the vehicles file; a failed save is said, and false returned.
    bool saveVehicles();
    VehicleHistoryDlg* vehicleHistoryDlg() const { return m_pVehicleHistoryDlg; }
    ConnectionTerminalDlg* connectionTerminalDlg() const { return m_pConnectionTerminalDlg; }
    RemoteCommandsHistoryDlg* remoteCommandsHistoryDlg() const { return m_pRemoteCommandsHistoryDlg; }
    MapTracks* mapTracks() const { return m_pMapTracks; }
    CommunicationThreads* communicationThreads() const { return m_pCommunicationThreads; }
    VehicleGeofences* vehicleGeofences() const { return m_pVehicleGeofences; }

public slots:
    void xmlDocumentsChanged(bool acmChanged, bool sfsChanged, bool mapChanged) override;
    // Runs the setup wizard over the main window; the settings it wrote take effect when it was
    // finished.
    void showSettingsWizard();

    void showVehicleHistory();
    void hideVehicleHistory();
    void showVehicleHistory(bool bShow);
    void showConnectionTerminal();
    void hideConnectionTerminal();
    void showConnectionTerminal(bool bShow);
    void showRemoteCommandsHistory();
    void hideRemoteCommandsHistory();
    void showRemoteCommandsHistory(bool bShow);

    void showDialogBoxMessage(QString message, bool bError);
    void showDialogBoxQuestion(QString question, bool bDefaultAnswerYes, bool* pbAnswer,
                               QWaitCondition* pQuestionAnswered);

    void communicationDeviceCOMSelected();
    void communicationDeviceModemSelected();
    void communicationDeviceTcpIpSelected();

    void actionExecutionStarted(thd::VehicleAction* pVehicleAction);
    // Ends the action (and deletes it). At most kFinishedPerTurn actions end in one turn of the
    // event loop; the others wait, in order, for the next turns: a fleet's actions all end at once
    // when its server goes, and ending them in one turn held the window.
    void actionExecutionFinished(thd::VehicleAction* pVehicleAction);
    void communicationDeviceDisconnect();
    void disconnectAction(int actionId);
    void vehicleScheduled(scheduler::ASchedulerTaskUserData* pTaskUserData, std::wstring owner);
    void vehicleFindNearest(QString name, Point32bit position);
    void vehicleReportNearest(QString name, Point32bit position);

signals:
    void isVehiclesDlg(bool bIsDlg);
    void vehicleHistoryVisible(bool bVisible);
    void connectionTerminalVisible(bool bVisible);
    void remoteCommandsHistoryVisible(bool bVisible);
    void showConnectionTerminalMessage(uint vehicleId, uint actionId, QString actionName, QString vehicleName,
                                       QString status, QString message, bool bIsErrorMessage,
                                       bool bRewriteLastMessage, bool bActionFinished);
    void dialogBoxMessageReceived(QString message, bool bError);
    void dialogBoxQuestionReceived(QString question, bool bDefaultAnswerYes, bool* pbAnswer,
                                   QWaitCondition* pQuestionAnswered);
    void newVhlDataReceived(vehicles::Vehicle* pVehicle, vhl::VhlData vhlData, uint iVhlData, bool bScheduled);
    void vhlDataChanged(vehicles::Vehicle& vehicle);
    // Spelled as the find subsystem's slots are (bss/map_signal_types.h): a wire joins only
    // signatures of the same words.
    void cbkEntitiesMultiple(vector<Point32bit> places, uint idCategory, uint idxModel, uint howFar,
                             vector<MpvDistance>& found);
    void cbkFindNearest(Point32bit place, uint idCategory, uint idxModel, uint howMany, uint howFar,
                        vector<MpvDistance>& found);
    void translateMpv(MpvIdsEx mpvIds, QString& obj_type, QStringList& resultFieldNames,
                      QStringList& resultUserNames, QStringList& resultData, int& idTyp, int& idObj);
    void translateMpv(MpvIdsEx mpvIds, QString& obj_name, QString& obj_type, QString& obj_desc, int& idTyp,
                      int& idObj);
    void vehicleStatus(const vehicles::Vehicle* pVehicle, QString status);
    void actionAdditionalStatusChanged(uint actionId, QString statusAdditionalInfo);
    void setCommunicationDeviceCOMSelected(bool bSelect);
    void setCommunicationDeviceModemSelected(bool bSelect);
    void setCommunicationDeviceTcpIpSelected(bool bSelect);
    void schedule(scheduler::SchedulerTask& schedulerTask);
    void unschedule(scheduler::SchedulerTask& schedulerTask);
    void unschedule(std::wstring owner);

protected slots:
    void widgetClosed(QObject* pWidget);

private:
    // Plug-in loading and the host callbacks that the hardwares and reporters call.
    void loadTrackingHardwares(const QString& folder);
    void loadReporters(const QString& folder);
    static void cbkConnectionTerminalMessage(const thd::VehicleAction& action, const std::wstring& message,
                                             bool rewriteLastMessage, void* context);
    static void cbkConnectionTerminalError(const thd::VehicleAction& action, const std::wstring& message,
                                           void* context);
    static void cbkMessage(const std::wstring& message, bool warning, void* context);
    static bool cbkQuestionUser(const std::wstring& question, bool defaultAnswer, void* context);
    static void cbkNewVhlData(vehicles::Vehicle& vehicle, const vhl::VhlData& position, unsigned count,
                              bool scheduled, void* context);
    static void cbkNewVhlDataManyVehicles(vehicles::Vehicle& vehicle, const std::vector<vhl::VhlData>& positions,
                                          unsigned count, bool scheduled, void* context);
    static void cbkActionStatusAdditionalInfoChanged(const thd::VehicleAction& action, void* context);
    static void cbkReporterAddresses(const std::vector<vhl::VhlData>& positions,
                                     std::vector<std::wstring>& addresses, void* context);
    static bool cbkReporterVehicleData(vehicles::Vehicle& vehicle, vhl::VhlData& data, void* context);
    // The terminal line of a hardware's report on a running action.
    void emitActionMessage(const thd::VehicleAction& action, const std::wstring& message, bool error,
                           bool rewriteLastMessage);
    // The question box of a hardware: Yes or No, closing itself with its default in time.
    bool questionBox(const QString& question, bool defaultAnswerYes);
    void announceNewVhlData(vehicles::Vehicle& vehicle, const vhl::VhlData& position, unsigned count,
                            bool scheduled);

    // Settings.
    void readJourneySettings();
    void readConnectionSettings();
    void selectDefaultDevice(device::DeviceType type, const wchar_t* text);
    void applyHardwareLanguageAndNews();
    // Tells the communication threads that the parameters of that device kind changed (called
    // with m_mutex held, so they take their copy of the new record at once).
    void connectionParamsChanged(device::DeviceType type);

    // Addresses.
    std::vector<std::wstring> nearestUserObjectNames(const std::vector<vhl::VhlData>& positions);
    std::vector<std::wstring> mapAddresses(const std::vector<vhl::VhlData>& positions);

    // Actions.
    void restorePersistentActions();
    // Merges, off the GUI thread, the downloads the last run left.
    void mergeLeftDownloads();
    void drainActions();
    // What actionExecutionFinished does for each action, and the next turn's share of the waiting.
    void finishAction(thd::VehicleAction* pVehicleAction);
    void nextFinishingTurn();
    // Ends waiting actions until this turn has ended that many.
    void finishWaitingActions(unsigned most);
    // The end of a finished action after its merge: result lines, tracking status (when not
    // shown yet) and the hardware's follow-up.
    void actionEnd(thd::VehicleAction& action, bool trackingStatus);
    void actionResultLines(const thd::VehicleAction& action);

    // Docks.
    void announceOutputDock(QWidget* dock, const QString& title, int group, const wchar_t* visibleKey,
                            void (TrackerSubsystem::*show)(bool));
    int visibilityValue(const QWidget* dock, bool shown) const;

    // The stored verifier of the administrator password (empty: none).
    QString m_administratorPassword;
    bool m_administratorPasswordOk = false;
    // Set while free() lets the actions go: their new positions stay in the vehicles' downloads,
    // which the next start merges, instead of a history file written and synced per vehicle.
    bool m_closing = false;
    // Finished actions waiting for a turn of the event loop, the actions ended in this turn, and
    // whether the next turn is posted.
    std::deque<thd::VehicleAction*> m_finishedWaiting;
    unsigned m_finishedThisTurn = 0;
    bool m_finishingTurnPosted = false;
    // Merges the downloads of finished actions off the GUI thread.
    HistoryMerger* m_pHistoryMerger = nullptr;
    QWidget* m_pSettingsWidget = nullptr;
    vehicles::JourneySeparator m_journeySeparator{0};
    bool m_clearHistoryAfterDownload = false;
    VehiclesDlg* m_pVehiclesDlg = nullptr;
    VehicleHistoryDlg* m_pVehicleHistoryDlg = nullptr;
    ConnectionTerminalDlg* m_pConnectionTerminalDlg = nullptr;
    RemoteCommandsHistoryDlg* m_pRemoteCommandsHistoryDlg = nullptr;
    VehiclesManagerQt* m_pVehiclesManager = nullptr;
    MapTracks* m_pMapTracks = nullptr;
    std::vector<thd::ATrackingHardware*> m_trackingHardwares;
    std::vector<reporter::AReporter*> m_reporters;
    std::vector<unsigned> m_nearestObjectModels;
    unsigned m_nearestObjectsDistance = 100;
    CommunicationThreads* m_pCommunicationThreads = nullptr;
    device::DeviceType m_defaultCommunicationDevice = device::DeviceTypeUnknown;
    mutable synchronisation::Mutex m_mutex;
    unsigned m_reconnectAttempts = 2;
    unsigned m_disconnectTime = 0;
    device::ComIoParams m_comParams;
    device::ModemIoParams m_modemParams;
    device::TcpIpIoParams m_tcpIpParams;
    VehicleGeofences* m_pVehicleGeofences = nullptr;

    // Whether the show or the hide slot of each output dock ran last.
    bool m_vehicleHistoryShown = false;
    bool m_connectionTerminalShown = false;
    bool m_remoteCommandsHistoryShown = false;
};

} // namespace tracker
