/*
 * Shows and stores the routing settings: computation precision, fuel costs, the number of result
 * tabs and the vehicle profiles. The constructor builds the form first and then fills it from the
 * /RTG branch of the settings document; applyChanges writes the same keys back. One table ties
 * each fuel cost key to its widgets for both directions. Profiles take another path: removing or
 * renaming one changes the profiles file at once, without waiting for applyChanges.
 */
#include "rtg_qt/settings_dlg.h"

#include "rtg_qt/routing_subsystem.h"
#include "rtg_qt/vehicle_profile_dlg.h"

#include "routing/vehicles_profile.h"

#include "beacon/r_operator.h"
#include "beacon/rwb_operator.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSlider>
#include <QSpacerItem>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace rtg_qt {

namespace {

// Ties a key under /RTG to the widgets that show it. The pointers to members are resolved against
// a dialog with this->*, so one constant table serves every instance.
struct CostField {
    const wchar_t* key;
    QLineEdit* SettingsDlg::*edit;
    QLabel* SettingsDlg::*currency;
};

// The keys are the names in the stored settings: changing one makes the dialog lose sight of the
// value saved under the old name. The members are named from outside the class, so they have to
// stay accessible here.
const CostField kCosts[] = {
    {L"unleaded_cost", &SettingsDlg::m_pUnleadedCostLineEdit, &SettingsDlg::m_pUnleadedCurrencyTextLabel},
    {L"super_unleaded_cost", &SettingsDlg::m_pSuperUnleadedCostLineEdit, &SettingsDlg::m_pSuperUnleadedCurrencyTextLabel},
    {L"diesel", &SettingsDlg::m_pDieselCostLineEdit, &SettingsDlg::m_pDieselTextLabel},
    {L"lpg", &SettingsDlg::m_pLPGCostLineEdit, &SettingsDlg::m_pLPGCurrencyTextLabel},
};

// The parent owns the label, so callers need not delete it.
QLabel* label(const char* name, const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

} // namespace

// The subsystem must not be null and must outlive the dialog, which keeps the pointer and uses it
// again in the profile slots and in applyChanges.
SettingsDlg::SettingsDlg(RoutingSubsystem* subsystem) : QWidget(nullptr), m_pSubsystem(subsystem)
{
    // Must come first: everything below works on widgets that this call creates.
    buildForm();
    setWindowIcon(QApplication::windowIcon());
    const beacon::ROperator rtg(subsystem->sfsDoc(), L"/RTG");
    // Without a settings document or an /RTG branch the form opens with its defaults: precision 5,
    // costs of 0.00 and three result tabs.
    const bool haveRtg = subsystem->sfsDoc() && rtg.isValid();
    // The range comes before the value, since a slider clamps what it is given: a stored 12 shows
    // as 10.
    m_pComputationPrecisionSlider->setRange(0, 10);
    m_pComputationPrecisionSlider->setValue(haveRtg ? rtg.read(L"computation_precision", 5, std::nothrow) : 5);

    // One validator, owned by the dialog, serves all the cost fields. It accepts amounts from zero
    // up with two decimals, and the standard notation keeps out exponents such as 1e5.
    auto* validator = new QDoubleValidator(0, std::numeric_limits<double>::max(), 2, this);
    validator->setNotation(QDoubleValidator::StandardNotation);
    const QLocale locale;
    for (const CostField& field : kCosts) {
        QLineEdit* edit = this->*field.edit;
        edit->setValidator(validator);
        // Written with the default locale, as applyChanges reads it back; the two must agree or a
        // decimal comma would be misread.
        edit->setText(locale.toString(haveRtg ? rtg.read(field.key, 0.0, std::nothrow) : 0.0, 'f', 2));
        (this->*field.currency)->setText(locale.currencySymbol());
    }
    // Filled before the signals are connected, so the slot does not run for each added name; the
    // call at the end of the constructor sets the buttons once.
    for (const std::wstring& name : routing::VehiclesProfile::profilesNames(subsystem->vehiclesProfilesFilePath()))
        m_pVehiclesProfilesComboBox->addItem(QString::fromStdWString(name));
    // The spin box clamps as well: a stored 0 shows as 1, the minimum set in buildForm.
    m_pMaxRoutesSpinBox->setValue(haveRtg ? rtg.read(L"maxresulttabs", 3, std::nothrow) : 3);

    connect(m_pVehiclesProfilesComboBox, &QComboBox::currentTextChanged, this, &SettingsDlg::vehiclesProfileChanged);
    connect(m_pEditProfileToolButton, &QToolButton::clicked, this, &SettingsDlg::editVehiclesProfile);
    connect(m_pAddProfileToolButton, &QToolButton::clicked, this, &SettingsDlg::addVehiclesProfile);
    connect(m_pDeleteProfileToolButton, &QToolButton::clicked, this, &SettingsDlg::deleteVehiclesProfile);
    // Needed for an empty list too, where no signal would come to disable Edit and Delete.
    vehiclesProfileChanged(m_pVehiclesProfilesComboBox->currentText());
}

// Creates and lays out the widgets but puts no stored values in them. Every widget member the
// constructor uses has to be assigned here.
void SettingsDlg::buildForm()
{
    setObjectName(QStringLiteral("SettingsDlg"));
    setWindowTitle(tr("Settings"));
    resize(420, 340);
    setAutoFillBackground(true);
    auto* vbox = new QVBoxLayout(this);
    vbox->setSpacing(6);

    auto* computation = new QGroupBox(tr("Route computation"), this);
    computation->setObjectName(QStringLiteral("groupBox_3"));
    auto* computationGrid = new QGridLayout(computation);
    computationGrid->setSpacing(6);
    computationGrid->setContentsMargins(9, 9, 9, 9);
    computationGrid->addWidget(label("label_2", tr("Fast"), computation), 0, 0);
    m_pComputationPrecisionSlider = new QSlider(Qt::Horizontal, computation);
    m_pComputationPrecisionSlider->setObjectName(QStringLiteral("m_pComputationPrecisionSlider"));
    m_pComputationPrecisionSlider->setSingleStep(1);
    m_pComputationPrecisionSlider->setPageStep(1);
    m_pComputationPrecisionSlider->setTickPosition(QSlider::TicksBelow);
    m_pComputationPrecisionSlider->setTickInterval(1);
    computationGrid->addWidget(m_pComputationPrecisionSlider, 0, 1);
    computationGrid->addWidget(label("label_3", tr("Precise"), computation), 0, 2);
    vbox->addWidget(computation);

    auto* costs = new QGroupBox(tr("Fuel costs"), this);
    costs->setObjectName(QStringLiteral("TextLabel20_2_2"));
    auto* costsGrid = new QGridLayout(costs);
    costsGrid->setObjectName(QStringLiteral("gridLayout1"));
    costsGrid->setSpacing(6);
    // Each row gives the object names, the caption and the members that receive the new widgets;
    // the order is the order on screen. A member listed in kCosts but not set here would be used
    // as an uninitialised pointer by the constructor.
    const struct {
        const char* label;
        QString text;
        const char* edit;
        const char* currency;
        QLineEdit* SettingsDlg::*editMember;
        QLabel* SettingsDlg::*currencyMember;
    } rows[] = {
        {"TextLabel1_3", tr("Unleaded"), "m_pUnleadedCostLineEdit", "m_pUnleadedCurrencyTextLabel",
         &SettingsDlg::m_pUnleadedCostLineEdit, &SettingsDlg::m_pUnleadedCurrencyTextLabel},
        {"TextLabel1_4", tr("Super unleaded"), "m_pSuperUnleadedCostLineEdit", "m_pSuperUnleadedCurrencyTextLabel",
         &SettingsDlg::m_pSuperUnleadedCostLineEdit, &SettingsDlg::m_pSuperUnleadedCurrencyTextLabel},
        {"TextLabel1_5", tr("Diesel"), "m_pDieselCostLineEdit", "m_pDieselTextLabel", &SettingsDlg::m_pDieselCostLineEdit,
         &SettingsDlg::m_pDieselTextLabel},
        {"TextLabel1_6", tr("LPG"), "m_pLPGCostLineEdit", "m_pLPGCurrencyTextLabel", &SettingsDlg::m_pLPGCostLineEdit,
         &SettingsDlg::m_pLPGCurrencyTextLabel},
    };
    int r = 0;
    for (const auto& row : rows) {
        costsGrid->addWidget(label(row.label, row.text, costs), r, 0);
        auto* edit = new QLineEdit(costs);
        edit->setObjectName(QLatin1String(row.edit));
        this->*row.editMember = edit;
        costsGrid->addWidget(edit, r, 1);
        // Left empty here, because the constructor puts in the locale's currency symbol.
        this->*row.currencyMember = label(row.currency, QString(), costs);
        costsGrid->addWidget(this->*row.currencyMember, r, 2);
        // The expanding spacer offers to take up spare width to the right of the currency label.
        costsGrid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), r, 3);
        ++r;
    }
    vbox->addWidget(costs);

    auto* profiles = new QGroupBox(tr("Vehicle profiles"), this);
    profiles->setObjectName(QStringLiteral("TextLabel21_3"));
    auto* profilesRow = new QHBoxLayout(profiles);
    m_pVehiclesProfilesComboBox = new QComboBox(profiles);
    m_pVehiclesProfilesComboBox->setObjectName(QStringLiteral("m_pVehiclesProfilesComboBox"));
    m_pVehiclesProfilesComboBox->setMinimumWidth(200);
    m_pVehiclesProfilesComboBox->setInsertPolicy(QComboBox::NoInsert);
    profilesRow->addWidget(m_pVehiclesProfilesComboBox);
    // Makes a button and adds it to the row at once, so the order of the calls is the order on
    // screen.
    const auto tool = [profiles, profilesRow](const char* name, const QString& text) {
        auto* button = new QToolButton(profiles);
        button->setObjectName(QLatin1String(name));
        button->setText(text);
        profilesRow->addWidget(button);
        return button;
    };
    m_pEditProfileToolButton = tool("m_pEditProfileToolButton", tr("Edit"));
    m_pAddProfileToolButton = tool("m_pAddProfileToolButton", tr("Add"));
    m_pDeleteProfileToolButton = tool("m_pDeleteProfileToolButton", tr("Delete"));
    profilesRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    vbox->addWidget(profiles);

    auto* results = new QGroupBox(tr("Results"), this);
    results->setObjectName(QStringLiteral("TextLabel21"));
    auto* resultsGrid = new QGridLayout(results);
    resultsGrid->setObjectName(QStringLiteral("gridLayout2"));
    resultsGrid->setSpacing(6);
    resultsGrid->setContentsMargins(9, 9, 9, 9);
    resultsGrid->addWidget(label("TextLabel1", tr("Maximum route result tabs"), results), 0, 0);
    m_pMaxRoutesSpinBox = new QSpinBox(results);
    m_pMaxRoutesSpinBox->setObjectName(QStringLiteral("m_pMaxRoutesSpinBox"));
    // Keeps to the same lower limit as the request code, which treats anything below 1 as 1.
    m_pMaxRoutesSpinBox->setMinimum(1);
    resultsGrid->addWidget(m_pMaxRoutesSpinBox, 0, 1);
    vbox->addWidget(results);
    // Takes the spare height, so the groups stay together at the top when the window grows.
    vbox->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // Each call places its second widget right after its first, so the calls form one chain from
    // top to bottom. A widget put in between needs the call around it split in two.
    setTabOrder(m_pComputationPrecisionSlider, m_pUnleadedCostLineEdit);
    setTabOrder(m_pUnleadedCostLineEdit, m_pSuperUnleadedCostLineEdit);
    setTabOrder(m_pSuperUnleadedCostLineEdit, m_pDieselCostLineEdit);
    setTabOrder(m_pDieselCostLineEdit, m_pLPGCostLineEdit);
    setTabOrder(m_pLPGCostLineEdit, m_pVehiclesProfilesComboBox);
    setTabOrder(m_pVehiclesProfilesComboBox, m_pEditProfileToolButton);
    setTabOrder(m_pEditProfileToolButton, m_pAddProfileToolButton);
    setTabOrder(m_pAddProfileToolButton, m_pDeleteProfileToolButton);
    setTabOrder(m_pDeleteProfileToolButton, m_pMaxRoutesSpinBox);
}

// An empty name means that no profile is selected, so there is nothing to edit or delete. Adding
// and removing entries also leads here when it changes the current text.
void SettingsDlg::vehiclesProfileChanged(const QString& profileName)
{
    m_pEditProfileToolButton->setEnabled(!profileName.isEmpty());
    m_pDeleteProfileToolButton->setEnabled(!profileName.isEmpty());
}

// Only a rename needs work after the dialog is accepted: the old entry leaves the file and the
// list. If the dialog is dismissed, nothing here changes.
void SettingsDlg::editVehiclesProfile()
{
    const QString current = m_pVehiclesProfilesComboBox->currentText();
    if (current.isEmpty())
        return;
    VehicleProfileDlg dialog(*m_pSubsystem, current, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Read after the dialog has closed, when the profile carries the name the user settled on.
    const QString name = QString::fromStdWString(dialog.profile().name());
    if (name == current)
        return;
    // A renamed profile keeps one entry in the file: the one under its new name.
    routing::VehiclesProfile::remove(m_pSubsystem->vehiclesProfilesFilePath(), current.toStdWString());
    // The renamed profile goes to the end of the list and is not selected by this code; the combo
    // box picks a neighbour of the removed entry when there is one.
    m_pVehiclesProfilesComboBox->removeItem(m_pVehiclesProfilesComboBox->currentIndex());
    m_pVehiclesProfilesComboBox->addItem(name);
}

// The empty name tells the dialog that no existing profile is meant. The first entry added to an
// empty combo box becomes current, which enables Edit and Delete through vehiclesProfileChanged.
void SettingsDlg::addVehiclesProfile()
{
    VehicleProfileDlg dialog(*m_pSubsystem, QString(), this);
    if (dialog.exec() == QDialog::Accepted)
        m_pVehiclesProfilesComboBox->addItem(QString::fromStdWString(dialog.profile().name()));
}

void SettingsDlg::deleteVehiclesProfile()
{
    const QString current = m_pVehiclesProfilesComboBox->currentText();
    if (current.isEmpty())
        return;
    // The entry leaves the list only if the removal reports success, so a profile that could not
    // be removed stays visible.
    if (routing::VehiclesProfile::remove(m_pSubsystem->vehiclesProfilesFilePath(), current.toStdWString()))
        m_pVehiclesProfilesComboBox->removeItem(m_pVehiclesProfilesComboBox->currentIndex());
}

// Writes the form's values to the settings document and does nothing without one. Only the
// document is changed here: the subsystem's own m_maxResultTabs is not set.
void SettingsDlg::applyChanges()
{
    beacon::Doc* settings = m_pSubsystem->sfsDoc();
    if (!settings)
        return;
    beacon::RWBOperator root(settings, nullptr);
    // The nothrow form is used for every write, so one that fails does not raise an exception that
    // would stop the rest.
    root.write(L"/RTG/computation_precision", static_cast<long long>(m_pComputationPrecisionSlider->value()),
               std::nothrow);
    const QLocale locale;
    for (const CostField& field : kCosts) {
        bool ok = false;
        // Read by the rules of the locale: "1,50" is 1.5 where the comma is the decimal sign. An
        // empty field or other text that is no number is stored as 0.
        double value = locale.toDouble((this->*field.edit)->text(), &ok);
        if (!ok)
            value = 0;
        // The path is the branch plus the table's key, such as /RTG/diesel, the same value the
        // constructor reads relative to /RTG.
        root.write((std::wstring(L"/RTG/") + field.key).c_str(), value, std::nothrow, 5);
    }
    root.write(L"/RTG/maxresulttabs", static_cast<long long>(m_pMaxRoutesSpinBox->value()), std::nothrow);
}

} // namespace rtg_qt
