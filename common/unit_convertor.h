#pragma once

// Turns metric base values (metres, square metres, km/h, litres, grams, litres per 100 km,
// bytes) into display texts in the metric or the imperial unit system. Each system has rows per
// unit type, from the smallest unit to the largest; a value is shown in the largest unit in
// which it is still at least a threshold.

#include "common/basis_export.h"

#include <string>
#include <vector>

namespace velm {

class BASIS_EXPORT UnitConvertor {
public:
    enum UnitSystem { Metric = 1, Imperial = 2 };
    // A fixed underlying type: a number of no known unit is a value, and is left alone.
    enum UnitType : int {
        Distance = 1,
        Area = 2,
        Speed = 3,
        Volume = 4,
        Weight = 5,
        FuelConsumption = 6,
        DataSize = 7,
        ShortLength = 8
    };
    enum DigitMode { SignificantDigits = 0, Decimals = 1, BaseUnitSignificant = 2 };

    struct Unit {
        int system;
        int type;
        const wchar_t* name;
        double factor;
        bool inverse;
        bool base;
        const wchar_t* format;
    };

    UnitConvertor();
    virtual ~UnitConvertor();

    void init(UnitSystem system);
    UnitSystem system() const { return m_system; }

    // The display text of a base value; out is left unchanged when the type has no unit.
    void format(double value, UnitType type, std::wstring& out, int digits, DigitMode mode) const;
    // The value in the unit chosen as for the display text, and that unit's name.
    double format(double value, UnitType type, std::wstring& unitName) const;
    // A value given in the named unit, back in the base unit (unchanged when no unit has the name).
    double convert(double value, UnitType type, const wchar_t* unitName) const;
    std::vector<std::wstring> enumerate(UnitType type) const;
    // A value not above the given one that is 1, 2 or 5 times a power of ten in its display unit.
    double floor(double value, UnitType type) const;

    static int findExponent(double value, double* power);

    // The whole units table, ending with a row whose format is null.
    static const Unit* table();

private:
    const Unit* chooseUnit(double value, UnitType type, double threshold) const;
    static double inUnit(const Unit& unit, double value);

    UnitSystem m_system = Metric;
    int m_first = 0;
    int m_end = 0;
};

} // namespace velm
