/*
 * Edits the name, hardware, icon, track colour and properties of one vehicle as rows of a single
 * tree, and touches the vehicle only when the dialog is accepted. The rows are the whole working
 * state: hidden columns carry id, scope, default value and built-in mark, and item roles carry the
 * kind of editor and its data. The constructor fills them from the vehicle, and choosing another
 * hardware exchanges the rows that belong to the hardware. On acceptance applyValues first removes
 * the definitions whose rows are gone, then writes each row back, so cancelling drops all edits.
 */
#include "plugins/tracker/vehicle_properties_dlg.h"

#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vehicle_property_dlg.h"
#include "plugins/tracker/vehicles_manager_qt.h"

#include "atlas/atlas_composer.h"
#include "bss/an_application.h"
#include "common/colour.h"
#include "common/transcoder.h"
#include "vehicles/vehicle.h"
#include "widgets/velm_item_delegate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <set>

namespace tracker {

namespace {

using Delegate = qex::VelmItemDelegate;

// These are the scope texts stored in the property definitions themselves. The wide literals
// further down must stay equal to them.
const QString kAllVehicles = QStringLiteral("__all_vehicles");
const QString kOneVehicle = QStringLiteral("__one_vehicle");
// Used only inside the table, as the text of the hidden built-in column that propertyDelete
// checks.
const QString kBuiltIn = QStringLiteral("BUILT_IN");

// Any other scope is the name of a hardware, so false means that the row belongs to one particular
// hardware.
bool ownScope(const QString& scope)
{
    return scope == kAllVehicles || scope == kOneVehicle;
}

// Sets the editor of the value column only. Without valid data the data role is left as it was,
// not cleared.
void setEditor(QTreeWidgetItem* item, unsigned kind, const QVariant& data = QVariant())
{
    item->setData(VehiclePropertiesDlg::ValueColumn, Delegate::EditorKindRole, kind);
    if (data.isValid())
        item->setData(VehiclePropertiesDlg::ValueColumn, Delegate::EditorDataRole, data);
}

void warn(const QString& text)
{
    bss::AnApplication::messageWarning(VehiclePropertiesDlg::tr("Tracking"), text, QMessageBox::Ok);
}

} // namespace

const QString& VehiclePropertiesDlg::unknownHardwareText()
{
    // Translated once, at the first call, and kept. Rows are compared with this text to recognise
    // a vehicle without hardware, so it must not change while a dialog is open.
    static const QString text = QLatin1Char('<') + tr("Unkwnown") + QLatin1Char('>');
    return text;
}

VehiclePropertiesDlg::VehiclePropertiesDlg(TrackerSubsystem* subsystem, vehicles::Vehicle* vehicle, QWidget* parent)
    : QDialog(parent), m_pSubsystem(subsystem), m_pVehicle(vehicle)
{
    // The tree must exist before the first row is added.
    buildForm();

    // The ids of the four fixed rows are not property ids. propertyValueChanged and applyValues
    // recognise them by these texts and treat everything else as a property.
    addPropertyRow(QStringLiteral("__NAME"), tr("Vehicle name"), kAllVehicles,
                   QString::fromStdWString(vehicle->name()), QString(), true);
    setEditor(row(QStringLiteral("__NAME")), Delegate::TextEditor);

    QStringList hardwareNames;
    for (const thd::ATrackingHardware* hardware : subsystem->trackingHardwares())
        hardwareNames.append(QString::fromStdWString(hardware->name()));
    // Always offered, so that a vehicle can be left without hardware or lose the one it has.
    hardwareNames.append(unknownHardwareText());
    const thd::ATrackingHardware* hardware = vehicle->hardware();
    const QString hardwareName = hardware ? QString::fromStdWString(hardware->name()) : unknownHardwareText();
    setEditor(addPropertyRow(QStringLiteral("__HARDWARE"), tr("Hardware"), kAllVehicles, hardwareName, QString(), true),
              Delegate::ChoiceEditor, hardwareNames);

    // With no icon the editor gets the icon folder, ending in a slash. That slash matters: the
    // file name of "images/tracking/" is empty, which applyValues reads as no icon, while
    // "images/tracking" would give the file name "tracking".
    QString iconPath = QString::fromStdWString(vehicle->iconPath());
    if (iconPath.isEmpty())
        iconPath = QDir::cleanPath(QString::fromStdWString(subsystem->atlasComposer().item(L"images")) +
                                   QStringLiteral("/tracking")) +
                   QLatin1Char('/');
    // Icon and colour keep their value in the editor data role and leave the text empty, so
    // applyValues reads them from there.
    setEditor(addPropertyRow(QStringLiteral("__ICON"), tr("Vehicle icon"), kAllVehicles, QString(), QString(), true),
              Delegate::PictureEditor, iconPath);
    setEditor(addPropertyRow(QStringLiteral("__COLOR"), tr("Track color"), kAllVehicles, QString(), QString(), true),
              Delegate::ColourEditor, vehicle->color().value());

    // Stays empty for a vehicle without hardware. The test for empty below then keeps a definition
    // with an empty scope from passing as one of its hardware.
    const std::wstring ownHardware = hardware ? hardware->name() : std::wstring();
    std::vector<vehicles::VehicleProperty> properties;
    vehicle->properties(properties);
    for (const vehicles::VehicleProperty& property : properties) {
        const std::wstring& scope = property.definition->type;
        // Properties of other hardware get no row. Their definitions are not lost by that, because
        // applyValues removes only definitions within the same scopes.
        if (scope == L"__all_vehicles" || scope == L"__one_vehicle" || (!ownHardware.empty() && scope == ownHardware))
            addVehiclePropertyRow(property, "vehicles::VehiclesManager");
    }

    // Connected only after the rows are filled. The setEditor calls above change items with
    // signals on, and each would otherwise reach propertyValueChanged.
    connect(m_pVehiclePropertiesTreeWidget, SIGNAL(itemChanged(QTreeWidgetItem*, int)), this,
            SLOT(propertyValueChanged(QTreeWidgetItem*, int)));
    connect(m_pVehiclePropertiesTreeWidget, SIGNAL(itemSelectionChanged()), this, SLOT(updateButtons()));
    connect(m_pAddPropertyButton, SIGNAL(clicked()), this, SLOT(propertyAdd()));
    connect(m_pDeletePropertyButton, SIGNAL(clicked()), this, SLOT(propertyDelete()));
    connect(m_pOkButton, SIGNAL(clicked()), this, SLOT(accept()));
    connect(m_pCancelButton, SIGNAL(clicked()), this, SLOT(reject()));
    updateButtons();
}

void VehiclePropertiesDlg::buildForm()
{
    setWindowTitle(tr("Vehicle Properties"));
    setWindowIcon(QApplication::windowIcon());
    m_pVehiclePropertiesTreeWidget = new QTreeWidget(this);
    m_pVehiclePropertiesTreeWidget->setObjectName(QStringLiteral("m_pVehiclePropertiesTreeWidget"));
    // Three columns are seen by the user. The other four only store what belongs to the row and
    // are hidden below.
    m_pVehiclePropertiesTreeWidget->setColumnCount(7);
    m_pVehiclePropertiesTreeWidget->setHeaderLabels({tr("Property"), tr("Type"), tr("Value")});
    for (int column = IdColumn; column <= BuiltInColumn; ++column)
        m_pVehiclePropertiesTreeWidget->setColumnHidden(column, true);
    // Rows must stay in the order they were added: applyValues goes through them by index and
    // meets the hardware before the properties.
    m_pVehiclePropertiesTreeWidget->setSortingEnabled(false);
    m_pVehiclePropertiesTreeWidget->setRootIsDecorated(false);
    m_pVehiclePropertiesTreeWidget->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pVehiclePropertiesTreeWidget->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_pVehiclePropertiesTreeWidget->setEditTriggers(QAbstractItemView::CurrentChanged |
                                                    QAbstractItemView::DoubleClicked |
                                                    QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    // The delegate works from the two editor roles of an item. The view does not take ownership of
    // it.
    m_pVehiclePropertiesTreeWidget->setItemDelegate(Delegate::velmItemDelegate());

    m_pAddPropertyButton = new QPushButton(tr("&Add property"), this);
    m_pAddPropertyButton->setObjectName(QStringLiteral("m_pAddPropertyButton"));
    m_pDeletePropertyButton = new QPushButton(tr("&Delete property"), this);
    m_pDeletePropertyButton->setObjectName(QStringLiteral("m_pDeletePropertyButton"));
    m_pOkButton = new QPushButton(tr("&OK"), this);
    m_pOkButton->setObjectName(QStringLiteral("m_pOkButton"));
    m_pOkButton->setDefault(true);
    m_pCancelButton = new QPushButton(tr("&Cancel"), this);
    m_pCancelButton->setObjectName(QStringLiteral("m_pCancelButton"));

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_pAddPropertyButton);
    buttons->addWidget(m_pDeletePropertyButton);
    buttons->addStretch();
    buttons->addWidget(m_pOkButton);
    buttons->addWidget(m_pCancelButton);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_pVehiclePropertiesTreeWidget, 1);
    layout->addLayout(buttons);
    resize(520, 360);
}

// Adds a row with no editor on it yet; the caller turns one on for the value with setEditor. The
// tree owns the returned item.
QTreeWidgetItem* VehiclePropertiesDlg::addPropertyRow(const QString& id, const QString& name, const QString& scope,
                                                      const QString& value, const QString& defaultValue, bool builtIn)
{
    // Silences the signals of the tree widget but not those of its model, so the row still appears
    // while propertyValueChanged is not called for it.
    const QSignalBlocker blocker(m_pVehiclePropertiesTreeWidget);
    auto* item = new QTreeWidgetItem;
    item->setText(NameColumn, name);
    // This text is translated and only for reading. Code that needs the scope takes the raw one
    // from ScopeColumn.
    item->setText(ScopeTextColumn, scope == kAllVehicles ? tr("all vehicles")
                                   : scope == kOneVehicle ? tr("this vehicle")
                                                          : scope);
    item->setText(ValueColumn, value);
    item->setText(IdColumn, id);
    item->setText(ScopeColumn, scope);
    item->setText(DefaultColumn, defaultValue);
    item->setText(BuiltInColumn, builtIn ? kBuiltIn : QString());
    for (int column = NameColumn; column <= ValueColumn; ++column)
        item->setData(column, Delegate::EditorKindRole, unsigned(Delegate::NoEditor));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
    m_pVehiclePropertiesTreeWidget->addTopLevelItem(item);
    return item;
}

void VehiclePropertiesDlg::addVehiclePropertyRow(const vehicles::VehicleProperty& property, const char* context)
{
    const vehicles::VehiclePropertyDefinition& definition = *property.definition;
    // The context names the class under which the translations of the property names are filed. A
    // name without a translation is shown as it is.
    const QString name =
        QCoreApplication::translate(context, velm::Transcoder::codepage(definition.name).c_str());
    QTreeWidgetItem* item =
        addPropertyRow(QString::fromStdWString(definition.id), name, QString::fromStdWString(definition.type),
                       QString::fromStdWString(property.value), QString::fromStdWString(definition.defaultValue),
                       definition.builtIn);
    // The blocker inside addPropertyRow ended with that call, so setting the editor needs its own.
    const QSignalBlocker blocker(m_pVehiclePropertiesTreeWidget);
    // The mask chooses the editor. Two reserved words stand for a file and a yes/no choice, any
    // other text is handed to the text editor as its data, and an empty mask gives a plain text
    // editor. For the yes/no choice only exactly "yes" counts as true.
    if (definition.valueMask == "__FILE")
        setEditor(item, Delegate::FileEditor, QString::fromStdWString(property.value));
    else if (definition.valueMask == "__BOOL")
        setEditor(item, Delegate::YesNoEditor, property.value == L"yes");
    else if (!definition.valueMask.empty())
        setEditor(item, Delegate::TextEditor, QString::fromStdString(definition.valueMask));
    else
        setEditor(item, Delegate::TextEditor);
}

// Ids are expected to be unique in the table: the first match wins. Null means that there is no
// such row, which applyValues takes as a deleted property.
QTreeWidgetItem* VehiclePropertiesDlg::row(const QString& id) const
{
    for (int i = 0; i < m_pVehiclePropertiesTreeWidget->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_pVehiclePropertiesTreeWidget->topLevelItem(i);
        if (item->text(IdColumn) == id)
            return item;
    }
    return nullptr;
}

// A missing row and an empty value both give an empty string. Use row() where the difference
// matters.
QString VehiclePropertiesDlg::rowValue(const QString& id) const
{
    const QTreeWidgetItem* item = row(id);
    return item ? item->text(ValueColumn) : QString();
}

void VehiclePropertiesDlg::propertyValueChanged(QTreeWidgetItem* pItem, int column)
{
    // The signal also comes for changes in the other columns, which need no reaction.
    if (!pItem || column != ValueColumn)
        return;
    const QString id = pItem->text(IdColumn);
    if (id == QLatin1String("__NAME")) {
        const QString name = pItem->text(ValueColumn);
        const QString current = QString::fromStdWString(m_pVehicle->name());
        QString refusal;
        // Paths in the vehicles file are split at '/': such a name would read back as groups.
        if (name.contains(QLatin1Char('/')))
            refusal = tr("A name may not contain \"/\".");
        else if (name != current && m_pSubsystem->vehiclesManager()->vehicleExists(name.toStdWString()))
            refusal = tr("Enter unique vehicle name.");
        if (!refusal.isEmpty()) {
            warn(refusal);
            {
                // Without the blocker, putting the name back would call this slot again from
                // within itself.
                const QSignalBlocker blocker(m_pVehiclePropertiesTreeWidget);
                // This is the name stored in the vehicle, not the last one typed. For a vehicle
                // named "Van", typing "Truck" and then "A/B" brings back "Van".
                pItem->setText(ValueColumn, current);
            }
            // The editor opens again at once so that the user can try another name.
            m_pVehiclePropertiesTreeWidget->editItem(pItem, ValueColumn);
        }
    } else if (id == QLatin1String("__HARDWARE")) {
        // The rows of the previous hardware go; those of the chosen one come with the vehicle's
        // stored values.
        for (int i = m_pVehiclePropertiesTreeWidget->topLevelItemCount() - 1; i >= 0; --i) {
            // Counting down keeps the indexes of the rows still to be visited valid while rows are
            // taken out. A taken item no longer belongs to the tree and has to be deleted here.
            if (!ownScope(m_pVehiclePropertiesTreeWidget->topLevelItem(i)->text(ScopeColumn)))
                delete m_pVehiclePropertiesTreeWidget->takeTopLevelItem(i);
        }
        // The text for unknown hardware is compared like any other; as long as no definition has
        // it as its scope, no hardware rows are added.
        const std::wstring chosen = pItem->text(ValueColumn).toStdWString();
        std::vector<vehicles::VehicleProperty> properties;
        m_pVehicle->properties(properties);
        for (const vehicles::VehicleProperty& property : properties) {
            if (property.definition->type == chosen)
                addVehiclePropertyRow(property, "thd_velm::TrackingHardwareVelm");
        }
    }
}

void VehiclePropertiesDlg::updateButtons()
{
    m_pAddPropertyButton->setEnabled(true);
    // Built-in rows enable the button too. They are refused in propertyDelete, where the user is
    // told why.
    m_pDeletePropertyButton->setEnabled(!m_pVehiclePropertiesTreeWidget->selectedItems().isEmpty());
}

void VehiclePropertiesDlg::propertyAdd()
{
    const QString hardware = rowValue(QStringLiteral("__HARDWARE"));
    // The second argument tells whether a real hardware is chosen in the table at this moment,
    // which may differ from the one stored in the vehicle.
    VehiclePropertyDlg dialog(m_pSubsystem->vehiclesManager(), hardware != unknownHardwareText(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // With neither of the first two choices checked, the property belongs to the chosen hardware
    // and its name becomes the scope.
    const QString scope = dialog.m_pAllVehiclesPropertyRadioButton->isChecked()      ? kAllVehicles
                          : dialog.m_pCurrentVehiclePropertyRadioButton->isChecked() ? kOneVehicle
                                                                                     : hardware;
    const QString name = dialog.m_pPropertyNameLineEdit->text();
    const QString value = dialog.m_pPropertyDefaultValueLineEdit->text();
    // The name serves as the id as well, and the value given is both this vehicle's value and the
    // default. Only a row is made here: the definition is created in applyValues, so cancelling
    // leaves no trace of it.
    addPropertyRow(name, name, scope, value, value, false);
}

void VehiclePropertiesDlg::propertyDelete()
{
    bool builtInSelected = false;
    // The selection comes as a separate list, so rows can be deleted during the loop. Deleting an
    // item also takes it out of the tree. In a mixed selection the built-in rows stay, the others
    // go, and one warning follows.
    for (QTreeWidgetItem* item : m_pVehiclePropertiesTreeWidget->selectedItems()) {
        if (item->text(BuiltInColumn) == kBuiltIn)
            builtInSelected = true;
        else
            delete item;
    }
    if (builtInSelected)
        warn(tr("Cannot delete built in properties."));
    updateButtons();
}

void VehiclePropertiesDlg::accept()
{
    // A name of nothing but blanks counts as empty. The simplified text serves only this test; the
    // name is stored as it was typed.
    if (rowValue(QStringLiteral("__NAME")).simplified().isEmpty()) {
        warn(tr("Vehicle name must be filled in."));
        return;
    }
    // The values are written before the dialog closes, so whoever reacts to its acceptance already
    // finds the vehicle changed.
    applyValues();
    QDialog::accept();
}

void VehiclePropertiesDlg::applyValues()
{
    VehiclesManagerQt* manager = m_pSubsystem->vehiclesManager();
    const QString hardwareRow = rowValue(QStringLiteral("__HARDWARE"));
    // Taken from the table, not from the vehicle, which still has its old hardware here.
    // Definitions of a hardware just replaced are thus out of scope and survive, although their
    // rows are gone.
    const std::wstring hardwareName = hardwareRow == unknownHardwareText() ? std::wstring() : hardwareRow.toStdWString();

    // Definitions of this vehicle's scopes whose rows were deleted go, for every vehicle; the
    // manager keeps the built-in ones.
    std::set<std::wstring> refused;
    // Each removal ends the pass and the definitions are fetched anew, until a pass removes
    // nothing. With A, B and C, a row only for B, and A refused by the manager: the first pass
    // notes A and removes C, the second skips A and B and ends the loop.
    for (bool removed = true; removed;) {
        removed = false;
        std::list<vehicles::VehiclePropertyDefinition> definitions;
        manager->propertiesDefinitions(definitions);
        for (const vehicles::VehiclePropertyDefinition& definition : definitions) {
            const bool inScope = definition.type == L"__all_vehicles" || definition.type == L"__one_vehicle" ||
                                 (!hardwareName.empty() && definition.type == hardwareName);
            if (!inScope || refused.count(definition.id) || row(QString::fromStdWString(definition.id)))
                continue;
            if (manager->propertyDefinitionRemove(definition.id)) {
                removed = true;
                break;
            }
            // Remembered so that later passes do not ask the manager again for the same
            // definition.
            refused.insert(definition.id);
        }
    }

    // The fixed rows were added first, so the hardware is set before the values of its properties
    // are written.
    for (int i = 0; i < m_pVehiclePropertiesTreeWidget->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_pVehiclePropertiesTreeWidget->topLevelItem(i);
        const QString id = item->text(IdColumn);
        const QString value = item->text(ValueColumn);
        if (id == QLatin1String("__NAME")) {
            m_pVehicle->setName(value.toStdWString());
        } else if (id == QLatin1String("__HARDWARE")) {
            // Stays null for the unknown text or a name that no hardware has, and the vehicle is
            // then left without hardware.
            thd::ATrackingHardware* chosen = nullptr;
            for (thd::ATrackingHardware* hardware : m_pSubsystem->trackingHardwares()) {
                if (hardware->name() == value.toStdWString()) {
                    chosen = hardware;
                    break;
                }
            }
            m_pVehicle->setHardware(chosen);
        } else if (id == QLatin1String("__ICON")) {
            const QString path = item->data(ValueColumn, Delegate::EditorDataRole).toString();
            // The icon folder alone means no icon.
            m_pVehicle->setIconPath(QFileInfo(path).fileName().isEmpty() ? std::wstring() : path.toStdWString());
        } else if (id == QLatin1String("__COLOR")) {
            m_pVehicle->setColor(velm::Colour(item->data(ValueColumn, Delegate::EditorDataRole).toUInt()));
        } else {
            const std::wstring propertyId = id.toStdWString();
            // True for properties added in this dialog. The definition is made before the value
            // that refers to it, as not built in, so that it can be deleted later, and with an
            // empty mask, which gives it a plain text editor next time.
            if (!manager->propertyDefinitionExists(propertyId))
                manager->propertyDefinitionAdd(vehicles::VehiclePropertyDefinition(
                    propertyId, item->text(NameColumn).toStdWString(), item->text(ScopeColumn).toStdWString(), false,
                    std::string(), item->text(DefaultColumn).toStdWString()));
            // A yes/no value is stored as "yes" or "no" whatever the language of the table.
            const bool yesNo = item->data(ValueColumn, Delegate::EditorKindRole).toUInt() == Delegate::YesNoEditor;
            // The answer is taken from the editor data role, where addVehiclePropertyRow put it as
            // a boolean; the other kinds of property are stored as the text of the row.
            const std::wstring stored = yesNo ? (item->data(ValueColumn, Delegate::EditorDataRole).toBool() ? L"yes" : L"no")
                                              : value.toStdWString();
            // Written for each property row, whether or not the user changed it.
            m_pVehicle->propertySetValue(propertyId, stored);
        }
    }
}

} // namespace tracker
