#pragma once

// The positions of an extract's nodes while its ways are read, kept in a temporary file rather
// than in memory: the nodes are written out as they come (sorted by id, as extracts list them),
// then the file is mapped for the ways and searched through a small index of its pages. The
// pages a stretch of ways has read are given back to the system now and then, so that the
// memory the store takes stays about the same however many nodes the extract has.

#include "tools/scratch_file.h"

#include <osmium/handler.hpp>
#include <osmium/osm/location.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace osmium {
class Node;
class Way;
} // namespace osmium

namespace sheetgen {

class NodeLocations : public osmium::handler::Handler {
public:
    // The file is made (and at once unlinked) in the folder; throws std::runtime_error when it
    // cannot be.
    explicit NodeLocations(const std::filesystem::path& folder = std::filesystem::temp_directory_path());

    // Keeps a node's position (an undefined one too, which locates nothing). Throws
    // std::runtime_error when the file cannot be written.
    void set(std::int64_t id, const osmium::Location& location);
    // The position of a node kept, undefined for any other.
    osmium::Location get(std::int64_t id);

    // As a handler: the nodes are kept, the ways get the positions of their nodes.
    void node(const osmium::Node& node);
    void way(osmium::Way& way);

    std::size_t size() const { return m_count; }

private:
    struct Record {
        std::int64_t id;
        std::int32_t x;
        std::int32_t y;
    };
    // Writes out the records kept so far.
    void writePending();
    void seal();

    ScratchFile m_file;
    std::vector<Record> m_pending;
    std::size_t m_count = 0;
    bool m_sorted = true;
    std::int64_t m_last = 0;
    bool m_sealed = false;
    // After sealing: the mapped records and the first id of each page of them.
    const Record* m_records = nullptr;
    std::vector<std::int64_t> m_pageFirst;
    std::size_t m_questions = 0;
};

} // namespace sheetgen
