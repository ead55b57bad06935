/*
 * Fills a map of coordinate systems by identifier, either from a built-in table or from the
 * conversion elements of a settings document. Both ways run every recipe through a projector once
 * and store the outcome with the entry, so a system whose recipe is no projection can still be
 * found. read falls back to initPredefined when the document is null or has no conversion element,
 * and readFile passes a null document on when loading fails. Each load replaces the former
 * content.
 */
#include "common/convertor/conversion_set.h"

#include "common/convertor/planar_projector.h"
#include "common/unicode.h"
#include "common/xpath_node.h"

#include <cwctype>

namespace convertor {

const TmRect<int> g_earthBoundary(-648000000, -306000000, 648000000, 306000000);

namespace {

// Where the user's systems are in the settings document.
constexpr const wchar_t* kConversionPath = L"/settings/MPV/conversion";

// Tries the recipe on a projector that is thrown away afterwards. A chain that only converts does
// not count; the status must be StatusProjection.
bool buildsProjection(const std::string& recipe)
{
    PlanarProjector projector;
    projector.setCalculateRecipe(recipe.c_str());
    return projector.status() == StatusProjection;
}

// The text of the first child element of that name; empty when there is none.
std::wstring childText(const beacon::XPathNode& node, const wchar_t* name, bool* present = nullptr)
{
    // Of several children with the same name only the first is read. present separates a missing
    // element from an empty one, which the returned text alone cannot do.
    const std::vector<beacon::XPathNode> found = node.evaluate(name);
    if (present)
        *present = !found.empty();
    return found.empty() ? std::wstring() : found.front().value();
}

bool isBlankText(const std::wstring& text)
{
    for (const wchar_t c : text)
        if (!std::iswspace(static_cast<wint_t>(c)))
            return false;
    return true;
}

// Blank text has to be caught before the rectangle's own parser sees it, because that would give
// the empty rectangle instead of the whole earth.
TmRect<int> readBoundary(const std::wstring& text)
{
    if (isBlankText(text))
        return g_earthBoundary;
    return TmRect<int>(velm::unicode::toUtf8(text).c_str());
}

// Without blanks, tabs and line breaks; every character cut to its low eight bits.
std::string readRecipe(const std::wstring& text)
{
    std::string recipe;
    // "[ Miller( 0.0 ) ]" becomes "[Miller(0.0)]". Only these four characters are dropped; other
    // kinds of blank stay in the recipe.
    for (const wchar_t c : text)
        if (c != L' ' && c != L'\t' && c != L'\r' && c != L'\n')
            recipe.push_back(static_cast<char>(static_cast<unsigned char>(c & 0xFF)));
    return recipe;
}

struct BuiltIn {
    const char* id;
    const char* recipe;
    const wchar_t* caption;
    const wchar_t* format;
    TmRect<int> boundary;
};

// Corners in thousandths of a second, longitude before latitude; 3600000 make a degree, so Britain
// starts near -8.66 and 49.88 degrees.
const TmRect<int> kBritain(-31185587, 179577112, 6368134, 219101940);
const TmRect<int> kIreland(-38230360, 185109175, -21584634, 199378268);
const TmRect<int> kCzechia(43527000, 174786000, 67897000, 183801000);

} // namespace

ConversionSet::ConversionSet() { initPredefined(); }

ConversionSet::ConversionSet(const beacon::XPathNode* document) { read(document); }

void ConversionSet::initPredefined()
{
    const BuiltIn builtIns[] = {
        {"Format:msec", "[Format(0)]", L"Geographical coordinates [WGS84] (angle miliseconds)",
         L"[longitude]%f|[latitude]%f", g_earthBoundary},
        {"Format:dms", "[Format(1)]", L"Geographical coordinates [WGS84] (dd\u00B0mm'ss.s\")",
         L"[longitude]%d[\u00B0]%ud[']%uf[\"]|[latitude]%d[\u00B0]%ud[']%uf[\"]", g_earthBoundary},
        {"Format:dmm", "[Format(2)]", L"Geographical coordinates [WGS84] (dd\u00B0mm.mmm)",
         L"[longitude]%d[\u00B0]%uf[']|[latitude]%d[\u00B0]%uf[']", g_earthBoundary},
        {"Format:ddd", "[Format(3)]", L"Geographical coordinates [WGS84] (dd.ddddd\u00B0)",
         L"[longitude]%f[\u00B0]|[latitude]%f[\u00B0]", g_earthBoundary},
        {"World:Miller", "[Miller(0.0)]", L"World - Miller cylindrical projection", L"[x]%f|[y]%f", g_earthBoundary},
        {"Gb:OSG",
         "[Delta(6377563.396,6356256.909,-375.0,111.0,-431.0)]"
         "[TMercator(6377563.396,6356256.909,0.9996012717,49,-2,-100000,400000)][OSGrid()]",
         L"Great Britain - Ordnance Survey", L"[OS Grid Reference]%s", kBritain},
        {"Gb:BNG",
         "[Delta(6377563.396,6356256.909,-375.0,111.0,-431.0)]"
         "[TMercator(6377563.396,6356256.909,0.9996012717,49,-2,-100000,400000)]",
         L"Great Britain - National Grid", L"[easting]%f|[northing]%f", kBritain},
        {"Ireland:NationalGrid",
         "[Delta(6377340.189,6356034.477,-506.0,122.0,-611.0)]"
         "[TMercator(6377340.189,6356034.477,1.000035,53.5,-8,250000,200000)]",
         L"Ireland - National Grid", L"[easting]%f|[northing]%f", kIreland},
        {"Cz:Krovak", "[JTSKD()]", L"Czech Republic - direct Krovak's Transformation", L"[-Y]%f|[-X]%f", kCzechia},
        {"Cz:S42",
         "[Delta(6378245.000,6356863.019,-23.0,124.0,84.0)][TMercator(6378245.000,6356863.019,1.0,0,15,0,3500000)]",
         L"Czech Republic - S-42 Transformation", L"[easting]%f|[northing]%f", kCzechia},
    };
    m_entries.clear();
    // The validity is computed here as for the user's systems, not written into the table, so a
    // changed recipe needs no flag kept in step.
    for (const BuiltIn& builtIn : builtIns)
        m_entries[builtIn.id] = OneConversion(builtIn.recipe, builtIn.caption, builtIn.format, builtIn.boundary,
                                              buildsProjection(builtIn.recipe));
    // Chosen by name, not by the first valid recipe as in read; the identifier has to stay in the
    // table above.
    m_defaultId = "World:Miller";
}

void ConversionSet::read(const beacon::XPathNode* document)
{
    const std::vector<beacon::XPathNode> conversions =
        document ? document->evaluate(kConversionPath) : std::vector<beacon::XPathNode>();
    // Only a complete lack of conversion elements brings the built-in systems. If there are
    // elements but none has an identifier, the set ends up empty with an empty default.
    if (conversions.empty()) {
        initPredefined();
        return;
    }
    // Cleared only after the fallback is ruled out; the user's systems stand alone and are not
    // added to the built-in ones.
    m_entries.clear();
    m_defaultId.clear();
    for (const beacon::XPathNode& conversion : conversions) {
        const std::string id = velm::unicode::toUtf8(childText(conversion, L"id"));
        if (id.empty())
            continue;
        bool hasFormat = false;
        std::wstring format = childText(conversion, L"format", &hasFormat);
        // The default layout is for a missing element only; an empty format element stays an empty
        // format.
        if (!hasFormat)
            format = L"%s|%s";
        const std::string recipe = readRecipe(childText(conversion, L"recipe"));
        const bool valid = buildsProjection(recipe);
        m_entries[id] = OneConversion(recipe, childText(conversion, L"name"), format,
                                      readBoundary(childText(conversion, L"boundary")), valid);
        // The first in document order, which can differ from the map's order by identifier. If no
        // recipe is a projection, the default stays empty.
        if (valid && m_defaultId.empty())
            m_defaultId = id;
    }
}

void ConversionSet::readFile(const wchar_t* path)
{
    const beacon::XPathNode document = path ? beacon::XPathNode(path, beacon::XPathNode::FromFile) : beacon::XPathNode();
    // The document is a local object and lives only through this call; read copies what it needs
    // into the entries.
    read(document.initialized() ? &document : nullptr);
}

const OneConversion* ConversionSet::find(const std::string& id) const
{
    // The pointer leads into the map and dangles once read, readFile or initPredefined clears the
    // set.
    const auto found = m_entries.find(id);
    return found == m_entries.end() ? nullptr : &found->second;
}

} // namespace convertor
