#pragma once

// The "Connection terminal" dock: a log of what the tracker's vehicle actions say while they run.
// Each action has one entry (its vehicle and action, its latest status, a "Disconnect" button while
// it runs) with one line per message beneath it; a line may be rewritten in place (progress), error
// lines are dark red and bring the dock forward. The dispatcher filters to errors or to the
// vehicles selected in the Vehicles dock, clears finished entries, or deletes one finished entry by
// clicking its picture. At most 501 entries are kept, the oldest going first. It stands in the
// tracker circuit as "TRACKERSYS-CONNECTIONTERMINAL". GUI thread only.
//
// Entries hold in column 0: the action id (user role), the vehicle id (the next role) and whether
// an error arrived (the role after it).

#include "vehicles/vehicle.h"

#include <QHash>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <vector>

class QCheckBox;
class QRadioButton;
class QSignalMapper;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tracker {

class TrackerSubsystem;

class ConnectionTerminalDlg : public QWidget {
    Q_OBJECT

public:
    static constexpr int kActionRole = Qt::UserRole;
    static constexpr int kVehicleRole = Qt::UserRole + 1;
    static constexpr int kErrorRole = Qt::UserRole + 2;
    static constexpr int kMostEntries = 500;

    explicit ConnectionTerminalDlg(TrackerSubsystem& subsystem, QWidget* parent = nullptr);
    // Writes the filter choices.
    ~ConnectionTerminalDlg() override;

    // Reads the filter choices of the settings and applies them.
    void readSettings();
    void xmlDocumentsChanged(bool acmChanged, bool sfsChanged, bool mapChanged);

    QTreeWidget* log() const { return m_pTerminalWindowTreeWidget; }
    QTreeWidgetItem* entry(uint actionId) const;
    static bool finished(const QTreeWidgetItem* entry);

public slots:
    void newMessage(uint vehicleId, uint actionId, QString actionName, QString vehicleName, QString status,
                    QString message, bool bIsErrorMessage, bool bRewriteLastMessage, bool bActionFinished);
    void clear();
    void showHideMessages();
    void showHideMessages(std::vector<vehicles::Vehicle*> selectedVehicles);
    void hide();
    void deleteMessage(QTreeWidgetItem* pItem, int column);

signals:
    void showConnectionTerminal();
    void hideConnectionTerminal();
    void getSelectedVehicles(std::vector<vehicles::Vehicle*>& selectedVehicles);

private:
    void buildForm();
    // Hides or shows one entry by the filters.
    void applyFilter(QTreeWidgetItem* entry, const std::vector<vehicles::Vehicle*>& selectedVehicles) const;

    TrackerSubsystem* m_pSubsystem;
    QSignalMapper* m_pDisconnectMapper = nullptr;
    QPixmap m_deletePicture;
    // The entries by action id.
    QHash<uint, QTreeWidgetItem*> m_entries;
    // The error line to scroll to once the messages that wait now are in.
    QPersistentModelIndex m_scrollTarget;
    QTimer m_scrollTimer;

    QRadioButton* m_pShowAllMessagesRadioButton = nullptr;
    QRadioButton* m_pShowOnlyErrorsRadioButton = nullptr;
    QCheckBox* m_pOnlySelectedVehiclesCheckBox = nullptr;
    QToolButton* m_pClearMessagesToolButton = nullptr;
    QToolButton* m_pHideTabButton = nullptr;
    QTreeWidget* m_pTerminalWindowTreeWidget = nullptr;
};

} // namespace tracker
