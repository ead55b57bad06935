/*
 * Turns the text of a MapInfo coordinate system clause into a recipe, a string of bracketed steps,
 * and hands it to a coordinator. MifTokens cuts the clause into tokens; earthRecipe looks its
 * datum number up in kDatums, which leads to the axes in kEllipsoids, and passes both to the
 * recipe builders. These put a datum step in front, then the step for the coordinates and, for
 * units other than metres, a linear step. The tables are constant and the token position is the
 * one state that moves, so tokens must be read in the clause's order.
 */
#include "import/mapinfo_coordsys.h"

#include "common/convertor/coordinator.h"

#include <cstdarg>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace meatparser_private {

namespace {

// The factor counts units per metre, so dividing a length by it gives metres and multiplying
// metres by it gives the unit.
struct Unit {
    const char* name;
    double factor;
};

// Links per metre. A chain has 100 links, so its entry in kUnits is this value divided by 100,
// about 0.0497 chains per metre or 20.117 metres per chain.
constexpr double kLinks = 4.970998196513773;

// How many of each unit make one metre; the table ends with an entry without a name.
constexpr Unit kUnits[] = {
    {"m", 1.0},
    {"km", 0.001},
    {"mm", 1000.0},
    {"cm", 100.0},
    {"mi", 0.0006213711922373339},
    {"yd", 1.0936132983377078},
    {"ft", 3.2808398950131235},
    {"in", 39.37007874015748},
    {"survey foot", 3.2808334366795866},
    {"survey ft", 3.2808334366795866},
    {"nmi", 0.0005399568034557236},
    {"li", kLinks},
    {"ch", kLinks / 100.0},
    {nullptr, 1.0},
};

// The ellipsoid is a number to search for in kEllipsoids, not an index. A row that names an
// ellipsoid missing there makes datumParameters answer false for that datum.
struct Datum {
    int number;
    int ellipsoid;
    double dx, dy, dz;
};

// MapInfo's datums by number with their ellipsoids and the shifts from each to WGS 84. The datums
// that coincide with WGS 84 (104 itself, the GRS 80 datums, the unnamed 0) have no shift; a number
// that is not listed cannot be placed.
constexpr Datum kDatums[] = {
    {0, 0, 0, 0, 0},
    {1, 6, -166, -15, 204},
    {2, 3, -43, -163, 45},
    {3, 4, -150, -251, -2},
    {4, 2, -491, -22, 435},
    {5, 15, -143, -90, -294},
    {6, 6, -160, -8, -300},
    {7, 4, -207, 107, 52},
    {8, 4, 145, 75, -272},
    {9, 4, 114, -116, -333},
    {10, 4, -320, 550, -494},
    {11, 4, 124, -234, -25},
    {12, 2, -133, -48, 148},
    {13, 2, -134, -48, 149},
    {14, 4, -127, -769, 472},
    {15, 7, -73, 213, 296},
    {16, 4, 307, 304, -318},
    {17, 4, -148, 136, 90},
    {18, 4, 298, -304, -375},
    {19, 6, -136, -108, -292},
    {20, 7, -2, 150, 181},
    {21, 6, -263, 6, 431},
    {22, 4, 175, -38, 113},
    {23, 4, -134, 229, -29},
    {24, 4, -206, 172, -6},
    {25, 10, -377, 681, -50},
    {26, 4, 230, -199, -752},
    {27, 4, 211, 147, 111},
    {28, 4, -87, -98, -121},
    {29, 4, -86, -98, -119},
    {30, 4, -133, -321, 50},
    {31, 4, 84, -22, 209},
    {33, 0, 0, 0, 0},
    {34, 7, -100, -248, 259},
    {35, 4, 252, -209, -751},
    {36, 4, 16, 196, 93},
    {37, 4, -73, 46, -86},
    {38, 4, -156, -271, -189},
    {39, 4, -634, -549, -201},
    {40, 11, 214, 836, 303},
    {41, 11, 289, 734, 257},
    {42, 13, 506, -122, 611},
    {43, 4, 208, -435, -229},
    {44, 4, 191, -77, -204},
    {45, 11, -97, 787, 86},
    {46, 4, 145, -187, 103},
    {47, 17, -11, 851, 5},
    {48, 7, 42, 124, 147},
    {49, 6, -90, 40, 88},
    {50, 7, -133, -77, -51},
    {51, 7, -133, -79, -72},
    {52, 6, 41, -220, -134},
    {53, 4, -289, -124, 60},
    {54, 10, 639, 405, 60},
    {55, 16, 31, 146, 47},
    {56, 4, 912, -58, 1227},
    {57, 6, -92, -93, 122},
    {58, 6, -247, -148, 369},
    {59, 6, -249, -156, 381},
    {60, 6, -231, -196, 482},
    {61, 4, -2, 374, 172},
    {62, 7, -8, 160, 176},
    {63, 7, -5, 135, 172},
    {64, 7, -4, 154, 178},
    {65, 7, 1, 140, 165},
    {66, 7, -10, 158, 187},
    {67, 7, 0, 125, 201},
    {68, 7, -7, 152, 178},
    {69, 7, 0, 125, 194},
    {70, 7, -9, 152, 178},
    {71, 7, 11, 114, 195},
    {72, 7, -12, 130, 190},
    {73, 8, -8, 160, 176},
    {74, 0, 0, 0, 0},
    {75, 4, -425, -169, 81},
    {76, 22, -130, 110, -13},
    {77, 7, 61, -285, -181},
    {78, 6, -346, -1, 224},
    {79, 9, 375, -111, 431},
    {80, 4, -307, -92, 127},
    {81, 4, 185, 165, 42},
    {82, 4, -288, 175, -376},
    {83, 7, 11, 72, -101},
    {84, 4, -128, -283, 22},
    {85, 4, 164, 138, -189},
    {86, 4, 94, -948, -1262},
    {87, 4, -225, -65, 9},
    {88, 4, 170, 42, 84},
    {89, 4, -203, 141, 53},
    {90, 4, -355, 16, 74},
    {91, 14, 616, 97, -251},
    {92, 24, -57, 1, -41},
    {93, 19, 7, -10, -26},
    {94, 4, -499, -249, 314},
    {95, 4, -104, 167, -38},
    {96, 11, -689, 691, -46},
    {97, 10, -128, 481, 664},
    {98, 4, -632, 438, -609},
    {99, 6, 51, 391, -36},
    {100, 23, 101, 52, -39},
    {103, 1, 0, 8, 10},
    {104, 0, 0, 0, 0},
    {105, 4, -155, 171, 37},
    {106, 4, -265, 120, -358},
    {107, 30, -168, -60, 320},
    {108, 4, -83, -96, -113},
    {109, 10, 593, 26, 478},
    {110, 4, 81, 120, 129},
    {111, 1, -1, 15, 1},
    {112, 10, 498, -36, 568},
    {113, 4, -303, -62, 105},
    {114, 4, -223, 110, 37},
    {115, 0, 0, 0, 0},
    {116, 0, 0, 0, 0},
    {117, 0, 0, 0, 0},
    {118, 7, -115, 118, 426},
    {119, 6, -270, 13, 62},
    {120, 6, -79, -129, 145},
    {121, 10, -384, 664, -48},
    {122, 10, 374, 150, 588},
    {123, 6, -83, 37, 124},
    {124, 6, 260, 12, -147},
    {125, 6, -7, 215, 225},
    {126, 4, -104, 167, -38},
    {127, 4, -333, -222, 114},
    {128, 10, 682, -203, 480},
    {129, 50, 283, 682, 231},
    {130, 11, 217, 823, 299},
    {131, 11, 198, 881, 317},
    {132, 11, 210, 814, 289},
    {133, 4, -24, -15, 5},
    {134, 4, -794, 119, -298},
    {135, 4, 647, 1777, -1124},
    {136, 6, -130, 29, 364},
    {137, 6, 174, 359, 365},
    {138, 6, -74, -130, 42},
    {139, 6, -186, -93, 310},
    {140, 4, -425, -169, 81},
    {141, 6, -106, -129, 165},
    {142, 6, -148, 51, -291},
    {143, 4, -499, -249, 314},
    {144, 4, -289, -124, 60},
    {145, 6, -88, 4, 101},
    {146, 10, 589, 76, 480},
    {147, 4, -189, -242, -91},
    {148, 6, -73, -247, 227},
    {149, 6, -123, -206, 219},
    {150, 0, 0, 0, 0},
    {152, 0, 0, 0, 0},
    {153, 0, 0, 0, 0},
    {157, 0, 0, 0, 0},
    {1001, 3, 28, -130, -95},
    {-1, 0, 0, 0, 0},
};

// Entries are found by number because the numbers have gaps, such as from 47 to 50. The closing
// entry, number -1, is a sphere that stands for every number not listed, so it must stay last.
struct Ellipsoid {
    int number;
    double a, b;
};

// MapInfo's ellipsoids by number, with their semi-major and semi-minor axes in metres.
constexpr Ellipsoid kEllipsoids[] = {
    {0, 6378137, 6356752.314},
    {1, 6378135, 6356750.52},
    {2, 6378160, 6356774.719},
    {3, 6378245, 6356863.019},
    {4, 6378388, 6356911.946},
    {5, 6378388, 6356911.946},
    {6, 6378249.145, 6356514.87},
    {7, 6378206.4, 6356583.8},
    {8, 6378450.04748448, 6356826.622},
    {9, 6377563.396, 6356256.909},
    {10, 6377397.155, 6356078.963},
    {11, 6377276.345, 6356075.413},
    {12, 6370997, 6370997},
    {13, 6377340.189, 6356034.448},
    {14, 6377483.865, 6356165.383},
    {15, 6378249.145326, 6356514.967},
    {16, 6378249.2, 6356514.997},
    {17, 6377304.063, 6356103.039},
    {18, 6378166, 6356784.284},
    {19, 6378155, 6356773.32},
    {20, 6378150, 6356768.337},
    {21, 6378160, 6356774.516},
    {22, 6378200, 6356818.17},
    {23, 6378270, 6356794.343},
    {24, 6378160, 6356774.719},
    {25, 6378300.583, 6356752.27},
    {26, 6378165, 6356783.287},
    {27, 6378145, 6356759.769},
    {28, 6378137, 6356752.314},
    {29, 6378137.01, 6356752.324},
    {30, 6378249.2, 6356515},
    {31, 6378140, 6356755.304},
    {32, 6378137, 6356752.298},
    {33, 6378157.5, 6356772.228},
    {34, 6376896, 6355834.847},
    {35, 6377492.0176, 6356173.508},
    {36, 6378293.639, 6356617.982},
    {37, 6378249.136, 6356514.958},
    {38, 6378300.79, 6356566.43},
    {39, 6377298.556, 6356097.55},
    {40, 6377301.243, 6356100.231},
    {41, 6378160, 6356774.504},
    {42, 6378145, 6356759.769},
    {43, 6378135, 6356750.52},
    {44, 6378136.2, 6356751.517},
    {45, 6378136.3, 6356751.616},
    {46, 6376523, 6355862.933},
    {47, 6378297, 6356655.847},
    {50, 6377309.613, 6356108.571},
    {51, 6378135, 6356750.305},
    {-1, 6370997, 6370997},
};

// Line ends and the terminating zero are not separators, so a loop that skips separators stops
// there. A run of separators counts as one: "1,,2" holds two tokens, not an empty one between
// them.
bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '(' || c == ')';
}

bool equalNoCase(const std::string& text, const char* keyword)
{
    return strcasecmp(text.c_str(), keyword) == 0;
}

// Callers get a valid entry for every number; an unknown one yields the sphere, recognised by its
// number of -1. Callers that must not place data on the sphere have to test for that.
const Ellipsoid& ellipsoidOf(int number)
{
    for (const Ellipsoid& ellipsoid : kEllipsoids)
        if (ellipsoid.number == number || ellipsoid.number == -1)
            return ellipsoid;
    // Not reached while the table ends with its -1 entry, which matches every number.
    return kEllipsoids[0];
}

// The attribute lets the compiler check the arguments against the pattern.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// The buffer holds 511 characters and the end of a longer text is dropped, so a longer step needs
// a larger buffer. The decimal point is that of the C locale; as commas part the values of a step,
// that locale must use a point.
std::string format(const char* pattern, ...)
{
    char text[512];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

// The factor goes in as the first and fourth of six values, the others being 0. For "km" the step
// is [Linear(0.0010000000000000,0.0,0.0,0.0010000000000000,0.0,0.0)].
std::string linearStep(double factor)
{
    return format("[%s(%.16lf,0.0,0.0,%.16lf,0.0,0.0)]", "Linear", factor, factor);
}

// An origin or a false offset: whole numbers as integers, others with the decimals they need, so
// that an origin at 49°30' is not moved to 50°.
std::string originText(double value)
{
    // The bound keeps the cast within the range of int. 500000.0 becomes "500000", while 49.5 and
    // 3e9 take the other branch and become "49.5" and "3000000000".
    if (std::fabs(value) < 2e9 && value == std::floor(value))
        return format("%d", static_cast<int>(value));
    return format("%.12g", value);
}

// A shift value: with one decimal where that is exact (the form of the common library's own
// recipes), with the digits it needs otherwise; never "-0.0".
std::string shiftText(double value)
{
    // Adding 0.0 turns a negative zero into a positive one; datumStep produces negative zeros when
    // it negates a shift of 0.
    value += 0.0;
    // The tolerance absorbs binary rounding, as most decimals have no exact double: -573.6 times
    // ten lies next to -5736 and is written "-573.6", while 0.814 gives 8.14 and keeps its digits.
    if (std::fabs(value * 10.0 - std::round(value * 10.0)) < 1e-9)
        return format("%.1lf", value);
    return format("%.10g", value);
}

// The shift to WGS 84 of a datum that is not WGS 84 itself; empty for WGS 84. The step takes the
// negated shift; rotations and scale, where there are any, follow the translation.
std::string datumStep(const DatumParameters& parameters)
{
    const bool translation =
        parameters.rx == 0.0 && parameters.ry == 0.0 && parameters.rz == 0.0 && parameters.ds == 0.0;
    // Exact comparison works because the axes are copied from the table, not computed. Ellipsoids
    // 0 and 28 have the same axes, so an unshifted datum on either counts as WGS 84.
    const bool wgs84 = translation && parameters.dx == 0.0 && parameters.dy == 0.0 && parameters.dz == 0.0 &&
                       parameters.a == ellipsoidOf(0).a && parameters.b == ellipsoidOf(0).b;
    if (wgs84)
        return std::string();
    std::string values = format("%.3lf,%.3lf", parameters.a, parameters.b);
    // Datum 1, with ellipsoid 6 and the shifts -166, -15 and 204, gives
    // [Delta(6378249.145,6356514.870,166.0,15.0,-204.0)].
    for (const double value : {parameters.dx, parameters.dy, parameters.dz})
        values += "," + shiftText(-value);
    // The four values are written together or not at all, so the step has five or nine values. The
    // datum table and earthRecipe leave them at 0; they matter for parameters a caller fills in
    // itself.
    if (!translation)
        for (const double value : {parameters.rx, parameters.ry, parameters.rz, parameters.ds})
            values += "," + shiftText(-value);
    return format("[%s(%s)]", "Delta", values.c_str());
}

} // namespace

bool MifTokens::next(std::string& token)
{
    const char* p = m_position;
    while (isSeparator(*p))
        ++p;
    // The position stays on the line end, so further calls answer false too. The token keeps its
    // former content.
    if (*p == '\0' || *p == '\r' || *p == '\n') {
        m_position = p;
        return false;
    }
    // An empty pair of marks gives an empty token and true. Without a closing mark the token takes
    // all the remaining text, as the search does not stop at a line break.
    if (*p == '"') {
        const char* begin = p + 1;
        const char* close = std::strchr(begin, '"');
        const char* end = close ? close : begin + std::strlen(begin);
        token.assign(begin, end);
        m_position = close ? close + 1 : end;
        return true;
    }
    const char* begin = p;
    // The token has at least one character, since separators and line ends were ruled out above. A
    // quotation mark inside it is an ordinary character.
    while (*p && *p != '\r' && *p != '\n' && !isSeparator(*p))
        ++p;
    token.assign(begin, p);
    m_position = p;
    return true;
}

// The token is used up even when it is not a number, so a caller cannot read it again as text.
bool MifTokens::nextInt(int& value)
{
    std::string token;
    return next(token) && readInt(token, value);
}

bool MifTokens::nextDouble(double& value)
{
    std::string token;
    return next(token) && readDouble(token, value);
}

// The plus sign is skipped because from_chars does not accept one; a lone "+" is kept and fails.
// Use the value only after true: "12abc" is refused, but 12 has already been stored. A number too
// large for int is refused as well.
bool readInt(const std::string& token, int& value)
{
    const char* begin = token.c_str() + (token.size() > 1 && token[0] == '+' ? 1 : 0);
    const char* end = token.c_str() + token.size();
    const auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() && result.ptr == end && begin != end;
}

// from_chars ignores the locale, so the decimal sign is a point on every system. It also accepts
// "inf" and "nan", which the last condition refuses.
bool readDouble(const std::string& token, double& value)
{
    const char* begin = token.c_str() + (token.size() > 1 && token[0] == '+' ? 1 : 0);
    const char* end = token.c_str() + token.size();
    const auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() && result.ptr == end && begin != end && std::isfinite(value);
}

// Metres and unknown names both answer false, and callers then leave out the linear step.
bool unitFactor(const std::string& name, double& factor)
{
    factor = 1.0;
    for (const Unit& unit : kUnits) {
        // The test for a name keeps the closing entry's null pointer away from strcasecmp.
        if (unit.name && equalNoCase(name, unit.name)) {
            factor = unit.factor;
            break;
        }
    }
    return factor != 1.0;
}

// The rotations and the scale are not touched, so pass in a fresh structure when they must be 0.
bool datumParameters(int datum, DatumParameters& parameters)
{
    const Datum* found = nullptr;
    for (const Datum& candidate : kDatums) {
        if (candidate.number == datum || candidate.number == -1) {
            found = &candidate;
            break;
        }
    }
    // The closing entry matches every number, so found is never null here; its ellipsoid 0
    // supplies the axes for an unknown datum.
    const Ellipsoid& ellipsoid = ellipsoidOf(found->ellipsoid);
    parameters.dx = found->dx;
    parameters.dy = found->dy;
    parameters.dz = found->dz;
    parameters.a = ellipsoid.a;
    parameters.b = ellipsoid.b;
    return found->number != -1 && ellipsoid.number != -1;
}

// Reads the projection, the datum, the unit and, for a transverse Mercator, five numbers. 8, 79,
// "m", -2, 49, 0.9996012717, 400000, -100000 after "Projection" gives
// [Delta(6377563.396,6356256.909,-375.0,111.0,-431.0)][TMercator(6377563.396,6356256.909,0.9996012717,49,-2,-100000,400000)].
// On false the coordinator is left untouched, and a reason is given only for a datum that cannot
// be placed.
bool earthRecipe(const char* rest, convertor::Coordinator& coordinator, std::string* reason)
{
    MifTokens tokens(rest);
    std::string token;
    int projection = 0, datum = 0;
    if (!tokens.next(token) || !equalNoCase(token, "Projection") || !tokens.nextInt(projection) ||
        !tokens.nextInt(datum))
        return false;
    DatumParameters parameters;
    // 999 and 9999 are not in the table, so both come back as not found; their branches must stand
    // before the general refusal.
    bool found = datumParameters(datum, parameters);
    if (datum == 999) {
        // A datum of the file's own: its ellipsoid and shifts follow the number.
        int ellipsoid = 0;
        // An unknown ellipsoid is refused here, as its axes would otherwise be those of the
        // sphere.
        if (!tokens.nextInt(ellipsoid) || !tokens.nextDouble(parameters.dx) || !tokens.nextDouble(parameters.dy) ||
            !tokens.nextDouble(parameters.dz) || ellipsoidOf(ellipsoid).number == -1)
            return false;
        parameters.a = ellipsoidOf(ellipsoid).a;
        parameters.b = ellipsoidOf(ellipsoid).b;
        found = true;
    } else if (datum == 9999) {
        // Seven parameters and a prime meridian: beyond the datum shift of the conversions.
        if (reason)
            *reason = "the datum 9999 (seven parameters and a prime meridian) is not supported";
        return false;
    } else if (!found) {
        // Placing the data as if it were WGS 84 would move every point by up to hundreds of metres.
        if (reason)
            *reason = "the datum " + std::to_string(datum) + " is not known";
        return false;
    }
    double factor = 1.0;
    // The unit's token is used up whatever it says, so that the numbers after it line up.
    // Geographic clauses may end before it.
    const bool linear = tokens.next(token) && unitFactor(token, factor);

    std::string recipe;
    switch (projection) {
    case 1:
        recipe = geographicRecipe(parameters);
        break;
    // These projections carry the same five numbers and share one step.
    case 8: case 21: case 22: case 23: case 24: {
        double longitude = 0.0, latitude = 0.0, scale = 0.0, easting = 0.0, northing = 0.0;
        if (!tokens.nextDouble(longitude) || !tokens.nextDouble(latitude) || !tokens.nextDouble(scale) ||
            !tokens.nextDouble(easting) || !tokens.nextDouble(northing))
            return false;
        // The clause names longitude before latitude and easting before northing; the TMercator
        // step is written the other way round.
        recipe = transverseMercatorRecipe(parameters, longitude, latitude, scale, easting, northing,
                                          linear ? factor : 1.0);
        break;
    }
    default:
        return false;
    }
    coordinator.setCalculateRecipe(recipe.c_str());
    return true;
}

// Takes the very axes datumStep compares with, so recipes built from these parameters carry no
// datum step.
DatumParameters wgs84Parameters()
{
    DatumParameters parameters;
    parameters.a = ellipsoidOf(0).a;
    parameters.b = ellipsoidOf(0).b;
    return parameters;
}

// On WGS 84 this is just "[Format(3)]".
std::string geographicRecipe(const DatumParameters& parameters)
{
    return datumStep(parameters) + format("[%s(%d)]", "Format", 3);
}

// The factor must not be 0, as the offsets are divided by it: with "ft" a false easting of 500000
// is written as 152400.
std::string transverseMercatorRecipe(const DatumParameters& parameters, double longitude, double latitude,
                                     double scale, double easting, double northing, double factor)
{
    // The false offsets are in the file's unit; the projection works in metres.
    std::string recipe = datumStep(parameters) +
                         format("[%s(%.3lf,%.3lf,%.10lf,%s,%s,%s,%s)]", "TMercator", parameters.a, parameters.b,
                                scale, originText(latitude).c_str(), originText(longitude).c_str(),
                                originText(northing / factor).c_str(), originText(easting / factor).c_str());
    if (factor != 1.0)
        recipe += linearStep(factor);
    return recipe;
}

// Expects "Units" and a unit name, and leaves the rest of the clause unread. "m" gives
// [Flatten(0.0)] alone; another unit from the table adds its linear step.
bool nonEarthRecipe(const char* rest, convertor::Coordinator& coordinator)
{
    // Set before the clause is read, so a refused clause leaves this recipe in place and not one
    // from earlier use.
    coordinator.setCalculateRecipe("[Null()]");
    MifTokens tokens(rest);
    std::string token, unit;
    if (!tokens.next(token) || !equalNoCase(token, "Units") || !tokens.next(unit))
        return false;
    double factor = 1.0;
    std::string recipe = format("[%s(0.0)]", "Flatten");
    if (unitFactor(unit, factor))
        recipe += linearStep(factor);
    coordinator.setCalculateRecipe(recipe.c_str());
    return true;
}

} // namespace meatparser_private
