/*
 * Parses the text into a tree of nodes, then checks that tree from the outside in and builds a
 * conversion recipe from it. Reader does the parsing and knows nothing of coordinate systems;
 * readDeclaredSystem() interprets the nodes and stops at the first thing it cannot convert, with a
 * refusal in place of a recipe. Names are compared in squeezed form, so case, blanks and
 * underscores do not matter, while keywords are compared in capitals. sameSystem() works apart
 * from this on finished recipes, by their steps and numbers rather than as strings.
 */
#include "import/prj_reader.h"

#include "import/mapinfo_coordsys.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace meatparser_private {

namespace {

// One element of the text: a keyword with its values, each a quoted text, a number, a bare word
// (AXIS["Easting",EAST]) or an element.
struct Node {
    std::string keyword;
    std::vector<std::string> texts; // quoted texts, numbers and bare words, in order
    std::vector<Node> children;

    // Looks at direct children and returns the first match. The pointer is into this node's
    // vector, so it holds as long as the tree stays unchanged.
    const Node* child(const char* name) const
    {
        for (const Node& node : children)
            if (node.keyword == name)
                return &node;
        return nullptr;
    }
    // False when the value is missing or is not a finite number.
    bool number(std::size_t index, double& value) const
    {
        if (index >= texts.size())
            return false;
        const char* text = texts[index].c_str();
        char* end = nullptr;
        value = std::strtod(text, &end);
        // The whole text must be a number: "12abc" is refused. The value may have been overwritten
        // even then, so a caller must not use it after false; for a missing index it stays
        // untouched.
        return end != text && *end == '\0' && std::isfinite(value);
    }
    std::string text(std::size_t index) const { return index < texts.size() ? texts[index] : std::string(); }
};

bool isWordCharacter(char c)
{
    // The cast matters because isalnum() is undefined for negative values, which a plain char
    // above 127 may have.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Recursive reader with one position, m_at, shared by all levels. It keeps a reference to the
// text, which must outlive it.
class Reader {
public:
    explicit Reader(const std::string& text) : m_text(text)
    {
        // Steps over a UTF-8 byte order mark, which would otherwise leave the first keyword empty
        // and fail the read.
        if (m_text.rfind("\xEF\xBB\xBF", 0) == 0)
            m_at = 3;
    }

    // Reads one element from its keyword to its closing bracket. On false the node may be partly
    // filled. The depth limit bounds the recursion, so deeply nested text fails instead of
    // exhausting the stack. Whatever follows the root's closing bracket is not looked at.
    bool read(Node& node, int depth = 0)
    {
        node.keyword = word();
        skipBlanks();
        if (node.keyword.empty() || depth > 32 || m_at >= m_text.size() || (m_text[m_at] != '[' && m_text[m_at] != '('))
            return false;
        ++m_at;
        for (;;) {
            skipBlanks();
            if (m_at >= m_text.size())
                return false;
            const char c = m_text[m_at];
            if (c == ']' || c == ')') {
                ++m_at;
                return true;
            }
            // Commas are skipped, not counted, and elements go to a separate list. An index into
            // texts therefore counts the plain values: in SPHEROID["WGS 84",6378137,298.257223563]
            // the axis is 1 and the inverse flattening 2.
            if (c == ',') {
                ++m_at;
                continue;
            }
            if (c == '"') {
                const std::size_t close = m_text.find('"', m_at + 1);
                if (close == std::string::npos)
                    return false;
                node.texts.push_back(m_text.substr(m_at + 1, close - m_at - 1));
                m_at = close + 1;
            } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.') {
                const std::size_t start = m_at;
                // Letters and signs belong to the run so that exponents such as 1e-9 stay whole;
                // whether it really is a number is decided later by Node::number().
                while (m_at < m_text.size() &&
                       (isWordCharacter(m_text[m_at]) || std::string("+-.").find(m_text[m_at]) != std::string::npos))
                    ++m_at;
                node.texts.push_back(m_text.substr(start, m_at - start));
            } else if (isWordCharacter(c)) {
                // An element, or a bare word among the values.
                const std::size_t start = m_at;
                const std::string name = word(false);
                skipBlanks();
                if (m_at < m_text.size() && (m_text[m_at] == '[' || m_text[m_at] == '(')) {
                    // Goes back to the start of the name, because the nested read() takes its own
                    // keyword, this time in capitals.
                    m_at = start;
                    Node child;
                    if (!read(child, depth + 1))
                        return false;
                    node.children.push_back(std::move(child));
                } else {
                    node.texts.push_back(name);
                }
            } else {
                return false;
            }
        }
    }

private:
    // A keyword in capitals, or a bare word as it stands.
    std::string word(bool keyword = true)
    {
        skipBlanks();
        const std::size_t start = m_at;
        while (m_at < m_text.size() && isWordCharacter(m_text[m_at]))
            ++m_at;
        std::string text = m_text.substr(start, m_at - start);
        if (keyword)
            std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
        return text;
    }
    void skipBlanks()
    {
        while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at])))
            ++m_at;
    }

    const std::string& m_text;
    std::size_t m_at = 0;
};

// Letters and digits only, lower case: "D_WGS_1984" and "WGS 84" compare as "dwgs1984" and "wgs84".
std::string squeezed(const std::string& text)
{
    std::string out;
    for (const unsigned char c : text)
        if (std::isalnum(c))
            out.push_back(static_cast<char>(std::tolower(c)));
    return out;
}

// A datum's name without the "D_" of the ESRI form, squeezed.
std::string datumKey(const std::string& datum)
{
    return squeezed(datum.rfind("D_", 0) == 0 ? datum.substr(2) : datum);
}

bool oneOf(const std::string& key, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char* known) { return key == known; });
}

// Datums that coincide with WGS 84 within a metre or two, as map data takes them, by the names of
// both forms.
bool likeWgs84(const std::string& datum)
{
    static const char* const kNames[] = {"wgs1984", "wgs84", "worldgeodeticsystem1984", "northamerican1983",
                                         "northamericandatum1983", "nad83", "geocentricdatumofaustralia1994",
                                         "gda1994", "gda94", "geocentricdatumofaustralia2020", "gda2020",
                                         "europeanterrestrialreferencesystem1989", "etrs1989", "etrs89",
                                         "newzealandgeodeticdatum2000", "nzgd2000", "sirgas2000",
                                         "sistemadereferenciageocentricoparalasamericas2000", "rgf1993", "rgf93",
                                         "rgf93v1", "reseaugeodesiquefrancais1993", "reseaugeodesiquefrancais1993v1",
                                         "itrf2000", "itrf2008", "itrf2014"};
    const std::string key = datumKey(datum);
    return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* known) { return key == known; });
}

// Datums whose files seldom give their shift, with the shift to WGS 84 of the wizard's own system
// on each ("Great Britain - National Grid", "Ireland - National Grid"), where their ellipsoid is
// the datum's own.
bool knownShift(const std::string& datum, DatumParameters& parameters)
{
    struct Known {
        std::initializer_list<const char*> names;
        double a, dx, dy, dz;
    };
    static const Known kKnown[] = {
        {{"osgb1936", "osgb36", "ordnancesurveyofgreatbritain1936"}, 6377563.396, 375.0, -111.0, 431.0},
        {{"tm65", "ireland1965"}, 6377340.189, 506.0, -122.0, 611.0},
    };
    const std::string key = datumKey(datum);
    for (const Known& known : kKnown) {
        // The name alone is not enough: the axis must agree to a millimetre, as the shift belongs
        // to that ellipsoid. Without a match the parameters stay as they were; with one, rotations
        // and scale still do.
        if (oneOf(key, known.names) && std::fabs(parameters.a - known.a) < 0.001) {
            parameters.dx = known.dx;
            parameters.dy = known.dy;
            parameters.dz = known.dz;
            return true;
        }
    }
    return false;
}

const Node* parameterNode(const Node& system, const char* name)
{
    // Squeezing both sides lets "Central_Meridian" match "central_meridian". The first matching
    // PARAMETER wins.
    const std::string wanted = squeezed(name);
    for (const Node& node : system.children)
        if (node.keyword == "PARAMETER" && squeezed(node.text(0)) == wanted)
            return &node;
    return nullptr;
}

// A value of the text with the bounds it must keep.
struct Bounded {
    const char* name;
    double fallback, low, high;
};

} // namespace

// Returns either a recipe or a refusal. The checks run in the order projection, ellipsoid, prime
// meridian, angle unit, datum shift, linear unit and projection parameters, so a text with several
// obstacles reports the first of these.
DeclaredSystem readDeclaredSystem(const std::string& text)
{
    DeclaredSystem system;
    Node root;
    Reader reader(text);
    const bool read = reader.read(root);
    // A compound system (with heights) places its points by its horizontal part.
    const Node* crs = !read ? nullptr
                      : root.keyword == "COMPD_CS"
                          ? (root.child("PROJCS") ? root.child("PROJCS") : root.child("GEOGCS"))
                          : &root;
    // Covers text that could not be read, a compound system with neither part, and any other root
    // keyword.
    if (!crs || (crs->keyword != "GEOGCS" && crs->keyword != "PROJCS")) {
        system.refusal = "a coordinate system that is not written as GEOGCS[...] or PROJCS[...]";
        return system;
    }
    system.name = crs->text(0);
    const std::string subject = "the coordinate system '" + system.name + "'";
    // Works on the outer system by reference, so the copy it returns already carries the name
    // along with the refusal.
    const auto refuse = [&system, &subject](const std::string& why) {
        system.refusal = subject + why;
        return system;
    };
    const bool projected = crs->keyword == "PROJCS";
    // The projection is named first: no datum would make one that is not converted convertible.
    if (projected) {
        const Node* projection = crs->child("PROJECTION");
        const std::string kind = projection ? projection->text(0) : std::string();
        // "Transverse_Mercator" squeezes to the first name. A missing PROJECTION gives an empty
        // kind, which matches neither and is reported as unnamed.
        if (!oneOf(squeezed(kind), {"transversemercator", "gausskruger"})) {
            system.refusal =
                "the projection '" + system.name + "' (" + (kind.empty() ? std::string("unnamed") : kind) + ")";
            return system;
        }
    }
    const Node* geographic = projected ? crs->child("GEOGCS") : crs;
    // A missing GEOGCS or DATUM passes on as null, so one test of the spheroid covers all three;
    // past it, geographic and datum are known to exist.
    const Node* datum = geographic ? geographic->child("DATUM") : nullptr;
    const Node* spheroid = datum ? datum->child("SPHEROID") : nullptr;
    if (!spheroid)
        return refuse(" without its datum and ellipsoid");
    DatumParameters parameters;
    double flattening = 0.0;
    // An inverse flattening of 0 stands for a sphere. Other values must exceed 1, since 1 or less
    // would give a polar axis of zero or below, or one longer than the equatorial axis.
    if (!spheroid->number(1, parameters.a) || !spheroid->number(2, flattening) ||
        !(flattening == 0.0 || flattening > 1.0))
        return refuse(" on the ellipsoid '" + spheroid->text(0) + "' of the axis " + spheroid->text(1) +
                      " and the inverse flattening " + spheroid->text(2));
    // For 6378137 and 298.257223563 this gives about 6356752.314.
    parameters.b = flattening == 0.0 ? parameters.a : parameters.a * (1.0 - 1.0 / flattening);
    // Keeps to axes of the Earth's size in metres; an axis written in kilometres, such as
    // 6378.137, is refused here.
    if (!(parameters.a > 6000000.0 && parameters.a < 7000000.0) || !(parameters.b > 6000000.0))
        return refuse(" on the ellipsoid '" + spheroid->text(0) + "'");

    // A missing PRIMEM counts as 0, and a missing UNIT below as degrees. The constant there is one
    // degree in radians, so grads, at about 0.0157, are refused.
    double meridian = 0.0;
    if (const Node* primem = geographic->child("PRIMEM"); primem && (!primem->number(1, meridian) || meridian != 0.0))
        return refuse(" with the prime meridian '" + primem->text(0) + "' at " + primem->text(1));
    double angle = 0.0;
    if (const Node* unit = geographic->child("UNIT");
        unit && (!unit->number(1, angle) || std::fabs(angle - 0.0174532925199433) > 1e-9))
        return refuse(" in the angle unit '" + unit->text(0) + "'");

    // A shift given in the text takes precedence: the lists of datum names are consulted when
    // there is no TOWGS84.
    if (const Node* shift = datum->child("TOWGS84")) {
        // Translations in metres, rotations in arc-seconds, the scale in parts per million: a
        // value far beyond those of the world's datums is a fault of the file.
        static const Bounded kShift[] = {{"translation x", 0, -10000, 10000},
                                         {"translation y", 0, -10000, 10000},
                                         {"translation z", 0, -10000, 10000},
                                         {"rotation x", 0, -100, 100},
                                         {"rotation y", 0, -100, 100},
                                         {"rotation z", 0, -100, 100},
                                         {"scale", 0, -1000, 1000}};
        if (shift->texts.size() != 3 && shift->texts.size() != 7)
            return refuse(" on the datum '" + datum->text(0) + "' with a shift to WGS 84 of " +
                          std::to_string(shift->texts.size()) + " values (TOWGS84), not 3 or 7");
        // Zeros stand in for rotations and scale when three values are given. The count was
        // checked above, so the index stays within both arrays.
        double values[7] = {};
        for (std::size_t i = 0; i < shift->texts.size(); ++i)
            if (!shift->number(i, values[i]) || values[i] < kShift[i].low || values[i] > kShift[i].high)
                return refuse(" on the datum '" + datum->text(0) + "' with the " + kShift[i].name +
                              " of its shift to WGS 84 (TOWGS84) at " + shift->text(i));
        parameters.dx = values[0];
        parameters.dy = values[1];
        parameters.dz = values[2];
        parameters.rx = values[3];
        parameters.ry = values[4];
        parameters.rz = values[5];
        parameters.ds = values[6];
    } else if (!likeWgs84(datum->text(0)) && !knownShift(datum->text(0), parameters)) {
        // Placing it as if it were WGS 84 would move every point by up to hundreds of metres.
        return refuse(" on the datum '" + datum->text(0) + "', whose shift to WGS 84 the file does not give");
    }
    // An ellipsoid that is WGS 84's to the millimetre, without a shift, is WGS 84.
    const DatumParameters wgs84 = wgs84Parameters();
    // Datums on GRS 80 come this way too: its equatorial axis is the same and its polar axis
    // differs by about a tenth of a millimetre. With identical parameters, their recipes no longer
    // differ from those of WGS 84 by that trace.
    if (parameters.dx == 0.0 && parameters.dy == 0.0 && parameters.dz == 0.0 && parameters.rx == 0.0 &&
        parameters.ry == 0.0 && parameters.rz == 0.0 && parameters.ds == 0.0 &&
        std::fabs(parameters.a - wgs84.a) < 0.001 && std::fabs(parameters.b - wgs84.b) < 0.001)
        parameters = wgs84;

    // Geographic systems end here, as the linear unit and the projection parameters below apply to
    // projected ones.
    if (!projected) {
        system.recipe = geographicRecipe(parameters);
        return system;
    }
    // The linear unit: metres in one unit.
    double metres = 1.0;
    // A missing unit means metres. The limits also keep the value above zero, which the division
    // 1.0 / metres further down relies on.
    if (const Node* unit = crs->child("UNIT");
        unit && (!unit->number(1, metres) || metres < 0.001 || metres > 100000.0))
        return refuse(" in the unit '" + unit->text(0) + "' of " + unit->text(1) + " metres");
    // Origins in degrees, offsets in the unit.
    static const Bounded kParameters[] = {{"central_meridian", 0.0, -180.0, 180.0},
                                          {"latitude_of_origin", 0.0, -90.0, 90.0},
                                          {"scale_factor", 1.0, 0.5, 2.0},
                                          {"false_easting", 0.0, -1e8, 1e8},
                                          {"false_northing", 0.0, -1e8, 1e8}};
    double values[5] = {};
    // The two offsets are bounded in metres but kept in the file's unit: 1640416.67 feet of 0.3048
    // metres are checked as about 500000.
    for (std::size_t i = 0; i < 5; ++i) {
        const Bounded& bounded = kParameters[i];
        const double scale = i >= 3 ? metres : 1.0;
        // The fallback serves an absent parameter; one that is present but unreadable or out of
        // bounds is refused.
        values[i] = bounded.fallback;
        const Node* node = parameterNode(*crs, bounded.name);
        if (node && (!node->number(1, values[i]) || !(values[i] * scale >= bounded.low) ||
                     !(values[i] * scale <= bounded.high)))
            return refuse(" with its parameter '" + node->text(0) + "' at " + node->text(1));
    }
    // The last argument is units per metre, about 3.2808 for a foot of 0.3048 metres, and goes
    // with the offsets still being in that unit.
    system.recipe =
        transverseMercatorRecipe(parameters, values[0], values[1], values[2], values[3], values[4], 1.0 / metres);
    return system;
}

// Order matters: steps are compared pair by pair. Recipes without a readable step are not the same
// as anything, not even as themselves.
bool sameSystem(const std::string& first, const std::string& second)
{
    struct Step {
        std::string name;
        std::vector<double> values;
    };
    // Splits a recipe into steps of the form [name(value,value). A bracket without its pair of
    // parentheses empties the whole list, which makes the comparison fail rather than run on part
    // of a recipe.
    const auto steps = [](const std::string& recipe) {
        std::vector<Step> out;
        for (std::size_t at = recipe.find('['); at != std::string::npos; at = recipe.find('[', at + 1)) {
            const std::size_t open = recipe.find('(', at), close = recipe.find(')', at);
            if (open == std::string::npos || close == std::string::npos || close < open)
                return std::vector<Step>();
            Step step{squeezed(recipe.substr(at + 1, open - at - 1)), {}};
            const std::string values = recipe.substr(open + 1, close - open - 1);
            for (std::size_t from = 0; from < values.size();) {
                // The last value has no comma after it, so its end is the length of the text; from
                // then passes that length and the loop stops.
                const std::size_t comma = std::min(values.find(',', from), values.size());
                step.values.push_back(std::strtod(values.substr(from, comma - from).c_str(), nullptr));
                from = comma + 1;
            }
            out.push_back(std::move(step));
        }
        return out;
    };
    const std::vector<Step> a = steps(first), b = steps(second);
    if (a.empty() || a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].values.size() != b[i].values.size())
            return false;
        for (std::size_t j = 0; j < a[i].values.size(); ++j) {
            const double x = a[i].values[j], y = b[i].values[j];
            // The tolerance is relative above 1 and absolute below: about 0.064 for an axis of
            // 6378137, but 1e-8 for a scale factor of 0.9996. Written as a negated test so that a
            // NaN counts as different.
            if (!(std::fabs(x - y) <= 1e-8 * std::max({1.0, std::fabs(x), std::fabs(y)})))
                return false;
        }
    }
    return true;
}

} // namespace meatparser_private
