// OpenStreetMap extracts (XML, gzip XML or PBF) into features: tagged nodes become icons, ways
// lines, and closed ways that a category of areas takes become areas. A way also becomes a line
// of each other category that the tags of a relation holding it fall into (administrative
// boundaries are often drawn only as relations). Multipolygon relations become areas with their
// holes cut in. A point of interest mapped as an area (a closed way or a multipolygon whose tags
// name one) also becomes an icon at a point inside it. Coastline ways and the extract's box are
// kept for the sea when asked for.

#include "common/log_file.h"
#include "common/unicode.h"
#include "tools/area_rings.h"
#include "tools/node_locations.h"
#include "tools/road_network.h"
#include "tools/sheet_builder.h"

#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <malloc.h>

namespace sheetgen {

namespace {

constexpr double kUnitsPerDegree = 3600000.0;

TmPoint<int> point(const osmium::Location& location)
{
    return TmPoint<int>(static_cast<int>(std::lround(location.lon() * kUnitsPerDegree)),
                        static_cast<int>(std::lround(location.lat() * kUnitsPerDegree)));
}

void readTags(const osmium::TagList& list, Tags& tags)
{
    tags.clear();
    for (const osmium::Tag& tag : list)
        tags.emplace_back(tag.key(), tag.value());
}

Tags tagsOf(const osmium::TagList& list)
{
    Tags tags;
    readTags(list, tags);
    return tags;
}

const char* valueOf(const Tags& tags, const char* key)
{
    for (const auto& [k, v] : tags)
        if (k == key)
            return v.c_str();
    return nullptr;
}

// The tags of a multipolygon as those of an area: a road or square mapped as one is an area, as
// if it said so.
Tags areaTagsOf(const Tags& tags)
{
    Tags area = tags;
    if (valueOf(tags, "highway") && !valueOf(tags, "area"))
        area.emplace_back("area", "yes");
    return area;
}

// A postcode as the postcode tables hold it: upper case, without spaces; empty for none.
std::wstring postcodeText(const char* value)
{
    std::wstring code;
    if (!value)
        return code;
    for (const wchar_t c : velm::unicode::fromUtf8(value))
        if (!std::iswspace(static_cast<wint_t>(c)))
            code.push_back(static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c))));
    return code;
}

// The postcode of a postcode area ("boundary=postal_code"): its "postal_code", else its
// "addr:postcode", else its "ref"; empty for any other object.
std::wstring postcodeOfArea(const osmium::TagList& tags)
{
    const char* boundary = tags.get_value_by_key("boundary");
    if (!boundary || std::strcmp(boundary, "postal_code") != 0)
        return {};
    for (const char* key : {"postal_code", "addr:postcode", "ref"})
        if (const std::wstring code = postcodeText(tags.get_value_by_key(key)); !code.empty())
            return code;
    return {};
}

// A multipolygon relation: its own tags and its member ways. Under the old tagging the relation
// carries no tags of its own beyond its type, and the area takes those of its outer way.
struct Multipolygon {
    osmium::object_id_type id = 0;
    Tags tags;
    std::vector<osmium::object_id_type> ways;
    std::vector<osmium::object_id_type> outers;
    bool oldStyle = false;
};

// The tags of every tagged relation that holds ways and makes them lines of the map, by member way,
// and the multipolygons.
class RelationHandler : public osmium::handler::Handler {
public:
    explicit RelationHandler(const SheetBuilder& builder) : m_builder(builder) {}

    void relation(const osmium::Relation& relation)
    {
        if (relation.tags().empty())
            return;
        const char* type = relation.tags().get_value_by_key("type");
        const bool multipolygon = type && std::strcmp(type, "multipolygon") == 0;
        if (multipolygon)
            addMultipolygon(relation);
        if (multipolygon || (type && std::strcmp(type, "boundary") == 0)) {
            addSettlement(relation);
            addPostcodeArea(relation);
        }
        // Only a relation whose tags make its ways lines of a category other than the roads gives
        // them anything (routes and most others give none, and hold many ways).
        Tags own = tagsOf(relation.tags());
        Feature probe;
        const int category = m_builder.classify(dmLine, own, probe);
        if (category < 0 || m_builder.rules()[static_cast<std::size_t>(category)].network)
            return;
        const auto index = static_cast<std::uint32_t>(tags.size());
        bool holdsWays = false;
        for (const osmium::RelationMember& member : relation.members())
            if (member.type() == osmium::item_type::way) {
                members.emplace_back(member.ref(), index);
                holdsWays = true;
            }
        if (!holdsWays)
            return;
        tags.push_back(std::move(own));
    }

    // Once all relations are read (see seal): per member way, the relations that give it a line
    // (their index into tags, in the order read). A flat sorted list: the boundaries and routes of
    // a large extract hold millions of ways, which a map would keep at many times the size.
    std::vector<std::pair<osmium::object_id_type, std::uint32_t>> members;
    std::vector<Tags> tags;

    void seal() { std::sort(members.begin(), members.end()); }

    // The relations that give the way a line, as a range of members.
    auto relationsOf(osmium::object_id_type way) const
    {
        return std::equal_range(members.begin(), members.end(), std::pair(way, std::uint32_t(0)),
                                [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    std::vector<Multipolygon> multipolygons;
    // The member ways of the multipolygons and settlements; the outer ways of those tagged the
    // old way; the multipolygons (tagged the new way) of each member way.
    std::unordered_set<osmium::object_id_type> areaWays;
    std::unordered_set<osmium::object_id_type> oldStyleOuters;
    std::unordered_map<osmium::object_id_type, std::vector<std::size_t>> multipolygonsOf;
    // Towns mapped as relations: their names and member ways.
    struct SettlementArea {
        osmium::object_id_type id = 0;
        std::wstring name;
        std::vector<osmium::object_id_type> ways;
        bool district = false; // of a municipality: a town only where no municipality holds a point
    };
    std::vector<SettlementArea> settlements;
    // Postcode areas mapped as relations: their postcodes (as names) and member ways.
    std::vector<SettlementArea> postcodeAreas;

private:
    const SheetBuilder& m_builder;

    void addPostcodeArea(const osmium::Relation& relation)
    {
        const std::wstring code = postcodeOfArea(relation.tags());
        if (code.empty())
            return;
        SettlementArea area{relation.id(), code, {}};
        for (const osmium::RelationMember& member : relation.members())
            if (member.type() == osmium::item_type::way) {
                area.ways.push_back(member.ref());
                areaWays.insert(member.ref());
            }
        if (!area.ways.empty())
            postcodeAreas.push_back(std::move(area));
    }

    void addSettlement(const osmium::Relation& relation)
    {
        const osmium::TagList& tags = relation.tags();
        const char* name = tags.get_value_by_key("name");
        if (!name || !*name ||
            !(isSettlementPlace(tags.get_value_by_key("place")) ||
              isMunicipality(tags.get_value_by_key("boundary"), tags.get_value_by_key("admin_level")) ||
              isDistrict(tags.get_value_by_key("boundary"), tags.get_value_by_key("admin_level"))))
            return;
        SettlementArea area{relation.id(), velm::unicode::fromUtf8(name), {},
                            isDistrict(tags.get_value_by_key("boundary"), tags.get_value_by_key("admin_level"))};
        for (const osmium::RelationMember& member : relation.members())
            if (member.type() == osmium::item_type::way && std::strcmp(member.role(), "subarea") != 0) {
                area.ways.push_back(member.ref());
                areaWays.insert(member.ref());
            }
        if (!area.ways.empty())
            settlements.push_back(std::move(area));
    }

    void addMultipolygon(const osmium::Relation& relation)
    {
        Multipolygon area;
        area.id = relation.id();
        for (const osmium::Tag& tag : relation.tags())
            if (std::strcmp(tag.key(), "type") != 0)
                area.tags.emplace_back(tag.key(), tag.value());
        for (const osmium::RelationMember& member : relation.members())
            if (member.type() == osmium::item_type::way) {
                area.ways.push_back(member.ref());
                if (std::strcmp(member.role(), "inner") != 0)
                    area.outers.push_back(member.ref());
            }
        if (area.ways.empty())
            return;
        area.oldStyle = !area.outers.empty() && std::all_of(area.tags.begin(), area.tags.end(), [](const auto& tag) {
            return tag.first == "name" || tag.first == "created_by" || tag.first == "source" || tag.first == "note";
        });
        for (const osmium::object_id_type way : area.ways)
            areaWays.insert(way);
        if (area.oldStyle)
            oldStyleOuters.insert(area.outers.begin(), area.outers.end());
        else
            for (const osmium::object_id_type way : area.ways)
                multipolygonsOf[way].push_back(multipolygons.size());
        multipolygons.push_back(std::move(area));
    }
};

// The id a point of interest keeps in its table: a node's own id; an area's id negated, those of
// relations below all those of ways, so that the three kinds of source never share an id.
constexpr std::int64_t kRelationIds = std::int64_t(1) << 48;

std::int64_t areaSourceId(bool relation, osmium::object_id_type id)
{
    return relation ? -(kRelationIds + id) : -id;
}

class FeatureHandler : public osmium::handler::Handler {
public:
    FeatureHandler(SheetBuilder& builder, const RelationHandler& relations, Coastline* coastline)
        : m_builder(builder), m_relations(relations), m_coastline(coastline)
    {
    }

    void node(const osmium::Node& node)
    {
        if (!node.location().valid()) {
            // A node with no position is one the extract cut away; one out of range is broken data.
            if (node.location().is_defined()) {
                m_outOfRange.insert(node.id());
                if (m_outOfRange.size() <= kOutOfRangeListed)
                    g_log.warning(false, L"Node %lld lies out of range (%.7f, %.7f): dropped",
                                  static_cast<long long>(node.id()), node.location().lon_without_check(),
                                  node.location().lat_without_check());
            }
            return;
        }
        if (m_coastline) {
            const TmPoint<int> p = point(node.location());
            m_extent = TmRect<int>(std::min(m_extent.x0, p.x), std::min(m_extent.y0, p.y), std::max(m_extent.x1, p.x),
                                   std::max(m_extent.y1, p.y));
        }
        if (node.tags().empty())
            return;
        if (roadnet::stopsMotorVehicles(node.tags()))
            m_details.barriers.push_back(node.id());
        readTags(node.tags(), m_tags);
        const char* place = valueOf(m_tags, "place");
        const char* name = valueOf(m_tags, "name");
        if (isSettlementPlace(place) && name && *name)
            m_details.settlements.push_back({velm::unicode::fromUtf8(name), {}, point(node.location()), place, false});
        takeHouseNumber(m_tags, point(node.location()));
        takePostcode(m_tags, point(node.location()));
        take(dmIcon, node.id(), m_tags, {point(node.location())});
    }

    void way(const osmium::Way& way)
    {
        std::vector<TmPoint<int>> points;
        points.reserve(way.nodes().size());
        m_nodes.clear();
        // Where the extract cut the way, its located nodes fall into runs: where each run starts.
        m_runs.assign(1, 0);
        const char* natural = m_coastline ? way.tags().get_value_by_key("natural") : nullptr;
        const bool coast = natural && std::strcmp(natural, "coastline") == 0;
        std::vector<std::size_t> gaps;
        for (const osmium::NodeRef& ref : way.nodes()) {
            if (ref.location().valid()) {
                points.push_back(point(ref.location()));
                m_nodes.push_back(ref.ref());
                continue;
            }
            if (coast && (gaps.empty() || gaps.back() != points.size()))
                gaps.push_back(points.size());
            if (m_runs.back() != points.size())
                m_runs.push_back(points.size());
            if (m_outOfRange.count(ref.ref()) && ++m_leftOut <= kOutOfRangeListed)
                g_log.warning(false, L"Way %lld: its node %lld lies out of range and is left out",
                              static_cast<long long>(way.id()), static_cast<long long>(ref.ref()));
        }
        const bool complete = points.size() == way.nodes().size();
        // The coast is joined up whole: the sea decides where it left the extract.
        if (coast && !way.nodes().empty())
            m_coastline->ways.push_back(
                {way.id(), points, std::move(gaps), way.nodes().front().ref(), way.nodes().back().ref()});
        if (m_relations.areaWays.count(way.id()))
            m_areaWays[way.id()] = {{way.id(), points},
                                    m_relations.oldStyleOuters.count(way.id()) ? tagsOf(way.tags()) : Tags(),
                                    complete};
        if (points.size() < 2)
            return;
        if (!complete) {
            readTags(way.tags(), m_tags);
            takeRuns(way.id(), points);
            return;
        }
        int own = -1;
        readTags(way.tags(), m_tags);
        const bool area = way.is_closed() && points.size() >= 4;
        if (area)
            takeSettlementWay(points);
        // A postcode stands inside the area that carries it, or in the middle of its line.
        if (const std::wstring code = postcodeOfArea(way.tags()); !code.empty() && area)
            m_details.postcodes.push_back({code, pointInside(points)});
        else
            takePostcode(m_tags, area ? pointInside(points) : middleOf(points));
        // The outer way of an old-style multipolygon is drawn by the relation, with its holes; so
        // is a member way tagged as the relation is (drawn again on its own, it would fill the
        // relation's holes), unless the relation cannot be built.
        if (area && drawnByItsRelation(way.id(), m_tags)) {
            m_areaWays[way.id()].tags = m_tags;
            own = 0;
        } else if (area && !m_relations.oldStyleOuters.count(way.id())) {
            own = take(dmArea, way.id(), m_tags, points);
            takePointOfArea(areaSourceId(false, way.id()), m_tags, points);
            if (valueOf(m_tags, "addr:housenumber"))
                takeHouseNumber(m_tags, pointInside(points));
        }
        if (own < 0)
            own = take(dmLine, way.id(), m_tags, points, &m_nodes);
        takeFromRelations(way.id(), own, points);
    }

    // A way the extract cut: each run of its located nodes is a line of its own, so that no line
    // is drawn straight across the nodes that are missing (the routing graph reads the same runs).
    // Its area, which no longer closes, is not drawn.
    void takeRuns(osmium::object_id_type id, const std::vector<TmPoint<int>>& points)
    {
        const std::vector<osmium::object_id_type> nodes = std::move(m_nodes);
        bool postcode = false;
        m_runs.push_back(points.size());
        for (std::size_t r = 0; r + 1 < m_runs.size(); ++r) {
            const std::size_t first = m_runs[r], end = m_runs[r + 1];
            if (end - first < 2)
                continue;
            std::vector<TmPoint<int>> run(points.begin() + static_cast<std::ptrdiff_t>(first),
                                          points.begin() + static_cast<std::ptrdiff_t>(end));
            m_nodes.assign(nodes.begin() + static_cast<std::ptrdiff_t>(first),
                           nodes.begin() + static_cast<std::ptrdiff_t>(end));
            if (!postcode) {
                takePostcode(m_tags, middleOf(run));
                postcode = true;
            }
            const int own = take(dmLine, id, m_tags, run, &m_nodes);
            takeFromRelations(id, own, run);
        }
    }

    // Said once for an extract with more nodes out of range than the log lists one by one.
    void sayOutOfRange() const
    {
        if (m_outOfRange.size() > kOutOfRangeListed || m_leftOut > kOutOfRangeListed)
            g_log.warning(false,
                          L"%zu nodes lie out of range and were dropped, %zu times left out of ways: the first %zu "
                          L"of each are listed",
                          m_outOfRange.size(), m_leftOut, kOutOfRangeListed);
    }

    // The areas of the towns mapped as relations; those that reach beyond the extract are left
    // to their place nodes.
    void takeSettlements()
    {
        for (const RelationHandler::SettlementArea& relation : m_relations.settlements) {
            std::vector<RingWay> ways;
            bool missing = false;
            for (const osmium::object_id_type id : relation.ways) {
                const auto found = m_areaWays.find(id);
                if (found == m_areaWays.end() || !found->second.complete)
                    missing = true;
                else
                    ways.push_back(found->second.ring);
            }
            std::string problem;
            std::vector<Polygon> polygons = missing ? std::vector<Polygon>() : assemblePolygons(ways, problem);
            if (!polygons.empty())
                m_details.settlements.push_back({relation.name, std::move(polygons), {0, 0}, {}, relation.district});
        }
        // A postcode area gives its postcode a point inside each of its parts.
        for (const RelationHandler::SettlementArea& relation : m_relations.postcodeAreas) {
            std::vector<RingWay> ways;
            for (const osmium::object_id_type id : relation.ways)
                if (const auto found = m_areaWays.find(id); found != m_areaWays.end() && found->second.complete)
                    ways.push_back(found->second.ring);
            std::string problem;
            for (const Polygon& polygon : assemblePolygons(ways, problem))
                m_details.postcodes.push_back({relation.name, pointInside(bridgeHoles(polygon))});
        }
    }

    // The multipolygons from the member ways kept while reading. A multipolygon whose rings do not
    // close is logged and skipped; the outer ways of an old-style one are then drawn as before.
    void takeMultipolygons()
    {
        int built = 0, incomplete = 0;
        for (const Multipolygon& relation : m_relations.multipolygons) {
            std::vector<RingWay> ways;
            bool missing = false;
            for (const osmium::object_id_type id : relation.ways) {
                const auto found = m_areaWays.find(id);
                if (found == m_areaWays.end() || !found->second.complete)
                    missing = true;
                else
                    ways.push_back(found->second.ring);
            }
            std::string problem;
            std::vector<Polygon> polygons;
            if (missing) {
                // Usual at the edge of an extract: the relation reaches beyond it.
                ++incomplete;
                problem = "some of its ways or their nodes are not in the extract";
            } else {
                polygons = assemblePolygons(ways, problem);
                if (polygons.empty() && problem.empty())
                    problem = "its rings enclose no area";
            }
            const Tags areaTags = areaTagsOf(relation.tags);
            const Tags* tags = &areaTags;
            if (relation.oldStyle) {
                tags = nullptr;
                for (const osmium::object_id_type outer : relation.outers)
                    if (const auto found = m_areaWays.find(outer);
                        found != m_areaWays.end() && !found->second.tags.empty()) {
                        tags = &found->second.tags;
                        break;
                    }
            }
            if (!problem.empty()) {
                m_details.brokenMultipolygons += !missing;
                // Real extracts hold a few: ways cut short by the tool that made the extract, an
                // inner ring left open by a mapper. Said, not warned of: the data is as it is.
                if (!missing)
                    g_log.info(false, L"Multipolygon %lld: %ls: skipped", static_cast<long long>(relation.id),
                               velm::unicode::fromUtf8(problem).c_str());
                takeOuterWays(relation);
                continue;
            }
            if (!tags)
                continue;
            ++built;
            const Ring* largest = nullptr;
            double largestArea = 0;
            for (const Polygon& polygon : polygons) {
                int skipped = 0;
                Ring ring = bridgeHoles(polygon, &skipped);
                if (skipped)
                    g_log.info(false, L"Multipolygon %lld: %d holes lie in no ring: left out",
                               static_cast<long long>(relation.id), skipped);
                m_details.multipolygonAreas += take(dmArea, relation.id, *tags, ring) >= 0;
                if (std::abs(signedArea(polygon.outer)) > largestArea) {
                    largestArea = std::abs(signedArea(polygon.outer));
                    largest = &polygon.outer;
                }
            }
            if (largest) {
                const Ring ring = polygons.size() == 1 ? bridgeHoles(polygons.front()) : *largest;
                takePointOfArea(areaSourceId(true, relation.id), *tags, ring);
                if (valueOf(*tags, "addr:housenumber"))
                    takeHouseNumber(*tags, pointInside(ring));
                takePostcode(*tags, pointInside(ring));
            }
        }
        if (!m_relations.multipolygons.empty())
            g_log.info(false, L"Multipolygons: %d drawn, %d reach beyond the extract, %d do not close", built,
                       incomplete, static_cast<int>(m_details.brokenMultipolygons));
    }

    std::size_t taken() const { return m_taken; }
    const TmRect<int>& extent() const { return m_extent; }
    OsmDetails& details() { return m_details; }

private:
    struct AreaWay {
        RingWay ring;
        Tags tags;
        // Every node of the way is in the extract.
        bool complete = false;
    };

    // A town mapped as a closed way.
    void takeSettlementWay(const Ring& points)
    {
        const char* name = valueOf(m_tags, "name");
        if (!name || !*name ||
            !(isSettlementPlace(valueOf(m_tags, "place")) ||
              isMunicipality(valueOf(m_tags, "boundary"), valueOf(m_tags, "admin_level")) ||
              isDistrict(valueOf(m_tags, "boundary"), valueOf(m_tags, "admin_level"))))
            return;
        m_details.settlements.push_back({velm::unicode::fromUtf8(name), {Polygon{points, {}}}, {0, 0}, {},
                                         isDistrict(valueOf(m_tags, "boundary"), valueOf(m_tags, "admin_level"))});
    }

    // Whether a closed way is one of the member ways of a multipolygon that the map shows as the
    // way would be shown (the same category and model): the relation draws it.
    bool drawnByItsRelation(osmium::object_id_type id, const Tags& tags)
    {
        const auto found = m_relations.multipolygonsOf.find(id);
        if (found == m_relations.multipolygonsOf.end())
            return false;
        Feature own;
        const int category = m_builder.classify(dmArea, tags, own);
        if (category < 0)
            return false;
        for (const std::size_t index : found->second) {
            Feature shared;
            if (m_builder.classify(dmArea, areaTagsOf(m_relations.multipolygons[index].tags), shared) == category &&
                shared.model == own.model)
                return true;
        }
        return false;
    }

    // The ways that a multipolygon which could not be built would have drawn (its outer ways
    // when tagged the old way, its member ways tagged as it is), each an area of its own.
    void takeOuterWays(const Multipolygon& relation)
    {
        for (const osmium::object_id_type outer : relation.oldStyle ? relation.outers : relation.ways) {
            const auto found = m_areaWays.find(outer);
            if (found == m_areaWays.end() || found->second.tags.empty() || m_drawnAlone.count(outer))
                continue;
            m_drawnAlone.insert(outer);
            const Ring& points = found->second.ring.points;
            if (points.size() >= 4 && points.front() == points.back()) {
                take(dmArea, outer, found->second.tags, points);
                takePointOfArea(areaSourceId(false, outer), found->second.tags, points);
            }
        }
    }

    void takePostcode(const Tags& tags, const TmPoint<int>& at)
    {
        if (const std::wstring code = postcodeText(valueOf(tags, "addr:postcode")); !code.empty())
            m_details.postcodes.push_back({code, at});
    }

    void takeHouseNumber(const Tags& tags, const TmPoint<int>& at)
    {
        const char* number = valueOf(tags, "addr:housenumber");
        const char* street = valueOf(tags, "addr:street");
        if (!number || !street || !*number)
            return;
        const char* town = valueOf(tags, "addr:city");
        if (!town || !*town)
            town = valueOf(tags, "addr:place");
        m_details.houseNumbers.push_back({at, velm::unicode::fromUtf8(number), velm::unicode::fromUtf8(street),
                                          town ? velm::unicode::fromUtf8(town) : std::wstring()});
    }

    // An icon inside an area whose tags name a point of interest; a place drawn as an area (a
    // suburb, an island) is a region, not a point.
    void takePointOfArea(std::int64_t id, const Tags& tags, const Ring& ring)
    {
        Feature probe;
        if (valueOf(tags, "place") || m_builder.classify(dmIcon, tags, probe) < 0)
            return;
        m_details.areaPoints += take(dmIcon, id, tags, {pointInside(ring)}) >= 0;
    }

    // The line of each category, other than the way's own and the roads, that its relations fall into; of
    // several relations of one category the one of the lowest model.
    void takeFromRelations(osmium::object_id_type id, int own, const std::vector<TmPoint<int>>& points)
    {
        const auto [first, last] = m_relations.relationsOf(id);
        if (first == last)
            return;
        std::map<int, Feature> best;
        for (auto member = first; member != last; ++member) {
            const std::size_t relation = member->second;
            Feature feature;
            const int category = m_builder.classify(dmLine, m_relations.tags[relation], feature);
            // A road is a road by its own tags: the ways of a street's relation, a square's outline
            // or a building beside it are none.
            if (category < 0 || category == own || m_builder.rules()[static_cast<std::size_t>(category)].network)
                continue;
            const auto [at, added] = best.try_emplace(category, feature);
            if (!added && feature.model < at->second.model)
                at->second = feature;
        }
        for (auto& [category, feature] : best) {
            feature.points = points;
            feature.sourceId = id;
            m_builder.add(category, std::move(feature),
                          m_builder.rules()[static_cast<std::size_t>(category)].network ? m_nodes
                                                                                        : std::vector<std::int64_t>());
            ++m_taken;
        }
    }

    // nodes: the node ids of the points of a way's line.
    int take(DataMeaning kind, std::int64_t id, const Tags& tags, std::vector<TmPoint<int>> points,
             const std::vector<osmium::object_id_type>* nodes = nullptr)
    {
        Feature feature;
        const int category = m_builder.classify(kind, tags, feature);
        if (category < 0)
            return -1;
        feature.points = std::move(points);
        std::vector<std::int64_t> nodeIds;
        if (nodes && m_builder.rules()[static_cast<std::size_t>(category)].network) {
            nodeIds = *nodes;
            // The signposts of a link road: where it leads.
            const char* highway = valueOf(tags, "highway");
            const char* destination = valueOf(tags, "destination");
            const char* ref = valueOf(tags, "destination:ref");
            if (highway && std::strstr(highway, "_link") && (destination || ref)) {
                Signs signs;
                if (destination)
                    signs.destination = velm::unicode::fromUtf8(destination);
                if (ref)
                    signs.destinationRef = velm::unicode::fromUtf8(ref);
                feature.signs = m_builder.keep(std::move(signs));
            }
            // A street that names its town itself.
            const char* town = valueOf(tags, "addr:city");
            if (!town || !*town)
                town = valueOf(tags, "addr:place");
            if (town && *town)
                feature.area = velm::unicode::fromUtf8(town);
        }
        feature.sourceId = id;
        if (const char* name = valueOf(tags, "name"))
            feature.name = velm::unicode::fromUtf8(name);
        // A number has a digit ("D 6007", "A 8"); a "ref" without one is a name put in the wrong
        // field ("Rue du Mont Agel"), which names the road when its "name" does not.
        if (const char* ref = valueOf(tags, "ref")) {
            if (std::any_of(ref, ref + std::strlen(ref), [](char c) { return c >= '0' && c <= '9'; }))
                feature.ref = velm::unicode::fromUtf8(ref);
            else if (feature.name.empty())
                feature.name = velm::unicode::fromUtf8(ref);
        }
        m_builder.add(category, std::move(feature), std::move(nodeIds));
        ++m_taken;
        return category;
    }

    SheetBuilder& m_builder;
    const RelationHandler& m_relations;
    Coastline* m_coastline;
    TmRect<int> m_extent;
    Tags m_tags;
    std::vector<osmium::object_id_type> m_nodes; // of the way being read, parallel to its points
    std::vector<std::size_t> m_runs;             // where its runs of located nodes start
    std::size_t m_taken = 0;
    std::unordered_set<osmium::object_id_type> m_outOfRange;
    // A broken extract can have millions of nodes out of range: the log lists the first ones.
    static constexpr std::size_t kOutOfRangeListed = 100;
    std::size_t m_leftOut = 0;
    std::map<osmium::object_id_type, AreaWay> m_areaWays;
    std::unordered_set<osmium::object_id_type> m_drawnAlone;
    OsmDetails m_details;
};

} // namespace

std::string extractDate(const std::filesystem::path& file)
{
    osmium::io::Reader reader(file.string(), osmium::osm_entity_bits::nothing);
    const osmium::io::Header header = reader.header();
    reader.close();
    for (const char* key : {"osmosis_replication_timestamp", "timestamp"}) {
        const std::string value = header.get(key);
        if (value.size() >= 10)
            return value.substr(0, 10);
    }
    return {};
}

std::size_t readOsm(const std::filesystem::path& file, SheetBuilder& builder, Coastline* coastline, OsmDetails* details)
{
    RelationHandler relations(builder);
    osmium::io::Reader relationReader(file.string(), osmium::osm_entity_bits::relation, osmium::io::read_meta::no);
    osmium::apply(relationReader, relations);
    relationReader.close();
    relations.seal();
    // The reader's threads leave their buffers in arenas of their own: given back before the
    // nodes and ways are read.
    malloc_trim(0);
    FeatureHandler handler(builder, relations, coastline);
    NodeLocations locations;
    osmium::io::Reader reader(file.string(), osmium::osm_entity_bits::node | osmium::osm_entity_bits::way,
                              osmium::io::read_meta::no);
    const osmium::Box declared = reader.header().box();
    osmium::apply(reader, locations, handler);
    reader.close();
    handler.sayOutOfRange();
    handler.takeMultipolygons();
    handler.takeSettlements();
    if (details)
        *details = std::move(handler.details());
    // The box the extract declares, else the extent of its nodes.
    if (coastline) {
        coastline->box = coastline->extent = handler.extent();
        if (declared.valid()) {
            const TmPoint<int> sw = point(declared.bottom_left()), ne = point(declared.top_right());
            coastline->box = TmRect<int>(sw.x, sw.y, ne.x, ne.y);
            coastline->declared = true;
        }
    }
    return handler.taken();
}

} // namespace sheetgen
