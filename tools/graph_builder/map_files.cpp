/*
 * Encodes the smaller files that accompany a routing graph, each as a byte string that the caller
 * stores. Most share a three-word header and differ in what follows it; the navigation data has a
 * header of its own and a directory of offsets into bit-packed values. Edges are numbered through
 * parcels of at most 65535, a limit set by the 16-bit counts, and parcelCounts makes the default
 * division that encodeNavigation falls back on.
 */
#include "map_files.h"

#include "routing/basic_to_transit.h"
#include "routing/multi_graph.h"

#include <algorithm>
#include <stdexcept>

namespace graph_builder {

namespace {

void put32(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// The count is in the units of the calling encoder: parcels, tie records, string pairs or transit
// edges, not bytes.
std::string header(std::uint32_t magic, std::uint32_t version, std::size_t count)
{
    std::string out;
    put32(out, magic);
    put32(out, version);
    put32(out, static_cast<std::uint32_t>(count));
    return out;
}

} // namespace

std::string encodeHydraTab(const std::vector<std::uint16_t>& parcelEdgeCounts)
{
    using namespace routing::map_files;
    std::string out = header(kHydraMagic, kHydraVersion, parcelEdgeCounts.size());
    for (const std::uint16_t count : parcelEdgeCounts) {
        out.push_back(static_cast<char>(count & 0xFF));
        out.push_back(static_cast<char>(count >> 8));
    }
    return out;
}

// Fills each parcel before starting the next: 70000 edges give 65535 and 4465. Exactly 65535 edges
// make one parcel with no empty one after it, and 0 edges still give one parcel, with count 0.
std::vector<std::uint16_t> parcelCounts(std::uint32_t edges)
{
    std::vector<std::uint16_t> counts;
    for (; edges > 0xFFFF; edges -= 0xFFFF)
        counts.push_back(0xFFFF);
    counts.push_back(static_cast<std::uint16_t>(edges));
    return counts;
}

std::string encodeTies(const std::vector<TieRecord>& records)
{
    using namespace routing::map_files;
    std::string out = header(kTieMagic, kTieVersion, records.size());
    // Four words a record, with ty ahead of tx; the casts keep the bit pattern, so a negative
    // number goes out in two's complement.
    for (const TieRecord& r : records) {
        put32(out, r.edge);
        put32(out, static_cast<std::uint32_t>(r.ty));
        put32(out, static_cast<std::uint32_t>(r.tx));
        put32(out, static_cast<std::uint32_t>(r.tk));
    }
    return out;
}

std::string encodeBindingInfo(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    using namespace routing::map_files;
    // Each string ends with a zero byte and has no length field, so a string that itself contains
    // a zero byte would shift all that follow it.
    std::string out = header(kBindingMagic, kBindingVersion, pairs.size());
    for (const auto& [first, second] : pairs) {
        out += first;
        out.push_back('\0');
        out += second;
        out.push_back('\0');
    }
    return out;
}

std::string encodeBasicToTransit(const std::vector<std::vector<std::uint32_t>>& transitEdges, std::uint32_t version)
{
    if (version != 2 && version != 3)
        throw std::invalid_argument("bas2tra files have versions 2 and 3");
    std::string out = header(routing::BasicToTransitPacked::kMagic, version, transitEdges.size());
    if (version == 2) {
        for (std::size_t i = 0; i < transitEdges.size(); ++i) {
            // Version 2 puts the transit edge's even number and its list length ahead of each
            // list.
            put32(out, static_cast<std::uint32_t>(2 * i));
            put32(out, static_cast<std::uint32_t>(transitEdges[i].size()));
            for (const std::uint32_t edge : transitEdges[i])
                put32(out, edge);
        }
        return out;
    }
    // Version 3 writes a table of running ends, then all lists joined together. Lists of 2, 0 and
    // 3 edges give ends 2, 2 and 5: each list starts where the one before it ended, and an empty
    // one repeats that end.
    std::uint32_t end = 0;
    for (const auto& edges : transitEdges)
        put32(out, end += static_cast<std::uint32_t>(edges.size()));
    for (const auto& edges : transitEdges)
        for (const std::uint32_t edge : edges)
            put32(out, edge);
    return out;
}

std::string encodeNavigation(const std::vector<std::uint8_t>& values, std::uint32_t version, bool leftHandTraffic,
                             const std::vector<std::uint16_t>& parcelEdgeCounts)
{
    if (version < 1 || version > 3)
        throw std::invalid_argument("navigation data versions are 1 to 3");
    auto u16 = [](std::string& out, unsigned v) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    auto u32 = [&](std::string& out, std::uint32_t v) {
        u16(out, v & 0xFFFF);
        u16(out, v >> 16);
    };
    const std::vector<std::uint16_t> parcels = parcelEdgeCounts.empty()
                                                   ? parcelCounts(static_cast<std::uint32_t>(values.size()))
                                                   : parcelEdgeCounts;
    std::uint64_t counted = 0;
    for (const std::uint16_t count : parcels)
        counted += count;
    // The packing loop below takes values by these counts, so a larger sum would read beyond the
    // vector and a smaller one would leave edges out.
    if (counted != values.size())
        throw std::invalid_argument("the parcels do not number every edge");
    std::string out = "NDF";
    u32(out, version);
    if (version == 3)
        out.push_back(leftHandTraffic ? 1 : 0);
    u32(out, static_cast<std::uint32_t>(parcels.size()));
    // Version 1 gives each edge 4 bits, the later versions 2 bits.
    const unsigned perByte = version == 1 ? 2 : 4;
    // Offsets count from the start of the file, and the first block follows the directory of 8
    // bytes per parcel. In version 3 the header takes 12 bytes, so with 2 parcels the first block
    // is at 12 + 16 = 28; if that parcel has 5 edges it fills 2 bytes and the second is at 30.
    std::uint32_t offset = static_cast<std::uint32_t>(out.size() + 8 * parcels.size());
    for (std::size_t p = 0; p < parcels.size(); ++p) {
        u16(out, static_cast<unsigned>(p));
        u16(out, parcels[p]);
        u32(out, offset);
        offset += (parcels[p] + perByte - 1) / perByte;
    }
    std::size_t first = 0;
    for (const std::uint16_t count : parcels) {
        // Each parcel starts on a fresh byte, rounded up just as in the offsets above; the two
        // roundings must stay the same.
        std::string packed((count + perByte - 1) / perByte, '\0');
        const unsigned bits = 8 / perByte;
        for (unsigned e = 0; e < count; ++e) {
            // Bits of a value beyond its field are cut off so they cannot spill into the
            // neighbouring edge. The first edge takes the lowest bits: 2-bit values 1, 2, 3 pack
            // to 1 + 8 + 48 = 0x39.
            const unsigned v = values[first + e] & ((1u << bits) - 1);
            packed[e / perByte] = static_cast<char>(static_cast<unsigned char>(packed[e / perByte]) |
                                                    (v << (bits * (e % perByte))));
        }
        out += packed;
        first += count;
    }
    return out;
}

} // namespace graph_builder
