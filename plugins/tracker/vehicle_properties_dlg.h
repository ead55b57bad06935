#pragma once

// The dialog in which the user edits one vehicle: its name, tracking hardware, map icon and track
// colour, and the values of its properties; it also adds and deletes property definitions. The
// table is the only working copy: nothing reaches the vehicle or the vehicles manager before OK.
//
// Columns: the display name, the scope for the user and the value are shown; the property id,
// the scope, the default value and "BUILT_IN" are hidden. The first four rows ("__NAME",
// "__HARDWARE", "__ICON", "__COLOR") stand for the vehicle's own attributes.

#include <QDialog>
#include <QString>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vehicles {
class Vehicle;
struct VehicleProperty;
} // namespace vehicles

namespace tracker {

class TrackerSubsystem;

class VehiclePropertiesDlg : public QDialog {
    Q_OBJECT

public:
    enum Column { NameColumn, ScopeTextColumn, ValueColumn, IdColumn, ScopeColumn, DefaultColumn, BuiltInColumn };

    VehiclePropertiesDlg(TrackerSubsystem* subsystem, vehicles::Vehicle* vehicle, QWidget* parent);

    // "<Unkwnown>" (spelled so) in the user's language: the hardware of a vehicle without one.
    static const QString& unknownHardwareText();

    QTreeWidget* m_pVehiclePropertiesTreeWidget = nullptr;
    QPushButton* m_pAddPropertyButton = nullptr;
    QPushButton* m_pDeletePropertyButton = nullptr;
    QPushButton* m_pOkButton = nullptr;
    QPushButton* m_pCancelButton = nullptr;

    // The first row of that id, or null; its value text, or "".
    QTreeWidgetItem* row(const QString& id) const;
    QString rowValue(const QString& id) const;

protected slots:
    void propertyValueChanged(QTreeWidgetItem* pItem, int column);
    void updateButtons();
    void propertyAdd();
    void propertyDelete();
    void accept() override;

private:
    void buildForm();
    QTreeWidgetItem* addPropertyRow(const QString& id, const QString& name, const QString& scope, const QString& value,
                                    const QString& defaultValue, bool builtIn);
    // A row of the vehicle's property, its value editor chosen by the definition's mask.
    void addVehiclePropertyRow(const vehicles::VehicleProperty& property, const char* context);
    void applyValues();

    TrackerSubsystem* m_pSubsystem;
    vehicles::Vehicle* m_pVehicle;
};

} // namespace tracker
