#pragma once

// The "Connection terminal" dock: a log of what the tracker's vehicle actions say while they run.
// Each action has one entry (its vehicle and action, its latest status, a "Disconnect" button while
// it runs, painted by the view's delegate: no widget per entry) with one line per message beneath it; a line may be rewritten in place (progress), error
// lines are dark red and bring the dock forward. The dispatcher filters to errors or to the
// vehicles selected in the Vehicles dock, clears finished entries, or deletes one finished entry by
// clicking its picture. At most 501 entries are kept, the oldest going first. New entries wait
// for the event loop's turn and go in together, the oldest beyond the bound leaving in one step. It stands in the
// tracker circuit as "TRACKERSYS-CONNECTIONTERMINAL". GUI thread only.
//
// Entries hold in column 0: the action id (user role), the vehicle id (the next role) and whether
// an error arrived (the role after it); column 3 holds whether the action runs (kRunningRole).

#include "vehicles/vehicle.h"

#include <QHash>
#include <QList>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <vector>

class QCheckBox;
class QRadioButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qex {
class ButtonDelegate;
class ContentsColumns;
} // namespace qex

namespace tracker {

class TrackerSubsystem;

class ConnectionTerminalDlg : public QWidget {
    Q_OBJECT

public:
    static constexpr int kActionRole = Qt::UserRole;
    static constexpr int kVehicleRole = Qt::UserRole + 1;
    static constexpr int kErrorRole = Qt::UserRole + 2;
    static constexpr int kRunningRole = Qt::UserRole + 3;
    static constexpr int kButtonColumn = 3;
    static constexpr int kMostEntries = 500;

    explicit ConnectionTerminalDlg(TrackerSubsystem& subsystem, QWidget* parent = nullptr);
    // Writes the filter choices.
    ~ConnectionTerminalDlg() override;

    // Reads the filter choices of the settings and applies them.
    void readSettings();
    void xmlDocumentsChanged(bool acmChanged, bool sfsChanged, bool mapChanged);

    // The log, with the entries that wait put in.
    QTreeWidget* log() const;
    // The entry of the action (the entries that wait put in first), or null.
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
    // Puts the new entries that wait on top of the log in one insertion.
    void insertNewEntries();
    // Hides or shows one entry by the filters.
    void applyFilter(QTreeWidgetItem* entry, const std::vector<vehicles::Vehicle*>& selectedVehicles) const;

    TrackerSubsystem* m_pSubsystem;
    qex::ButtonDelegate* m_pDisconnectDelegate = nullptr;
    qex::ContentsColumns* m_pColumns = nullptr;
    // Entries made since the last insertion, oldest first.
    QList<QTreeWidgetItem*> m_newEntries;
    QTimer m_insertTimer;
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
