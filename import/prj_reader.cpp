#include "import/prj_reader.h"

#include "import/mapinfo_coordsys.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace meatparser_private {

namespace {

// One element of the text: a keyword with its values, each a quoted text, a number or an element.
struct Node {
    std::string keyword;
    std::vector<std::string> texts; // quoted texts and numbers, in order
    std::vector<Node> children;

    const Node* child(const char* name) const
    {
        for (const Node& node : children)
            if (node.keyword == name)
                return &node;
        return nullptr;
    }
    double number(std::size_t index, double fallback = 0.0) const
    {
        if (index >= texts.size())
            return fallback;
        char* end = nullptr;
        const double value = std::strtod(texts[index].c_str(), &end);
        return end && *end == '\0' && end != texts[index].c_str() ? value : fallback;
    }
    std::string text(std::size_t index) const { return index < texts.size() ? texts[index] : std::string(); }
};

class Reader {
public:
    explicit Reader(const std::string& text) : m_text(text) {}

    bool read(Node& node, int depth = 0)
    {
        skipBlanks();
        const std::size_t start = m_at;
        while (m_at < m_text.size() && (std::isalnum(static_cast<unsigned char>(m_text[m_at])) || m_text[m_at] == '_'))
            ++m_at;
        node.keyword = upper(m_text.substr(start, m_at - start));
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
                const std::size_t start2 = m_at;
                while (m_at < m_text.size() && std::string("0123456789+-.eE").find(m_text[m_at]) != std::string::npos)
                    ++m_at;
                node.texts.push_back(m_text.substr(start2, m_at - start2));
            } else {
                Node child;
                if (!read(child, depth + 1))
                    return false;
                node.children.push_back(std::move(child));
            }
        }
    }

private:
    void skipBlanks()
    {
        while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at])))
            ++m_at;
    }
    static std::string upper(std::string text)
    {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
        return text;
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

// Datums that coincide with WGS 84 within a metre or two, as map data takes them.
bool likeWgs84(const std::string& datum)
{
    const std::string name = squeezed(datum.rfind("D_", 0) == 0 ? datum.substr(2) : datum);
    static const char* const kNames[] = {"wgs1984", "wgs84", "worldgeodeticsystem1984", "northamerican1983", "nad83",
                                         "geocentricdatumofaustralia1994", "gda1994", "gda94",
                                         "geocentricdatumofaustralia2020", "gda2020",
                                         "europeanterrestrialreferencesystem1989", "etrs1989", "etrs89",
                                         "newzealandgeodeticdatum2000", "nzgd2000", "sirgas2000", "itrf2000",
                                         "itrf2008", "itrf2014"};
    return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* known) { return name == known; });
}

double parameter(const Node& system, const char* name, double fallback)
{
    const std::string wanted = squeezed(name);
    for (const Node& node : system.children)
        if (node.keyword == "PARAMETER" && squeezed(node.text(0)) == wanted)
            return node.number(1, fallback);
    return fallback;
}

} // namespace

DeclaredSystem readDeclaredSystem(const std::string& text)
{
    DeclaredSystem system;
    Node root;
    Reader reader(text);
    if (!reader.read(root) || (root.keyword != "GEOGCS" && root.keyword != "PROJCS")) {
        system.refusal = "a coordinate system that is not written as GEOGCS[...] or PROJCS[...]";
        return system;
    }
    system.name = root.text(0);
    const Node* geographic = root.keyword == "GEOGCS" ? &root : root.child("GEOGCS");
    const Node* datum = geographic ? geographic->child("DATUM") : nullptr;
    const Node* spheroid = datum ? datum->child("SPHEROID") : nullptr;
    if (!spheroid) {
        system.refusal = "the coordinate system '" + system.name + "' without its datum and ellipsoid";
        return system;
    }
    DatumParameters parameters;
    const double a = spheroid->number(1), flattening = spheroid->number(2);
    parameters.a = a;
    parameters.b = flattening == 0.0 ? a : a * (1.0 - 1.0 / flattening);
    if (!(a > 6000000.0 && a < 7000000.0) || !(parameters.b > 6000000.0)) {
        system.refusal = "the coordinate system '" + system.name + "' on the ellipsoid '" + spheroid->text(0) + "'";
        return system;
    }
    const DatumParameters wgs84 = wgs84Parameters();
    if (const Node* shift = datum->child("TOWGS84")) {
        parameters.dx = shift->number(0);
        parameters.dy = shift->number(1);
        parameters.dz = shift->number(2);
    } else if (!likeWgs84(datum->text(0))) {
        // Placing it as if it were WGS 84 would move every point by up to hundreds of metres.
        system.refusal = "the coordinate system '" + system.name + "' on the datum '" + datum->text(0) +
                         "', whose shift to WGS 84 the file does not give";
        return system;
    }
    // An ellipsoid that is WGS 84's to the millimetre, without a shift, is WGS 84.
    if (parameters.dx == 0.0 && parameters.dy == 0.0 && parameters.dz == 0.0 &&
        std::fabs(parameters.a - wgs84.a) < 0.001 && std::fabs(parameters.b - wgs84.b) < 0.001)
        parameters = wgs84;
    if (const Node* meridian = geographic->child("PRIMEM"); meridian && meridian->number(1) != 0.0) {
        system.refusal = "the coordinate system '" + system.name + "' with the prime meridian '" +
                         meridian->text(0) + "'";
        return system;
    }

    if (&root == geographic) {
        const Node* unit = root.child("UNIT");
        if (unit && std::fabs(unit->number(1) - 0.0174532925199433) > 1e-9) {
            system.refusal = "the coordinate system '" + system.name + "' in the angle unit '" + unit->text(0) + "'";
            return system;
        }
        system.recipe = geographicRecipe(parameters);
        return system;
    }
    const Node* projection = root.child("PROJECTION");
    const std::string kind = projection ? projection->text(0) : std::string();
    const std::string squeezedKind = squeezed(kind);
    if (squeezedKind != "transversemercator" && squeezedKind != "gausskruger") {
        system.refusal = "the projection '" + system.name + "' (" + (kind.empty() ? std::string("unnamed") : kind) + ")";
        return system;
    }
    // The linear unit: metres in one unit.
    const Node* unit = root.child("UNIT");
    const double metres = unit ? unit->number(1, 1.0) : 1.0;
    if (!(metres > 0.0)) {
        system.refusal = "the projection '" + system.name + "' in the unit '" + unit->text(0) + "'";
        return system;
    }
    system.recipe = transverseMercatorRecipe(
        parameters, parameter(root, "central_meridian", 0.0), parameter(root, "latitude_of_origin", 0.0),
        parameter(root, "scale_factor", 1.0), parameter(root, "false_easting", 0.0),
        parameter(root, "false_northing", 0.0), 1.0 / metres);
    return system;
}

} // namespace meatparser_private
