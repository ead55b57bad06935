/*
 * Checks how velm::UnitConvertor turns values in base units into display texts and back. A
 * convertor is given its unit system by init; format then picks a unit that suits the size of the
 * value and writes number and name. The other tests cover the unit table that the texts rest on,
 * the power of ten of a value, conversion from a named unit, and rounding down to a simple value.
 */
#include "common/unit_convertor.h"

#include <gtest/gtest.h>

using velm::UnitConvertor;

namespace {

// Formats one value with a fresh convertor. The preset text comes back when format writes nothing,
// which tells "left alone" from "written empty".
std::wstring show(UnitConvertor::UnitSystem system, double value, UnitConvertor::UnitType type, int digits,
                  UnitConvertor::DigitMode mode)
{
    UnitConvertor units;
    units.init(system);
    std::wstring out = L"<unchanged>";
    units.format(value, type, out, digits, mode);
    return out;
}

} // namespace

TEST(UnitConvertor, DisplayTexts)
{
    using U = UnitConvertor;
    struct Case {
        U::UnitSystem system;
        double value;
        U::UnitType type;
        // Digits after the point for Decimals, significant figures otherwise: 56789 m with 2
        // figures is "57 km", and 400 m with 2 decimals is "400.00 m".
        int digits;
        // BaseUnitSignificant rounds as SignificantDigits does but stays in the base unit: 1234.5
        // with 3 figures gives "1230 m" instead of "1.23 km".
        U::DigitMode mode;
        const wchar_t* expected;
    };
    // The unit changes at its exact size: 1609 m is just short of a mile of 1609.344 m and stays
    // in yards, while 1700 m is shown in miles. Imperial fuel consumption is a reciprocal, so 5
    // becomes 56.5 mpg and 0 has no number to show.
    const Case cases[] = {
        {U::Metric, 1234.5, U::Distance, 3, U::SignificantDigits, L"1.23 km"},
        {U::Metric, 1234.5, U::Distance, 2, U::Decimals, L"1.23 km"},
        {U::Metric, 400, U::Distance, 2, U::Decimals, L"400.00 m"},
        {U::Metric, 0, U::Distance, 3, U::SignificantDigits, L"0.00 m"},
        {U::Metric, 0.25, U::Distance, 2, U::SignificantDigits, L"250 mm"},
        {U::Metric, 56789, U::Distance, 2, U::SignificantDigits, L"57 km"},
        {U::Metric, 3500, U::Weight, 2, U::SignificantDigits, L"3.5 kg"},
        {U::Metric, 1536, U::DataSize, 2, U::SignificantDigits, L"1.5 KiB"},
        {U::Metric, 1234.5, U::Distance, 3, U::BaseUnitSignificant, L"1230 m"},
        {U::Metric, 90, U::Speed, 0, U::Decimals, L" 90 km/h"},
        {U::Imperial, 5, U::FuelConsumption, 1, U::Decimals, L"56.5 mpg"},
        {U::Imperial, 100, U::Speed, 0, U::Decimals, L" 62 mph"},
        {U::Imperial, 1700, U::Distance, 3, U::SignificantDigits, L"1.06 mls"},
        {U::Imperial, 1609, U::Distance, 3, U::SignificantDigits, L"1760 yds"},
        {U::Imperial, 0, U::FuelConsumption, 1, U::Decimals, L"-- mpg"},
        {U::Imperial, 3, U::ShortLength, 2, U::SignificantDigits, L"9.8 ft"},
        // Rounding as the C library's fixed notation: an exact half to even, a binary value below
        // its decimal down, the width padded, the sign kept, huge values cut to 64 characters.
        {U::Metric, 1.125, U::Distance, 2, U::Decimals, L"1.12 m"},
        {U::Metric, 2.675, U::Distance, 2, U::Decimals, L"2.67 m"},
        {U::Metric, 0.5, U::Distance, 0, U::Decimals, L" 0 m"},
        {U::Metric, -1.5, U::Distance, 1, U::Decimals, L"-1.5 m"},
        {U::Metric, 1e300, U::Distance, 1, U::Decimals, L"1000000000000000017652801462756379714374878780719864776839443139"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(show(c.system, c.value, c.type, c.digits, c.mode), c.expected) << c.value;
}

// The texts are written without the general formatter on the strength of this shape.
TEST(UnitConvertor, EveryUnitFormatsAFixedNumberAndItsName)
{
    // The table ends with an entry whose format is null.
    for (const UnitConvertor::Unit* unit = UnitConvertor::table(); unit->format; ++unit)
        EXPECT_EQ(std::wstring(unit->format), std::wstring(L"%*.*lf ") + unit->name);
}

TEST(UnitConvertor, UnknownTypeLeavesTheTextAlone)
{
    // 42 is no unit type of the table, so no unit is found and the text stays as it was.
    EXPECT_EQ(show(UnitConvertor::Metric, 5, static_cast<UnitConvertor::UnitType>(42), 2,
                   UnitConvertor::SignificantDigits),
              L"<unchanged>");
}

TEST(UnitConvertor, FindExponent)
{
    double power = 0;
    EXPECT_EQ(UnitConvertor::findExponent(0.01, &power), -2);
    EXPECT_DOUBLE_EQ(power, 0.01);
    EXPECT_EQ(UnitConvertor::findExponent(10, nullptr), 1);
    EXPECT_EQ(UnitConvertor::findExponent(9.99, nullptr), 0);
    // The sign is ignored: 250 lies between 10^2 and 10^3.
    EXPECT_EQ(UnitConvertor::findExponent(-250, nullptr), 2);
    // Zero has no power of ten: the result is 0 and the caller's variable keeps its value, which
    // the 7 makes visible.
    power = 7;
    EXPECT_EQ(UnitConvertor::findExponent(0, &power), 0);
    EXPECT_DOUBLE_EQ(power, 7);
}

TEST(UnitConvertor, NamedUnitsEnumerateAndConvertBack)
{
    UnitConvertor units;
    units.init(UnitConvertor::Imperial);
    EXPECT_EQ(units.enumerate(UnitConvertor::Distance), (std::vector<std::wstring>{L"inches", L"yds", L"mls"}));
    EXPECT_NEAR(units.convert(1, UnitConvertor::Distance, L"mls"), 1609.344, 1e-3);
    // The same reciprocal works both ways: about 282.48 / 50 = 5.6496.
    EXPECT_NEAR(units.convert(50, UnitConvertor::FuelConsumption, L"mpg"), 5.6496, 1e-3);
    // An unknown unit name hands the value back unconverted.
    EXPECT_DOUBLE_EQ(units.convert(7, UnitConvertor::Distance, L"parsec"), 7);

    std::wstring name;
    // This overload returns the number and stores only the unit's name: 5000 / 1609.344 = 3.1069.
    EXPECT_NEAR(units.format(5000, UnitConvertor::Distance, name), 3.1069, 1e-3);
    EXPECT_EQ(name, L"mls");
}

TEST(UnitConvertor, FloorGivesASimpleValueInTheDisplayUnit)
{
    UnitConvertor units;
    units.init(UnitConvertor::Metric);
    // The value is cut in the unit it would be shown in, then given back in metres: 1.234 km
    // becomes 1 km, and 0.3 m, shown as 300 mm, becomes 200 mm. The results here begin with 1, 2
    // or 5, which is why 780 falls to 500 and not to 700.
    EXPECT_DOUBLE_EQ(units.floor(1234, UnitConvertor::Distance), 1000);
    EXPECT_DOUBLE_EQ(units.floor(2700, UnitConvertor::Distance), 2000);
    EXPECT_DOUBLE_EQ(units.floor(780, UnitConvertor::Distance), 500);
    EXPECT_NEAR(units.floor(0.3, UnitConvertor::Distance), 0.2, 1e-12);
}
