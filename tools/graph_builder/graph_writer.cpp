/*
 * Turns edge records, turn tables and truck limits into the byte strings of their files. The ring
 * links come first: linkRings fills them in from the edges' end nodes, and encodeGraph then writes
 * them as they stand, whole or as differences. One test, fitsPacked, decides both the extra record
 * count in the header and the form each record takes, so the two agree. The encoders build
 * everything in memory and throw on input the format cannot hold; the file is touched only by the
 * write functions at the end.
 */
#include "graph_writer.h"

#include "routing/file_seal.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <map>
#include <stdexcept>

namespace graph_builder {

using namespace routing::graph_format;

namespace {

// Low byte first whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
void put32(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Higher bits are dropped silently, so callers check the range or split the value beforehand.
void put16(std::string& out, std::uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// The link as a 16-bit difference to the edge's own even number, when it fits.
bool linkDifference(std::uint32_t link, std::uint32_t index, std::int16_t& difference)
{
    // Worked in 64 bits so that a link to a lower edge gives a negative number instead of
    // wrapping. Edge 10 linking to 25 stores 25 - 20 = 5; edge 0 linking to 40000 exceeds 32767
    // and does not fit.
    const std::int64_t d = std::int64_t(link) - 2 * std::int64_t(index);
    if (d < std::numeric_limits<std::int16_t>::min() || d > std::numeric_limits<std::int16_t>::max())
        return false;
    difference = static_cast<std::int16_t>(d);
    return true;
}

bool fitsPacked(const EdgeRecord& record, std::uint32_t index)
{
    std::int16_t d;
    // Length 0 is refused because a zero in the packed length field marks an escape to an extra
    // record.
    return record.length >= 1 && record.length <= 0xFFFF && linkDifference(record.nextAtFirst, index, d) &&
           linkDifference(record.nextAtLast, index, d);
}

// Orders by the from-edge alone; turns that share it keep the order they were given in. Works on a
// copy, so the caller's table is unchanged.
std::vector<Turn> sorted(std::vector<Turn> turns)
{
    std::stable_sort(turns.begin(), turns.end(), [](const Turn& a, const Turn& b) { return a.first < b.first; });
    return turns;
}

} // namespace

// Both node lists need an entry for each record. The ends at one node form a closed ring: with
// ends 0, 3 and 6, edge 0 gets 3 as its next at first node, edge 1 gets 6 as its next at last
// node, and edge 3 gets 0 as its next at first node. An end alone at its node links to itself, and
// an edge that starts and ends at one node appears twice in that ring.
void linkRings(std::vector<EdgeRecord>& records, const std::vector<std::uint64_t>& firstNodes,
               const std::vector<std::uint64_t>& lastNodes)
{
    // The edge ends at each node, in edge order: 2i at edge i's first node, 2i + 1 at its last.
    std::map<std::uint64_t, std::vector<std::uint32_t>> ends;
    for (std::uint32_t i = 0; i < records.size(); ++i) {
        ends[firstNodes[i]].push_back(2 * i);
        ends[lastNodes[i]].push_back(2 * i + 1);
    }
    for (const auto& [node, ring] : ends) {
        for (std::size_t k = 0; k < ring.size(); ++k) {
            const std::uint32_t end = ring[k];
            const std::uint32_t next = ring[(k + 1) % ring.size()];
            EdgeRecord& record = records[end / 2];
            (end & 1 ? record.nextAtLast : record.nextAtFirst) = next;
        }
    }
}

// The answer depends on each record's position as well as its content, because links are measured
// from the record's own index; reordering the records can change it.
std::uint32_t extraRecordCount(const std::vector<EdgeRecord>& records)
{
    std::uint32_t count = 0;
    for (std::uint32_t i = 0; i < records.size(); ++i)
        count += fitsPacked(records[i], i) ? 0 : 1;
    return count;
}

std::string encodeGraph(const GraphFile& graph, std::uint32_t version)
{
    if (version < kFirstVersion || version > kLastVersion)
        throw std::invalid_argument("graph files have versions 4 to 7");
    if (graph.records.size() > kMaxEdges)
        throw std::invalid_argument("more edges than a graph file holds");
    const auto edges = static_cast<std::uint32_t>(graph.records.size());
    const std::vector<Turn> allowed = sorted(graph.allowedTurns);
    const std::vector<Turn> prohibited = sorted(graph.prohibitedTurns);

    std::string out;
    put32(out, kMagic);
    put32(out, version);
    if (hasFlagByteMarker(version))
        put32(out, graph.flagByteMarker);
    put32(out, edges);
    // Extra records are collected apart and appended after the loop, so that the main records keep
    // one fixed size and record i can be found by multiplication.
    std::string extras;
    std::uint32_t extraCount = 0;
    if (hasExtraCount(version)) {
        // The count precedes the records in the file, so it is found in a pass of its own before
        // any record is written.
        extraCount = extraRecordCount(graph.records);
        put32(out, extraCount);
    }
    put32(out, static_cast<std::uint32_t>(allowed.size()));
    put32(out, static_cast<std::uint32_t>(prohibited.size()));

    std::uint32_t extra = 0;
    for (std::uint32_t i = 0; i < edges; ++i) {
        const EdgeRecord& record = graph.records[i];
        if (!packedForm(version)) {
            put32(out, record.length);
            put32(out, record.flags);
            put32(out, record.nextAtFirst);
            put32(out, record.nextAtLast);
        } else if (fitsPacked(record, i)) {
            std::int16_t first = 0;
            std::int16_t last = 0;
            linkDifference(record.nextAtFirst, i, first);
            linkDifference(record.nextAtLast, i, last);
            put16(out, record.length);
            put32(out, record.flags);
            put16(out, static_cast<std::uint16_t>(first));
            put16(out, static_cast<std::uint16_t>(last));
        } else {
            // The escape takes the same 10 bytes as a packed record: zero length, flags, then the
            // extra record's index with its high half first. The full length and both links go to
            // the extra record, while the flags stay here.
            put16(out, 0);
            put32(out, record.flags);
            put16(out, extra >> 16);
            put16(out, extra & 0xFFFF);
            put32(extras, record.length);
            put32(extras, record.nextAtFirst);
            put32(extras, record.nextAtLast);
            ++extra;
        }
    }
    out += extras;
    out.append(reinterpret_cast<const char*>(graph.speeds), kSpeedTable);
    for (const std::vector<Turn>* table : {&allowed, &prohibited}) {
        for (const Turn& turn : *table) {
            put32(out, turn.first);
            put32(out, turn.second);
        }
    }
    return out;
}

std::string encodeTruck(const std::vector<routing::TruckRestrictions::Entry>& entries, std::uint32_t version)
{
    if (version < 1 || version > 3)
        throw std::invalid_argument("truck files have versions 1 to 3");
    std::vector<routing::TruckRestrictions::Entry> ordered(entries);
    // A group is the upper 16 bits of the edge index; the compact form stores just the lower 16
    // with each entry.
    auto byGroup = [](const auto& a, const auto& b) { return (a.edgeIndex >> 16) < (b.edgeIndex >> 16); };
    if (version == 3)
        std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
            return a.edgeIndex != b.edgeIndex ? a.edgeIndex < b.edgeIndex : a.type < b.type;
        });
    else if (version == 2)
        std::stable_sort(ordered.begin(), ordered.end(), byGroup);

    std::string out;
    put32(out, routing::TruckRestrictions::kMagic);
    put32(out, version);
    put32(out, static_cast<std::uint32_t>(ordered.size()));
    if (version == 1) {
        for (const auto& entry : ordered) {
            put32(out, entry.edgeIndex);
            put32(out, static_cast<std::uint32_t>(entry.type));
            put32(out, static_cast<std::uint32_t>(entry.value));
        }
        return out;
    }
    // Relies on the sort above, which puts the highest group last. A highest edge index of 70000
    // gives 70000 >> 16 = 1, hence 2 groups; no entries give 0.
    const std::uint32_t groups = ordered.empty() ? 0 : (ordered.back().edgeIndex >> 16) + 1;
    if (groups > 0xFFFF)
        throw std::invalid_argument("edge indexes beyond the groups of the compact form");
    // Groups without entries still get a size of 0, since a group is identified by its place in
    // this table.
    std::vector<std::uint32_t> sizes(groups, 0);
    for (const auto& entry : ordered) {
        if (++sizes[entry.edgeIndex >> 16] > 0xFFFF)
            throw std::invalid_argument("more than 65535 entries in one group of the compact form");
    }
    put16(out, groups);
    for (const std::uint32_t size : sizes)
        put16(out, size);
    for (const auto& entry : ordered) {
        put16(out, entry.edgeIndex & 0xFFFF);
        // Type in the top 4 bits, value in the low 12: type 2 with value 5000 is capped to 4095
        // and becomes 0x2FFF.
        put16(out, (static_cast<std::uint32_t>(entry.type) & 15) << 12 | std::min(entry.value, 4095));
    }
    return out;
}

bool writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream remembers an earlier failure, so this one result also covers a failed open or
    // write. An existing file has been emptied by then.
    return static_cast<bool>(file.flush());
}

} // namespace graph_builder

namespace graph_builder {

// The seal is made from the bytes as passed, so they have to be complete before this call.
bool writeSealed(const std::string& path, const std::string& bytes)
{
    return writeFile(path, routing::file_seal::sealed(bytes));
}

} // namespace graph_builder
