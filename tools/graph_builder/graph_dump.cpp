/*
 * Lists a routing graph file from two views of it: the raw bytes, which give the offsets, the
 * escape marks and the turn tables, and the loaded reader, which gives the decoded edges and the
 * speeds. The reader has to accept the file first; the header counts then go through the shared
 * layout function to find where each part begins. Output is streamed as it is produced, so a
 * record that fails to decode ends a listing whose earlier lines are already written.
 */
#include "graph_dump.h"

#include "routing/graph_data.h"

#include "common/exception.h"
#include "common/unicode.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace graph_builder {

using namespace routing::graph_format;

namespace {

std::string hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

} // namespace

bool dumpGraph(const std::string& path, std::ostream& out)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // The graph gets a pointer to this pool, so the pool is declared first and destroyed last.
    routing::MemPool2 pool(1 << 20, 1);
    routing::GraphData2 graph;
    // The size test comes first because the code below reads past the first 8 bytes; a file that
    // cannot be opened yields no bytes and is refused here too.
    if (bytes.size() < 8 || !graph.load(velm::unicode::fromUtf8(path), &pool)) {
        out << path << ": not a routing graph file this reader accepts\n";
        return false;
    }
    const std::uint32_t version = graph.version();
    // Skips magic and version, then the marker word where the version has one, so the counts begin
    // at byte 12 with a marker and at byte 8 without.
    const unsigned char* header = bytes.data() + 8 + (hasFlagByteMarker(version) ? 4 : 0);
    const std::uint32_t edges = le32(header);
    header += hasExtraCount(version) ? 8 : 4;
    const std::uint32_t allowed = le32(header);
    const std::uint32_t prohibited = le32(header + 4);
    const Layout parts = layout(version, edges, graph.extraCount(), allowed, prohibited);

    out << path << ": version " << version << ", flag-byte marker " << graph.flagByteValid() << ", " << edges
        << " edges, " << graph.extraCount() << " extra records, " << allowed << " allowed turns, " << prohibited
        << " prohibited turns\n";
    out << "record base " << parts.recordBase << "\n";
    try {
        for (std::uint32_t i = 0; i < edges; ++i) {
            const std::uint64_t at =
                parts.recordBase + std::uint64_t(i) * (packedForm(version) ? kPackedRecord : kPlainRecord);
            out << "edge " << i << " at " << at;
            // A packed record whose 16-bit length is 0 is an escape: its last two fields hold the
            // high and low half of an extra record's index. Halves 1 and 2 give 1 * 65536 + 2 =
            // 65538.
            if (packedForm(version) && le16(&bytes[at]) == 0) {
                const std::uint32_t extra = std::uint32_t(le16(&bytes[at + 6])) << 16 | le16(&bytes[at + 8]);
                out << " (extra record " << extra << " at " << parts.extraBase + std::uint64_t(extra) * kExtraRecord
                    << ")";
            }
            // The reader takes edge numbers, two per edge, so record i is asked for by its even
            // number 2i.
            const EdgeRecord record = graph.readEdge(2 * i);
            out << ": length " << record.length << " dm, flags " << hex(record.flags) << ", next at first node "
                << record.nextAtFirst << ", next at last node " << record.nextAtLast << "\n";
        }
    } catch (const velm::exception& ex) {
        out << "damaged record: " << ex.what() << "\n";
        return false;
    }
    out << "speed table at " << parts.speedTable << " (km/h by speed index)\n";
    for (unsigned row = 0; row < 256; row += 16) {
        out << "  " << row << ":";
        for (unsigned i = row; i < row + 16; ++i)
            out << " " << unsigned(graph.speed(i));
        out << "\n";
    }
    out << "allowed turns at " << parts.allowedTurns << "\n";
    out << "prohibited turns at " << parts.prohibitedTurns << "\n";
    // One index runs through both tables, since the prohibited turns follow the allowed ones
    // directly at 8 bytes a turn. With 3 allowed turns, k = 3 is the first prohibited one, 24
    // bytes in.
    for (std::uint32_t k = 0; k < allowed + prohibited; ++k) {
        const unsigned char* turn = &bytes[parts.allowedTurns + 8 * std::uint64_t(k)];
        out << (k < allowed ? "  allowed " : "  prohibited ") << le32(turn) << " -> " << le32(turn + 4) << "\n";
    }
    out << "end at " << parts.end << "\n";
    return true;
}

} // namespace graph_builder
