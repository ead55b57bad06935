// OpenStreetMap extracts (XML, gzip XML or PBF) into features: tagged nodes become icons, ways
// lines, and closed ways that a category of areas takes become areas. A way also becomes a line
// of each other category that the tags of a relation holding it fall into (administrative
// boundaries are often drawn only as relations). Coastline ways and the extract's box are kept
// for the sea when asked for.

#include "common/unicode.h"
#include "tools/sheet_builder.h"

#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace sheetgen {

namespace {

constexpr double kUnitsPerDegree = 3600000.0;

TmPoint<int> point(const osmium::Location& location)
{
    return TmPoint<int>(static_cast<int>(std::lround(location.lon() * kUnitsPerDegree)),
                        static_cast<int>(std::lround(location.lat() * kUnitsPerDegree)));
}

// The tags of every tagged relation that holds ways, by member way.
class RelationHandler : public osmium::handler::Handler {
public:
    void relation(const osmium::Relation& relation)
    {
        if (relation.tags().empty())
            return;
        const std::size_t index = tags.size();
        bool holdsWays = false;
        for (const osmium::RelationMember& member : relation.members())
            if (member.type() == osmium::item_type::way) {
                members[member.ref()].push_back(index);
                holdsWays = true;
            }
        if (!holdsWays)
            return;
        Tags own;
        for (const osmium::Tag& tag : relation.tags())
            own.emplace_back(tag.key(), tag.value());
        tags.push_back(std::move(own));
    }

    std::map<osmium::object_id_type, std::vector<std::size_t>> members;
    std::vector<Tags> tags;
};

class FeatureHandler : public osmium::handler::Handler {
public:
    FeatureHandler(SheetBuilder& builder, const RelationHandler& relations, Coastline* coastline)
        : m_builder(builder), m_relations(relations), m_coastline(coastline)
    {
    }

    void node(const osmium::Node& node)
    {
        if (!node.location().valid())
            return;
        if (m_coastline) {
            const TmPoint<int> p = point(node.location());
            m_extent = TmRect<int>(std::min(m_extent.x0, p.x), std::min(m_extent.y0, p.y), std::max(m_extent.x1, p.x),
                                   std::max(m_extent.y1, p.y));
        }
        if (node.tags().empty())
            return;
        take(dmIcon, node.id(), node.tags(), {point(node.location())});
    }

    void way(const osmium::Way& way)
    {
        std::vector<TmPoint<int>> points;
        points.reserve(way.nodes().size());
        for (const osmium::NodeRef& ref : way.nodes())
            if (ref.location().valid())
                points.push_back(point(ref.location()));
        if (points.size() < 2)
            return;
        if (m_coastline) {
            const char* natural = way.tags().get_value_by_key("natural");
            if (natural && std::strcmp(natural, "coastline") == 0)
                m_coastline->ways.push_back({way.id(), points});
        }
        int own = -1;
        if (way.is_closed() && points.size() >= 4)
            own = take(dmArea, way.id(), way.tags(), points);
        if (own < 0)
            own = take(dmLine, way.id(), way.tags(), points);
        takeFromRelations(way.id(), own, points);
    }

    std::size_t taken() const { return m_taken; }
    const TmRect<int>& extent() const { return m_extent; }

private:
    // The line of each category, other than the way's own, that its relations fall into; of
    // several relations of one category the one of the lowest model.
    void takeFromRelations(osmium::object_id_type id, int own, const std::vector<TmPoint<int>>& points)
    {
        const auto found = m_relations.members.find(id);
        if (found == m_relations.members.end())
            return;
        std::map<int, Feature> best;
        for (const std::size_t relation : found->second) {
            Feature feature;
            const int category = m_builder.classify(dmLine, m_relations.tags[relation], feature);
            if (category < 0 || category == own)
                continue;
            const auto [at, added] = best.try_emplace(category, feature);
            if (!added && feature.model < at->second.model)
                at->second = feature;
        }
        for (auto& [category, feature] : best) {
            feature.points = points;
            feature.sourceId = id;
            m_builder.add(category, std::move(feature));
            ++m_taken;
        }
    }

    int take(DataMeaning kind, osmium::object_id_type id, const osmium::TagList& tagList,
             std::vector<TmPoint<int>> points)
    {
        m_tags.clear();
        for (const osmium::Tag& tag : tagList)
            m_tags.emplace_back(tag.key(), tag.value());
        Feature feature;
        const int category = m_builder.classify(kind, m_tags, feature);
        if (category < 0)
            return -1;
        feature.points = std::move(points);
        feature.sourceId = id;
        if (const char* name = tagList.get_value_by_key("name"))
            feature.name = velm::unicode::fromUtf8(name);
        if (const char* ref = tagList.get_value_by_key("ref"))
            feature.ref = velm::unicode::fromUtf8(ref);
        m_builder.add(category, std::move(feature));
        ++m_taken;
        return category;
    }

    SheetBuilder& m_builder;
    const RelationHandler& m_relations;
    Coastline* m_coastline;
    TmRect<int> m_extent;
    Tags m_tags;
    std::size_t m_taken = 0;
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

std::size_t readOsm(const std::filesystem::path& file, SheetBuilder& builder, Coastline* coastline)
{
    using Index = osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
    Index index;
    osmium::handler::NodeLocationsForWays<Index> locations(index);
    locations.ignore_errors();
    RelationHandler relations;
    osmium::io::Reader relationReader(file.string(), osmium::osm_entity_bits::relation);
    osmium::apply(relationReader, relations);
    relationReader.close();
    FeatureHandler handler(builder, relations, coastline);
    osmium::io::Reader reader(file.string(), osmium::osm_entity_bits::node | osmium::osm_entity_bits::way);
    const osmium::Box declared = reader.header().box();
    osmium::apply(reader, locations, handler);
    reader.close();
    // The box the extract declares, else the extent of its nodes.
    if (coastline) {
        coastline->box = handler.extent();
        if (declared.valid()) {
            const TmPoint<int> sw = point(declared.bottom_left()), ne = point(declared.top_right());
            coastline->box = TmRect<int>(sw.x, sw.y, ne.x, ne.y);
        }
    }
    return handler.taken();
}

} // namespace sheetgen
