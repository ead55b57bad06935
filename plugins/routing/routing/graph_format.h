#pragma once

// The layout of the routing graph files ("graph.bin", "transit.bin"), shared by their reader and
// the tools that write them. Little-endian, no alignment between fields:
//
//   magic, version, [flag-byte marker: 6, 7], edge count N, [extra count X: 5, 7],
//   allowed-turn count A, prohibited-turn count P,
//   N edge records (16 bytes; packed 10 bytes in 5 and 7), X extra records (12 bytes),
//   the speed table (256 bytes), A allowed turns and P prohibited turns (8 bytes each).

#include <cstdint>

namespace routing::graph_format {

constexpr std::uint32_t kMagic = 0xABCD0571;
constexpr std::uint32_t kFirstVersion = 4;
constexpr std::uint32_t kLastVersion = 7;
constexpr unsigned kPlainRecord = 16;
constexpr unsigned kPackedRecord = 10;
constexpr unsigned kExtraRecord = 12;
constexpr unsigned kSpeedTable = 256;
constexpr unsigned kTurnRecord = 8;
// Bits 1-24 of an engine edge number hold the edge index.
constexpr std::uint32_t kMaxEdges = 1u << 24;
// The search views hold this many successors or turns per edge.
constexpr unsigned kMaxList = 15;

constexpr bool packedForm(std::uint32_t version)
{
    return version == 5 || version == 7;
}
constexpr bool hasFlagByteMarker(std::uint32_t version)
{
    return version == 6 || version == 7;
}
constexpr bool hasExtraCount(std::uint32_t version)
{
    return version == 5 || version == 7;
}
constexpr unsigned headerSize(std::uint32_t version)
{
    return 20 + (hasFlagByteMarker(version) ? 4 : 0) + (hasExtraCount(version) ? 4 : 0);
}

// Where each part of a file starts, from its counts; 64-bit so that damaged counts cannot wrap.
struct Layout {
    std::uint64_t recordBase;
    std::uint64_t extraBase;
    std::uint64_t speedTable;
    std::uint64_t allowedTurns;
    std::uint64_t prohibitedTurns;
    std::uint64_t end;
};

constexpr Layout layout(std::uint32_t version, std::uint64_t edges, std::uint64_t extras, std::uint64_t allowed,
                        std::uint64_t prohibited)
{
    Layout l{};
    l.recordBase = headerSize(version);
    l.extraBase = l.recordBase + edges * (packedForm(version) ? kPackedRecord : kPlainRecord);
    l.speedTable = l.extraBase + (packedForm(version) ? extras * kExtraRecord : 0);
    l.allowedTurns = l.speedTable + kSpeedTable;
    l.prohibitedTurns = l.allowedTurns + allowed * kTurnRecord;
    l.end = l.prohibitedTurns + prohibited * kTurnRecord;
    return l;
}

// An edge record as every read yields it.
struct EdgeRecord {
    std::uint32_t length = 0; // decimetres
    std::uint32_t flags = 0;
    std::uint32_t nextAtFirst = 0; // next edge number in the ring of the edge's first node
    std::uint32_t nextAtLast = 0;  // next edge number in the ring of the edge's last node

    bool operator==(const EdgeRecord&) const = default;
};

inline std::uint32_t le32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
inline std::uint16_t le16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

} // namespace routing::graph_format
