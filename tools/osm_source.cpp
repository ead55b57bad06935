// OpenStreetMap extracts (XML, gzip XML or PBF) into features: tagged nodes become icons, ways
// lines, and closed ways that a category of areas takes become areas.

#include "common/unicode.h"
#include "tools/sheet_builder.h"

#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>

#include <cmath>

namespace sheetgen {

namespace {

constexpr double kUnitsPerDegree = 3600000.0;

class FeatureHandler : public osmium::handler::Handler {
public:
    explicit FeatureHandler(SheetBuilder& builder) : m_builder(builder) {}

    void node(const osmium::Node& node)
    {
        if (node.tags().empty() || !node.location().valid())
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
        if (way.is_closed() && points.size() >= 4 && take(dmArea, way.id(), way.tags(), points))
            return;
        take(dmLine, way.id(), way.tags(), std::move(points));
    }

    std::size_t taken() const { return m_taken; }

private:
    static TmPoint<int> point(const osmium::Location& location)
    {
        return TmPoint<int>(static_cast<int>(std::lround(location.lon() * kUnitsPerDegree)),
                            static_cast<int>(std::lround(location.lat() * kUnitsPerDegree)));
    }

    bool take(DataMeaning kind, osmium::object_id_type id, const osmium::TagList& tagList,
              std::vector<TmPoint<int>> points)
    {
        m_tags.clear();
        for (const osmium::Tag& tag : tagList)
            m_tags.emplace_back(tag.key(), tag.value());
        Feature feature;
        const int category = m_builder.classify(kind, m_tags, feature);
        if (category < 0)
            return false;
        feature.points = std::move(points);
        feature.sourceId = id;
        if (const char* name = tagList.get_value_by_key("name"))
            feature.name = velm::unicode::fromUtf8(name);
        if (const char* ref = tagList.get_value_by_key("ref"))
            feature.ref = velm::unicode::fromUtf8(ref);

        m_builder.add(category, std::move(feature));
        ++m_taken;
        return true;
    }

    SheetBuilder& m_builder;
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

std::size_t readOsm(const std::filesystem::path& file, SheetBuilder& builder)
{
    using Index = osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
    Index index;
    osmium::handler::NodeLocationsForWays<Index> locations(index);
    locations.ignore_errors();
    FeatureHandler handler(builder);
    osmium::io::Reader reader(file.string(), osmium::osm_entity_bits::node | osmium::osm_entity_bits::way);
    osmium::apply(reader, locations, handler);
    reader.close();
    return handler.taken();
}

} // namespace sheetgen
