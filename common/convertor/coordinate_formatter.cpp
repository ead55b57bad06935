/*
 * Turns the values or texts held in a ConversionState into the two strings shown for a position.
 * forStep picks a formatter by the name of a step, and its format reads the state without changing
 * it. The numeric formatters work from x and y, while the angle and grid reference formatters take
 * the texts already in the state. Each format checks the text form and any numbers it uses before
 * it writes, so a false result leaves both strings as they were.
 */
#include "common/convertor/coordinate_formatter.h"

#include "common/convertor/convertor_common.h"
#include "common/convertor/rounding.h"
#include "common/platform/wformat.h"

#include <cmath>
#include <cstring>

namespace convertor_private {

using convertor::ConvertorCommon;
using velm::platform::formatWide;

namespace {

// textForm masks the mode with 48, which leaves 0, 16, 32 or 48; this refuses the 0 that stands
// for no text.
bool knownForm(unsigned form) { return form == 16 || form == 32 || form == 48; }

// Geographic working values (radians) in thousandths of a second.
class MillisecondFormatter : public CoordinateFormatter {
public:
    bool format(const ConversionState& state, std::wstring& first, std::wstring& second) const override
    {
        int longitude = 0, latitude = 0;
        // The order matters: both roundings must succeed before any text is written. The text form
        // is checked last, inside millisecondTexts.
        return roundToInt(state.x * kMillisecondsPerRadian, longitude) &&
               roundToInt(state.y * kMillisecondsPerRadian, latitude) &&
               millisecondTexts(longitude, latitude, state.textForm(), first, second);
    }
};

// Planar values with a decimal; long labels "x = " and "y = ".
class PlanarFormatter : public CoordinateFormatter {
public:
    bool format(const ConversionState& state, std::wstring& first, std::wstring& second) const override
    {
        // Infinite and undefined values are refused here, as formatting would otherwise print them
        // as words.
        if (!knownForm(state.textForm()) || !std::isfinite(state.x) || !std::isfinite(state.y))
            return false;
        // Only the long form has labels, so forms 16 and 32 give the same bare number.
        const bool labels = state.textForm() == 48;
        first = formatWide(labels ? L"x = %.1lf" : L"%.1lf", state.x);
        second = formatWide(labels ? L"y = %.1lf" : L"%.1lf", state.y);
        return true;
    }
};

// The Czech grid: the working values are the grid's Y and X negated.
class JtskFormatter : public CoordinateFormatter {
public:
    bool format(const ConversionState& state, std::wstring& first, std::wstring& second) const override
    {
        if (!knownForm(state.textForm()) || !std::isfinite(state.x) || !std::isfinite(state.y))
            return false;
        // The sign differs by form. With x at -743000 the long form prints "Y = 743000.0", the
        // grid's own value, while the other forms print the working value "-743000.0".
        if (state.textForm() == 48) {
            first = formatWide(L"Y = %.1lf", -state.x);
            second = formatWide(L"X = %.1lf", -state.y);
        } else {
            first = formatWide(L"%.1lf", state.x);
            second = formatWide(L"%.1lf", state.y);
        }
        return true;
    }
};

// Whole metres of easting and northing.
class TMercatorFormatter : public CoordinateFormatter {
public:
    bool format(const ConversionState& state, std::wstring& first, std::wstring& second) const override
    {
        int easting = 0, northing = 0;
        // Rounding doubles as the range check: a value it cannot turn into an int fails the whole
        // text.
        if (!knownForm(state.textForm()) || !roundToInt(state.x, easting) || !roundToInt(state.y, northing))
            return false;
        if (state.textForm() == 48) {
            // The word is a temporary string; it lives to the end of this statement, long enough
            // for the formatting to read it.
            first = formatWide(L"%ls: %d", ConvertorCommon::word(L"easting").c_str(), easting);
            second = formatWide(L"%ls: %d", ConvertorCommon::word(L"northing").c_str(), northing);
        } else {
            first = formatWide(L"%d", easting);
            second = formatWide(L"%d", northing);
        }
        return true;
    }
};

// The angle texts of the Format step, with hemisphere words unless the form is bare numbers.
class AngleFormatter : public CoordinateFormatter {
public:
    bool format(const ConversionState& state, std::wstring& first, std::wstring& second) const override
    {
        const unsigned form = state.textForm();
        if (!knownForm(form))
            return false;
        // text[0] is the longitude and text[1] the latitude; x and y are not looked at.
        first = state.text[0].substr(0, ConversionState::kTextLength);
        second = state.text[1].substr(0, ConversionState::kTextLength);
        if (form != 16) {
            // Cut a second time because the hemisphere word lengthens a text that may already have
            // 63 characters. An overlong text therefore loses its word first.
            first = hemisphereText(first, false, form).substr(0, ConversionState::kTextLength);
            second = hemisphereText(second, true, form).substr(0, ConversionState::kTextLength);
        }
        return true;
    }
    // Changes nothing in format, which still puts the longitude in first and the latitude in
    // second.
    bool latitudeFirst() const override { return true; }
};

// A grid reference, or the word for a position outside the grid.
class GridReferenceFormatter : public CoordinateFormatter {
public:
    bool format(const ConversionState& state, std::wstring& first, std::wstring& second) const override
    {
        if (!knownForm(state.textForm()))
            return false;
        // An empty reference is the sign of a position outside the grid. It still counts as
        // success, so the caller gets the word as ordinary text.
        first = state.text[0].empty() ? ConvertorCommon::word(L"out") : state.text[0];
        second.clear();
        return true;
    }
};

} // namespace

CoordinateFormatter::~CoordinateFormatter() = default;

// Names are compared exactly, case included. A null or unlisted name gives a null pointer, which
// the caller must expect; a new kind of step needs its entry here to get a text.
std::unique_ptr<CoordinateFormatter> CoordinateFormatter::forStep(const char* stepName)
{
    const auto is = [stepName](const char* name) { return stepName && std::strcmp(stepName, name) == 0; };
    if (is("Delta"))
        return std::make_unique<MillisecondFormatter>();
    if (is("Albers") || is("Flatten") || is("Linear") || is("Miller") || is("Null"))
        return std::make_unique<PlanarFormatter>();
    if (is("JTSK") || is("JTSKD"))
        return std::make_unique<JtskFormatter>();
    if (is("TMercator"))
        return std::make_unique<TMercatorFormatter>();
    if (is("Format"))
        return std::make_unique<AngleFormatter>();
    if (is("OSGrid"))
        return std::make_unique<GridReferenceFormatter>();
    return nullptr;
}

// Longitude always goes to first. For 51984000 and form 32 the first text is "lon=51984000"; form
// 48 adds " msec".
bool millisecondTexts(int longitude, int latitude, unsigned textForm, std::wstring& first, std::wstring& second)
{
    switch (textForm) {
    case 16:
        first = formatWide(L"%d", longitude);
        second = formatWide(L"%d", latitude);
        return true;
    case 32:
        first = formatWide(L"lon=%d", longitude);
        second = formatWide(L"lat=%d", latitude);
        return true;
    case 48:
        first = formatWide(L"lon=%d msec", longitude);
        second = formatWide(L"lat=%d msec", latitude);
        return true;
    // Form 0 ends here and leaves both texts untouched.
    default:
        return false;
    }
}

std::wstring hemisphereText(const std::wstring& text, bool latitude, unsigned textForm)
{
    // The sign is read from the text, not from a number, and then replaced by the word. A text
    // without a minus, zero included, counts as east or north.
    const bool negative = !text.empty() && text[0] == L'-';
    const bool longWord = textForm == 48;
    const wchar_t* key = latitude ? (negative ? (longWord ? L"south_long" : L"south_short")
                                              : (longWord ? L"north_long" : L"north_short"))
                                  : (negative ? (longWord ? L"west_long" : L"west_short")
                                              : (longWord ? L"east_long" : L"east_short"));
    // A longitude of "-14.5" gives "14.5W" in the short form and "14.5 west" in the long one, with
    // the starting words; only the long word is set off by a space.
    return (negative ? text.substr(1) : text) + (longWord ? L" " : L"") + ConvertorCommon::word(key);
}

} // namespace convertor_private
