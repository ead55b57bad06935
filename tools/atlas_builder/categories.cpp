// The tags of a source object to a category and model of the sample map document.

#include "tools/atlas_builder/atlas_parts.h"

#include "common/number.h"

#include <algorithm>

namespace atlasgen::build {

namespace {

// Gives the value of the first pair with this key. A missing key and a key with an empty value
// both come back as an empty string, so callers only test empty().
std::string tag(const sheetgen::Tags& tags, const char* key)
{
    for (const auto& [k, v] : tags)
        if (k == key)
            return v;
    return {};
}

// Compares whole values, case included: a combined value such as "city;town" matches neither.
bool oneOf(const std::string& value, std::initializer_list<const char*> values)
{
    return std::any_of(values.begin(), values.end(), [&](const char* v) { return value == v; });
}

struct ValueModel {
    const char* value;
    int model;
};

// A linear search in which the first matching row wins. The caller picks otherwise so that a miss
// can be told from a hit: -1, or a model that no row of the table uses.
template <std::size_t N> int modelOf(const ValueModel (&table)[N], const std::string& value, int otherwise)
{
    for (const ValueModel& row : table)
        if (value == row.value)
            return row.model;
    return otherwise;
}

} // namespace

// The first matching test decides for an object with several tags, so the order of the branches is
// part of the result. Read model and value only when the return is not -1: failing paths may leave
// a partial value or a model of -1 behind.
int classifyTags(DataMeaning kind, const sheetgen::Tags& tags, int& model, std::string& value)
{
    // The forest branch sets no model of its own and relies on this zero.
    model = 0;
    if (kind == dmIcon) {
        // A place tag settles the matter: a value not listed below gives -1 even when the object
        // also has an amenity, shop or tourism tag.
        if (!(value = tag(tags, "place")).empty()) {
            if (oneOf(value, {"city", "town", "village"}))
                model = value == "city" ? 0 : value == "town" ? 1 : 2;
            else if (oneOf(value, {"suburb", "quarter", "neighbourhood"}))
                model = 3;
            else if (oneOf(value, {"hamlet", "locality", "isolated_dwelling"}))
                model = 4;
            else
                return -1;
            return 40;
        }
        const std::string amenity = tag(tags, "amenity"), shop = tag(tags, "shop"), tourism = tag(tags, "tourism");
        if (amenity.empty() && shop.empty() && tourism.empty())
            return -1;
        // The text comes from the first tag present, but the model may come from a later one: an
        // unlisted amenity with tourism "hotel" keeps the amenity as value and gets model 8.
        value = !amenity.empty() ? amenity : !shop.empty() ? shop : tourism;
        static const ValueModel amenities[] = {{"fuel", 0},       {"parking", 1},      {"hospital", 2},
                                               {"clinic", 2},     {"pharmacy", 3},     {"police", 4},
                                               {"school", 5},     {"college", 5},      {"university", 5},
                                               {"restaurant", 6}, {"fast_food", 6},    {"cafe", 7},
                                               {"bar", 7},        {"pub", 7},          {"bank", 9},
                                               {"atm", 9},        {"post_office", 10}, {"place_of_worship", 12},
                                               {"theatre", 13}};
        // 14 marks a miss here and is also the final model when nothing below refines it. A listed
        // amenity is never overridden: a restaurant that is also a hotel stays 6. Among the
        // refinements lodging beats shop, and shop beats museum.
        model = modelOf(amenities, amenity, 14);
        if (model == 14 && oneOf(tourism, {"hotel", "hostel", "guest_house"}))
            model = 8;
        else if (model == 14 && !shop.empty())
            model = 11;
        else if (model == 14 && oneOf(tourism, {"museum", "attraction"}))
            model = 13;
        return tie_deps::kPointsOfInterestCategory;
    }
    if (kind == dmLine) {
        // A square or a road mapped as an area is drawn as one, not as a road along its outline.
        if (tag(tags, "area") == "yes" && !tag(tags, "highway").empty())
            return -1;
        if (!(value = tag(tags, "highway")).empty()) {
            std::string road = value;
            // Link roads share the model of their main road: "motorway_link" (13 characters) is
            // cut to "motorway", model 8, while value keeps the full text. The size test keeps the
            // unsigned subtraction from wrapping on short values.
            if (road.size() > 5 && road.compare(road.size() - 5, 5, "_link") == 0)
                road.resize(road.size() - 5);
            static const ValueModel roads[] = {
                {"path", 0},          {"footway", 0}, {"cycleway", 0}, {"steps", 0},       {"bridleway", 0},
                {"pedestrian", 0},    {"track", 1},   {"service", 2},  {"residential", 3}, {"unclassified", 3},
                {"living_street", 3}, {"road", 3},    {"tertiary", 4}, {"secondary", 5},   {"primary", 6},
                {"trunk", 7},         {"motorway", 8}};
            model = modelOf(roads, road, -1);
            if (model >= 0)
                return 1;
            // An unlisted highway value ends the search, so a railway or waterway tag on the same
            // way is not tried.
            return -1;
        }
        // Ferries, by boat or by train, are roads of the network: they join the roads at their
        // landings and a route may take them.
        if (tag(tags, "route") == "ferry") {
            value = "ferry";
            model = 9;
            return 1;
        }
        if (!(value = tag(tags, "railway")).empty()) {
            if (value == "rail")
                model = 0;
            else if (oneOf(value, {"light_rail", "subway", "narrow_gauge"}))
                model = 1;
            else if (value == "tram")
                model = 2;
            else
                return -1;
            return 16;
        }
        if (!(value = tag(tags, "waterway")).empty()) {
            if (value == "river" || value == "canal")
                model = value == "river" ? 0 : 1;
            else if (value == "stream")
                model = 2;
            else if (oneOf(value, {"drain", "ditch"}))
                model = 3;
            else
                return -1;
            return 13;
        }
        if (tag(tags, "boundary") == "administrative") {
            value = tag(tags, "admin_level");
            // value stays the tag's text; the number only selects the model. Level 4 gives model
            // 1, level 9 gives -1.
            const int level = velm::Number::toInt(value.c_str());
            if (level == 2)
                model = 0;
            else if (level >= 3 && level <= 5)
                model = 1;
            else if (level == 6 || level == 7)
                model = 2;
            else if (level == 8)
                model = 3;
            else
                return -1;
            return 15;
        }
        return -1;
    }
    if (kind != dmArea)
        return -1;
    // "building=no" falls through to the land tests below, which set value anew.
    if (!(value = tag(tags, "building")).empty() && value != "no") {
        model = oneOf(value, {"public", "civic", "government", "school", "hospital", "church", "cathedral",
                              "university", "train_station"})
                    ? 1
                    : 0;
        return 14;
    }
    // Counterpart of the line test that rejects such objects, so a square is taken as an area
    // alone. Any highway value will do here.
    if (tag(tags, "area") == "yes" && !(value = tag(tags, "highway")).empty()) {
        model = 5;
        return 10;
    }
    const std::string natural = tag(tags, "natural"), landuse = tag(tags, "landuse"), leisure = tag(tags, "leisure");
    if (natural == "water" || natural == "bay" || oneOf(landuse, {"reservoir", "basin"}) ||
        tag(tags, "waterway") == "riverbank" || natural == "wetland") {
        // Named by natural first, then landuse; "riverbank" remains when both are empty.
        value = natural.empty() ? landuse.empty() ? "riverbank" : landuse : natural;
        model = natural == "wetland" ? 1 : 0;
        return kWaterAreas;
    }
    if (landuse == "forest" || natural == "wood") {
        value = landuse == "forest" ? landuse : natural;
        return 11;
    }
    if (oneOf(leisure, {"park", "garden"}) || landuse == "grass" || oneOf(leisure, {"pitch", "playground"})) {
        value = !leisure.empty() ? leisure : landuse;
        // Parks and gardens win over grass: a garden with landuse "grass" gets model 1.
        model = oneOf(leisure, {"park", "garden"}) ? 1 : 2;
        return 11;
    }
    static const ValueModel uses[] = {{"residential", 0}, {"commercial", 1}, {"retail", 1},  {"industrial", 2},
                                      {"farmland", 3},    {"meadow", 3},     {"cemetery", 4}};
    // A miss leaves model at -1, so the graveyard branch below must set its own, the same 4 as a
    // cemetery.
    if ((model = modelOf(uses, landuse, -1)) >= 0) {
        value = landuse;
        return 10;
    }
    if (tag(tags, "amenity") == "grave_yard") {
        model = 4;
        value = "grave_yard";
        return 10;
    }
    return -1;
}

} // namespace atlasgen::build
