// Makes a large OpenStreetMap extract for scale measurements by tiling real extracts: each tile is
// a copy of every input with its ids shifted past all earlier tiles and its coordinates moved to
// a cell of its own, until the output holds at least the asked number of ways.
//   make_large_extract <out.osm.pbf> <ways> <extract>...
// The output is ordered as extracts are (nodes, then ways, then relations, each by tile), so
// readers that keep node locations for ways work on it as on any extract.

#include <osmium/builder/osm_object_builder.hpp>
#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/io/any_output.hpp>
#include <osmium/visitor.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The largest id of each kind and the extent of the nodes of one input.
struct Extent : osmium::handler::Handler {
    void node(const osmium::Node& node)
    {
        maxId[0] = std::max(maxId[0], node.id());
        if (node.location().valid())
            box.extend(node.location());
    }
    void way(const osmium::Way& way)
    {
        maxId[1] = std::max(maxId[1], way.id());
        ++ways;
    }
    void relation(const osmium::Relation& relation) { maxId[2] = std::max(maxId[2], relation.id()); }
    osmium::object_id_type maxId[3] = {0, 0, 0};
    osmium::Box box;
    std::size_t ways = 0;
};

// Copies one kind of object of an input into the output, shifted.
class Copier : public osmium::handler::Handler {
public:
    Copier(osmium::io::Writer& writer, const osmium::object_id_type* shift, double dLon, double dLat)
        : m_writer(writer), m_shift(shift), m_dLon(dLon), m_dLat(dLat)
    {
    }

    void node(const osmium::Node& node)
    {
        {
            osmium::builder::NodeBuilder builder(m_buffer);
            builder.set_id(node.id() + m_shift[0]).set_version(1);
            if (node.location().valid())
                builder.set_location(osmium::Location(node.location().lon() + m_dLon, node.location().lat() + m_dLat));
            copyTags(builder, node.tags());
        }
        commit();
    }

    void way(const osmium::Way& way)
    {
        {
            osmium::builder::WayBuilder builder(m_buffer);
            builder.set_id(way.id() + m_shift[1]).set_version(1);
            {
                osmium::builder::WayNodeListBuilder nodes(builder);
                for (const osmium::NodeRef& ref : way.nodes())
                    nodes.add_node_ref(ref.ref() + m_shift[0]);
            }
            copyTags(builder, way.tags());
        }
        commit();
    }

    void relation(const osmium::Relation& relation)
    {
        {
            osmium::builder::RelationBuilder builder(m_buffer);
            builder.set_id(relation.id() + m_shift[2]).set_version(1);
            {
                osmium::builder::RelationMemberListBuilder members(builder);
                for (const osmium::RelationMember& member : relation.members()) {
                    const int kind = member.type() == osmium::item_type::node ? 0
                                     : member.type() == osmium::item_type::way ? 1
                                                                                : 2;
                    members.add_member(member.type(), member.ref() + m_shift[kind], member.role());
                }
            }
            copyTags(builder, relation.tags());
        }
        commit();
    }

    void flush()
    {
        if (m_buffer.committed() > 0)
            m_writer(std::move(m_buffer));
        m_buffer = osmium::memory::Buffer(kBufferSize, osmium::memory::Buffer::auto_grow::yes);
    }

private:
    static constexpr std::size_t kBufferSize = 1 << 20;

    template <typename Builder> void copyTags(Builder& parent, const osmium::TagList& tags)
    {
        osmium::builder::TagListBuilder builder(parent);
        for (const osmium::Tag& tag : tags)
            builder.add_tag(tag.key(), tag.value());
    }

    void commit()
    {
        m_buffer.commit();
        if (m_buffer.committed() > kBufferSize - 4096)
            flush();
    }

    osmium::io::Writer& m_writer;
    const osmium::object_id_type* m_shift;
    double m_dLon, m_dLat;
    osmium::memory::Buffer m_buffer{kBufferSize, osmium::memory::Buffer::auto_grow::yes};
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: make_large_extract <out.osm.pbf> <ways> <extract>...\n");
        return 2;
    }
    const std::size_t wanted = std::strtoull(argv[2], nullptr, 10);
    std::vector<std::string> inputs(argv + 3, argv + argc);
    try {
        // Ids are shifted by the largest id of any input, per kind; each tile's inputs lie side by
        // side in a row of cells one degree apart, the tiles in rows.
        osmium::object_id_type stride[3] = {0, 0, 0};
        std::vector<Extent> extents(inputs.size());
        std::size_t waysPerTile = 0;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            osmium::io::Reader reader(inputs[i]);
            osmium::apply(reader, extents[i]);
            reader.close();
            for (int k = 0; k < 3; ++k)
                stride[k] = std::max(stride[k], extents[i].maxId[k] + 1);
            waysPerTile += extents[i].ways;
        }
        if (waysPerTile == 0) {
            std::fprintf(stderr, "make_large_extract: the extracts hold no ways\n");
            return 1;
        }
        const std::size_t tiles = (wanted + waysPerTile - 1) / waysPerTile;
        osmium::io::Header header;
        header.set("generator", "make_large_extract");
        osmium::io::Writer writer(argv[1], header, osmium::io::overwrite::allow);
        const osmium::osm_entity_bits::type kinds[] = {osmium::osm_entity_bits::node, osmium::osm_entity_bits::way,
                                                        osmium::osm_entity_bits::relation};
        for (const osmium::osm_entity_bits::type kind : kinds)
            for (std::size_t tile = 0; tile < tiles; ++tile)
                for (std::size_t i = 0; i < inputs.size(); ++i) {
                    const osmium::object_id_type shift[3] = {
                        static_cast<osmium::object_id_type>(tile * inputs.size() + i) * stride[0],
                        static_cast<osmium::object_id_type>(tile * inputs.size() + i) * stride[1],
                        static_cast<osmium::object_id_type>(tile * inputs.size() + i) * stride[2]};
                    // Cell (i, tile) from 10° east, 30° north, each one degree wide and high, in
                    // columns of 40 tiles 10° apart; a column that would pass 180° east goes round
                    // to the west, so that every position stays a valid one however many tiles.
                    const osmium::Box& box = extents[i].box;
                    const double column = static_cast<double>(tile / 40) * 10.0;
                    const double round =
                        360.0 * std::floor((10.0 + column + static_cast<double>(inputs.size()) + 180.0) / 360.0);
                    const double dLon = 10.0 + static_cast<double>(i) - box.bottom_left().lon();
                    const double dLat = 30.0 + static_cast<double>(tile % 40) - box.bottom_left().lat();
                    Copier copier(writer, shift, dLon + column - round, dLat);
                    osmium::io::Reader reader(inputs[i], kind);
                    osmium::apply(reader, copier);
                    reader.close();
                    copier.flush();
                }
        writer.close();
        std::printf("%s: %zu tiles of %zu ways\n", argv[1], tiles, waysPerTile);
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "make_large_extract: %s\n", ex.what());
        return 1;
    }
    return 0;
}
