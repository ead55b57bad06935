#pragma once

// The guidance bits of a routing map's "nav.bin": per engine edge whether the driver is told
// about it (the navigation-message flag) and how many lanes it has, and, in version 3 files,
// whether traffic keeps left in that map. One map is current at a time; its file stays open and
// each question reads one byte. Maps without a usable file get the defaults: no value, a message
// for every edge, lanes by road class, and left-hand traffic by the country sheet's name.
//
// Layout (little-endian): "NDF", u32 version (1 to 3), version 3 a left-hand byte (1 = left),
// u32 parcel count N, N entries of (u16 parcel, u16 edge count, u32 absolute offset) and the
// packed values of each parcel at its offset: four bits per edge in version 1 (bit 0 message,
// bits 1-3 lanes, 0 unknown), two bits per edge in versions 2 and 3 (bit 0 message, bit 1 more
// than one lane); edge e sits in byte e / 2 (e / 4), the even (lower) one in the low bits.

#include "routing/routing_flags.h"
#include "routing/rtg_ids.h"

#include <cstdint>
#include <map>
#include <memory>

class AtlasComposer;
namespace filedriver {
class FileDriver;
}

namespace rtg {

class NavigationData {
public:
    static constexpr std::uint32_t kNoValue = 0xFFFFFFFFu;

    explicit NavigationData(const AtlasComposer& atlas);
    NavigationData(const NavigationData&) = delete;
    NavigationData& operator=(const NavigationData&) = delete;
    ~NavigationData();

    // Makes the map current and reads its file's header; false when it has no usable file.
    bool open(std::uint16_t map);
    std::uint32_t value(const RtgIdsEx& edge);
    bool navigationMessage(const RtgIdsEx& edge);
    unsigned laneCount(const RtgIdsEx& edge, const routing::RoutingFlags& flags);
    bool leftHandTraffic(const RtgIdsExInfo& edge);

    // The version of the file read last; 0xFFFFFFFF before any.
    std::uint32_t version() const { return m_version; }

private:
    struct Parcel {
        std::uint16_t edges = 0;
        std::uint32_t offset = 0;
    };

    void close();
    bool readHeader(std::uint16_t map);

    const AtlasComposer& m_atlas;
    std::uint32_t m_version = 0xFFFFFFFFu;
    std::unique_ptr<filedriver::FileDriver> m_file;
    std::uint16_t m_currentMap = 0xFFFF;
    int m_leftHandTraffic = -1;
    std::uint32_t m_parcelCount = 0;
    std::map<std::uint16_t, Parcel> m_parcels;
    // The map whose unsupported version was logged last: one line per map, not per question.
    std::uint16_t m_loggedVersionMap = 0xFFFF;
};

} // namespace rtg
