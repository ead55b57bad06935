#pragma once

// An editor of a value with a physical unit: the number, and the unit as a combo box (or a label
// when the type has a single unit) of the application's unit system. Values go in and out in the
// type's base unit; a change of the unit system keeps the physical quantity shown.

#include "common/rovenna_export.h"
#include "common/unit_convertor.h"

#include <QWidget>

#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;

class ROVENNA_EXPORT QExUnitsEditor : public QWidget {
    Q_OBJECT

public:
    explicit QExUnitsEditor(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // Binds the editor (the convertor is not owned) and lists the type's units.
    void init(const velm::UnitConvertor* convertor, velm::UnitConvertor::UnitType type);
    // The value in the type's base unit, shown in the display unit of the current unit system;
    // numbers below 1 get 2 decimals when none were asked for.
    void setValue(double value, unsigned int decimals);
    double value() const;
    void clear();

public slots:
    void unitsSystemChanged();
    void editingFinished();

signals:
    void editLostFocus();

protected:
    double value(const velm::UnitConvertor* convertor) const;
    // Appends the name to the combo box at the address given as context; listing callback.
    static bool fillInUnitName(char const* name, std::uintptr_t context);

private:
    QLineEdit* m_pLineEdit;
    QComboBox* m_pComboBox;
    QLabel* m_pLabel;
    const velm::UnitConvertor* m_pConvertor = nullptr;
    velm::UnitConvertor::UnitType m_type = velm::UnitConvertor::Distance;
    velm::UnitConvertor::UnitSystem m_shownSystem = velm::UnitConvertor::Metric;
    unsigned int m_decimals = 2;
};
