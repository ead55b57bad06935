#pragma once

// The "Vehicles" dock: the vehicles model of the tracking core as a tree of groups and vehicles.
// Here the user adds, renames, moves and deletes groups and vehicles, chooses the vehicles every
// other tracker screen acts on, ticks the vehicles the map follows, saves the vehicles file and
// enters or changes the administrator password. New positions arrive here (vehicleShowLastPosition):
// the dock moves the vehicle's live tour on the map, keeps the view on the ticked vehicles while
// "zoom to selected vehicles" is on, and shows the vehicle's alarms (warning icons, a sound when
// a vehicle enters alarm). It stands in the tracker circuit as "TRACKERSYS-VEHICLESDLG".
//
// Tree items hold their object's address under role 32 (as a pointer-sized integer) and their
// alarm flag under role 33.

#include "bss/block_state.h"
#include "reporting/a_reporter.h"
#include "common/tm_point.h"
#include "common/tm_rect.h"
#include "tracking_hardware/tracking_hardware_action.h"
#include "vhl/vhl_data.h"

#include <QPersistentModelIndex>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QCheckBox;
class QFrame;
class QLineEdit;
class QMenu;
class QTimer;
class QPushButton;
class QSignalMapper;
class QToolButton;
class QTreeWidgetItem;

namespace qex {
class DragDropTreeWidget;
}
namespace vehicles {
class AVehiclesBase;
class Vehicle;
class VehiclesGroup;
} // namespace vehicles

namespace tracker {

class TrackerSubsystem;

class VehiclesDlg : public QWidget {
    Q_OBJECT

public:
    static constexpr int kObjectRole = Qt::UserRole;
    static constexpr int kAlarmRole = Qt::UserRole + 1;
    // How long received positions are gathered before the map is drawn with them.
    static constexpr int kPositionsBatchMs = 40;
    // While each batch brings vehicles seen for the first time, the auto zoom waits for the batch
    // after the last of them, this many batches at most.
    static constexpr int kAutoZoomWaitBatches = 12;

    explicit VehiclesDlg(TrackerSubsystem& subsystem, QWidget* parent = nullptr);
    // Writes whether "zoom to selected vehicles" is on.
    ~VehiclesDlg() override;

    // Rebuilds the items below item (the whole tree for null) from the group (the manager for
    // null), showing each vehicle's newest position and alarms.
    void fillVehiclesHierarchy(vehicles::VehiclesGroup* group, QTreeWidgetItem* item);
    void xmlDocumentsChanged(bool acmChanged, bool sfsChanged, bool mapChanged);

    // The selections of the tree: items without a selected ancestor; vehicles in tree order
    // (only those selected or below a selected group, or all); groups without a selected ancestor
    // group.
    std::vector<QTreeWidgetItem*> topmostSelectedItems() const;
    std::vector<vehicles::Vehicle*> selectedVehicles(bool onlySelected) const;
    std::vector<vehicles::VehiclesGroup*> topmostSelectedGroups() const;

    static vehicles::AVehiclesBase* objectOfItem(const QTreeWidgetItem* item);
    QTreeWidgetItem* itemOfObject(const vehicles::AVehiclesBase* object) const;

    // Alarms: evaluates and shows one vehicle's, and one item's flag.
    void checkVehicleAlarms(vehicles::Vehicle& vehicle);
    void setItemAlarm(QTreeWidgetItem* item, bool alarm, const QString& text);
    static bool itemAlarm(const QTreeWidgetItem* item);

    // The auto zoom run: brings every ticked vehicle's newest position into the view.
    void zoomToAutoZoomVehicles();
    const std::vector<Point32bit>& autoZoomPositions() const { return m_autoZoomPositions; }
    bool autoZoom() const { return m_bAutoZoom; }

    qex::DragDropTreeWidget* tree() const { return m_pVehiclesTreeWidget; }

    // The actions that the selected vehicles' hardware offers, each once, in the order first met.
    std::vector<thd::TrackingHardwareActionDefinition> hardwareActionDefinitions() const;
    void executeActionById(const std::string& id);
    // The context menu of the tree at a point of its viewport: the hardware actions, then the
    // "VEHICLES_CTX" entries with the reporters' reports in its "historyReporters" submenu.
    std::unique_ptr<QMenu> vehiclesContextMenu(const QPoint& position);

public slots:
    void showVehicleStatus(const vehicles::Vehicle* pVehicle, QString status);
    void getSelectedVehicles(std::vector<vehicles::Vehicle*>& selectedVehicles);

    void vehicleShowLastPosition(vehicles::Vehicle* pVehicle, const vhl::VhlData* pVhlData, uint iVhlData,
                                 bool bCheckAutozoom);
    void vehicleShowLastPosition(vehicles::Vehicle* pVehicle, const vhl::VhlData* pVhlData, uint iVhlData);
    void vehicleShowLastPosition(vehicles::Vehicle* pVehicle, const vhl::VhlData* pVhlData);
    void vehicleShowLastPosition(vehicles::Vehicle* pVehicle);
    void vehicleShowLastPosition();
    void vehicleShowLastPosition(vehicles::Vehicle* pVehicle, vhl::VhlData vhlData, uint iVhlData, bool bScheduled);
    void vehicleShowLastPosition(vehicles::Vehicle* pVehicle, vhl::VhlData vhlData, uint iVhlData);
    void vehicleShowLastPosition(vehicles::Vehicle* pVehicle, vhl::VhlData vhlData);
    void vehicleHideLastPosition();
    void vehicleHideTrack();
    void viewTouched(const int* params);

    void editVehiclesAlarms();

    void getVehicleActionsSubmenu(QMenu*& pSubMenu);
    void actionLocate();
    void actionTrack();
    void actionDownloadHistory();
    void reportSelected(int reportIndex);
    void reportNearest(Point32bit position);
    void sendRemoteCommand();
    void vehiclesSchedule();

signals:
    void setVehiclesGroupAddEnabled(bool bEnabled);
    void setVehicleAddEnabled(bool bEnabled);
    void setVehiclesHierarchyItemEditEnabled(bool bEnabled);
    void setVehiclesHierarchyItemDeleteEnabled(bool bEnabled);
    void setCommunicationDeviceCOMEnabled(bool bEnable);
    void setCommunicationDeviceModemEnabled(bool bEnable);
    void setCommunicationDeviceTcpIpEnabled(bool bEnable);
    void vehiclesSelectionChanged(std::vector<vehicles::Vehicle*> selectedVehicles);
    void cbkViewTest(std::vector<Point32bit> coordinates, bool testAllPoints, int& visible);
    void adaptView(Rect32bit geoRectangle, bool bCanZoomIn);
    void setBlockState(BlockState state);

protected slots:
    void showPasswordsWidgets();
    void administratorPasswordEntered();
    void changeAdministratorPassword();
    void vehiclesHierarchyItemChanged(QTreeWidgetItem* pItem);
    void vehiclesHierarchyItemSelectionChanged();
    void updateDroppedItems();
    void vehiclesGroupAdd();
    void vehicleAdd();
    bool vehiclesHierarchyItemEdit(QTreeWidgetItem* pItem);
    bool vehiclesHierarchyItemEdit();
    void vehiclesHierarchyItemDelete();
    void saveVehiclesHierarchy();
    void vehicleAutoZoomingChanged(QTreeWidgetItem* pVehicleListViewItem);
    void autoZoomingChanged();
    void showVehiclesContextMenu(QPoint position);
    void vehicleHardwareActionSelected(int actionDefinitionIndex);

private:
    void buildForm();
    // Puts the definitions ahead of the menu's first entry, in their order, mapped by index.
    void fillActionsMenu(QMenu& menu, const std::vector<thd::TrackingHardwareActionDefinition>& definitions);
    QSignalMapper* actionsMapper();
    // The selected vehicles as reported vehicles, with the journey rules and report settings of
    // the settings; false (and said) when no vehicle is selected.
    bool reportRequest(std::vector<reporter::ReportedVehicle>& reported, vehicles::JourneySeparator& separator,
                       reporter::AReporter::ReportSettings& settings) const;
    QTreeWidgetItem* makeItem(vehicles::AVehiclesBase& object, QTreeWidgetItem* parent);
    void showVehicleOnMap(vehicles::Vehicle& vehicle, const vhl::VhlData& fix, uint index);
    // Ends the moment of received positions: the auto zoom, then the map drawn once.
    void showReceivedPositions();
    void refreshTourParameters(vehicles::Vehicle& vehicle);
    QString nextVehiclesGroupName();
    QString nextVehicleName();
    QTreeWidgetItem* firstSelectedGroupItem() const;
    void showPasswordState();
    void sortTree();
    // Every item of the tree in pre-order.
    std::vector<QTreeWidgetItem*> allItems() const;
    void forEachTopLevelItem(const std::function<void(QTreeWidgetItem*)>& visit) const;

    TrackerSubsystem* m_pSubsystem;
    QPixmap m_groupPixmap;
    QPixmap m_groupWarningPixmap;
    QPixmap m_vehiclePixmap;
    QPixmap m_vehicleWarningPixmap;
    QSignalMapper* m_pActionsMapper = nullptr;
    QSignalMapper* m_pReportsMapper = nullptr;
    std::map<int, thd::TrackingHardwareActionDefinition> m_actionDefinitions;
    bool m_bAutoZoom = false;
    int m_groupNumber = 1;
    int m_vehicleNumber = 1;
    std::wstring m_soundsPath;
    std::vector<Point32bit> m_autoZoomPositions;
    // The rows found by itemOfObject, by object: each of a fleet's positions looks its vehicle's
    // row up. The tree's model keeps these indexes on their rows as rows are sorted or added and
    // voids them when rows are taken out; an entry found void, or on a row of another object,
    // is looked for again.
    mutable std::unordered_map<const vehicles::AVehiclesBase*, QPersistentModelIndex> m_rows;
    // Runs while received positions are gathered; the map's drawing is held meanwhile.
    QTimer* m_pPositionsTimer = nullptr;
    // Batches whose vehicles' first positions moved no view yet; the auto zoom then follows when a
    // batch brings none, when this timer finds no batch came, or after kAutoZoomWaitBatches.
    bool m_newVehicleReceived = false;
    int m_autoZoomWaiting = 0;
    QTimer* m_pAutoZoomTimer = nullptr;

    QFrame* m_pToolbarFrame = nullptr;
    QCheckBox* m_pShowPasswordCheckBox = nullptr;
    QFrame* m_pPasswordFrame = nullptr;
    QLineEdit* m_pAdministratorPasswordLineEdit = nullptr;
    QToolButton* m_pPasswordEnteredToolButton = nullptr;
    QToolButton* m_pChangePasswordToolButton = nullptr;
    QCheckBox* m_pZoomCheckBox = nullptr;
    QToolButton* m_pSaveVehiclesToolButton = nullptr;
    qex::DragDropTreeWidget* m_pVehiclesTreeWidget = nullptr;
    QPushButton* m_pAddGroupButton = nullptr;
    QPushButton* m_pAddVehicleButton = nullptr;
    QPushButton* m_pEditVehiclesHierarchyItemButton = nullptr;
    QPushButton* m_pDeleteVehiclesHierarchyItemButton = nullptr;
};

} // namespace tracker
