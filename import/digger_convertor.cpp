/*
 * Turns two text fields of an imported row into a point of whole numbers. The recipe decides how:
 * it is either a description of coordinates, or the word "Postcode" with parameters, which leads
 * to a country's postcode table or to the centres of postcode areas. The choice is made once, when
 * the first row is converted, and the object it needs is kept for the following rows. A row that
 * cannot be placed gives false and leaves the output point untouched.
 */
#include "import/digger_convertor.h"

#include "common/convertor/coordinator.h"
#include "common/number.h"
#include "common/tokenizer.h"
#include "common/transcoder.h"
#include "import/postcode_areas.h"
#include "tie_deps/pcd2latlon.h"

#include <climits>
#include <cmath>
#include <string_view>

namespace digger {

namespace {

constexpr const char* kPostcode = "Postcode";

bool toPosition(const std::wstring& text, int& value)
{
    // Rounds to the nearest whole number, halves upwards: 2.5 gives 3 and -2.5 gives -2.
    const double number = std::floor(velm::WNumber::toDouble(text) + 0.5);
    // Checked before the cast, which is undefined for values an int cannot hold. INT_MAX itself is
    // refused too, as convert() uses it as the mark for nothing found.
    if (!std::isfinite(number) || number < INT_MIN || number >= INT_MAX)
        return false;
    value = static_cast<int>(number);
    return true;
}

// The common library reads a coordinate text leniently: every character that is no digit only
// parts the numbers, so "12x,5" would read as 12 degrees and half a minute. A coordinate is a
// sign before its first digit, digits, decimal points or commas, blanks and angle marks; a text
// with anything else is damaged, and one without a digit is no coordinate at all (never 0).
bool soundCoordinate(const std::wstring& text)
{
    bool digit = false, sign = false;
    // A sign after a digit, or a second one, falls through to the last test and is refused:
    // "-51.5" passes, "51-30" and "--5" do not.
    for (const wchar_t c : text) {
        if (c >= L'0' && c <= L'9')
            digit = true;
        else if ((c == L'-' || c == L'+') && !digit && !sign)
            sign = true;
        else if (std::wstring_view(L" \t.,'\"\u00B0\u00BA\u2032\u2033").find(c) == std::wstring_view::npos)
            return false;
    }
    return digit;
}

} // namespace

DiggerConvertor::DiggerConvertor(import::ConvertorContext* core) : m_core(core) {}

DiggerConvertor::~DiggerConvertor()
{
    DiggerConvertor::reset();
}

void DiggerConvertor::reset()
{
    ImportConvertor::reset();
    m_coordinator.reset();
    m_postcodeTable.reset();
    m_postcodeAreas.reset();
    m_parameters.clear();
}

void DiggerConvertor::prepare()
{
    reset();
    // The first field names the method and the rest become its parameters.
    const velm::Tokenizer fields(m_coordinateRecipe, ",", true);
    if (fields.size() > 1)
        m_parameters.assign(fields.begin() + 1, fields.end());
    // A recipe of any other kind goes to the coordinator whole, not split.
    if (fields.empty() || fields.front() != kPostcode) {
        m_mode = Coordinates;
        m_coordinator = std::make_unique<convertor::Coordinator>();
        m_coordinator->setCalculateMode(convertor::CalculateTextForm, convertor::TextFormNumbers);
        m_coordinator->setCalculateRecipe(m_coordinateRecipe.c_str());
        return;
    }
    tie::base* base = m_core ? m_core->tieBase() : nullptr;
    const AtlasComposer* atlas = m_core ? m_core->atlas() : nullptr;
    // Exactly one parameter naming a supported country selects the table. With none, several or
    // another word, the area centres are used and are given the parameters.
    if (m_parameters.size() == 1 && tie_deps::Pcd2LatLon::isCountrySupported(m_parameters.front())) {
        // The mode is set even without a database, so later rows fail at once instead of preparing
        // again.
        m_mode = PostcodeTable;
        if (base)
            m_postcodeTable = std::make_unique<tie_deps::Pcd2LatLon>(*base, m_parameters.front());
        return;
    }
    m_mode = PostcodeAreaCentres;
    if (base && atlas)
        m_postcodeAreas = std::make_unique<PostcodeAreas>(*base, *atlas);
}

bool DiggerConvertor::convert(const std::wstring& first, const std::wstring& second, TmPoint<int>& out)
{
    if (m_mode == NotPrepared)
        prepare();
    TmPoint<int> found;
    switch (m_mode) {
    case Coordinates: {
        if (!soundCoordinate(first) || !soundCoordinate(second))
            return false;
        std::wstring longitude, latitude;
        if (!m_coordinator->recalculateB(first.c_str(), second.c_str(), longitude, latitude))
            return false;
        TmPoint<int> point;
        // Longitude is x and latitude is y; both must fit before the result is handed over.
        if (!toPosition(longitude, point.x) || !toPosition(latitude, point.y))
            return false;
        out = point;
        return true;
    }
    case PostcodeTable:
        if (!m_postcodeTable)
            return false;
        found = m_postcodeTable->convert(velm::Transcoder::codepage(first));
        break;
    case PostcodeAreaCentres: {
        if (!m_postcodeAreas)
            return false;
        // Blanks are removed before the search, so "AB1 2CD" is looked up as "AB12CD". The second
        // field plays no part in either postcode mode.
        std::wstring postcode;
        for (const wchar_t c : first)
            if (c != L' ' && c != L'\t' && c != L'\r' && c != L'\n')
                postcode.push_back(c);
        found = m_postcodeAreas->centre(postcode, m_parameters);
        break;
    }
    default:
        return false;
    }
    // Both lookups mark a postcode they do not find with INT_MAX in both coordinates.
    if (found.x == INT_MAX && found.y == INT_MAX)
        return false;
    out = found;
    return true;
}

} // namespace digger
