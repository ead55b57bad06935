#include "road_tags.h"

#include "routing/routing_flags.h"

#include <osmium/osm/tag.hpp>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace graph_builder {

using routing::RoutingFlags;

namespace {

struct RoadKind {
    const char* highway;
    unsigned roadClass;
};

constexpr RoadKind kRoads[] = {
    {"motorway", RoutingFlags::frcMotorway},
    {"motorway_link", RoutingFlags::frcMotorway},
    {"trunk", RoutingFlags::frcMajorRoad},
    {"trunk_link", RoutingFlags::frcMajorRoad},
    {"primary", RoutingFlags::frcOtherMajorRoad},
    {"primary_link", RoutingFlags::frcOtherMajorRoad},
    {"secondary", RoutingFlags::frcSecondaryRoad},
    {"secondary_link", RoutingFlags::frcSecondaryRoad},
    {"tertiary", RoutingFlags::frcLocalConnectingRoad},
    {"tertiary_link", RoutingFlags::frcLocalConnectingRoad},
    {"unclassified", RoutingFlags::frcLocalRoadHighImportance},
    {"residential", RoutingFlags::frcLocalRoad},
    {"living_street", RoutingFlags::frcLocalRoad},
    {"service", RoutingFlags::frcLocalRoadMinorImportance},
    {"road", RoutingFlags::frcOtherRoad},
};

// The limits a country's law sets where no sign posts one, as "maxspeed" (or "maxspeed:type",
// "source:maxspeed") names them: "DK:urban", "FR:rural", "DE:motorway", "DE:zone30",
// "DE:living_street". Rows with an empty country hold the limits of countries not listed.
struct ImplicitLimit {
    const char* country;
    const char* kind;
    unsigned kmh; // 0: no limit
};

constexpr ImplicitLimit kImplicitLimits[] = {
    {"", "urban", 50},        {"", "rural", 90},       {"", "trunk", 110},      {"", "motorway", 130},
    {"", "living_street", 7}, {"", "walk", 7},         {"", "zone30", 30},      {"", "zone20", 20},
    {"AT", "rural", 100},     {"CH", "rural", 80},     {"CH", "motorway", 120}, {"DE", "rural", 100},
    {"DE", "motorway", 0},    {"DE", "trunk", 0},      {"DK", "rural", 80},     {"FR", "rural", 80},
    {"GB", "nsl_single", 97}, {"GB", "nsl_dual", 113}, {"GB", "motorway", 113}, {"NL", "rural", 80},
    {"NL", "motorway", 100},  {"BE", "rural", 70},     {"SE", "rural", 70},     {"NO", "rural", 80},
    {"NO", "motorway", 110},  {"RU", "urban", 60},     {"RU", "motorway", 110}, {"UA", "motorway", 130},
    {"PL", "motorway", 140},  {"IT", "trunk", 110},    {"ES", "motorway", 120}, {"PT", "motorway", 120},
};

struct Implicit {
    unsigned kmh = 0; // 0: no limit
    bool urban = false;
};

// The limit that a value like "DK:urban" names; none for a posted number.
std::optional<Implicit> implicitLimit(const char* value)
{
    if (!value)
        return std::nullopt;
    const char* colon = std::strchr(value, ':');
    const std::string country = colon ? std::string(value, colon) : std::string();
    std::string kind = colon ? colon + 1 : value;
    // "zone:30", "zone30" and "30" after "zone" all name a zone of that speed.
    if (kind.rfind("zone", 0) == 0) {
        std::string digits;
        for (const char c : kind)
            if (std::isdigit(static_cast<unsigned char>(c)))
                digits += c;
        if (!digits.empty())
            return Implicit{static_cast<unsigned>(std::atoi(digits.c_str())), true};
    }
    if (!colon && kind != "walk")
        return std::nullopt;
    const ImplicitLimit* found = nullptr;
    for (const ImplicitLimit& limit : kImplicitLimits)
        if (kind == limit.kind && (country == limit.country || (!*limit.country && !found)))
            found = &limit;
    if (!found)
        return std::nullopt;
    return Implicit{found->kmh, kind == "urban" || kind == "living_street"};
}

unsigned categoryOf(double kmh)
{
    // The category whose speed is nearest the posted one in travel time (seconds per kilometre),
    // so that a street signed 30 or 40 km/h is timed near its limit, not at the 15 km/h below
    // it, and a road signed 80 km/h not at 65.
    unsigned category = 0;
    for (unsigned c = 1; c < 7; ++c)
        if (std::abs(1 / kmh - 1.0 / kCategoryTop[c]) < std::abs(1 / kmh - 1.0 / kCategoryTop[category]))
            category = c;
    return category;
}

// The km/h a "maxspeed" value posts: kNoLimit for "none", 0 for none posted.
double postedKmh(const char* maxspeed)
{
    if (isOneOf(maxspeed, {"none"}))
        return kNoLimit;
    if (isOneOf(maxspeed, {"walk"}))
        return 7;
    if (!maxspeed)
        return 0;
    char* end = nullptr;
    double kmh = std::strtod(maxspeed, &end);
    if (end == maxspeed || !std::isfinite(kmh) || kmh <= 0)
        return 0;
    if (std::strstr(end, "mph"))
        kmh *= 1.609344;
    return kmh;
}

} // namespace

bool isOneOf(const char* value, std::initializer_list<const char*> texts)
{
    if (!value)
        return false;
    for (const char* text : texts) {
        if (std::strcmp(value, text) == 0)
            return true;
    }
    return false;
}

std::optional<unsigned> roadClassOf(const osmium::TagList& tags)
{
    if (isOneOf(tags["area"], {"yes"}))
        return std::nullopt;
    if (const char* highway = tags["highway"]) {
        for (const RoadKind& kind : kRoads) {
            if (std::strcmp(highway, kind.highway) == 0)
                return kind.roadClass;
        }
        return std::nullopt;
    }
    if (isOneOf(tags["route"], {"ferry"}))
        return isOneOf(tags["railway"], {"rail"}) ? RoutingFlags::frcTrainFerry : RoutingFlags::frcBoatFerry;
    return std::nullopt;
}

// A number at the start of a tag value, in metres or tonnes; feet and inches as 12'6".
std::optional<double> measure(const char* value)
{
    if (!value)
        return std::nullopt;
    char* end = nullptr;
    double number = std::strtod(value, &end);
    if (end == value || !std::isfinite(number) || number <= 0)
        return std::nullopt;
    if (*end == '\'') {
        const double inches = std::strtod(end + 1, nullptr);
        number = number * 0.3048 + inches * 0.0254;
    } else if (std::strstr(end, "ft")) {
        number *= 0.3048;
    } else if (std::strstr(end, "lbs")) {
        number *= 0.00045359237;
    }
    return number;
}

// The speed category of a road's tags, and whether its limit is that of a built-up area.
unsigned speedCategory(const osmium::TagList& tags, bool& urban, double* posted)
{
    urban = false;
    const char* maxspeed = tags["maxspeed"];
    std::optional<Implicit> implicit = implicitLimit(maxspeed);
    if (!maxspeed)
        for (const char* key : {"maxspeed:type", "source:maxspeed", "zone:maxspeed"})
            if (!implicit)
                implicit = implicitLimit(tags[key]);
    double kmh = 0;
    if (implicit) {
        urban = implicit->urban;
        kmh = implicit->kmh == 0 ? kNoLimit : implicit->kmh;
    }
    if (!implicit || (maxspeed && !implicitLimit(maxspeed)))
        kmh = postedKmh(maxspeed);
    if (posted)
        *posted = kmh;
    return kmh == 0 || kmh >= kNoLimit ? 7 : categoryOf(kmh);
}

unsigned categoryNotAbove(double kmh)
{
    unsigned category = 0;
    while (category < 7 && kCategoryTop[category + 1] <= kmh + 0.5)
        ++category;
    return category;
}

unsigned urbanCategory()
{
    // Town roads without a sign are never timed above the town limit.
    return categoryNotAbove(kUrbanSpeed);
}

bool isBuiltUpLand(const osmium::TagList& tags)
{
    return isOneOf(tags["landuse"], {"residential", "commercial", "retail"});
}

bool isBuiltUp(const osmium::TagList& tags)
{
    return isBuiltUpLand(tags) ||
           isOneOf(tags["place"], {"city", "town", "village", "hamlet", "suburb", "quarter", "neighbourhood"});
}

bool isTownStreet(const osmium::TagList& tags)
{
    return isOneOf(tags["highway"], {"residential", "living_street"});
}

double builtUpReach(const osmium::TagList& tags)
{
    // About the radius of the built-up core that a place of the kind names: a city's centre, a
    // town's, a village's few streets; a district of a city stands among others.
    static constexpr std::pair<const char*, double> kReach[] = {
        {"city", 2500}, {"town", 1200}, {"suburb", 1000}, {"borough", 1000}, {"village", 500},
        {"quarter", 600}, {"neighbourhood", 300}};
    const char* place = tags["place"];
    if (!place)
        return 0;
    for (const auto& [kind, metres] : kReach)
        if (std::strcmp(place, kind) == 0)
            return metres;
    return 0;
}

unsigned directionCode(const osmium::TagList& tags)
{
    const char* oneway = tags["oneway"];
    if (isOneOf(oneway, {"yes", "true", "1"}))
        return RoutingFlags::dcForward;
    if (isOneOf(oneway, {"-1", "reverse"}))
        return RoutingFlags::dcBackward;
    if (isOneOf(oneway, {"no", "false", "0"}))
        return RoutingFlags::dcBoth;
    if (isOneOf(tags["junction"], {"roundabout", "circular"}) || isOneOf(tags["highway"], {"motorway"}))
        return RoutingFlags::dcForward;
    return RoutingFlags::dcBoth;
}

} // namespace graph_builder
