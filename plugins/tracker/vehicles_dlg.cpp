// The vehicles dock's form, tree and management operations: building the tree from the model,
// default names, adding, renaming, moving and deleting groups and vehicles, the selections, saving
// the vehicles file and the administrator password.

#include "plugins/tracker/vehicles_dlg.h"

#include "plugins/tracker/map_block.h"
#include "plugins/tracker/map_tracks.h"
#include "plugins/tracker/tracker_circuit.h"
#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vehicle_properties_dlg.h"
#include "plugins/tracker/vehicles_manager_qt.h"

#include "atlas/atlas_composer.h"
#include "beacon/r_operator.h"
#include "beacon/rwb_operator.h"
#include "bss/an_application.h"
#include "common/exception.h"
#include "common/filedriver/file_path.h"
#include "vehicles/vehicle.h"
#include "widgets/change_password_dlg.h"
#include "widgets/contents_columns.h"
#include "widgets/drag_drop_widgets.h"
#include "widgets/qex_string_list.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

// The macro specialises a Qt template, so it stands at global scope, outside the namespace. With
// it a QVariant can hold the vector that vehiclesSelectionChanged carries.
Q_DECLARE_METATYPE(std::vector<vehicles::Vehicle*>)

namespace tracker {

namespace {

// A vehicle can be dragged but takes no drops, so no item can land below a vehicle. Being
// editable, its name can be changed in place as well as in the properties dialog.
constexpr Qt::ItemFlags kVehicleFlags = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
                                        Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
// With auto-tristate a group that has children shows a tick computed from theirs, and ticking the
// group passes the tick down to them. Each vehicle changed that way is reported as an item change
// of its own.
constexpr Qt::ItemFlags kGroupFlags = kVehicleFlags | Qt::ItemIsDropEnabled | Qt::ItemIsAutoTristate;

// Null gives false, so "not a vehicle" does not yet mean "a group": callers test for null before
// they cast to VehiclesGroup.
bool isVehicle(const vehicles::AVehiclesBase* object)
{
    // The static casts to Vehicle and VehiclesGroup in this file rest on this type comparison; a
    // third kind of object in the tree would be cast to a group.
    return object && object->type() == vehicles::Vehicle::m_type;
}

// Every vehicle at or below the object.
void vehiclesBelow(vehicles::AVehiclesBase* object, std::vector<vehicles::Vehicle*>& out)
{
    // The object must not be null: null is no vehicle, so it would go on to the group branch and
    // be dereferenced there. Results are appended, and what the vector already holds stays.
    if (isVehicle(object)) {
        out.push_back(static_cast<vehicles::Vehicle*>(object));
        return;
    }
    std::vector<vehicles::AVehiclesBase*> children;
    static_cast<vehicles::VehiclesGroup*>(object)->children(children);
    for (vehicles::AVehiclesBase* child : children)
        vehiclesBelow(child, out);
}

} // namespace

// The order matters: the form comes first because the later steps use its widgets, and the pixmaps
// are loaded before the tree is filled because makeItem puts them on the items. The tree's signals
// are connected after the filling.
VehiclesDlg::VehiclesDlg(TrackerSubsystem& subsystem, QWidget* parent) : QWidget(parent), m_pSubsystem(&subsystem)
{
    // The name is registered as written in the signals' signatures, because a queued connection
    // looks up its argument types by that name to copy them.
    qRegisterMetaType<std::vector<vehicles::Vehicle*>>("std::vector<vehicles::Vehicle*>");
    setObjectName(QStringLiteral("VehiclesDlg"));
    buildForm();
    registerInTrackerCircuit(subsystem.app(), QStringLiteral("TRACKERSYS-VEHICLESDLG"), this);

    const filedriver::FilePath pictures =
        filedriver::FilePath(subsystem.atlasComposer().item(L"images") + L"orbisk").completeDirectoryName();
    // The directory name may hold backslashes; they are turned into forward slashes, which Qt
    // expects in paths on every platform.
    const auto picture = [&](const wchar_t* name) {
        return QPixmap(QString::fromStdWString(pictures + name).replace(QLatin1Char('\\'), QLatin1Char('/')));
    };
    m_groupPixmap = picture(L"dialog-tracking-group.png");
    m_groupWarningPixmap = picture(L"dialog-tracking-group-warning.png");
    m_vehiclePixmap = picture(L"dialog-tracking-vehicle.png");
    m_vehicleWarningPixmap = picture(L"dialog-tracking-vehicle-warning.png");

    // Two nulls ask for the whole tree, starting from the vehicles manager as the root group.
    fillVehiclesHierarchy(nullptr, nullptr);

    m_pPositionsTimer = new QTimer(this);
    // Single shot: each start gives one timeout, so positions that arrive while the timer runs can
    // be shown together by one call of showReceivedPositions.
    m_pPositionsTimer->setSingleShot(true);
    m_pPositionsTimer->setInterval(kPositionsBatchMs);
    connect(m_pPositionsTimer, &QTimer::timeout, this, &VehiclesDlg::showReceivedPositions);
    m_pAutoZoomTimer = new QTimer(this);
    m_pAutoZoomTimer->setSingleShot(true);
    m_pAutoZoomTimer->setInterval(2 * kPositionsBatchMs);
    connect(m_pAutoZoomTimer, &QTimer::timeout, this, &VehiclesDlg::zoomToAutoZoomVehicles);
    connect(m_pVehiclesTreeWidget, SIGNAL(dropped(QDropEvent*)), this, SLOT(updateDroppedItems()));
    connect(m_pVehiclesTreeWidget, SIGNAL(itemSelectionChanged()), this, SLOT(vehiclesHierarchyItemSelectionChanged()));
    // The slot takes the item but not the column, so it cannot tell which column or which property
    // changed. Code that changes an item without meaning a rename or a tick blocks the tree's
    // signals.
    connect(m_pVehiclesTreeWidget, SIGNAL(itemChanged(QTreeWidgetItem*, int)), this,
            SLOT(vehiclesHierarchyItemChanged(QTreeWidgetItem*)));
    // This is toggled, not clicked, so that unticking the box from code, as
    // administratorPasswordEntered does, also hides the password row.
    connect(m_pShowPasswordCheckBox, SIGNAL(toggled(bool)), this, SLOT(showPasswordsWidgets()));
    connect(m_pAdministratorPasswordLineEdit, SIGNAL(returnPressed()), this, SLOT(administratorPasswordEntered()));
    connect(m_pPasswordEnteredToolButton, SIGNAL(clicked()), this, SLOT(administratorPasswordEntered()));
    connect(m_pChangePasswordToolButton, SIGNAL(clicked()), this, SLOT(changeAdministratorPassword()));
    connect(m_pSaveVehiclesToolButton, SIGNAL(clicked()), this, SLOT(saveVehiclesHierarchy()));
    connect(m_pAddGroupButton, SIGNAL(clicked()), this, SLOT(vehiclesGroupAdd()));
    connect(m_pAddVehicleButton, SIGNAL(clicked()), this, SLOT(vehicleAdd()));
    connect(m_pEditVehiclesHierarchyItemButton, SIGNAL(clicked()), this, SLOT(vehiclesHierarchyItemEdit()));
    connect(m_pDeleteVehiclesHierarchyItemButton, SIGNAL(clicked()), this, SLOT(vehiclesHierarchyItemDelete()));
    // This is clicked, not toggled, so only the user's click runs the slot; the setChecked call in
    // xmlDocumentsChanged does not.
    connect(m_pZoomCheckBox, SIGNAL(clicked()), this, SLOT(autoZoomingChanged()));
    connect(m_pVehiclesTreeWidget, SIGNAL(customContextMenuRequested(QPoint)), this,
            SLOT(showVehiclesContextMenu(QPoint)));

    // No signal has announced the initial state, so both slots are called by hand once to set the
    // buttons and hide or show the password row.
    vehiclesHierarchyItemSelectionChanged();
    showPasswordsWidgets();
}

VehiclesDlg::~VehiclesDlg()
{
    // The map's drawing held for received positions is let go.
    if (m_pPositionsTimer->isActive()) {
        m_pPositionsTimer->stop();
        emit setBlockState(32);
    }
    // Counterpart of the read in xmlDocumentsChanged: the tick is kept as 1 or 0 under the same
    // key. Without a settings document it is not kept.
    if (beacon::Doc* settings = m_pSubsystem->sfsDoc()) {
        beacon::RWBOperator writer(settings, L"/TRACKER");
        writer.write(L"vehicles_auto_zoom", m_pZoomCheckBox->isChecked() ? 1 : 0, std::nothrow);
    }
}

// Only creates and lays out the widgets, which belong to the dialog through their Qt parents; the
// constructor connects them. It must run once, before anything touches the tree or the buttons.
void VehiclesDlg::buildForm()
{
    setWindowTitle(tr("Vehicles"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    m_pToolbarFrame = new QFrame(this);
    m_pToolbarFrame->setObjectName(QStringLiteral("m_pToolbarFrame"));
    m_pToolbarFrame->setMinimumHeight(24);
    auto* toolbarLayout = new QGridLayout(m_pToolbarFrame);
    toolbarLayout->setContentsMargins(0, 0, 0, 0);
    auto* toolbar = new QToolBar(m_pToolbarFrame);
    toolbar->setIconSize(QSize(16, 16));
    toolbarLayout->addWidget(toolbar, 0, 0);
    m_pSubsystem->app().populateActionList(QStringLiteral("deviceToolbar"), toolbar);
    layout->addWidget(m_pToolbarFrame);

    m_pShowPasswordCheckBox = new QCheckBox(tr("Password"), this);
    m_pShowPasswordCheckBox->setObjectName(QStringLiteral("m_pShowPasswordCheckBox"));
    layout->addWidget(m_pShowPasswordCheckBox);
    m_pPasswordFrame = new QFrame(this);
    m_pPasswordFrame->setObjectName(QStringLiteral("m_pPasswordFrame"));
    auto* passwordRow = new QHBoxLayout(m_pPasswordFrame);
    passwordRow->setContentsMargins(0, 0, 0, 0);
    m_pAdministratorPasswordLineEdit = new QLineEdit(m_pPasswordFrame);
    m_pAdministratorPasswordLineEdit->setObjectName(QStringLiteral("m_pAdministratorPasswordLineEdit"));
    m_pAdministratorPasswordLineEdit->setEchoMode(QLineEdit::Password);
    m_pPasswordEnteredToolButton = new QToolButton(m_pPasswordFrame);
    m_pPasswordEnteredToolButton->setObjectName(QStringLiteral("m_pPasswordEnteredToolButton"));
    m_pPasswordEnteredToolButton->setText(tr("OK"));
    m_pChangePasswordToolButton = new QToolButton(m_pPasswordFrame);
    m_pChangePasswordToolButton->setObjectName(QStringLiteral("m_pChangePasswordToolButton"));
    m_pChangePasswordToolButton->setText(tr("Change"));
    passwordRow->addWidget(m_pAdministratorPasswordLineEdit);
    passwordRow->addWidget(m_pPasswordEnteredToolButton);
    passwordRow->addWidget(m_pChangePasswordToolButton);
    layout->addWidget(m_pPasswordFrame);

    auto* zoomRow = new QHBoxLayout();
    m_pZoomCheckBox = new QCheckBox(tr("zoom to selected vehicles"), this);
    m_pZoomCheckBox->setObjectName(QStringLiteral("m_pZoomCheckBox"));
    m_pSaveVehiclesToolButton = new QToolButton(this);
    m_pSaveVehiclesToolButton->setObjectName(QStringLiteral("m_pSaveVehiclesToolButton"));
    m_pSaveVehiclesToolButton->setText(tr("Save"));
    zoomRow->addWidget(m_pZoomCheckBox, 1);
    zoomRow->addWidget(m_pSaveVehiclesToolButton);
    layout->addLayout(zoomRow);

    m_pVehiclesTreeWidget = new qex::DragDropTreeWidget(this);
    m_pVehiclesTreeWidget->setObjectName(QStringLiteral("m_pVehiclesTreeWidget"));
    // The tree starts with the name column alone; showVehicleStatus adds the second one when there
    // is a first status to show.
    m_pVehiclesTreeWidget->setColumnCount(1);
    // Automatic sorting is off, so rows do not move while the tree is filled or a new item is
    // being named. The order is made by sortTree, called after the changes that need it.
    m_pVehiclesTreeWidget->setSortingEnabled(false);
    m_pVehiclesTreeWidget->setRootIsDecorated(true);
    m_pVehiclesTreeWidget->setFocusPolicy(Qt::NoFocus);
    m_pVehiclesTreeWidget->setSelectionMode(QAbstractItemView::ExtendedSelection);
    new qex::ContentsColumns(m_pVehiclesTreeWidget);
    m_pVehiclesTreeWidget->header()->hide();
    m_pVehiclesTreeWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    m_pVehiclesTreeWidget->setDragEnabled(true);
    // Drags only move items inside this tree. The move changes the items alone; updateDroppedItems
    // then carries it over to the model.
    m_pVehiclesTreeWidget->setDragDropMode(QAbstractItemView::InternalMove);
    m_pVehiclesTreeWidget->setMouseTracking(true);
    // An edit begun by double click or edit key ends in itemChanged, so
    // vehiclesHierarchyItemChanged checks these names too.
    m_pVehiclesTreeWidget->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    layout->addWidget(m_pVehiclesTreeWidget, 1);

    auto* buttons = new QGridLayout();
    // The first parameter is a reference to the member pointer, so one call both creates the
    // button and stores it in the class.
    const auto button = [&](QPushButton*& made, const char* name, const QString& text, int row, int column) {
        made = new QPushButton(text, this);
        made->setObjectName(QLatin1String(name));
        buttons->addWidget(made, row, column);
    };
    button(m_pAddGroupButton, "m_pAddGroupButton", tr("Add group"), 0, 0);
    button(m_pAddVehicleButton, "m_pAddVehicleButton", tr("Add vehicle"), 0, 1);
    button(m_pEditVehiclesHierarchyItemButton, "m_pEditVehiclesHierarchyItemButton", tr("Edit"), 1, 0);
    button(m_pDeleteVehiclesHierarchyItemButton, "m_pDeleteVehiclesHierarchyItemButton", tr("Delete"), 1, 1);
    layout->addLayout(buttons);

    setTabOrder(m_pShowPasswordCheckBox, m_pAdministratorPasswordLineEdit);
    setTabOrder(m_pAdministratorPasswordLineEdit, m_pZoomCheckBox);
    setTabOrder(m_pZoomCheckBox, m_pAddGroupButton);
    setTabOrder(m_pAddGroupButton, m_pAddVehicleButton);
    setTabOrder(m_pAddVehicleButton, m_pEditVehiclesHierarchyItemButton);
    setTabOrder(m_pEditVehiclesHierarchyItemButton, m_pDeleteVehiclesHierarchyItemButton);
}

// Reads back the address that makeItem stored; the item does not own the object. A null item or
// one without the role data gives null. The address stays in the item until the item is deleted,
// so items are deleted before their objects.
vehicles::AVehiclesBase* VehiclesDlg::objectOfItem(const QTreeWidgetItem* item)
{
    if (!item)
        return nullptr;
    return reinterpret_cast<vehicles::AVehiclesBase*>(item->data(0, kObjectRole).value<quintptr>());
}

// Walks by index with the count read anew each time, so the visitor must not add, remove or
// reorder top-level items.
void VehiclesDlg::forEachTopLevelItem(const std::function<void(QTreeWidgetItem*)>& visit) const
{
    for (int i = 0; i < m_pVehiclesTreeWidget->topLevelItemCount(); ++i)
        visit(m_pVehiclesTreeWidget->topLevelItem(i));
}

// Lists parents before their children, depth first. The result is a snapshot of raw pointers,
// valid until an item is deleted.
std::vector<QTreeWidgetItem*> VehiclesDlg::allItems() const
{
    std::vector<QTreeWidgetItem*> items;
    // The lambda calls itself by name, which needs a declared type; auto would not allow the
    // capture in its own initialiser.
    const std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        items.push_back(item);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    forEachTopLevelItem(walk);
    return items;
}

// Finds an object's row, first through the remembered index, then by walking the whole tree and
// remembering the row found. The object is only compared by address, not read. Null means the tree
// does not show it.
QTreeWidgetItem* VehiclesDlg::itemOfObject(const vehicles::AVehiclesBase* object) const
{
    // A persistent index follows its row when the tree is sorted and becomes invalid when the row
    // is removed, so an entry may be stale but is noticed. The check that the item still names the
    // object guards against a row that now shows another one.
    if (const auto known = m_rows.find(object); known != m_rows.end() && known->second.isValid()) {
        QTreeWidgetItem* item = m_pVehiclesTreeWidget->rowItem(known->second);
        if (item && objectOfItem(item) == object)
            return item;
    }
    for (QTreeWidgetItem* item : allItems()) {
        if (objectOfItem(item) == object) {
            m_rows[object] = QPersistentModelIndex(m_pVehiclesTreeWidget->rowIndex(item));
            return item;
        }
    }
    // Drops the stale entry, so the map keeps no index for an object that has left the tree.
    m_rows.erase(object);
    return nullptr;
}

// Makes the item below the parent, or at top level when the parent is null. The setters called
// here would emit itemChanged for a half-made item, so callers block the tree's signals first.
QTreeWidgetItem* VehiclesDlg::makeItem(vehicles::AVehiclesBase& object, QTreeWidgetItem* parent)
{
    const QStringList texts{QString::fromStdWString(object.name())};
    QTreeWidgetItem* item = parent ? new qex::SortableTreeWidgetItem(parent, texts)
                                   : new qex::SortableTreeWidgetItem(m_pVehiclesTreeWidget, texts);
    // The address is taken as an AVehiclesBase pointer and objectOfItem casts it back to exactly
    // that type. Storing the address of a derived type could give a different value when read
    // back.
    item->setData(0, kObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(&object)));
    if (isVehicle(&object)) {
        auto& vehicle = static_cast<vehicles::Vehicle&>(object);
        item->setFlags(kVehicleFlags);
        item->setIcon(0, m_vehiclePixmap);
        item->setStatusTip(0, QString::fromStdWString(vehicle.vhlFilesPath()));
        // The tick shows the vehicle's auto zoom flag; the way back, from tick to flag, starts in
        // vehiclesHierarchyItemChanged.
        item->setCheckState(0, vehicle.autoZoom() ? Qt::Checked : Qt::Unchecked);
    } else {
        item->setFlags(kGroupFlags);
        item->setIcon(0, m_groupPixmap);
    }
    return item;
}

// Rebuilds the items below one item, or the whole tree when item is null, calling itself for each
// subgroup. Besides making the items, it shows the vehicles' last positions, creates their tours,
// checks their alarms and schedules them.
void VehiclesDlg::fillVehiclesHierarchy(vehicles::VehiclesGroup* group, QTreeWidgetItem* item)
{
    // Each recursive call has its own blocker. A blocker restores the state it found, so the inner
    // ones leave the signals blocked until the outermost call returns.
    const QSignalBlocker blocker(m_pVehiclesTreeWidget);
    if (item) {
        qDeleteAll(item->takeChildren());
    } else {
        // Clearing deletes every item, so the remembered rows go with them and are found again on
        // demand.
        m_pVehiclesTreeWidget->clear();
        m_rows.clear();
    }
    vehicles::VehiclesGroup* source = group ? group : m_pSubsystem->vehiclesManager();
    if (!source)
        return;
    std::vector<vehicles::AVehiclesBase*> children;
    source->children(children);
    for (vehicles::AVehiclesBase* child : children) {
        QTreeWidgetItem* made = makeItem(*child, item);
        if (!isVehicle(child)) {
            fillVehiclesHierarchy(static_cast<vehicles::VehiclesGroup*>(child), made);
            continue;
        }
        auto& vehicle = static_cast<vehicles::Vehicle&>(*child);
        // Only a last record with both a valid coordinate and a valid date goes on the map; a
        // vehicle without one still gets its item, tours, alarm check and schedule.
        const vhl::VhlData last = vehicle.vhlDataLast(false);
        if (last.coordinateValid() && last.date().valid(false))
            showVehicleOnMap(vehicle, last, 0);
        refreshTourParameters(vehicle);
        checkVehicleAlarms(vehicle);
        m_pSubsystem->vehicleSchedule(vehicle, true);
    }
    // Sorting covers all levels at once, so only the outermost call for the whole tree does it.
    // Refilling below a given item keeps the model's order there.
    if (!item)
        sortTree();
}

// Creates both tours of the vehicle, one for each value of the second argument;
// vehiclesHierarchyItemDelete removes the same pair. Without map tracks it does nothing.
void VehiclesDlg::refreshTourParameters(vehicles::Vehicle& vehicle)
{
    if (MapTracks* tracks = m_pSubsystem->mapTracks()) {
        tracks->vehicleTourCreate(vehicle, false, false, false);
        tracks->vehicleTourCreate(vehicle, true, false, false);
    }
}

void VehiclesDlg::sortTree()
{
    m_pVehiclesTreeWidget->sortItems(0, Qt::AscendingOrder);
}

// The counter goes on between calls and skips names in use. With the counter at 3 and "Vehicles
// group 3" taken, the loop tries 4, returns "Vehicles group 4" and leaves the counter at 5.
QString VehiclesDlg::nextVehiclesGroupName()
{
    QString name;
    do
        name = tr("Vehicles group") + QLatin1Char(' ') + QString::number(m_groupNumber++);
    while (m_pSubsystem->vehiclesManager()->vehiclesGroupExists(name.toStdWString()));
    return name;
}

// Works like nextVehiclesGroupName with a counter of its own, and checks against vehicles only: a
// group of the same name does not count.
QString VehiclesDlg::nextVehicleName()
{
    QString name;
    do
        name = tr("Vehicle") + QLatin1Char(' ') + QString::number(m_vehicleNumber++);
    while (m_pSubsystem->vehiclesManager()->vehicleExists(name.toStdWString()));
    return name;
}

// Gives the parent for a new group or vehicle. An item without an object is passed over, since
// isVehicle answers false for null too.
QTreeWidgetItem* VehiclesDlg::firstSelectedGroupItem() const
{
    for (QTreeWidgetItem* item : m_pVehiclesTreeWidget->selectedItems())
        if (objectOfItem(item) && !isVehicle(objectOfItem(item)))
            return item;
    return nullptr;
}

// Adds the group to the model first and to the tree second. The parent is handed over by its
// displayed name, which relies on group names being unique; without a selected group the item goes
// to top level.
void VehiclesDlg::vehiclesGroupAdd()
{
    QTreeWidgetItem* parent = firstSelectedGroupItem();
    const QString name = nextVehiclesGroupName();
    vehicles::VehiclesGroup* group = m_pSubsystem->vehiclesManager()->vehiclesGroupAdd(
        name.toStdWString(), parent ? parent->text(0).toStdWString() : std::wstring(), nullptr);
    if (!group)
        return;
    QTreeWidgetItem* item = nullptr;
    {
        const QSignalBlocker blocker(m_pVehiclesTreeWidget);
        item = makeItem(*group, parent);
        // Ticked while signals are still blocked, as the change handler would take the tick for an
        // auto zoom change.
        item->setCheckState(0, Qt::Checked);
    }
    // Opens the editor on the default name. The user's text arrives later through itemChanged and
    // is checked there; leaving the editor without a change keeps the default.
    m_pVehiclesTreeWidget->editItem(item, 0);
}

// Creates the vehicle with a default name and hardware, then opens its properties. The vehicle
// must exist before the dialog, which edits it in place, so a dialog not accepted means taking the
// vehicle out again.
void VehiclesDlg::vehicleAdd()
{
    QTreeWidgetItem* parent = firstSelectedGroupItem();
    const QString name = nextVehicleName();
    vehicles::Vehicle* vehicle = m_pSubsystem->vehiclesManager()->vehicleAdd(
        name.toStdWString(), parent ? parent->text(0).toStdWString() : std::wstring(), nullptr);
    if (!vehicle)
        return;
    // When no hardware of this name is known, the vehicle is left with what it was created with,
    // and the dialog opens all the same.
    if (thd::ATrackingHardware* hardware = m_pSubsystem->trackingHardware(L"VTU"))
        vehicle->setHardware(hardware);
    QTreeWidgetItem* item = nullptr;
    {
        const QSignalBlocker blocker(m_pVehiclesTreeWidget);
        item = makeItem(*vehicle, parent);
    }
    // Ticking it switches the vehicle's auto zoom on through the item-change handling.
    item->setCheckState(0, Qt::Checked);
    if (vehiclesHierarchyItemEdit(item)) {
        zoomToAutoZoomVehicles();
    } else {
        // The item goes before the object: removing it can emit a selection change, whose handler
        // reads the objects of the items still in the tree.
        delete item;
        m_pSubsystem->vehiclesManager()->deleteChild(vehicle);
    }
}

bool VehiclesDlg::vehiclesHierarchyItemEdit()
{
    return vehiclesHierarchyItemEdit(nullptr);
}

// Edits the given item, or the first selected one in tree order when null. False means nothing was
// selected or the dialog was not accepted. A group gives true as soon as its editor opens, before
// any name is entered.
bool VehiclesDlg::vehiclesHierarchyItemEdit(QTreeWidgetItem* pItem)
{
    QTreeWidgetItem* item = pItem;
    if (!item) {
        const std::vector<QTreeWidgetItem*> selected = topmostSelectedItems();
        if (selected.empty())
            return false;
        item = selected.front();
    }
    vehicles::AVehiclesBase* object = objectOfItem(item);
    if (!object || object->type() != vehicles::Vehicle::m_type) {
        // A group's name is edited in place.
        m_pVehiclesTreeWidget->editItem(item, 0);
        return true;
    }
    // The dialog runs its own event loop inside exec, so the item and the object must both still
    // exist when it returns.
    VehiclePropertiesDlg dialog(m_pSubsystem, static_cast<vehicles::Vehicle*>(object), bss::AnApplication::mainWindow());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Signals are not blocked here, but the text now equals the object's name, so the change
    // handler sees no rename and only takes up the tick.
    item->setText(0, QString::fromStdWString(object->name()));
    sortTree();
    return true;
}

// Handles renames and ticks, which arrive through the same signal. A text that differs from the
// object's name is a rename; equal names mean something else changed, which is treated as the auto
// zoom tick.
void VehiclesDlg::vehiclesHierarchyItemChanged(QTreeWidgetItem* pItem)
{
    vehicles::AVehiclesBase* object = objectOfItem(pItem);
    if (!object)
        return;
    const QString newName = pItem->text(0);
    const QString oldName = QString::fromStdWString(object->name());
    if (newName == oldName) {
        vehicleAutoZoomingChanged(pItem);
        return;
    }
    VehiclesManagerQt* manager = m_pSubsystem->vehiclesManager();
    const std::wstring wanted = newName.toStdWString();
    // Empty means the name is accepted. Uniqueness is checked per kind: a vehicle may bear a
    // group's name. Renaming "Vehicle 1" to an existing "Vehicle 2" is refused and the item shows
    // "Vehicle 1" again.
    QString refusal;
    // Paths in the vehicles file are split at '/': such a name would read back as groups.
    if (newName.contains(QLatin1Char('/')))
        refusal = tr("A name may not contain \"/\".");
    else if (isVehicle(object) ? manager->vehicleExists(wanted) : manager->vehiclesGroupExists(wanted))
        refusal = tr("Enter unique name.");
    if (!refusal.isEmpty()) {
        bss::AnApplication::messageWarning(tr("Tracking"), refusal, QMessageBox::Ok);
        // Putting the old text back would emit itemChanged and enter this method again.
        const QSignalBlocker blocker(m_pVehiclesTreeWidget);
        pItem->setText(0, oldName);
        return;
    }
    object->setName(wanted);
    sortTree();
}

// The walk stops at a selected item, so no result lies below another. With a group and one of its
// vehicles selected, only the group is returned. Deletion depends on this: deleting a group's item
// also deletes the items below it.
std::vector<QTreeWidgetItem*> VehiclesDlg::topmostSelectedItems() const
{
    std::vector<QTreeWidgetItem*> found;
    const std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        if (item->isSelected()) {
            found.push_back(item);
            return;
        }
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    forEachTopLevelItem(walk);
    return found;
}

// Gives the vehicles that are selected or lie below a selected group, each once, in tree order.
// With onlySelected false it gives every vehicle in the tree.
std::vector<vehicles::Vehicle*> VehiclesDlg::selectedVehicles(bool onlySelected) const
{
    std::vector<vehicles::Vehicle*> found;
    const std::function<void(QTreeWidgetItem*, bool)> walk = [&](QTreeWidgetItem* item, bool chosen) {
        // Once true, the flag is passed down to the whole subtree, so a vehicle three levels below
        // a selected group is still found.
        chosen = chosen || !onlySelected || item->isSelected();
        vehicles::AVehiclesBase* object = objectOfItem(item);
        if (isVehicle(object) && chosen)
            found.push_back(static_cast<vehicles::Vehicle*>(object));
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), chosen);
    };
    forEachTopLevelItem([&](QTreeWidgetItem* item) { walk(item, false); });
    return found;
}

// Like topmostSelectedItems but for groups alone: a selected group inside another selected one is
// not counted, and selected vehicles are left out.
std::vector<vehicles::VehiclesGroup*> VehiclesDlg::topmostSelectedGroups() const
{
    std::vector<vehicles::VehiclesGroup*> found;
    const std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        vehicles::AVehiclesBase* object = objectOfItem(item);
        if (isVehicle(object))
            return;
        if (item->isSelected() && object) {
            found.push_back(static_cast<vehicles::VehiclesGroup*>(object));
            return;
        }
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    forEachTopLevelItem(walk);
    return found;
}

void VehiclesDlg::vehiclesHierarchyItemDelete()
{
    if (bss::AnApplication::messageQuestion(tr("Tracking"), tr("Do you realy want to delete selected vehicles?"),
                                            QMessageBox::Yes, QMessageBox::No | QMessageBox::Default) !=
        QMessageBox::Yes)
        return;
    bool refused = false;
    VehiclesManagerQt* manager = m_pSubsystem->vehiclesManager();
    // The list is taken before the loop, and no entry lies below another, so deleting one item
    // leaves the remaining pointers valid.
    for (QTreeWidgetItem* item : topmostSelectedItems()) {
        vehicles::AVehiclesBase* object = objectOfItem(item);
        if (!object)
            continue;
        // A group goes with its vehicles: none of them may be in use, or deleting would wait for
        // it in this very thread.
        std::vector<vehicles::Vehicle*> vehicles;
        vehiclesBelow(object, vehicles);
        // One vehicle in use keeps its whole group: nothing of it is unscheduled or removed, and
        // the loop goes on with the next selected item.
        if (object->deletionLocked() ||
            std::any_of(vehicles.begin(), vehicles.end(), [](const vehicles::Vehicle* v) { return v->deletionLocked(); })) {
            refused = true;
            continue;
        }
        // The schedule and the tours refer to the vehicle, so they are removed while it still
        // exists.
        for (vehicles::Vehicle* vehicle : vehicles) {
            m_pSubsystem->vehicleUnschedule(*vehicle);
            if (MapTracks* tracks = m_pSubsystem->mapTracks()) {
                tracks->vehicleTourDelete(*vehicle, true);
                tracks->vehicleTourDelete(*vehicle, false);
            }
        }
        // The item goes first: while it is taken out of the tree it still names the object.
        {
            // Blocked so that the selection handler does not run between deletions; it is called
            // once after the loop.
            const QSignalBlocker blocker(m_pVehiclesTreeWidget);
            delete item;
        }
        if (!manager->deleteChild(object))
            refused = true;
    }
    // Refusals are collected, so the user sees one message however many items were kept.
    if (refused)
        bss::AnApplication::messageInformation(tr("Tracking"), tr("Failed to delete vehicle(s). A vehicle is being used."),
                                               QMessageBox::Ok);
    vehiclesHierarchyItemSelectionChanged();
}

// Brings the model in line with the tree after a drop by comparing each object's group with its
// item's parent. A vehicle dragged from group "A" to "B" has the model parent "A" and the item
// parent "B", so B's group takes it over; items whose parents agree are left alone.
void VehiclesDlg::updateDroppedItems()
{
    VehiclesManagerQt* manager = m_pSubsystem->vehiclesManager();
    for (QTreeWidgetItem* item : allItems()) {
        vehicles::AVehiclesBase* object = objectOfItem(item);
        if (!object)
            continue;
        const vehicles::VehiclesGroup* holder = object->parentGroup();
        const QString modelParent = holder ? QString::fromStdWString(holder->name()) : QString();
        QTreeWidgetItem* parentItem = item->parent();
        // Compares names, not objects, so it relies on unique group names. A top-level item stands
        // for an empty parent name.
        if (modelParent == (parentItem ? parentItem->text(0) : QString()))
            continue;
        vehicles::AVehiclesBase* target = parentItem ? objectOfItem(parentItem) : manager;
        if (target && !isVehicle(target))
            static_cast<vehicles::VehiclesGroup*>(target)->moveChild(object);
    }
}

// Recomputes from the selection which operations and connection kinds are possible, sets the
// buttons and emits the same states for the actions outside the dialog. Signals go out on every
// call, even when nothing changed.
void VehiclesDlg::vehiclesHierarchyItemSelectionChanged()
{
    const std::vector<vehicles::Vehicle*> vehicles = selectedVehicles(true);
    const std::size_t groups = topmostSelectedGroups().size();
    bool com = false, modem = false, tcpIp = false;
    for (const vehicles::Vehicle* vehicle : vehicles) {
        // One vehicle whose hardware supports a connection kind is enough to offer it. Vehicles
        // without hardware add nothing, so a selection of only such vehicles offers none.
        if (const thd::ATrackingHardware* hardware = vehicle->hardware()) {
            com = com || hardware->supportsCOMConnection();
            modem = modem || hardware->supportsModemConnection();
            tcpIp = tcpIp || hardware->supportsTcpIpConnection();
        }
    }
    // A new item needs one clear parent: a single selected group, or none for top level.
    const bool add = groups <= 1;
    // The vehicles counted include those below selected groups. One vehicle alone gives 0 + 1 = 1
    // and can be edited; a group with three vehicles gives 1 + 3 = 4 and can only be deleted.
    const bool edit = groups + vehicles.size() == 1;
    const bool remove = groups + vehicles.size() > 0;
    m_pAddGroupButton->setEnabled(add);
    m_pAddVehicleButton->setEnabled(add);
    m_pEditVehiclesHierarchyItemButton->setEnabled(edit);
    m_pDeleteVehiclesHierarchyItemButton->setEnabled(remove);
    emit setVehiclesGroupAddEnabled(add);
    emit setVehicleAddEnabled(add);
    emit setVehiclesHierarchyItemEditEnabled(edit);
    emit setVehiclesHierarchyItemDeleteEnabled(remove);
    // With no vehicle selected there is nothing to limit the choice, so all three connection kinds
    // stay enabled.
    emit setCommunicationDeviceCOMEnabled(vehicles.empty() || com);
    emit setCommunicationDeviceModemEnabled(vehicles.empty() || modem);
    emit setCommunicationDeviceTcpIpEnabled(vehicles.empty() || tcpIp);
    emit vehiclesSelectionChanged(vehicles);
}

void VehiclesDlg::getSelectedVehicles(std::vector<vehicles::Vehicle*>& selectedVehicles)
{
    // The parameter hides the method of the same name, hence this->. What the caller's vector held
    // is replaced.
    selectedVehicles = this->selectedVehicles(true);
}

void VehiclesDlg::saveVehiclesHierarchy()
{
    m_pSubsystem->saveVehicles();
}

void VehiclesDlg::showPasswordsWidgets()
{
    const bool shown = m_pShowPasswordCheckBox->isChecked();
    m_pPasswordFrame->setVisible(shown);
    if (shown)
        m_pAdministratorPasswordLineEdit->setFocus();
}

// A wrong password leaves the row and the typed text as they are for another try.
void VehiclesDlg::administratorPasswordEntered()
{
    if (!m_pSubsystem->administratorPasswordCheck(m_pAdministratorPasswordLineEdit->text()))
        return;
    // Cleared so that the accepted password does not stay in the widget; unticking the box then
    // hides the row through its toggled signal.
    m_pAdministratorPasswordLineEdit->clear();
    m_pShowPasswordCheckBox->setChecked(false);
    showPasswordState();
}

void VehiclesDlg::changeAdministratorPassword()
{
    // The settings keep only a check value of the password: whoever changes it has entered it.
    if (m_pSubsystem->hasAdministratorPassword() && !m_pSubsystem->administratorPasswordOk()) {
        bss::AnApplication::messageInformation(tr("Tracking"), tr("Enter the password first."), QMessageBox::Ok);
        return;
    }
    qex::ChangePasswordDlg dialog(QString(), this);
    if (dialog.exec() == QDialog::Accepted)
        m_pSubsystem->setAdministratorPassword(dialog.newPassword());
    showPasswordState();
}

// Open means that no password is set or that it has been entered. The input field and its OK
// button then disappear, while the change button stays, so a first password can be set.
void VehiclesDlg::showPasswordState()
{
    const bool open = !m_pSubsystem->hasAdministratorPassword() || m_pSubsystem->administratorPasswordOk();
    m_pShowPasswordCheckBox->setText(open ? tr("Password")
                                          : tr("Password") + QStringLiteral(" (") + tr("protected") +
                                                QLatin1Char(')'));
    m_pAdministratorPasswordLineEdit->setVisible(!open);
    m_pPasswordEnteredToolButton->setVisible(!open);
}

// Takes up newly loaded documents: the sound path on every call, the auto zoom setting when the
// settings changed, and the drawn positions and tours when the map changed and there is one.
void VehiclesDlg::xmlDocumentsChanged(bool, bool sfsChanged, bool mapChanged)
{
    m_soundsPath = m_pSubsystem->atlasComposer().item(L"sounds");
    if (sfsChanged) {
        beacon::Doc* settings = m_pSubsystem->sfsDoc();
        // Without a settings document or without the value, auto zoom is off.
        m_bAutoZoom =
            settings && beacon::ROperator(settings, L"/TRACKER").read(L"vehicles_auto_zoom", 0, std::nothrow) != 0;
        m_pZoomCheckBox->setChecked(m_bAutoZoom);
    }
    if (mapChanged && m_pSubsystem->mapDoc()) {
        // The block lasts to the end of this branch, so it spans the redrawing of all vehicles and
        // the zoom that follows.
        const MapBlock<VehiclesDlg> block(*this);
        for (vehicles::Vehicle* vehicle : selectedVehicles(false)) {
            if (!vehicle->lastPositionVisible())
                continue;
            // The cast gives the null a type, which chooses the overload that takes a VhlData
            // pointer.
            vehicleShowLastPosition(vehicle, static_cast<const vhl::VhlData*>(nullptr), 0, false);
            refreshTourParameters(*vehicle);
        }
        zoomToAutoZoomVehicles();
    }
    showPasswordState();
}

// Shows the text in the second column of the vehicle's row; an empty text clears it. A vehicle
// without a row is ignored.
void VehiclesDlg::showVehicleStatus(const vehicles::Vehicle* pVehicle, QString status)
{
    QTreeWidgetItem* item = itemOfObject(pVehicle);
    // Clearing a status no vehicle shows leaves the tree as it is.
    if (!item || (status.isEmpty() && item->text(1).isEmpty()))
        return;
    // The column is added by the first status that is not empty and is kept from then on.
    if (m_pVehiclesTreeWidget->columnCount() == 1)
        m_pVehiclesTreeWidget->setColumnCount(2);
    // A status is neither a rename nor a tick, but the change handler would treat it as a tick
    // because the name is unchanged.
    const QSignalBlocker blocker(m_pVehiclesTreeWidget);
    item->setText(1, status);
}

} // namespace tracker
