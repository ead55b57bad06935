/*
 * Fills a form from a vehicle profile held in memory and carries the entries back to it, partly
 * while the user works and partly on OK. The constructor builds the widgets, loads or makes the
 * profile, fills the boxes, connects the signals and then calls the change handlers once by hand
 * to bring the form into step. Speeds and preferences of a road class share a few editors, so the
 * remembered row of each class box tells which class the editors now show. Switching the row
 * stores the old class before it loads the new one. OK checks the name, stores the remaining
 * fields and the two classes still on screen, and then writes the file.
 */
#include "rtg_qt/vehicle_profile_dlg.h"

#include "rtg_qt/routing_subsystem.h"

#include "bss/an_application.h"
#include "widgets/qex_units_editor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cmath>

namespace rtg_qt {

namespace {

using Frc = routing::RoutingFlags;

// Makes a label that belongs to the given parent, which also deletes it, so callers can pass the
// result straight to a layout without keeping a pointer.
QLabel* label(const char* name, const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// The editor comes back without a unit or a value; the constructor must call init on it with the
// converter and the kind of quantity before it sets the value.
QExUnitsEditor* unitsEditor(const char* name, QWidget* parent)
{
    auto* editor = new QExUnitsEditor(parent);
    editor->setObjectName(QLatin1String(name));
    editor->setMinimumWidth(100);
    return editor;
}

// Drops the fraction, so 89.9 becomes 89 and 0.7 becomes 0. Zero and negative values give 0 before
// the cast, since converting a negative double of -1 or below to unsigned is undefined in C++.
unsigned cut(double value)
{
    return value <= 0 ? 0u : static_cast<unsigned>(std::trunc(value));
}

} // namespace

// The order of steps matters: widgets first, then the profile, then values, then connections, then
// the first calls of the handlers. An empty profileName is also kept as the mark of a new profile,
// which accept uses in its check for duplicates.
VehicleProfileDlg::VehicleProfileDlg(RoutingSubsystem& subsystem, const QString& profileName, QWidget* parent)
    : QDialog(parent), m_pSubsystem(&subsystem), m_profileName(profileName)
{
    // The widget pointers are null until this call, so it has to come before anything that fills
    // or reads the form.
    buildForm();
    setWindowIcon(QApplication::windowIcon());
    m_pProfile = profileName.isEmpty()
                     ? new routing::VehiclesProfile(routing::ARouting::vtCar)
                     : new routing::VehiclesProfile(subsystem.vehiclesProfilesFilePath(), profileName.toStdWString());
    // Clears whatever name the default profile has, so the name field starts empty and the user
    // must type one; accept refuses to go on without it.
    if (profileName.isEmpty())
        m_pProfile->setName(std::wstring());
    m_pProfileNameLineEdit->setText(QString::fromStdWString(m_pProfile->name()));

    // The number stored with each entry is the enum value, not its row. Routing modes, for
    // example, have the values 0, 5, 4 and 6 in rows 0 to 3, so selection goes through findData
    // and reading through currentData. A changed enum value must be changed here too, while the
    // rows can be reordered freely.
    m_pProfileTypeComboBox->addItem(tr("Car"), 0);
    m_pProfileTypeComboBox->addItem(tr("Truck"), 1);
    m_pProfileTypeComboBox->addItem(tr("Pedestrian"), 2);
    m_pRoutingModeComboBox->addItem(tr("No preferred mode"), 0);
    m_pRoutingModeComboBox->addItem(tr("Fastest"), 5);
    m_pRoutingModeComboBox->addItem(tr("Shortest"), 4);
    m_pRoutingModeComboBox->addItem(tr("Cheapest"), 6);
    m_pFuelTypeComboBox->addItem(tr("Not specified"), 0);
    m_pFuelTypeComboBox->addItem(tr("Unleaded"), 1);
    m_pFuelTypeComboBox->addItem(tr("Super Unleaded"), 2);
    m_pFuelTypeComboBox->addItem(tr("Diesel"), 3);
    m_pFuelTypeComboBox->addItem(tr("LPG"), 4);
    // No signal is connected yet, so these selections do not start the handlers. A value that is
    // not in the box makes findData return -1, which leaves the box without a selection.
    m_pProfileTypeComboBox->setCurrentIndex(m_pProfileTypeComboBox->findData(static_cast<int>(m_pProfile->type())));
    m_pRoutingModeComboBox->setCurrentIndex(
        m_pRoutingModeComboBox->findData(static_cast<int>(m_pProfile->optimization())));
    m_pFuelTypeComboBox->setCurrentIndex(m_pFuelTypeComboBox->findData(static_cast<int>(m_pProfile->fuel())));

    const velm::UnitConvertor* units = subsystem.app().unitsConvertor();
    m_pSpeedLimitUnitsEditor->init(units, velm::UnitConvertor::Speed);
    // The marker for no limit is not a speed to show, so the field gets the highest speed for the
    // vehicle type instead: the pedestrian value for pedestrians, the car value for both cars and
    // trucks.
    unsigned limit = m_pProfile->speedLimit();
    if (limit == routing::VehiclesProfile::kNoSpeedLimit)
        limit = m_pProfile->type() == routing::ARouting::vtPedestrian ? routing::VehiclesProfile::maxSpeedPedestrian()
                                                                       : routing::VehiclesProfile::maxSpeedCar();
    m_pSpeedLimitUnitsEditor->setValue(limit, 0);
    m_pConsumptionUrbanUnitsEditor->init(units, velm::UnitConvertor::FuelConsumption);
    m_pConsumptionExtraUrbanUnitsEditor->init(units, velm::UnitConvertor::FuelConsumption);
    m_pConsumptionUrbanUnitsEditor->setValue(m_pProfile->consumptionUrban(), 2);
    m_pConsumptionExtraUrbanUnitsEditor->setValue(m_pProfile->consumptionExtraUrban(), 2);
    m_pSpeedUrbanUnitsEditor->init(units, velm::UnitConvertor::Speed);
    m_pSpeedExtraUrbanUnitsEditor->init(units, velm::UnitConvertor::Speed);

    // QT_TR_NOOP only marks the texts for translation; the translated text is looked up by tr in
    // the loop below.
    const struct {
        const char* text;
        Frc::FunctionalRoadClass roadClass;
    } classes[] = {{QT_TR_NOOP("Motorway"), Frc::frcMotorway},
                   {QT_TR_NOOP("Major Road"), Frc::frcMajorRoad},
                   {QT_TR_NOOP("Other Major Road"), Frc::frcOtherMajorRoad},
                   {QT_TR_NOOP("Secondary Road"), Frc::frcSecondaryRoad},
                   {QT_TR_NOOP("Local Connecting Road"), Frc::frcLocalConnectingRoad},
                   {QT_TR_NOOP("Local Road Of High Importance"), Frc::frcLocalRoadHighImportance},
                   {QT_TR_NOOP("Local Road"), Frc::frcLocalRoad},
                   {QT_TR_NOOP("Local Road Of Minor Importance"), Frc::frcLocalRoadMinorImportance},
                   {QT_TR_NOOP("Other Road"), Frc::frcOtherRoad},
                   {QT_TR_NOOP("Boat Ferry"), Frc::frcBoatFerry},
                   {QT_TR_NOOP("Train Ferry"), Frc::frcTrainFerry}};
    // Both boxes get the same classes with the class value as item data, which lets roadClassAt
    // serve either box. The first entry added becomes the current one, so both start at Motorway.
    for (const auto& c : classes) {
        m_pCategoriesSpeedComboBox->addItem(tr(c.text), static_cast<int>(c.roadClass));
        m_pCategoriesPreferencesComboBox->addItem(tr(c.text), static_cast<int>(c.roadClass));
    }
    // Must be set before the first preference is loaded, because a slider's default range ends at
    // 99 and would clamp a stored 100.
    m_pPreferenceSlider->setRange(0, 100);

    // Values are shown and read in the user's locale; the profile holds plain numbers.
    const QLocale locale;
    const struct {
        QLineEdit* edit;
        double value;
        double maximum;
    } truck[] = {{m_pGrossWeightLineEdit, m_pProfile->truckGrossWeight(), routing::VehiclesProfile::maxTruckGrossWeight()},
                 {m_pWidthLineEdit, m_pProfile->truckWidth(), routing::VehiclesProfile::maxTruckWidth()},
                 {m_pTotalLengthLineEdit, m_pProfile->truckLength(), routing::VehiclesProfile::maxTruckLength()},
                 {m_pWeightPerAxleLineEdit, m_pProfile->truckWeightPerAxle(),
                  routing::VehiclesProfile::maxTruckWeightPerAxle()},
                 {m_pHeightLineEdit, m_pProfile->truckHeight(), routing::VehiclesProfile::maxTruckHeight()}};
    // Numbers are shown with up to six significant digits, so 2.5 appears as 2.5 or 2,5 depending
    // on the locale. The validator accepts values from 0 to the maximum of the field with one
    // decimal, without exponents. It is a child of its line edit because setValidator does not
    // take ownership.
    for (const auto& t : truck) {
        t.edit->setText(locale.toString(t.value, 'g', 6));
        auto* validator = new QDoubleValidator(0, t.maximum, 1, t.edit);
        validator->setNotation(QDoubleValidator::StandardNotation);
        t.edit->setValidator(validator);
    }

    // Connected only now because adding the first entry to an empty combo box already emits
    // currentIndexChanged. An earlier connection would run the handlers while the form is half
    // filled.
    connect(m_pProfileTypeComboBox, &QComboBox::currentIndexChanged, this, &VehicleProfileDlg::vehicleTypeChanged);
    connect(m_pCategoriesSpeedComboBox, &QComboBox::currentIndexChanged, this, &VehicleProfileDlg::categorySpeedChanged);
    connect(m_pCategoriesPreferencesComboBox, &QComboBox::currentIndexChanged, this,
            &VehicleProfileDlg::categoryPreferenceChanged);
    connect(m_pCloseCategoryCheckBox, &QCheckBox::stateChanged, this, &VehicleProfileDlg::updateCategoryPreferenceWidgets);
    connect(m_pResetPreferencePushButton, &QPushButton::clicked, this, &VehicleProfileDlg::resetPreference);
    connect(m_pOkPushButton, &QPushButton::clicked, this, &VehicleProfileDlg::accept);
    connect(m_pCancelPushButton, &QPushButton::clicked, this, &VehicleProfileDlg::reject);
    // These direct calls do what the signals could not do yet: show the groups for the loaded type
    // and load the first road class. Both remembered rows are still -1 here, so nothing is saved
    // from the editors before they hold real values. For a pedestrian profile the first call also
    // replaces the loaded routing mode and fuel.
    vehicleTypeChanged(m_pProfileTypeComboBox->currentIndex());
    categorySpeedChanged(m_pCategoriesSpeedComboBox->currentIndex());
    categoryPreferenceChanged(m_pCategoriesPreferencesComboBox->currentIndex());
}

// The profile is not a QObject child, so it is deleted here, while Qt deletes the widgets. A
// reference obtained from profile() ends with the dialog.
VehicleProfileDlg::~VehicleProfileDlg()
{
    delete m_pProfile;
}

// Creates and arranges the widgets but sets no profile values. Layouts made without a parent get
// their owner when they are added to another layout, so each one must be added before the function
// ends.
void VehicleProfileDlg::buildForm()
{
    setObjectName(QStringLiteral("VehicleProfileDlg"));
    setWindowTitle(tr("Vehicle Profile"));
    resize(580, 502);
    setAutoFillBackground(true);
    auto* vbox = new QVBoxLayout(this);
    vbox->setObjectName(QStringLiteral("vboxLayout"));
    vbox->setSpacing(16);
    vbox->setContentsMargins(11, 11, 11, 11);
    auto* body = new QVBoxLayout();
    body->setObjectName(QStringLiteral("vboxLayout1"));
    body->setSpacing(6);

    auto* top = new QHBoxLayout();
    auto* grid = new QGridLayout();
    grid->setSpacing(6);
    m_pProfileNameLineEdit = new QLineEdit(this);
    m_pProfileNameLineEdit->setObjectName(QStringLiteral("m_pProfileNameLineEdit"));
    m_pProfileTypeComboBox = new QComboBox(this);
    m_pProfileTypeComboBox->setObjectName(QStringLiteral("m_pProfileTypeComboBox"));
    m_pRoutingModeComboBox = new QComboBox(this);
    m_pRoutingModeComboBox->setObjectName(QStringLiteral("m_pRoutingModeComboBox"));
    m_pFuelTypeComboBox = new QComboBox(this);
    m_pFuelTypeComboBox->setObjectName(QStringLiteral("m_pFuelTypeComboBox"));
    grid->addWidget(label("label_4", tr("Name"), this), 0, 0);
    grid->addWidget(m_pProfileNameLineEdit, 0, 1);
    grid->addWidget(label("label_5", tr("Type"), this), 0, 2);
    grid->addWidget(m_pProfileTypeComboBox, 0, 3);
    grid->addWidget(label("label_6", tr("Routing mode"), this), 1, 0);
    grid->addWidget(m_pRoutingModeComboBox, 1, 1);
    grid->addWidget(label("label_8", tr("Fuel"), this), 1, 2);
    grid->addWidget(m_pFuelTypeComboBox, 1, 3);
    top->addLayout(grid);
    top->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    body->addLayout(top);

    m_pConsumptionGroupBox = new QGroupBox(tr("Consumption"), this);
    m_pConsumptionGroupBox->setObjectName(QStringLiteral("m_pConsumptionGroupBox"));
    auto* consumption = new QHBoxLayout(m_pConsumptionGroupBox);
    consumption->setContentsMargins(11, 11, 11, 11);
    m_pConsumptionUrbanUnitsEditor = unitsEditor("m_pConsumptionUrbanUnitsEditor", m_pConsumptionGroupBox);
    m_pConsumptionExtraUrbanUnitsEditor = unitsEditor("m_pConsumptionExtraUrbanUnitsEditor", m_pConsumptionGroupBox);
    consumption->addWidget(label("TextLabel1_2", tr("Urban"), m_pConsumptionGroupBox));
    consumption->addWidget(m_pConsumptionUrbanUnitsEditor);
    consumption->addWidget(label("TextLabel1_2_2", tr("Extra Urban"), m_pConsumptionGroupBox));
    consumption->addWidget(m_pConsumptionExtraUrbanUnitsEditor);
    consumption->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    body->addWidget(m_pConsumptionGroupBox);

    auto* speedLimit = new QHBoxLayout();
    m_pSpeedLimitUnitsEditor = unitsEditor("m_pSpeedLimitUnitsEditor", this);
    speedLimit->addWidget(label("label_10", tr("Maximal speed"), this));
    speedLimit->addWidget(m_pSpeedLimitUnitsEditor);
    speedLimit->addItem(new QSpacerItem(321, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    body->addLayout(speedLimit);

    auto* groups = new QHBoxLayout();
    m_pSpeedCarTruckGroupBox = new QGroupBox(tr("Speed"), this);
    m_pSpeedCarTruckGroupBox->setObjectName(QStringLiteral("m_pSpeedCarTruckGroupBox"));
    auto* speed = new QVBoxLayout(m_pSpeedCarTruckGroupBox);
    speed->setContentsMargins(11, 11, 11, 11);
    m_pCategoriesSpeedComboBox = new QComboBox(m_pSpeedCarTruckGroupBox);
    m_pCategoriesSpeedComboBox->setObjectName(QStringLiteral("m_pCategoriesSpeedComboBox"));
    speed->addWidget(m_pCategoriesSpeedComboBox);
    auto* speeds = new QHBoxLayout();
    speeds->setSpacing(15);
    m_pSpeedUrbanUnitsEditor = unitsEditor("m_pSpeedUrbanUnitsEditor", m_pSpeedCarTruckGroupBox);
    m_pSpeedExtraUrbanUnitsEditor = unitsEditor("m_pSpeedExtraUrbanUnitsEditor", m_pSpeedCarTruckGroupBox);
    speeds->addWidget(label("label_7", tr("Urban"), m_pSpeedCarTruckGroupBox));
    speeds->addWidget(m_pSpeedUrbanUnitsEditor);
    speeds->addWidget(label("label_9", tr("Extra Urban"), m_pSpeedCarTruckGroupBox));
    speeds->addWidget(m_pSpeedExtraUrbanUnitsEditor);
    speed->addLayout(speeds);
    m_pSpeedRestrictionsCheckBox = new QCheckBox(tr("speed restrictions"), m_pSpeedCarTruckGroupBox);
    m_pSpeedRestrictionsCheckBox->setObjectName(QStringLiteral("m_pSpeedRestrictionsCheckBox"));
    speed->addWidget(m_pSpeedRestrictionsCheckBox);
    speed->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    groups->addWidget(m_pSpeedCarTruckGroupBox);

    m_pRoadPreferencesGroupBox = new QGroupBox(tr("Road preferences"), this);
    m_pRoadPreferencesGroupBox->setObjectName(QStringLiteral("m_pRoadPreferencesGroupBox"));
    auto* preferences = new QVBoxLayout(m_pRoadPreferencesGroupBox);
    preferences->setContentsMargins(11, 11, 11, 11);
    // This group has its own class box, separate from the one for speeds, so the two groups can
    // show different road classes at the same time. That is why the dialog remembers two rows.
    m_pCategoriesPreferencesComboBox = new QComboBox(m_pRoadPreferencesGroupBox);
    m_pCategoriesPreferencesComboBox->setObjectName(QStringLiteral("m_pCategoriesPreferencesComboBox"));
    preferences->addWidget(m_pCategoriesPreferencesComboBox);
    m_pCloseCategoryCheckBox = new QCheckBox(tr("do not use"), m_pRoadPreferencesGroupBox);
    m_pCloseCategoryCheckBox->setObjectName(QStringLiteral("m_pCloseCategoryCheckBox"));
    preferences->addWidget(m_pCloseCategoryCheckBox);
    auto* slider = new QHBoxLayout();
    m_pPreferenceSlider = new QSlider(Qt::Horizontal, m_pRoadPreferencesGroupBox);
    m_pPreferenceSlider->setObjectName(QStringLiteral("m_pPreferenceSlider"));
    slider->addWidget(label("textLabel2_2", tr("do not prefer"), m_pRoadPreferencesGroupBox));
    slider->addWidget(m_pPreferenceSlider);
    slider->addWidget(label("textLabel3_2", tr("prefer"), m_pRoadPreferencesGroupBox));
    preferences->addLayout(slider);
    auto* reset = new QHBoxLayout();
    reset->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pResetPreferencePushButton = new QPushButton(tr("Reset"), m_pRoadPreferencesGroupBox);
    m_pResetPreferencePushButton->setObjectName(QStringLiteral("m_pResetPreferencePushButton"));
    reset->addWidget(m_pResetPreferencePushButton);
    preferences->addLayout(reset);
    preferences->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    groups->addWidget(m_pRoadPreferencesGroupBox);
    body->addLayout(groups);

    m_pTruckRestrictionsGroupBox = new QGroupBox(tr("Restrictions"), this);
    m_pTruckRestrictionsGroupBox->setObjectName(QStringLiteral("m_pTruckRestrictionsGroupBox"));
    auto* truck = new QHBoxLayout(m_pTruckRestrictionsGroupBox);
    truck->setContentsMargins(11, 11, 11, 11);
    auto* left = new QGridLayout();
    auto* right = new QGridLayout();
    // Adds one line of label, edit and unit in columns 0, 1 and 2 and returns the edit for its
    // member. The unit is plain text: tons and meters are fixed here, whereas speeds and
    // consumption go through editors with a unit converter.
    const auto row = [this](QGridLayout* layout, int r, const char* labelName, const QString& text, const char* editName,
                            const char* unitName, const QString& unit) {
        auto* edit = new QLineEdit(m_pTruckRestrictionsGroupBox);
        edit->setObjectName(QLatin1String(editName));
        layout->addWidget(label(labelName, text, m_pTruckRestrictionsGroupBox), r, 0);
        layout->addWidget(edit, r, 1);
        layout->addWidget(label(unitName, unit, m_pTruckRestrictionsGroupBox), r, 2);
        return edit;
    };
    m_pGrossWeightLineEdit = row(left, 0, "label", tr("Gross weight"), "m_pGrossWeightLineEdit", "label_15", tr("tons"));
    m_pWidthLineEdit = row(left, 1, "label_12", tr("Width"), "m_pWidthLineEdit", "label_17", tr("meters"));
    m_pTotalLengthLineEdit =
        row(left, 2, "label_14", tr("Total length"), "m_pTotalLengthLineEdit", "label_18", tr("meters"));
    m_pWeightPerAxleLineEdit =
        row(right, 0, "label_11", tr("Weight per axle"), "m_pWeightPerAxleLineEdit", "label_16", tr("tons"));
    m_pHeightLineEdit = row(right, 1, "label_13", tr("Height"), "m_pHeightLineEdit", "label_19", tr("meters"));
    truck->addLayout(left);
    // The right grid has two rows and the left one three; the stretching spacer below takes up the
    // difference and keeps the right rows at the top.
    auto* rightColumn = new QVBoxLayout();
    rightColumn->addLayout(right);
    rightColumn->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    truck->addLayout(rightColumn);
    body->addWidget(m_pTruckRestrictionsGroupBox);

    vbox->addLayout(body);
    // Takes up the spare height, so the line and the buttons stay at the bottom when
    // vehicleTypeChanged hides groups above.
    vbox->addItem(new QSpacerItem(562, 16, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    vbox->addWidget(line);
    auto* buttons = new QHBoxLayout();
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pOkPushButton = new QPushButton(tr("Ok"), this);
    m_pOkPushButton->setObjectName(QStringLiteral("m_pOkPushButton"));
    m_pOkPushButton->setDefault(true);
    m_pCancelPushButton = new QPushButton(tr("Cancel"), this);
    m_pCancelPushButton->setObjectName(QStringLiteral("m_pCancelPushButton"));
    buttons->addWidget(m_pOkPushButton);
    buttons->addWidget(m_pCancelPushButton);
    vbox->addLayout(buttons);
}

// Works on the row passed in, not on the current one, because the save methods need the class of
// the row that was shown before the switch. A row that does not exist reads as the value 0 and
// raises no error.
routing::RoutingFlags::FunctionalRoadClass VehicleProfileDlg::roadClassAt(const QComboBox* box, int index) const
{
    return static_cast<Frc::FunctionalRoadClass>(box->itemData(index).toInt());
}

// Takes the row of the type box and turns it into the type value. It runs on each change by the
// user and once from the constructor.
void VehicleProfileDlg::vehicleTypeChanged(int iVehicleType)
{
    const int type = m_pProfileTypeComboBox->itemData(iVehicleType).toInt();
    const bool pedestrian = type == routing::ARouting::vtPedestrian;
    if (pedestrian) {
        // Pedestrians are fixed to Shortest (value 4) and to no fuel (value 0), and both boxes are
        // then locked. The earlier choices are not remembered: changing from car to pedestrian and
        // back unlocks the boxes but leaves them at these values.
        m_pRoutingModeComboBox->setCurrentIndex(m_pRoutingModeComboBox->findData(4));
        m_pFuelTypeComboBox->setCurrentIndex(m_pFuelTypeComboBox->findData(0));
    }
    m_pRoutingModeComboBox->setEnabled(!pedestrian);
    m_pFuelTypeComboBox->setEnabled(!pedestrian);
    // Hiding a group does not clear its fields, and accept stores them regardless of the type, so
    // truck dimensions survive a change to car and back.
    m_pConsumptionGroupBox->setVisible(!pedestrian);
    m_pSpeedCarTruckGroupBox->setVisible(!pedestrian);
    m_pRoadPreferencesGroupBox->setVisible(!pedestrian);
    m_pTruckRestrictionsGroupBox->setVisible(type == routing::ARouting::vtTruck);
}

// When the signal arrives the box already shows the new row, while m_speedCategory still names the
// class whose values are in the editors.
void VehicleProfileDlg::categorySpeedChanged(int iCategory)
{
    // Must come before the editors are overwritten, or the edits to the previous class would be
    // lost. From Motorway to Major Road, for example, the fields are first stored for Motorway and
    // then filled for Major Road.
    if (m_speedCategory >= 0)
        saveRoadClassSpeed();
    const routing::RoadClassParameters& parameters =
        m_pProfile->roadClassParameters(roadClassAt(m_pCategoriesSpeedComboBox, iCategory));
    m_pSpeedUrbanUnitsEditor->setValue(parameters.speedUrban(), 0);
    m_pSpeedExtraUrbanUnitsEditor->setValue(parameters.speedExtraUrban(), 0);
    m_pSpeedRestrictionsCheckBox->setChecked(parameters.speedRestrictions());
    m_speedCategory = iCategory;
}

// Follows the same save, load, remember order as categorySpeedChanged, with its own remembered
// row. A negative preference means the class is not used.
void VehicleProfileDlg::categoryPreferenceChanged(int iCategory)
{
    if (m_preferenceCategory >= 0)
        saveRoadClassPreference();
    const int preference =
        m_pProfile->roadClassParameters(roadClassAt(m_pCategoriesPreferencesComboBox, iCategory)).preference();
    m_pCloseCategoryCheckBox->setChecked(preference < 0);
    // A closed class has no slider position of its own, so the middle is shown. A stored -1 gives
    // a ticked box and a disabled slider at 50; if the user unticks the box, 50 is what gets
    // stored.
    m_pPreferenceSlider->setValue(preference < 0 ? 50 : preference);
    // Set explicitly because stateChanged is emitted only when the tick really changes, so two
    // classes with the same tick in a row would not trigger updateCategoryPreferenceWidgets.
    m_pPreferenceSlider->setEnabled(preference >= 0);
    m_preferenceCategory = iCategory;
}

void VehicleProfileDlg::updateCategoryPreferenceWidgets()
{
    m_pPreferenceSlider->setEnabled(!m_pCloseCategoryCheckBox->isChecked());
}

// Resets only the widgets of the class on show. The profile receives the values at the next change
// of class or on OK.
void VehicleProfileDlg::resetPreference()
{
    m_pCloseCategoryCheckBox->setChecked(false);
    m_pPreferenceSlider->setValue(50);
    updateCategoryPreferenceWidgets();
}

// Starts from a copy of the stored parameters and replaces only the speed fields, so the
// preference of the same class, which the other group edits, is kept. The class comes from the
// remembered row, and callers make sure that row is not -1.
void VehicleProfileDlg::saveRoadClassSpeed()
{
    const Frc::FunctionalRoadClass roadClass = roadClassAt(m_pCategoriesSpeedComboBox, m_speedCategory);
    routing::RoadClassParameters parameters = m_pProfile->roadClassParameters(roadClass);
    parameters.setSpeedUrban(cut(m_pSpeedUrbanUnitsEditor->value()));
    parameters.setSpeedExtraUrban(cut(m_pSpeedExtraUrbanUnitsEditor->value()));
    parameters.setSpeedRestrictions(m_pSpeedRestrictionsCheckBox->isChecked());
    m_pProfile->setRoadClassParameters(roadClass, parameters);
}

void VehicleProfileDlg::saveRoadClassPreference()
{
    const Frc::FunctionalRoadClass roadClass = roadClassAt(m_pCategoriesPreferencesComboBox, m_preferenceCategory);
    routing::RoadClassParameters parameters = m_pProfile->roadClassParameters(roadClass);
    // The tick wins over the slider: with the box ticked, -1 is stored whatever the slider shows,
    // otherwise its position from 0 to 100. The speeds of the class stay as they are in the copy.
    parameters.setPreference(m_pCloseCategoryCheckBox->isChecked() ? -1 : m_pPreferenceSlider->value());
    m_pProfile->setRoadClassParameters(roadClass, parameters);
}

// Both name checks come before the first change made here, and a failed check returns without
// closing, so the user can correct the name and press OK again.
void VehicleProfileDlg::accept()
{
    // Trims the ends and reduces inner runs of white space to one space, so a name made of spaces
    // counts as empty.
    const QString name = m_pProfileNameLineEdit->text().simplified();
    if (name.isEmpty()) {
        bss::AnApplication::messageWarning(RoutingSubsystem::tr("Routing"), tr("Enter valid profile name."),
                                           QMessageBox::Ok);
        return;
    }
    const filedriver::FilePath file = m_pSubsystem->vehiclesProfilesFilePath();
    // An existing name is refused only for a new profile or a changed name; otherwise saving an
    // edited profile under its own name would always fail.
    if ((m_profileName.isEmpty() || m_profileName != name) &&
        routing::VehiclesProfile::profileExists(file, name.toStdWString())) {
        bss::AnApplication::messageWarning(RoutingSubsystem::tr("Routing"),
                                           tr("The profile already exists. Enter unique name."), QMessageBox::Ok);
        return;
    }
    m_pProfile->setName(name.toStdWString());
    m_pProfile->setType(static_cast<routing::ARouting::VehicleType>(m_pProfileTypeComboBox->currentData().toInt()));
    const double limit = m_pSpeedLimitUnitsEditor->value();
    // Values up to and including 200 are stored as whole numbers, so 130.7 becomes 130; anything
    // above, such as 201, is stored as no limit.
    m_pProfile->setSpeedLimit(limit <= 200 ? cut(limit) : routing::VehiclesProfile::kNoSpeedLimit);
    m_pProfile->setOptimization(
        static_cast<routing::ARouting::OptimizationMode>(m_pRoutingModeComboBox->currentData().toInt()));
    m_pProfile->setFuel(static_cast<routing::FuelType>(m_pFuelTypeComboBox->currentData().toInt()));
    m_pProfile->setConsumptionUrban(m_pConsumptionUrbanUnitsEditor->value());
    m_pProfile->setConsumptionExtraUrban(m_pConsumptionExtraUrbanUnitsEditor->value());
    // The classes on show have not been stored since they were loaded, as that otherwise happens
    // only on a change of row. Without these two calls the last edits would be missing from the
    // file.
    if (m_speedCategory >= 0)
        saveRoadClassSpeed();
    if (m_preferenceCategory >= 0)
        saveRoadClassPreference();
    const QLocale locale;
    // Reads the text with the default locale, the same one the constructor used to show it. An
    // empty or unreadable field counts as 0.
    const auto number = [&locale](const QLineEdit* edit) {
        bool ok = false;
        const double value = locale.toDouble(edit->text(), &ok);
        return ok ? value : 0.0;
    };
    m_pProfile->setTruckGrossWeight(number(m_pGrossWeightLineEdit));
    m_pProfile->setTruckWeightPerAxle(number(m_pWeightPerAxleLineEdit));
    m_pProfile->setTruckWidth(number(m_pWidthLineEdit));
    m_pProfile->setTruckHeight(number(m_pHeightLineEdit));
    m_pProfile->setTruckLength(number(m_pTotalLengthLineEdit));
    // Comes after all setters, so the file receives the complete profile; only then does the base
    // class close the dialog with the accepted result.
    m_pProfile->write(file, true);
    QDialog::accept();
}

} // namespace rtg_qt
