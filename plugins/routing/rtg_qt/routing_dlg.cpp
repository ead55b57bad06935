/*
 * Edits the points of a route in a list and starts the route search for a chosen vehicle and
 * optimisation mode. The points live in the store behind the subsystem's tube() and points
 * profile; the rows only picture the current set. Deleting, moving or reordering points changes
 * the store and then calls updateRoutingPointsList(), which rebuilds the rows, gives the home
 * point its role, has the buttons updated and saves the points. The mode combo follows the
 * vehicle: a profile with a mode of its own locks it, otherwise the user's choice per vehicle is
 * kept. The constructor only builds and wires the form, so initialize() must follow to fill it;
 * the destructor writes vehicle and modes to the settings.
 */
#include "rtg_qt/routing_dlg.h"

#include "rtg_qt/routing_subsystem.h"
#include "rtg_qt/routing_subsystem_internal.h"

#include "rtg/profile_rtg_point.h"

#include "atlas/atlas_composer.h"
#include "beacon/r_operator.h"
#include "beacon/rwb_operator.h"
#include "bss/an_application.h"
#include "bss/circuit.h"
#include "bss/user_objects_actions.h"
#include "common/exception.h"
#include "common/filedriver/file_op.h"
#include "common/tuple.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object_loose.h"
#include "profiles/user_entity_core_profile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <set>

using kanagom::usrObject;
using kanagom::usrObjectLoose;
using user_entity::read;

namespace rtg_qt {

using internal::kCurrentSet;

namespace {

// Keys of the built-in vehicles, kept as item data in the vehicle combo and written to the
// settings. The visible texts are translated, so comparisons with a built-in vehicle have to use
// these keys.
const char* const kDefaultPedestrian = "__default_pedestrian";
const char* const kDefaultTruck = "__default_truck";
const char* const kDefaultCar = "__default_car";

// The columns of the points list. ColType and ColId are hidden but carry the data the other
// methods work with: the point's type as untranslated text, and its id in the store. Rows without
// a stored point of the set have negative ids: -1 for the GPS position, -2 for the home point.
enum Column { ColRole = 0, ColName = 1, ColTown = 2, ColType = 3, ColId = 4 };

QFrame* line(const char* name, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setFrameShape(QFrame::HLine);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

QPushButton* button(const char* name, const QString& text, const QString& tip, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    if (!tip.isEmpty())
        b->setToolTip(tip);
    return b;
}

// Stands in for a missing name or town. It uses RoutingDlg::tr() because a free function has no
// translation context of its own.
QString orNa(const std::wstring& text)
{
    return text.empty() ? RoutingDlg::tr("N/A") : QString::fromStdWString(text);
}

} // namespace

// buildForm() has to come first, since the rest works on the widgets it creates. The combos stay
// empty here; initialize() fills them.
RoutingDlg::RoutingDlg(RoutingSubsystem& subsystem, QWidget* parent) : QWidget(parent), m_pSubsystem(&subsystem)
{
    buildForm();
    if (app::Circuit* circuit = subsystem.app().wires().value(QStringLiteral("ROUTING-CIR")))
        circuit->connectExternalObject(QStringLiteral("RTGSYS-INPUTTAB"), this);
    // The menu has no parent, and setMenu() does not hand ownership to the button, so the
    // destructor deletes it.
    m_pSelectOnMapMenu = new QMenu();
    subsystem.app().populateActionList(QStringLiteral("RTGCTXPICK"), m_pSelectOnMapMenu);
    m_pSelectOnMapPushButton->setMenu(m_pSelectOnMapMenu);

    QTreeWidget* list = m_pRoutingPointsTreeWidget;
    list->setColumnCount(5);
    list->setHeaderLabels({tr("Type"), tr("Name"), tr("Town"), QString(), QString()});
    list->setRootIsDecorated(false);
    list->setColumnHidden(ColType, true);
    list->setColumnHidden(ColId, true);
    // The row order is the order of travel, and updateRoutingActions() takes the first and last
    // rows for start and end. Sorting therefore stays off, and the header does not react to
    // clicks.
    list->setSortingEnabled(false);
    list->header()->setSectionResizeMode(QHeaderView::Fixed);
    list->header()->setSectionsClickable(false);
    list->header()->setSortIndicatorShown(false);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    // "Select all" and the moves of several points need more than one selected row.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);

    connect(list, &QTreeWidget::itemSelectionChanged, this, &RoutingDlg::updateRoutingActions);
    connect(list, &QTreeWidget::customContextMenuRequested, this, &RoutingDlg::showContextMenu);
    // currentIndexChanged also fires when code selects a vehicle, so the mode combo follows in
    // that case too.
    connect(m_pVehicleProfilesComboBox, &QComboBox::currentIndexChanged, this, &RoutingDlg::vehicleTypeChanged);
    // activated fires only when the user picks an entry. The selections that
    // showVehicleOptimization() makes in this combo are thus not recorded as the user's choice for
    // the vehicle.
    connect(m_pOptimizationModesComboBox, &QComboBox::activated, this, &RoutingDlg::optimizationChosen);
    connect(m_pDeletePushButton, &QPushButton::clicked, this, &RoutingDlg::deleteSelectedRoutingPoints);
    connect(m_pMoveUpPushButton, &QPushButton::clicked, this, &RoutingDlg::moveSelectedRoutingPointsUp);
    connect(m_pMoveDownPushButton, &QPushButton::clicked, this, &RoutingDlg::moveSelectedRoutingPointsDown);
    connect(m_pReverseRoutePushButton, &QPushButton::clicked, this, &RoutingDlg::reverseRoute);
    connect(m_pOptimizeWaypointsPushButton, &QPushButton::clicked, this, &RoutingDlg::optimizeWaypoints);
    connect(m_pSelectAllPushButton, &QPushButton::clicked, this, &RoutingDlg::selectAllRoutingPoints);
    connect(m_pSaveSetPushButton, &QPushButton::clicked, this, &RoutingDlg::saveRtgPointsSet);
    connect(m_pDeleteSetPushButton, &QPushButton::clicked, this, qOverload<>(&RoutingDlg::deleteRtgPointsSet));
    connect(m_pUseGpsPositionAsDepartureCheckBox, &QCheckBox::clicked, this, &RoutingDlg::updateRoutingPointsList);
    connect(m_pFindRoutePushButton, &QPushButton::clicked, this, &RoutingDlg::findRoute);
    connect(m_pRoutingPointsSetsComboBox, &QComboBox::textActivated, this, &RoutingDlg::activateRtgPointsSet);
    updateRoutingActions();
}

// Writes vehicle and modes to the settings, if there is a settings document. The combos can still
// be read here, because the QWidget base deletes the child widgets only after this body has run.
RoutingDlg::~RoutingDlg()
{
    if (beacon::Doc* settings = m_pSubsystem->sfsDoc()) {
        const auto modeText = [](unsigned mode) {
            return velm::Tuple::printValue(routing::ARouting::OptimizationModeConverisonTable, mode);
        };
        beacon::RWBOperator root(settings, nullptr);
        // A mode that the vehicle's profile fixes (the pedestrian's shortest) is the profile's, not
        // a choice: the stored mode then stays the one the vehicles without a choice of their own had.
        const QVariant mode = m_pOptimizationModesComboBox->currentData();
        const bool free = m_pOptimizationModesComboBox->isEnabled();
        // The combo's mode counts only while the combo is enabled. Example: it is locked on a
        // profile's shortest mode and m_freeMode holds fastest, so fastest is stored. With
        // m_freeMode at -1 the shown mode is the next resort, and 0 the last.
        const unsigned stored = free && mode.isValid() ? mode.toUInt()
                                : m_freeMode >= 0      ? unsigned(m_freeMode)
                                : mode.isValid()       ? mode.toUInt()
                                                       : 0u;
        root.write(L"/RTG/optimization_mode", modeText(stored), std::nothrow);
        root.write(L"/RTG/vehicle_type", m_pVehicleProfilesComboBox->currentData().toString().toStdWString(),
                   std::nothrow);
        try {
            // The list of chosen modes is written anew from m_chosenModes. Without removing the
            // old node first, each run would add further elements for the same vehicles.
            root.removeNode(L"/RTG/vehicle_optimization");
            root.createNode(L"/RTG");
            beacon::RWBOperator rtg(settings, L"/RTG");
            for (auto it = m_chosenModes.cbegin(); it != m_chosenModes.cend(); ++it) {
                // Each entry starts from a fresh copy of the operator at /RTG, so a new element is
                // created beside the previous one and not inside it. The names written next are
                // relative to the new element.
                beacon::RWBOperator element(rtg);
                element.createNode(L".", L"vehicle_optimization");
                element.write(L"vehicle", it.key().toStdWString(), std::nothrow);
                element.write(L"mode", modeText(unsigned(it.value())), std::nothrow);
            }
        } catch (velm::exception& ex) {
            // A destructor: nothing may leave it; the modes of this run are lost, nothing else.
            VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        }
    }
    delete m_pSelectOnMapMenu;
}

// Creates the widgets with this dialog as parent, which therefore owns them, and stacks them in
// one vertical layout: sets, points, GPS row, edit buttons, vehicle and mode. It connects no
// signals; the constructor does that afterwards.
void RoutingDlg::buildForm()
{
    setObjectName(QStringLiteral("RoutingDlg"));
    setWindowTitle(tr("Routing"));
    resize(262, 468);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The form itself can take the focus by click or Tab, so that keyPressEvent() gets the Return
    // key.
    setFocusPolicy(Qt::StrongFocus);

    auto* vbox = new QVBoxLayout(this);
    vbox->setObjectName(QStringLiteral("vboxLayout"));
    vbox->setSpacing(6);
    vbox->setContentsMargins(2, 2, 2, 2);

    auto* sets = new QVBoxLayout();
    sets->setObjectName(QStringLiteral("vboxLayout1"));
    sets->setSpacing(0);
    sets->setContentsMargins(0, 0, 0, 0);
    auto* setsLabel = new QLabel(tr("Routing points set"), this);
    setsLabel->setObjectName(QStringLiteral("TextLabel1_2"));
    sets->addWidget(setsLabel);
    auto* setsRow = new QHBoxLayout();
    setsRow->setObjectName(QStringLiteral("hboxLayout"));
    setsRow->setSpacing(0);
    setsRow->setContentsMargins(0, 0, 0, 0);
    m_pRoutingPointsSetsComboBox = new QComboBox(this);
    m_pRoutingPointsSetsComboBox->setObjectName(QStringLiteral("m_pRoutingPointsSetsComboBox"));
    m_pRoutingPointsSetsComboBox->setEditable(true);
    // Text typed into the combo does not become an entry by itself. A new name enters the list
    // through saveRtgPointsSet(), once its points have been copied.
    m_pRoutingPointsSetsComboBox->setInsertPolicy(QComboBox::NoInsert);
    m_pRoutingPointsSetsComboBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setsRow->addWidget(m_pRoutingPointsSetsComboBox);
    m_pSaveSetPushButton = button("m_pSaveSetPushButton", QString(), tr("Save"), this);
    m_pSaveSetPushButton->setIcon(QIcon(QStringLiteral(":/pics/menufilesave.png")));
    m_pSaveSetPushButton->setMaximumSize(26, 20);
    setsRow->addWidget(m_pSaveSetPushButton);
    m_pDeleteSetPushButton = button("m_pDeleteSetPushButton", QString(), tr("Delete"), this);
    m_pDeleteSetPushButton->setIcon(QIcon(QStringLiteral(":/pics/buttonoutdelete.png")));
    m_pDeleteSetPushButton->setMaximumSize(26, 20);
    setsRow->addWidget(m_pDeleteSetPushButton);
    sets->addLayout(setsRow);
    vbox->addLayout(sets);

    m_pRoutingPointsTreeWidget = new QTreeWidget(this);
    m_pRoutingPointsTreeWidget->setObjectName(QStringLiteral("m_pRoutingPointsTreeWidget"));
    vbox->addWidget(m_pRoutingPointsTreeWidget);

    auto* gpsRow = new QHBoxLayout();
    gpsRow->setObjectName(QStringLiteral("hboxLayout1"));
    gpsRow->setSpacing(6);
    gpsRow->setContentsMargins(0, 0, 0, 0);
    m_pUseGpsPositionAsDepartureCheckBox = new QCheckBox(tr("Use current GPS position"), this);
    m_pUseGpsPositionAsDepartureCheckBox->setObjectName(QStringLiteral("m_pUseGpsPositionAsDepartureCheckBox"));
    gpsRow->addWidget(m_pUseGpsPositionAsDepartureCheckBox);
    gpsRow->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pSelectOnMapPushButton = button("m_pSelectOnMapPushButton", tr("Select on map"), QString(), this);
    gpsRow->addWidget(m_pSelectOnMapPushButton);
    vbox->addLayout(gpsRow);

    vbox->addWidget(line("Line1_2_2", this));

    auto* grid = new QGridLayout();
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(6);
    m_pMoveUpPushButton = button("m_pMoveUpPushButton", tr("Move up"), tr("Move selected waypoint(s) up"), this);
    m_pOptimizeWaypointsPushButton =
        button("m_pOptimizeWaypointsPushButton", tr("Optimise"), tr("Optimise waypoints order"), this);
    m_pSelectAllPushButton = button("m_pSelectAllPushButton", tr("Select all"), tr("Select all routing points"), this);
    m_pMoveDownPushButton =
        button("m_pMoveDownPushButton", tr("Move down"), tr("Move selected waypoint(s) down"), this);
    m_pReverseRoutePushButton =
        button("m_pReverseRoutePushButton", tr("Reverse route"), tr("Revers routing points order"), this);
    m_pDeletePushButton = button("m_pDeletePushButton", tr("Delete"), tr("Delete selected routing point(s)"), this);
    grid->addWidget(m_pMoveUpPushButton, 0, 0);
    grid->addWidget(m_pOptimizeWaypointsPushButton, 0, 1);
    grid->addWidget(m_pSelectAllPushButton, 0, 2);
    grid->addWidget(m_pMoveDownPushButton, 1, 0);
    grid->addWidget(m_pReverseRoutePushButton, 1, 1);
    grid->addWidget(m_pDeletePushButton, 1, 2);
    vbox->addLayout(grid);

    vbox->addWidget(line("Line1_2", this));

    auto* bottom = new QHBoxLayout();
    bottom->setObjectName(QStringLiteral("hboxLayout2"));
    bottom->setSpacing(6);
    auto* choices = new QGridLayout();
    choices->setObjectName(QStringLiteral("gridLayout1"));
    auto* vehicleLabel = new QLabel(tr("Vehicle"), this);
    vehicleLabel->setObjectName(QStringLiteral("TextLabel1_3"));
    m_pVehicleProfilesComboBox = new QComboBox(this);
    m_pVehicleProfilesComboBox->setObjectName(QStringLiteral("m_pVehicleProfilesComboBox"));
    auto* modeLabel = new QLabel(tr("Optimisation"), this);
    modeLabel->setObjectName(QStringLiteral("TextLabel1"));
    m_pOptimizationModesComboBox = new QComboBox(this);
    m_pOptimizationModesComboBox->setObjectName(QStringLiteral("m_pOptimizationModesComboBox"));
    choices->addWidget(vehicleLabel, 0, 0);
    choices->addWidget(m_pVehicleProfilesComboBox, 0, 1);
    choices->addWidget(modeLabel, 1, 0);
    choices->addWidget(m_pOptimizationModesComboBox, 1, 1);
    bottom->addLayout(choices);
    bottom->addItem(new QSpacerItem(16, 25, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pFindRoutePushButton = button("m_pFindRoutePushButton", tr("Find route"), QString(), this);
    m_pFindRoutePushButton->setDefault(true);
    bottom->addWidget(m_pFindRoutePushButton);
    vbox->addLayout(bottom);

    // The Tab key starts at the points list and comes to the sets row last, although that row is
    // at the top. The calls form a chain, each starting from the widget where the previous one
    // ended, so a new widget has to be spliced into it.
    setTabOrder(m_pRoutingPointsTreeWidget, m_pUseGpsPositionAsDepartureCheckBox);
    setTabOrder(m_pUseGpsPositionAsDepartureCheckBox, m_pSelectOnMapPushButton);
    setTabOrder(m_pSelectOnMapPushButton, m_pMoveUpPushButton);
    setTabOrder(m_pMoveUpPushButton, m_pOptimizeWaypointsPushButton);
    setTabOrder(m_pOptimizeWaypointsPushButton, m_pSelectAllPushButton);
    setTabOrder(m_pSelectAllPushButton, m_pMoveDownPushButton);
    setTabOrder(m_pMoveDownPushButton, m_pReverseRoutePushButton);
    setTabOrder(m_pReverseRoutePushButton, m_pDeletePushButton);
    setTabOrder(m_pDeletePushButton, m_pVehicleProfilesComboBox);
    setTabOrder(m_pVehicleProfilesComboBox, m_pOptimizationModesComboBox);
    setTabOrder(m_pOptimizationModesComboBox, m_pFindRoutePushButton);
    setTabOrder(m_pFindRoutePushButton, m_pRoutingPointsSetsComboBox);
    setTabOrder(m_pRoutingPointsSetsComboBox, m_pSaveSetPushButton);
    setTabOrder(m_pSaveSetPushButton, m_pDeleteSetPushButton);
}

void RoutingDlg::warn(const QString& text) const
{
    bss::AnApplication::messageWarning(tr("Routing"), text, QMessageBox::Ok);
}

bool RoutingDlg::useGpsPosition() const
{
    return m_pUseGpsPositionAsDepartureCheckBox->isChecked();
}

// Fills the form from the settings and the store. The order matters: the modes must be in their
// combo before stored modes are checked against it, and m_freeMode and m_chosenModes must be set
// before vehicleTypeChanged() looks them up. Without a settings document the default car and the
// fastest mode are used.
void RoutingDlg::initialize()
{
    m_pOptimizationModesComboBox->clear();
    for (const auto mode : {routing::ARouting::omFastestTransit, routing::ARouting::omShortestTransit,
                            routing::ARouting::omCheapestTransit})
        m_pOptimizationModesComboBox->addItem(RoutingSubsystem::optimizationModeName(mode), static_cast<int>(mode));
    loadVehicleProfiles();

    std::wstring vehicle = L"__default_car", mode = L"fastest";
    if (beacon::Doc* settings = m_pSubsystem->sfsDoc()) {
        const beacon::ROperator root(settings, nullptr);
        vehicle = root.read(L"/RTG/vehicle_type", vehicle, std::nothrow);
        mode = root.read(L"/RTG/optimization_mode", mode, std::nothrow);
    }
    const unsigned value = velm::Tuple::parseValue(routing::ARouting::OptimizationModeConverisonTable, mode);
    // m_freeMode is the mode for vehicles without a choice of their own. A stored mode that the
    // combo does not offer becomes -1, which showVehicleOptimization() takes as "leave the combo
    // as it is".
    m_freeMode = m_pOptimizationModesComboBox->findData(static_cast<int>(value)) >= 0 ? static_cast<int>(value) : -1;
    m_chosenModes.clear();
    if (beacon::Doc* settings = m_pSubsystem->sfsDoc()) {
        beacon::ROperator chosen;
        for (chosen.init(settings, L"/RTG/vehicle_optimization"); chosen.isValid(); chosen.next()) {
            const QString vehicle = QString::fromStdWString(chosen.read(L"vehicle", std::wstring(), std::nothrow));
            const int chosenMode = static_cast<int>(velm::Tuple::parseValue(
                routing::ARouting::OptimizationModeConverisonTable, chosen.read(L"mode", std::wstring(), std::nothrow)));
            // Entries without a vehicle, or with a mode the combo does not offer, are dropped. If
            // a vehicle occurs twice, the later entry wins, because insert() replaces the value.
            if (!vehicle.isEmpty() && m_pOptimizationModesComboBox->findData(chosenMode) >= 0)
                m_chosenModes.insert(vehicle, chosenMode);
        }
    }
    m_pOptimizationModesComboBox->setCurrentIndex(m_pOptimizationModesComboBox->findData(static_cast<int>(value)));
    int vehicleIndex = m_pVehicleProfilesComboBox->findData(QString::fromStdWString(vehicle));
    // The stored vehicle may have gone from the profiles file since the last run; the default car,
    // which loadVehicleProfiles() adds on each load, then takes its place.
    if (vehicleIndex < 0)
        vehicleIndex = m_pVehicleProfilesComboBox->findData(QLatin1String(kDefaultCar));
    m_pVehicleProfilesComboBox->setCurrentIndex(vehicleIndex);
    // The explicit call is needed because setCurrentIndex() emits nothing when the index stays the
    // same. That happens when the stored vehicle is the default car, which loadVehicleProfiles()
    // has already selected on a first load.
    vehicleTypeChanged();

    if (profileRtgPoint* points = m_pSubsystem->routingPointsProfile()) {
        usrObjectLoose all;
        all.attr("_profile") = points->name();
        for (const usrObject& p : m_pSubsystem->tube().fetch(all)) {
            const QString set = QString::fromStdWString(read(&p, "rtg_points_set_name", std::wstring()));
            // Each point names its set, so a set with five points turns up five times and is added
            // once. The current set " " and the names beginning with "__", such as "__home", are
            // internal and are not offered.
            if (set == QLatin1String(" ") || set.startsWith(QLatin1String("__")) ||
                m_pRoutingPointsSetsComboBox->findText(set, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
                continue;
            m_pRoutingPointsSetsComboBox->addItem(set);
        }
    }
    // Adding the first entry to an empty combo selects it. The selection is taken back, as no
    // saved set has been activated yet.
    m_pRoutingPointsSetsComboBox->setCurrentIndex(-1);
    // The name " " copies nothing: the call sets which points are hidden and fills the list with
    // the current set.
    activateRtgPointsSet(QStringLiteral(" "));
}

// Refills the vehicle combo, first with the profiles of the file, then with the three built-in
// ones, and keeps the selected vehicle by its visible text. If that text is empty or gone, the
// default car is selected.
void RoutingDlg::loadVehicleProfiles()
{
    const QString remembered = m_pVehicleProfilesComboBox->currentText();
    const std::vector<std::wstring> names = routing::VehiclesProfile::profilesNames(m_pSubsystem->vehiclesProfilesFilePath());
    // clear() and the first addItem() change the current index and would run vehicleTypeChanged()
    // on a half-filled combo. The final selection is silent as well, so a caller who needs the
    // mode combo to follow calls vehicleTypeChanged() itself, as initialize() does.
    const QSignalBlocker quiet(m_pVehicleProfilesComboBox);
    m_pVehicleProfilesComboBox->clear();
    for (const std::wstring& name : names)
        m_pVehicleProfilesComboBox->addItem(QString::fromStdWString(name), QString::fromStdWString(name));
    m_pVehicleProfilesComboBox->addItem(tr("Defaul Pedestrian "), QLatin1String(kDefaultPedestrian));
    m_pVehicleProfilesComboBox->addItem(tr("Defaul Truck "), QLatin1String(kDefaultTruck));
    m_pVehicleProfilesComboBox->addItem(tr("Defaul Car "), QLatin1String(kDefaultCar));
    int index = m_pVehicleProfilesComboBox->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (remembered.isEmpty() || index < 0)
        index = m_pVehicleProfilesComboBox->findData(QLatin1String(kDefaultCar));
    m_pVehicleProfilesComboBox->setCurrentIndex(index);
}

// Builds the profile anew on each call. The built-in keys give a profile by vehicle type; other
// item data is the name of a profile in the vehicles file. With no vehicle selected the result is
// a default-constructed profile.
routing::VehiclesProfile RoutingDlg::currentVehicleProfile() const
{
    if (m_pVehicleProfilesComboBox->currentIndex() < 0)
        return routing::VehiclesProfile();
    const QString data = m_pVehicleProfilesComboBox->currentData().toString();
    if (data == QLatin1String(kDefaultPedestrian))
        return routing::VehiclesProfile(routing::ARouting::vtPedestrian);
    if (data == QLatin1String(kDefaultTruck))
        return routing::VehiclesProfile(routing::ARouting::vtTruck);
    if (data == QLatin1String(kDefaultCar))
        return routing::VehiclesProfile(routing::ARouting::vtCar);
    return routing::VehiclesProfile(m_pSubsystem->vehiclesProfilesFilePath(), data.toStdWString());
}

void RoutingDlg::vehicleTypeChanged()
{
    if (m_pVehicleProfilesComboBox->currentIndex() < 0) {
        m_pOptimizationModesComboBox->setEnabled(false);
        return;
    }
    showVehicleOptimization();
}

// Brings the mode combo in line with the vehicle. The enabled state is more than looks:
// optimizationChosen() and the destructor read it to tell a free choice from a mode fixed by the
// profile.
void RoutingDlg::showVehicleOptimization()
{
    const routing::VehiclesProfile profile = currentVehicleProfile();
    if (profile.optimization() != routing::ARouting::omUndefined) {
        m_pOptimizationModesComboBox->setCurrentIndex(
            m_pOptimizationModesComboBox->findData(static_cast<int>(profile.optimization())));
        m_pOptimizationModesComboBox->setEnabled(false);
        return;
    }
    m_pOptimizationModesComboBox->setEnabled(true);
    // Example: the user chose cheapest for the default truck and m_freeMode is fastest. Selecting
    // the truck shows cheapest; selecting the default car, if neither its profile nor the user set
    // a mode, shows fastest again and not the truck's mode.
    const int mode = m_chosenModes.value(m_pVehicleProfilesComboBox->currentData().toString(), m_freeMode);
    if (mode >= 0)
        m_pOptimizationModesComboBox->setCurrentIndex(m_pOptimizationModesComboBox->findData(mode));
}

// Remembers the mode under the vehicle's item data, the same key that showVehicleOptimization()
// looks up. m_freeMode is left alone, so vehicles without a choice of their own keep showing it.
void RoutingDlg::optimizationChosen()
{
    const QVariant mode = m_pOptimizationModesComboBox->currentData();
    if (!mode.isValid() || !m_pOptimizationModesComboBox->isEnabled() || m_pVehicleProfilesComboBox->currentIndex() < 0)
        return;
    m_chosenModes.insert(m_pVehicleProfilesComboBox->currentData().toString(), mode.toInt());
}

// A mode that the profile already has wins over the combo; the combo's mode fills in only where
// the profile leaves it undefined. The subsystem's result is passed on to the caller.
uint RoutingDlg::findRoute()
{
    const QVariant data = m_pOptimizationModesComboBox->currentData();
    const auto mode = static_cast<routing::ARouting::OptimizationMode>(data.isValid() ? data.toInt() : 0);
    routing::VehiclesProfile profile = currentVehicleProfile();
    if (profile.optimization() == routing::ARouting::omUndefined)
        profile.setOptimization(mode);
    return m_pSubsystem->findRoute(profile, kCurrentSet);
}

// Return and Enter follow the same condition as the button, so the keyboard cannot start a search
// while a start or an end is missing.
void RoutingDlg::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_pFindRoutePushButton->isEnabled())
        findRoute();
}

// The list

void RoutingDlg::updateRoutingPointsList()
{
    // Rebuilds the whole list from the store instead of patching rows, so it can be called after
    // whatever change. It also has effects beyond the list: it sets the role of the home point,
    // settles what is shown, emits userObjectsChanged and saves the points.
    profileRtgPoint* points = m_pSubsystem->routingPointsProfile();
    if (!points)
        return;
    const std::vector<usrObject> ordered = points->getOrderedRtgPoints(kCurrentSet, true, nullptr);
    // The selection has to be read before clear() destroys the rows. addRow() restores it by id,
    // so a point that was moved stays selected and can be moved again.
    const std::vector<unsigned> remembered = selectedIds();
    QTreeWidget* list = m_pRoutingPointsTreeWidget;
    // Keeps clear() and the restored selections from running updateRoutingActions() for each
    // intermediate state of the list. The block lasts until the end of the method, which is why
    // that method is called directly further down.
    const QSignalBlocker quiet(list);
    list->clear();
    bool departure = false, destination = false, departureShown = false;
    const auto addRow = [&](const QString& role, const QString& name, const QString& town, const char* type, long long id,
                            bool top) {
        auto* row = new QTreeWidgetItem({role, name, town, QLatin1String(type), QString::number(id)});
        if (top)
            list->insertTopLevelItem(0, row);
        else
            list->addTopLevelItem(row);
        // An item can be selected only once it belongs to a tree, so this follows the insertion.
        // The GPS and home rows are left out by their negative ids and lose their selection on a
        // rebuild.
        if (id > 0 && std::find(remembered.begin(), remembered.end(), static_cast<unsigned>(id)) != remembered.end())
            row->setSelected(true);
    };
    for (const usrObject& p : ordered) {
        const unsigned id = read(&p, "_id", 0u);
        const std::string type = read(&p, "type", std::string());
        const QString name = orNa(read(&p, "name", std::wstring()));
        const QString town = orNa(read(&p, "town", std::wstring()));
        if (type == "departure") {
            // The GPS row takes the place of the stored departure point, which remains in the
            // store. departureShown stays false, so that showRtgPointsSet() can treat the replaced
            // point differently, while departure becomes true because the route does have a start.
            if (useGpsPosition()) {
                addRow(tr("start"), tr("<Current GPS position>"), QString(), "departure", -1, false);
            } else {
                addRow(tr("start"), name, town, "departure", id, false);
                departureShown = true;
            }
            departure = true;
        } else if (type == "waypoint") {
            addRow(tr("through"), name, town, "waypoint", id, false);
        } else if (type == "destination") {
            addRow(tr("end"), name, town, "destination", id, false);
            destination = true;
        }
    }
    // The home point fills in for a missing end of the route. Example: a set with a departure and
    // one waypoint gets a third row, "end" with "<Home point>", and the home point takes the role
    // of destination. With both ends present its role is "invalid", with neither it is plain
    // "home". If no home point is found, the end stays open and "Find route" stays disabled.
    bool homeShown = false;
    usrObject home;
    if (departure && destination) {
        points->metamorphoseHomePoint("invalid");
    } else if (departure) {
        if (points->getHomePoint(home, true)) {
            addRow(tr("end"), tr("<Home point>"), QString(), "destination", -2, false);
            points->metamorphoseHomePoint("destination");
            homeShown = true;
        }
    } else if (destination) {
        if (points->getHomePoint(home, true)) {
            // The home point as start goes in at the top, because the other rows are already in
            // the list and updateRoutingActions() looks for the departure in row 0.
            addRow(tr("start"), tr("<Home point>"), QString(), "departure", -2, true);
            points->metamorphoseHomePoint("departure");
            homeShown = true;
        }
    } else {
        points->metamorphoseHomePoint("home");
        homeShown = true;
    }
    points->showRtgPointsSet(kCurrentSet, departureShown, homeShown);
    emit userObjectsChanged(points);
    updateRoutingActions();

    // The points are saved on each refresh, so edits of the current set need no save step of their
    // own. Without an atlas or a "routing_points" item in it, nothing is written.
    const AtlasComposer* atlas = m_pSubsystem->app().atlasComposer();
    const std::wstring item = atlas ? atlas->item(L"routing_points") : std::wstring();
    if (!item.empty()) {
        filedriver::FilePath user;
        filedriver::FileOp::userDataFiles(filedriver::FilePath(item), false, nullptr, &user);
        points->saveXML(user);
    }
}

// The ids of the selected rows that stand for stored points. The GPS row (-1) and the home row
// (-2) are dropped, so the result can be empty although rows are selected.
std::vector<unsigned> RoutingDlg::selectedIds() const
{
    std::vector<unsigned> ids;
    for (const QTreeWidgetItem* row : m_pRoutingPointsTreeWidget->selectedItems()) {
        const long long id = row->text(ColId).toLongLong();
        if (id > 0)
            ids.push_back(static_cast<unsigned>(id));
    }
    return ids;
}

// Works out from the rows alone which actions are possible: n rows, s selected, w selected
// waypoints, p other selected points with a stored id, r = w + p. Example: start, two waypoints
// and end, all stored, with one waypoint selected give n = 4, s = 1, w = 1, p = 0, r = 1, so
// moving, deleting, optimising and finding a route are all enabled.
void RoutingDlg::updateRoutingActions()
{
    QTreeWidget* list = m_pRoutingPointsTreeWidget;
    const int n = list->topLevelItemCount();
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    const int s = static_cast<int>(selected.size());
    int w = 0, p = 0;
    unsigned waypointId = 0;
    for (const QTreeWidgetItem* row : selected) {
        if (row->text(ColType) == QLatin1String("waypoint")) {
            ++w;
            waypointId = row->text(ColId).toUInt();
        } else if (row->text(ColId).toLongLong() > 0) {
            ++p;
        }
    }
    const int r = w + p;
    const bool d = n > 0 && list->topLevelItem(0)->text(ColType) == QLatin1String("departure");
    const bool e = n > 0 && list->topLevelItem(n - 1)->text(ColType) == QLatin1String("destination");
    // At least one stored point must be selected, and at least one row must not be: with all rows
    // selected there is nothing to move them past.
    const bool move = r >= 1 && s < n;
    m_pMoveUpPushButton->setEnabled(move);
    m_pMoveDownPushButton->setEnabled(move);
    m_pDeletePushButton->setEnabled(r >= 1);
    m_pSelectAllPushButton->setEnabled(n >= 1);
    m_pReverseRoutePushButton->setEnabled(d || e || n > 1);
    // Four rows with both ends mean at least two waypoints between them; with fewer there is no
    // order to choose. A start at the GPS position (id -1) rules it out as well, whereas the home
    // point (-2) does not.
    m_pOptimizeWaypointsPushButton->setEnabled(d && e && n >= 4 && list->topLevelItem(0)->text(ColId) != QLatin1String("-1"));
    m_pFindRoutePushButton->setEnabled(d && e);

    // The signals repeat the state of the buttons for listeners outside this form, so a changed
    // condition has to reach both the button and its signal.
    emit setMoveSelectedRoutingPointsUpEnabled(move);
    emit setMoveSelectedRoutingPointsDownEnabled(move);
    emit setRtgSelectAllRtgPointsEnabled(n >= 1);
    emit setRtgRouteBackEnabled(m_pReverseRoutePushButton->isEnabled());
    const bool oneWaypoint = w == 1 && s == 1;
    emit setRtgWaypointTurnBackEnabled(oneWaypoint);
    emit setRtgOptimizeWaypointsEnabled(m_pOptimizeWaypointsPushButton->isEnabled());
    if (oneWaypoint) {
        // No row holds the turn-back flag, so it is read from the store. It is stored the other
        // way round: turn_back_disabled false or absent is announced as "on".
        usrObjectLoose filter;
        filter.attr("_id") = waypointId;
        const std::vector<usrObject> found = m_pSubsystem->tube().fetch(filter);
        // A selected id the store no longer holds tells nothing about turning back.
        if (!found.empty())
            emit setRtgWaypointTurnBackOn(!read(&found.front(), "turn_back_disabled", false));
    }
    emit canComputeRoute(m_pFindRoutePushButton->isEnabled());
}

// Edits of objects in other profiles are ignored, since they cannot change this list. The null
// check comes first because name() is called on the profile.
void RoutingDlg::userObjectEdited(const string& profileName, uint, bool, bool)
{
    if (m_pSubsystem->routingPointsProfile() && profileName == m_pSubsystem->routingPointsProfile()->name())
        updateRoutingPointsList();
}

// setChecked() does not emit clicked, the signal the constructor connected to the refresh, so the
// list is refreshed here by hand.
void RoutingDlg::setUseGPSPositionAsRouteDeparture(bool bOn)
{
    m_pUseGpsPositionAsDepartureCheckBox->setChecked(bOn);
    updateRoutingPointsList();
}

// Editing the current set

void RoutingDlg::selectAllRoutingPoints()
{
    // This also selects the GPS and home rows. They count as selected in updateRoutingActions(),
    // but selectedIds() leaves them out of what is deleted or moved.
    m_pRoutingPointsTreeWidget->selectAll();
}

void RoutingDlg::deleteSelectedRoutingPoints()
{
    profileRtgPoint* points = m_pSubsystem->routingPointsProfile();
    if (!points)
        return;
    // The two block states belong together: the second must be sent on failure too, or the
    // receivers would stay in the first. The catch block therefore sends it and passes the
    // exception on.
    emit setBlockState(33);
    try {
        for (const unsigned id : selectedIds())
            points->erase(id);
        updateRoutingPointsList();
    } catch (...) {
        emit setBlockState(32);
        throw;
    }
    emit setBlockState(32);
}

// Applies one move action to each selected point and refreshes the list once at the end. The block
// states are paired as in deleteSelectedRoutingPoints(), also when an action throws.
void RoutingDlg::moveSelected(const char* action, bool lastFirst)
{
    emit setBlockState(33);
    try {
        std::vector<unsigned> ids = selectedIds();
        // Neighbouring points must be moved starting from the side they move towards. Example:
        // rows A B C D, with B and C to go down by swaps. C first gives A B D C, then B gives A D
        // B C. With B first, C would swap straight back over it and the order would be unchanged.
        if (lastFirst)
            std::reverse(ids.begin(), ids.end());
        for (const unsigned id : ids) {
            usrObjectLoose filter;
            filter.attr("_id") = id;
            // The id alone would find the point; the set name restricts the move to points of the
            // current set.
            filter.attr("rtg_points_set_name") = kCurrentSet;
            m_pSubsystem->tube().apply(filter, action, nullptr);
        }
        updateRoutingPointsList();
    } catch (...) {
        emit setBlockState(32);
        throw;
    }
    emit setBlockState(32);
}

void RoutingDlg::moveSelectedRoutingPointsUp()
{
    moveSelected("move_rtg_point_backward", false);
}

void RoutingDlg::moveSelectedRoutingPointsDown()
{
    moveSelected("move_rtg_point_forward", true);
}

// The order is changed in the store and the rows are then read back. Without a points profile both
// steps do nothing, as updateRoutingPointsList() checks for it too.
void RoutingDlg::reverseRoute()
{
    if (profileRtgPoint* points = m_pSubsystem->routingPointsProfile())
        points->reverseRoute(kCurrentSet);
    updateRoutingPointsList();
}

void RoutingDlg::optimizeWaypoints()
{
    if (profileRtgPoint* points = m_pSubsystem->routingPointsProfile())
        points->optimizeWaypointsOrder(kCurrentSet);
    updateRoutingPointsList();
}

// Acts on the first selected stored point and does nothing without one. The parameter is inverted
// on the way: bEnable true stores turn_back_disabled = false, matching how updateRoutingActions()
// reads it.
void RoutingDlg::enableRtgWaypointTurnBack(bool bEnable)
{
    const std::vector<unsigned> ids = selectedIds();
    if (ids.empty())
        return;
    usrObjectLoose filter;
    filter.attr("_id") = ids.front();
    usrObjectLoose params;
    params.attr("turn_back_disabled") = !bEnable;
    m_pSubsystem->tube().apply(filter, "set_turn_back_disabled", &params);
}

// Sets

void RoutingDlg::saveRtgPointsSet()
{
    profileRtgPoint* points = m_pSubsystem->routingPointsProfile();
    if (!points)
        return;
    if (m_pRoutingPointsTreeWidget->topLevelItemCount() == 0) {
        warn(tr("Unable to save empty routing points set"));
        return;
    }
    // simplified() trims the ends and joins inner runs of blanks: "  My   tour " becomes "My
    // tour". Text made only of blanks becomes empty and is refused, so the current set's own name
    // " " cannot be used for a saved set. The name is copied now because deleteRtgPointsSet() may
    // clear the edit text.
    const QString name = m_pRoutingPointsSetsComboBox->currentText().simplified();
    if (name.isEmpty()) {
        warn(tr("No routing points set name specified"));
        return;
    }
    // When the combo's text is a listed set, its points and its entry are removed first. The copy
    // then replaces the old points instead of joining them, and the addItem() below makes no
    // second entry.
    deleteRtgPointsSet(name.toStdWString());
    points->copyRtgPointsSet(kCurrentSet, name.toStdWString(), nullptr);
    m_pRoutingPointsSetsComboBox->addItem(name);
    emit userObjectsChanged(points);
}

void RoutingDlg::deleteRtgPointsSet()
{
    deleteRtgPointsSet(std::wstring());
}

void RoutingDlg::deleteRtgPointsSet(const std::wstring& setName)
{
    profileRtgPoint* points = m_pSubsystem->routingPointsProfile();
    if (!points)
        return;
    std::wstring name = setName;
    // An empty argument, as passed by the Delete button's overload, means the set named in the
    // combo. The text has to be read here, before clearEditText() empties it.
    if (name.empty())
        name = m_pRoutingPointsSetsComboBox->currentText().simplified().toStdWString();
    if (name.empty()) {
        warn(tr("No routing points set name specified"));
        return;
    }
    const int index = m_pRoutingPointsSetsComboBox->findText(m_pRoutingPointsSetsComboBox->currentText(),
                                                             Qt::MatchExactly | Qt::MatchCaseSensitive);
    // Text that was typed but matches no entry ends the call without a message and without erasing
    // points. Saving under a new name relies on this.
    if (index < 0)
        return;
    m_pRoutingPointsSetsComboBox->removeItem(index);
    m_pRoutingPointsSetsComboBox->clearEditText();
    usrObjectLoose filter;
    filter.attr("_profile") = points->name();
    filter.attr("rtg_points_set_name") = name;
    for (const usrObject& p : m_pSubsystem->tube().fetch(filter))
        points->erase(read(&p, "_id", 0u));
    emit userObjectsChanged(points);
}

// Makes a saved set the current one by copying its points. The list and the editing methods then
// work on the copy, so the saved set stays as it was until it is saved again under its name.
void RoutingDlg::activateRtgPointsSet(const QString& rtgPointsSetName)
{
    profileRtgPoint* points = m_pSubsystem->routingPointsProfile();
    if (!points)
        return;
    // " " stands for the current set itself, so there is nothing to copy; initialize() uses this
    // for the first display.
    if (rtgPointsSetName != QLatin1String(" "))
        points->copyRtgPointsSet(rtgPointsSetName.toStdWString(), kCurrentSet, nullptr);
    usrObjectLoose hidden;
    hidden.attr("hidden") = true;
    usrObjectLoose shown;
    shown.attr("hidden") = false;
    usrObjectLoose all;
    all.attr("_profile") = points->name();
    // Hiding covers all points of the profile and so must come first; the loop then shows the
    // current set and the home point again. In the opposite order everything would end up hidden.
    m_pSubsystem->tube().apply(all, "set_hidden", &hidden);
    for (const wchar_t* set : {L" ", L"__home"}) {
        usrObjectLoose filter;
        filter.attr("_profile") = points->name();
        filter.attr("rtg_points_set_name") = std::wstring(set);
        m_pSubsystem->tube().apply(filter, "set_hidden", &shown);
    }
    emit userObjectsChanged(points);
    updateRoutingPointsList();
}

void RoutingDlg::getRtgPointsSets(QStringList& setsNames, bool bMustHaveDestination)
{
    profileRtgPoint* points = m_pSubsystem->routingPointsProfile();
    if (!points)
        return;
    // Sets collect the names, because many points share one; this also yields them sorted. A name
    // enters withDestination as soon as one of its points is a destination. The results are
    // appended to setsNames, which is not cleared.
    std::set<QString> names, withDestination;
    usrObjectLoose all;
    all.attr("_profile") = points->name();
    for (const usrObject& p : m_pSubsystem->tube().fetch(all)) {
        QString set = QString::fromStdWString(read(&p, "rtg_points_set_name", std::wstring()));
        // The current set is offered under a readable, translated name. getRtgPointsSet() turns
        // the same text back into " ", so both have to use the identical string.
        if (set == QLatin1String(" "))
            set = tr("Current routing points");
        if (set.startsWith(QLatin1String("__")))
            continue;
        names.insert(set);
        if (read(&p, "type", std::string()) == "destination")
            withDestination.insert(set);
    }
    for (const QString& name : bMustHaveDestination ? withDestination : names)
        setsNames << name;
}

void RoutingDlg::getRtgPointsSet(const QString& name, bool bDeparture, bool bWaypoints, bool bDestination,
                                 std::vector<usrObject>& rtgPoints)
{
    // Cleared before the profile check, so the caller gets an empty result and not old points when
    // there is no profile.
    rtgPoints.clear();
    profileRtgPoint* points = m_pSubsystem->routingPointsProfile();
    if (!points)
        return;
    const QString set = name == tr("Current routing points") ? QStringLiteral(" ") : name;
    usrObjectLoose filter;
    filter.attr("_profile") = points->name();
    filter.attr("rtg_points_set_name") = set.toStdWString();
    for (const usrObject& p : m_pSubsystem->tube().fetch(filter)) {
        const std::string type = read(&p, "type", std::string());
        // Each flag shuts out only its own type. With bDeparture false and the other two true, for
        // example, a set of departure, waypoint and destination gives the last two; a point of
        // some other type would pass whatever the flags are.
        if ((type == "departure" && !bDeparture) || (type == "waypoint" && !bWaypoints) ||
            (type == "destination" && !bDestination))
            continue;
        rtgPoints.push_back(p);
    }
}

// Called from Qt's event handling, which exceptions must not cross, so they are reported here and
// go no further.
void RoutingDlg::showContextMenu(const QPoint& position)
{
    try {
        bss::UserObjectsActions* actions = m_pSubsystem->app().userObjectsActions();
        if (!actions)
            return;
        QMenu menu;
        actions->populateActionList(QStringLiteral("RTGCTXRTGPOINTS"), &menu, selectedIds());
        // For a scrolling view the requested position is relative to the viewport, not to the
        // widget with its header, hence the mapping through viewport(). exec() returns only after
        // the menu has closed, so a local menu lives long enough.
        menu.exec(m_pRoutingPointsTreeWidget->viewport()->mapToGlobal(position));
    } catch (const velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
}

} // namespace rtg_qt
