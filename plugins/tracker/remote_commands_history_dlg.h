#pragma once

// The "Remote communication" dock: one row per remote command sent to a vehicle's remote device,
// by either channel (directly over TCP/IP, or through the GPRS server as a "remote_command"
// action): the command, when it was sent, its progress, the reply and when it came, and the
// outcome. A running command carries a "Disconnect" button (painted by the view's delegate, no
// widget per row); a finished one turns green or red,
// shows its picture (a click on it deletes the row) and plays "message.wav". It stands in the
// tracker circuit as "TRACKERSYS-REMOTECOMMANDSHISTORY". GUI thread only.
//
// Rows hold in column 0 the command id (user role) and the vehicle id (the next role); the status
// column holds whether the command runs (kRunningRole).

#include "common/date_time.h"
#include "plugins/tracker/remote_device_communication_thread.h"
#include "tracking_hardware/tracking_hardware_action.h"
#include "vehicles/vehicle.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class QCheckBox;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qex {
class ButtonDelegate;
class ContentsColumns;
} // namespace qex

namespace tracker {

class TrackerSubsystem;

class RemoteCommandsHistoryDlg : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCommandRole = Qt::UserRole;
    static constexpr int kVehicleRole = Qt::UserRole + 1;
    static constexpr int kRunningRole = Qt::UserRole + 3;
    enum Column { PictureColumn = 0, VehicleColumn, CommandColumn, CommandTimeColumn, ResponseColumn,
                  ResponseTimeColumn, StatusColumn };

    explicit RemoteCommandsHistoryDlg(TrackerSubsystem& subsystem, QWidget* parent = nullptr);
    // Writes the filter choice.
    ~RemoteCommandsHistoryDlg() override;

    void readSettings();
    void xmlDocumentsChanged(bool acmChanged, bool sfsChanged, bool mapChanged);

    QTreeWidget* table() const { return m_pRemoteCommunicationTreeWidget; }
    QTreeWidgetItem* row(uint id) const;
    static bool finished(const QTreeWidgetItem* row);

public slots:
    void newRemoteCommand(uint id, QString vehicleName, uint vehicleId, QString command, Ubig startTime);
    void newRemoteCommand(thd::VehicleAction action);
    void remoteCommandStatus(uint actionId, QString statusAdditionalInfo);
    void remoteCommandResponse(uint id, QString response, Ubig responseTime, QString result, bool bSuccess);
    void remoteCommandResponse(thd::VehicleAction action, velm::DateTime responseTime, QString result, bool bSuccess);
    void clear();
    void showHideMessages();
    void showHideMessages(std::vector<vehicles::Vehicle*> selectedVehicles);
    void hide();
    void deleteMessage(QTreeWidgetItem* pItem, int column);

signals:
    void showRemoteCommandsWindow();
    void hideRemoteCommandsWindow();
    void getSelectedVehicles(std::vector<vehicles::Vehicle*>& selectedVehicles);

private:
    void buildForm();
    // Hides or shows one row by the filter.
    void applyFilter(QTreeWidgetItem* item, const std::vector<vehicles::Vehicle*>& selectedVehicles) const;

    TrackerSubsystem* m_pSubsystem;
    qex::ButtonDelegate* m_pDisconnectDelegate = nullptr;
    qex::ContentsColumns* m_pColumns = nullptr;
    QPixmap m_deletePicture;
    std::wstring m_soundsPath;

    QCheckBox* m_pOnlySelectedVehiclesCheckBox = nullptr;
    QToolButton* m_pClearMessagesToolButton = nullptr;
    QToolButton* m_pHideTabButton = nullptr;
    QTreeWidget* m_pRemoteCommunicationTreeWidget = nullptr;
};

} // namespace tracker
