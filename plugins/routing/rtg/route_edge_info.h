#pragma once

// What the system learns about one joined edge of a route, each part fetched on first demand
// and kept: the flag word summarised over its parts, its polyline, its road name, number, type
// and settlement, and its lane count and navigation-message flag. Every fill goes through the
// one route computation core (its engine, routing points profile and navigation data).

#include "rtg/azimuthor.h"
#include "rtg/route_edge_coordinates.h"
#include "routing/joined_edge.h"

#include "common/geometry/vector.h"
#include "rtg/lanes.h"
#include "tie_deps/signpost.h"

#include <cstdint>
#include <string>

namespace routing {
class ARouting;
}

namespace rtg {

class RtgCore;
class RouteEdge;

// The flag word of a joined edge over its parts: road classes (lowest 0-3, highest 4-7), whether
// some part is one-way (8), whether the whole edge may be driven in its direction (9) and against
// it (10), open to trucks either way (11, 12), roundabout (13), sliproad (14), urban (15), engine
// bits 21 and 24 (16, 17), restricted (18, 19), ferries (20, 21), charged (22), toll (23), node
// mark 3 (24) and the node marks at its two ends (25-28). Bits 29-31 are never read.
class JoinedFlags {
public:
    enum : std::uint32_t {
        bitOneWay = 1u << 8,
        bitForward = 1u << 9,
        bitBackward = 1u << 10,
        bitTruckForward = 1u << 11,
        bitTruckBackward = 1u << 12,
        bitRoundabout = 1u << 13,
        bitSliproad = 1u << 14,
        bitUrban = 1u << 15,
        bitEngine21 = 1u << 16,
        bitEngine24 = 1u << 17,
        bitRestricted = 1u << 18,
        bitRestrictedShown = 1u << 19,
        bitBoatFerry = 1u << 20,
        bitTrainFerry = 1u << 21,
        bitCharged = 1u << 22,
        bitToll = 1u << 23,
        bitNodeMark3 = 1u << 24,
        bitStartMark12 = 1u << 25,
        bitEndMark12 = 1u << 26,
        bitStartMark56 = 1u << 27,
        bitEndMark56 = 1u << 28,
    };

    JoinedFlags() : m_word(10) {}
    explicit JoinedFlags(std::uint32_t word) : m_word(word) {}
    JoinedFlags(routing::ARouting& engine, const routing::JoinedEdge& edge);

    std::uint32_t value() const { return m_word; }
    bool has(std::uint32_t bits) const { return (m_word & bits) != 0; }
    // The lowest and the highest road class; translated, a class of a built-up area reads as
    // its town class (5 to 7 read 6, ferries 11).
    unsigned lowestRoadClass(bool translated = false) const { return read(m_word & 15, translated); }
    unsigned highestRoadClass(bool translated = false) const { return read((m_word >> 4) & 15, translated); }

private:
    unsigned read(unsigned roadClass, bool translated) const;
    std::uint32_t m_word;
};

class RouteEdgeInfo : public routing::JoinedEdge {
public:
    enum ValidBits : std::uint8_t {
        vbFlags = 1,
        vbManoeuvre = 2,
        vbCoordinates = 4,
        vbDbInfo = 8,
        vbNavigationInfo = 16,
        vbSignposts = 32,
        vbLanes = 64,
    };

    explicit RouteEdgeInfo(const routing::JoinedEdge& edge = routing::JoinedEdge());
    RouteEdgeInfo(const RouteEdgeInfo&) = default;
    RouteEdgeInfo& operator=(const RouteEdgeInfo&) = default;
    ~RouteEdgeInfo() override;

    // The core whose engine, points profile and navigation data every fill asks.
    static void initRtgCore(RtgCore* core) { m_pRtgCore = core; }
    static RtgCore* m_pRtgCore;

    const routing::JoinedEdge& edgeIds() const { return *this; }
    unsigned length() const { return meters(); }
    unsigned msTime() const { return miliseconds(); }

    void fillFlags();
    void fillFlags(const JoinedFlags& flags);
    const JoinedFlags& flags();

    // The manoeuvre at the end of this edge (`edge` is its handle in the route), decided on
    // first demand; false, and decided again next time, when it cannot be.
    bool fillManoeuvre(const RouteEdge& edge);
    Manoeuvre& manoeuvre(const RouteEdge& edge)
    {
        fillManoeuvre(edge);
        return m_manoeuvre;
    }
    // The manoeuvre at the end of the edge, as the manoeuvre code settles it.
    void fillManoeuvre(const Manoeuvre& manoeuvre)
    {
        m_manoeuvre = manoeuvre;
        m_valid |= vbManoeuvre;
    }
    const Manoeuvre& manoeuvre() const { return m_manoeuvre; }
    bool manoeuvreValid() const { return (m_valid & vbManoeuvre) != 0; }

    bool fillCoordinates();
    void fillCoordinates(const geometry::Vector& coordinates);
    const geometry::Vector& coordinates();

    bool fillDbInfo();
    const std::wstring& edgeRoadName();
    const std::wstring& edgeRoadNumber();
    const std::wstring& edgeRoadType();
    const std::wstring& edgeSettlementName();

    void fillNavigationInfo();
    std::uint8_t lanesCount();
    bool multipleLanes() { return lanesCount() > 1; }
    bool navigationMessage();

    // The turn angle from this edge into the next route edge, read `distance` metres along
    // each; 0xFFFF at the end of the route.
    std::uint16_t angle(const RouteEdge& edge, unsigned distance);

    // The signpost path the route follows from this edge (none: sheet 0xFFFF), and its texts.
    void fillSignpostInfo(const RouteEdge& edge, tie_deps::ASignpost& signposts);
    std::vector<std::vector<tie_deps::ASignpost::Element>> signpost(const RouteEdge& edge,
                                                                    tie_deps::ASignpost& signposts);

    // The lane path the route follows from this edge, asked of the provider only where another
    // road can be entered at the edge's end; none: sheet 0xFFFF. Searched anew on every call.
    tie_deps::ALane::PathId fillLanesInfo(const RouteEdge& edge, tie_deps::ALane& lanes);
    std::vector<tie_deps::ALane::OneLane> lanesInfo(const RouteEdge& edge, tie_deps::ALane& lanes);

    void invalidateFlags() { m_valid &= ~vbFlags; }
    void invalidateManoeuvre() { m_valid &= ~vbManoeuvre; }
    void invalidateCoordinates() { m_valid &= ~vbCoordinates; }
    void invalidateDbInfo() { m_valid &= ~vbDbInfo; }
    void invalidateNavigationInfo() { m_valid &= ~vbNavigationInfo; }
    void invalidateSignpostInfo() { m_valid &= ~vbSignposts; }
    void invalidateLanesInfo() { m_valid &= ~vbLanes; }
    std::uint8_t validBits() const { return m_valid; }

protected:
    JoinedFlags m_flags;
    Manoeuvre m_manoeuvre;
    geometry::Vector m_coordinates;
    std::wstring m_roadName;
    std::wstring m_roadNumber;
    std::wstring m_roadType;
    std::wstring m_settlementName;
    std::uint8_t m_lanesCount = 0;
    bool m_navigationMessage = false;
    tie_deps::ASignpost::PathId m_signpostPath;
    std::uint8_t m_valid = 0;
};

} // namespace rtg
