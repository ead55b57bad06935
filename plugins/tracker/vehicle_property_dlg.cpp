/*
 * Lays out the form for a new property and lets it close as accepted only after the name has
 * passed two checks. The constructor builds the widgets, keeps the ones a caller needs in public
 * members, and wires OK to accept() and Cancel to reject(). The check for a taken name asks the
 * manager given at construction, so that object has to outlive the dialog. No property is created
 * here; the entered values just stay in the widgets.
 */
#include "plugins/tracker/vehicle_property_dlg.h"

#include "bss/an_application.h"
#include "vehicles/vehicles_manager.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tracker {

VehiclePropertyDlg::VehiclePropertyDlg(vehicles::VehiclesManager* manager, bool hardware, QWidget* parent)
    : QDialog(parent), m_pManager(manager)
{
    setWindowTitle(QApplication::translate("VehiclePropertyDlg", "Vehicle Property"));
    setWindowIcon(QApplication::windowIcon());
    const auto text = [](const char* source) { return QApplication::translate("VehiclePropertyDlg", source); };

    auto* group = new QGroupBox(text("Property type"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    // The three radio buttons share the group box as parent, which is what makes Qt treat them as
    // mutually exclusive.
    m_pAllVehiclesPropertyRadioButton = new QRadioButton(text("create new property for all vehicles"), group);
    m_pAllVehiclesPropertyRadioButton->setObjectName(QStringLiteral("m_pAllVehiclesPropertyRadioButton"));
    // One scope is checked from the start, so the caller finds a choice even if the user touches
    // none.
    m_pAllVehiclesPropertyRadioButton->setChecked(true);
    m_pHardwarePropertyRadioButton = new QRadioButton(text("create new property for hardware"), group);
    m_pHardwarePropertyRadioButton->setObjectName(QStringLiteral("m_pHardwarePropertyRadioButton"));
    m_pHardwarePropertyRadioButton->setEnabled(hardware);
    m_pCurrentVehiclePropertyRadioButton = new QRadioButton(text("create new property only for current vehicle"), group);
    m_pCurrentVehiclePropertyRadioButton->setObjectName(QStringLiteral("m_pCurrentVehiclePropertyRadioButton"));
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_pAllVehiclesPropertyRadioButton);
    groupLayout->addWidget(m_pHardwarePropertyRadioButton);
    groupLayout->addWidget(m_pCurrentVehiclePropertyRadioButton);

    auto* grid = new QGridLayout;
    auto* nameLabel = new QLabel(text("Property name"), this);
    nameLabel->setObjectName(QStringLiteral("textLabel1"));
    m_pPropertyNameLineEdit = new QLineEdit(this);
    m_pPropertyNameLineEdit->setObjectName(QStringLiteral("m_pPropertyNameLineEdit"));
    auto* valueLabel = new QLabel(text("Property default value"), this);
    valueLabel->setObjectName(QStringLiteral("textLabel1_2"));
    m_pPropertyDefaultValueLineEdit = new QLineEdit(this);
    m_pPropertyDefaultValueLineEdit->setObjectName(QStringLiteral("m_pPropertyDefaultValueLineEdit"));
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(m_pPropertyNameLineEdit, 0, 1);
    grid->addWidget(valueLabel, 1, 0);
    grid->addWidget(m_pPropertyDefaultValueLineEdit, 1, 1);

    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("line1"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    m_pOkButton = new QPushButton(text("&OK"), this);
    m_pOkButton->setObjectName(QStringLiteral("m_pOkButton"));
    // As the default button, OK also answers Enter in the line edits, so the keyboard takes the
    // same path through accept().
    m_pOkButton->setDefault(true);
    m_pCancelButton = new QPushButton(text("&Cancel"), this);
    m_pCancelButton->setObjectName(QStringLiteral("m_pCancelButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pOkButton);
    buttons->addWidget(m_pCancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(grid);
    layout->addWidget(line);
    layout->addLayout(buttons);

    connect(m_pOkButton, SIGNAL(clicked()), this, SLOT(accept()));
    connect(m_pCancelButton, SIGNAL(clicked()), this, SLOT(reject()));
}

void VehiclePropertyDlg::accept()
{
    // simplified() trims the ends and joins inner runs of white space: "  Fuel   type " is checked
    // as "Fuel type", and blanks alone count as empty. The line edit keeps the text as typed, so a
    // caller that wants the checked form has to simplify it too.
    const QString name = m_pPropertyNameLineEdit->text().simplified();
    if (name.isEmpty()) {
        bss::AnApplication::messageWarning(tr("Tracking"), tr("Enter property name."), QMessageBox::Ok);
        return;
    }
    // Both refusals return before QDialog::accept(), which leaves the dialog open with its fields
    // intact. The default value is not checked and may be empty.
    if (m_pManager->propertyDefinitionExists(name.toStdWString())) {
        bss::AnApplication::messageWarning(tr("Tracking"), tr("Enter unique property name."), QMessageBox::Ok);
        return;
    }
    QDialog::accept();
}

} // namespace tracker
