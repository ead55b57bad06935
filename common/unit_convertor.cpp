/*
 * Scales metric base values by the factors of one constant table and gives them back as text or as
 * plain numbers. init narrows the table to the run of rows of one system, and later lookups walk
 * just that run, so a system's rows must stay together. chooseUnit picks the row for a value; both
 * format overloads and floor rest on its choice, while convert finds its row by name and goes back
 * to the base unit.
 */
#include "common/unit_convertor.h"

#include "common/platform/wformat.h"

#include <charconv>
#include <cmath>
#include <cwchar>
#include <system_error>
#include <utility>

namespace velm {

namespace {

// clang-format off
const UnitConvertor::Unit kUnits[] = {
    {1, 1, L"mm",      1000,            false, false, L"%*.*lf mm"},
    {1, 1, L"m",       1,               false, true,  L"%*.*lf m"},
    {1, 1, L"km",      0.001,           false, false, L"%*.*lf km"},
    {1, 2, L"mm²",     1000000,         false, false, L"%*.*lf mm²"},
    {1, 2, L"m²",      1,               false, true,  L"%*.*lf m²"},
    {1, 2, L"km²",     0.000001,        false, false, L"%*.*lf km²"},
    {1, 3, L"km/h",    1,               false, true,  L"%*.*lf km/h"},
    {1, 4, L"l",       1,               false, true,  L"%*.*lf l"},
    {1, 5, L"g",       1,               false, true,  L"%*.*lf g"},
    {1, 5, L"kg",      0.001,           false, false, L"%*.*lf kg"},
    {1, 5, L"Mg",      0.000001,        false, false, L"%*.*lf Mg"},
    {1, 6, L"l/100km", 1,               false, true,  L"%*.*lf l/100km"},
    {1, 7, L"Bytes",   1,               false, true,  L"%*.*lf Bytes"},
    {1, 7, L"KiB",     1.0 / 1024,      false, false, L"%*.*lf KiB"},
    {1, 7, L"MiB",     1.0 / 1048576,   false, false, L"%*.*lf MiB"},
    {1, 7, L"GiB",     1.0 / 1073741824, false, false, L"%*.*lf GiB"},
    {1, 8, L"m",       1,               false, true,  L"%*.*lf m"},
    {2, 1, L"inches",  39.37007874,     false, false, L"%*.*lf inches"},
    {2, 1, L"yds",     1.093613298,     false, true,  L"%*.*lf yds"},
    {2, 1, L"mls",     0.0006213711922, false, false, L"%*.*lf mls"},
    {2, 2, L"inches²", 1550.0031,       false, false, L"%*.*lf inches²"},
    {2, 2, L"yds²",    1.195990046,     false, true,  L"%*.*lf yds²"},
    {2, 2, L"mls²",    3.861021585e-07, false, false, L"%*.*lf mls²"},
    {2, 3, L"mph",     0.6213711922,    false, true,  L"%*.*lf mph"},
    {2, 4, L"l",       1,               false, true,  L"%*.*lf l"},
    {2, 5, L"oz",      0.03527396195,   false, false, L"%*.*lf oz"},
    {2, 5, L"lb",      0.002204622622,  false, true,  L"%*.*lf lb"},
    {2, 5, L"wt",      2.204622622e-05, false, false, L"%*.*lf wt"},
    {2, 6, L"mpg",     282.4809363,     true,  true,  L"%*.*lf mpg"},
    {2, 7, L"Bytes",   1,               false, true,  L"%*.*lf Bytes"},
    {2, 7, L"KiB",     1.0 / 1024,      false, false, L"%*.*lf KiB"},
    {2, 7, L"MiB",     1.0 / 1048576,   false, false, L"%*.*lf MiB"},
    {2, 7, L"GiB",     1.0 / 1073741824, false, false, L"%*.*lf GiB"},
    {2, 8, L"ft",      3.280839895,     false, true,  L"%*.*lf ft"},
    {0, 0, nullptr,    0,               false, false, nullptr},
};
// clang-format on

double roundToDigits(double x, int digits, int& exponent)
{
    // f is the weight of the last digit kept: 1234 to 2 digits has exponent 3, so f is 100 and
    // floor(12.34 + 0.5) * 100 gives 1200. The caller derives width and precision from the
    // exponent.
    exponent = UnitConvertor::findExponent(x, nullptr);
    const double f = std::pow(10.0, exponent - digits + 1);
    return std::floor(x / f + 0.5) * f;
}

// What every unit's format "%*.*lf <name>" makes of the value, without the general formatter: a
// report writes a distance in each of its rows. The C locale's fixed notation is what to_chars
// writes, digit for digit; false leaves the odd cases (huge values, no precision) to the formatter.
bool fixedText(double x, int width, int precision, const wchar_t* name, std::wstring& out)
{
    // The negated comparison also turns NaN away. Within these limits the text is at most a sign,
    // 16 digits, a point and 20 decimals, which fits the buffer below.
    if (precision < 0 || precision > 20 || !(std::fabs(x) < 1e15))
        return false;
    char digits[64];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, x, std::chars_format::fixed, precision);
    if (error != std::errc())
        return false;
    const auto length = static_cast<std::size_t>(end - digits);
    out.clear();
    if (width > 0 && static_cast<std::size_t>(width) > length)
        out.append(static_cast<std::size_t>(width) - length, L' ');
    out.append(digits, end);
    out.push_back(L' ');
    out.append(name);
    return true;
}

} // namespace

UnitConvertor::UnitConvertor() { init(Metric); }

UnitConvertor::~UnitConvertor() = default;

const UnitConvertor::Unit* UnitConvertor::table() { return kUnits; }

void UnitConvertor::init(UnitSystem system)
{
    m_system = system;
    m_first = m_end = 0;
    int i = 0;
    // Both loops stop at the closing row with the null format, so a system without rows gets an
    // empty range.
    while (kUnits[i].format && kUnits[i].system != system)
        ++i;
    m_first = i;
    while (kUnits[i].format && kUnits[i].system == system)
        ++i;
    m_end = i;
}

double UnitConvertor::inUnit(const Unit& unit, double value)
{
    // An inverse unit divides: 5 l/100km is 282.48 / 5, about 56.5 mpg, and a value of 0 gives
    // infinity.
    return unit.inverse ? unit.factor / value : value * unit.factor;
}

const UnitConvertor::Unit* UnitConvertor::chooseUnit(double value, UnitType type, double threshold) const
{
    // Keeps the last row that reached the threshold and stops at the first that falls short. With
    // threshold 1, 300 metres are 300000 mm, 300 m and 0.3 km, so m is taken; if even the smallest
    // unit falls short, it is used all the same.
    const Unit* previous = nullptr;
    for (int i = m_first; i < m_end; ++i) {
        const Unit& unit = kUnits[i];
        if (unit.type != type)
            continue;
        // Zero would fall short at the first row and end up in the smallest unit, so the row
        // marked base decides instead.
        if (value == 0) {
            if (unit.base)
                return &unit;
            continue;
        }
        if (inUnit(unit, std::fabs(value)) < threshold)
            return previous ? previous : &unit;
        previous = &unit;
    }
    return value == 0 ? nullptr : previous;
}

int UnitConvertor::findExponent(double value, double* power)
{
    // Zero and infinity would never leave the loops below. power is not written here, so a caller
    // has to set it beforehand.
    if (value == 0 || !std::isfinite(value))
        return 0;
    double v = std::fabs(value);
    int e = 0;
    double p = 1;
    while (v >= 10) {
        v /= 10;
        p *= 10;
        ++e;
    }
    while (v < 1) {
        v *= 10;
        p /= 10;
        --e;
    }
    if (power)
        *power = p;
    return e;
}

void UnitConvertor::format(double value, UnitType type, std::wstring& out, int digits, DigitMode mode) const
{
    // BaseUnitSignificant probes with 1.0, which makes the unit independent of the value: 1500
    // metres stay in m. Decimals lets a unit in from 0.5, so 600 metres become 0.6 km rather than
    // 600 m.
    const Unit* unit = chooseUnit(mode == BaseUnitSignificant ? 1.0 : value, type, mode == Decimals ? 0.5 : 1.0);
    if (!unit)
        return;
    double x = inUnit(*unit, value);
    if (!std::isfinite(x)) {
        // The imperial consumption of 0 litres per 100 km: no figure to show.
        out = std::wstring(L"-- ") + unit->name;
        return;
    }
    int width = 0;
    int precision = 0;
    switch (mode) {
    case SignificantDigits: {
        int e = 0;
        x = roundToDigits(x, digits, e);
        width = e;
        // 1234 metres to 3 digits are 1.23 km with e = 0, hence 2 decimals; once e reaches digits
        // - 1 none are left.
        precision = digits > e ? digits - e - 1 : 0;
        break;
    }
    case Decimals: {
        const int e = findExponent(x, nullptr);
        // Room for e + 1 digits, the point and the decimals: 12.34 with 2 decimals needs 1 + 2 + 2
        // = 5. Below 1 a single zero stands before the point.
        width = e < 0 ? digits + 2 : e + digits + 2;
        precision = digits;
        break;
    }
    case BaseUnitSignificant: {
        int e = 0;
        x = roundToDigits(x, digits, e);
        width = e;
        precision = 0;
        break;
    }
    default:
        return;
    }
    // Written into the caller's text, whose room a caller that formats row after row keeps.
    if (!fixedText(x, width, precision, unit->name, out))
        out = platform::formatWide(unit->format, width, precision, x);
    if (out.size() > 64)
        out.resize(64);
}

double UnitConvertor::format(double value, UnitType type, std::wstring& unitName) const
{
    const Unit* unit = chooseUnit(value, type, 1.0);
    if (!unit)
        return value;
    // Neither rounded nor tested for infinity: 0 litres per 100 km comes back infinite in mpg.
    unitName = unit->name;
    return inUnit(*unit, value);
}

double UnitConvertor::convert(double value, UnitType type, const wchar_t* unitName) const
{
    for (int i = m_first; unitName && i < m_end; ++i) {
        const Unit& unit = kUnits[i];
        // Dividing by the factor undoes inUnit, so 2 km become 2 / 0.001 = 2000 metres; the
        // inverse formula is its own inverse.
        if (unit.type == type && std::wcscmp(unit.name, unitName) == 0)
            return unit.inverse ? unit.factor / value : value / unit.factor;
    }
    return value;
}

std::vector<std::wstring> UnitConvertor::enumerate(UnitType type) const
{
    std::vector<std::wstring> names;
    for (int i = m_first; i < m_end; ++i) {
        if (kUnits[i].type == type)
            names.emplace_back(kUnits[i].name);
    }
    return names;
}

double UnitConvertor::floor(double value, UnitType type) const
{
    const Unit* unit = chooseUnit(value, type, 1.0);
    // In an inverse unit a lower figure means a higher base value, so rounding down there would
    // exceed the input.
    if (!unit || value <= 0 || unit->inverse)
        return value;
    const double x = inUnit(*unit, value);
    double power = 1;
    findExponent(x, &power);
    const double mantissa = x / power;
    // 730 metres have power 100 and mantissa 7.3, so the step is 5 and the result 500.
    const double step = mantissa >= 5 ? 5 : (mantissa >= 2 ? 2 : 1);
    return step * power / unit->factor;
}

} // namespace velm
