/*
 * Gathers what the parts of a joined edge say about it as a whole: merged flags, one polyline,
 * road names, lane count and navigation message. JoinedFlags folds the engine's flag words part by
 * part; RouteEdgeInfo fills each group on first demand through the shared m_pRtgCore and records
 * that in m_valid, so later reads do no work. The overloads that take ready values set the same
 * bits and so replace the lookup. A group read while m_pRtgCore is null is marked as filled too,
 * so the core has to be set before the first read.
 */
#include "rtg/route_edge_info.h"

#include "rtg/navigation_data.h"
#include "rtg/profile_rtg_point.h"
#include "rtg/rtg_core.h"
#include "routing/a_routing.h"

#include <algorithm>

namespace rtg {

namespace {

using routing::RoutingFlags;

// Whether a part may be driven in the joined edge's direction (forward) or against it.
bool drivable(unsigned code, bool partReversed, bool forward)
{
    if (code == RoutingFlags::dcBoth)
        return true;
    if (code == RoutingFlags::dcClosed)
        return false;
    // Reversal swaps the two one-way codes: a reversed part coded dcBackward can be driven forward
    // along the joined edge.
    return code == (forward != partReversed ? RoutingFlags::dcForward : RoutingFlags::dcBackward);
}

// Bit a of a part driven in its stored direction, bit b of one driven against it.
bool travelBit(std::uint32_t word, bool reversed, unsigned a, unsigned b)
{
    return (word >> (reversed ? b : a)) & 1u;
}

// The bits that hold for the joined edge as soon as one part has them; the constructor merges them
// with OR.
std::uint32_t orBits(std::uint32_t word, const RoutingFlags& flags)
{
    std::uint32_t bits = 0;
    const unsigned roadClass = flags.roadClass();
    const unsigned code = flags.directionCode();
    if (code == RoutingFlags::dcForward || code == RoutingFlags::dcBackward)
        bits |= JoinedFlags::bitOneWay;
    if (word & RoutingFlags::bitSliproad)
        bits |= JoinedFlags::bitSliproad;
    if (word & RoutingFlags::bitUrban)
        bits |= JoinedFlags::bitUrban;
    if (word & (1u << 21))
        bits |= JoinedFlags::bitEngine21;
    if (word & RoutingFlags::bitRestricted2)
        bits |= JoinedFlags::bitEngine24;
    if (word & RoutingFlags::bitRestricted)
        bits |= JoinedFlags::bitRestricted;
    if (code == RoutingFlags::dcClosed || (word & (RoutingFlags::bitRestricted | RoutingFlags::bitRestricted2)))
        bits |= JoinedFlags::bitRestrictedShown;
    if (roadClass == RoutingFlags::frcBoatFerry)
        bits |= JoinedFlags::bitBoatFerry;
    if (roadClass == RoutingFlags::frcTrainFerry)
        bits |= JoinedFlags::bitTrainFerry;
    if (word & RoutingFlags::bitCharged)
        bits |= JoinedFlags::bitCharged;
    if (word & RoutingFlags::bitToll)
        bits |= JoinedFlags::bitToll;
    if (word & (1u << 3))
        bits |= JoinedFlags::bitNodeMark3;
    return bits;
}

// The AND bits of one part: drivable each way, open to trucks each way.
std::uint32_t andBits(std::uint32_t word, const RoutingFlags& flags, bool reversed)
{
    std::uint32_t bits = 0;
    if (drivable(flags.directionCode(), reversed, true))
        bits |= JoinedFlags::bitForward;
    if (drivable(flags.directionCode(), reversed, false))
        bits |= JoinedFlags::bitBackward;
    // A set bit closes the part to trucks, hence the negation. With bit 27 set, a part in stored
    // direction loses bitTruckForward and a reversed one loses bitTruckBackward.
    if (!travelBit(word, reversed, 27, 28))
        bits |= JoinedFlags::bitTruckForward;
    if (!travelBit(word, reversed, 28, 27))
        bits |= JoinedFlags::bitTruckBackward;
    return bits;
}

// The bits that survive only if each part has them: one part closed in a direction closes the
// joined edge that way.
constexpr std::uint32_t kAndMask = JoinedFlags::bitForward | JoinedFlags::bitBackward | JoinedFlags::bitTruckForward |
                                   JoinedFlags::bitTruckBackward;

} // namespace

// An edge without parts keeps the initial word 10, with none of the merged bits worked out.
JoinedFlags::JoinedFlags(routing::ARouting& engine, const routing::JoinedEdge& edge) : m_word(10)
{
    if (edge.empty())
        return;
    const RtgIdsExInfo& first = edge.front();
    const RtgIdsExInfo& last = edge.back();
    const std::uint32_t firstWord = engine.edgeFlags(first).value();
    const std::uint32_t lastWord = edge.size() == 1 ? firstWord : engine.edgeFlags(last).value();
    const RoutingFlags firstFlags(firstWord);
    const unsigned roadClass = firstFlags.roadClass();
    std::uint32_t word = m_word & 0xE0000000u;
    // Bits 0-3 hold the lowest road class number of the parts and bits 4-7 the highest. Classes 3,
    // 5, 2 go from 3/3 to 3/5 to 2/5.
    word |= roadClass | (roadClass << 4);
    word |= orBits(firstWord, firstFlags) | andBits(firstWord, firstFlags, first.m_direction);
    // Taken from the first part alone; the loop over the later parts does not add it.
    if (firstWord & RoutingFlags::bitRoundabout)
        word |= bitRoundabout;
    if (travelBit(firstWord, first.m_direction, 1, 2))
        word |= bitStartMark12;
    // The end marks come from the last part with the bit pair swapped, since this is its far end:
    // in stored direction the start reads bit 1 and the end bit 2.
    if (travelBit(lastWord, last.m_direction, 2, 1))
        word |= bitEndMark12;
    if (travelBit(firstWord, first.m_direction, 5, 6))
        word |= bitStartMark56;
    if (travelBit(lastWord, last.m_direction, 6, 5))
        word |= bitEndMark56;
    for (std::size_t i = 1; i < edge.size(); ++i) {
        const std::uint32_t partWord = i + 1 == edge.size() ? lastWord : engine.edgeFlags(edge[i]).value();
        const RoutingFlags flags(partWord);
        const unsigned partClass = flags.roadClass();
        if (partClass < (word & 15))
            word = (word & ~15u) | partClass;
        else if (partClass > ((word >> 4) & 15))
            word = (word & ~0xF0u) | (partClass << 4);
        // The complement of kAndMask keeps the other bits untouched, so this clears just those AND
        // bits that the part lacks.
        word &= ~kAndMask | andBits(partWord, flags, edge[i].m_direction);
        word |= orBits(partWord, flags);
    }
    m_word = word;
}

// Translation changes the class only if the urban bit is set, which one urban part is enough to
// do; then 5 reads as 6 and 8 as 11.
unsigned JoinedFlags::read(unsigned roadClass, bool translated) const
{
    if (!translated || !has(bitUrban))
        return roadClass;
    static constexpr unsigned kTranslated[16] = {0, 1, 2, 3, 4, 6, 6, 6, 11, 11, 10, 11, 12, 13, 14, 15};
    return kTranslated[roadClass & 15];
}

RtgCore* RouteEdgeInfo::m_pRtgCore = nullptr;

RouteEdgeInfo::RouteEdgeInfo(const routing::JoinedEdge& edge) : routing::JoinedEdge(edge) {}

RouteEdgeInfo::~RouteEdgeInfo() = default;

void RouteEdgeInfo::fillFlags()
{
    if (m_valid & vbFlags)
        return;
    if (m_pRtgCore && m_pRtgCore->routingEngine())
        m_flags = JoinedFlags(*m_pRtgCore->routingEngine(), *this);
    m_valid |= vbFlags;
}

void RouteEdgeInfo::fillFlags(const JoinedFlags& flags)
{
    m_flags = flags;
    m_valid |= vbFlags;
}

const JoinedFlags& RouteEdgeInfo::flags()
{
    fillFlags();
    return m_flags;
}

bool RouteEdgeInfo::fillCoordinates()
{
    if (m_valid & vbCoordinates)
        return true;
    geometry::Vector all;
    const profileRtgPoint* points = m_pRtgCore ? m_pRtgCore->routingPointsProfile() : nullptr;
    for (const RtgIdsExInfo& part : *this) {
        geometry::Vector line;
        // A part without coordinates is left out, and the polyline runs straight on to the next
        // part that has some.
        if (!points || !points->getEdgeCoordinates(part, line))
            continue;
        for (unsigned k = 0; k < line.count(); ++k) {
            // Joined: a polyline that starts where the last one ended does not repeat the point.
            if (k == 0 && all.count() > 0 && all[all.count() - 1] == line[0])
                continue;
            all.addPoint(line[k]);
        }
    }
    m_coordinates = all;
    m_valid |= vbCoordinates;
    return m_coordinates.count() > 1;
}

// Marks the group as filled, so coordinates() returns this polyline without asking the profile.
void RouteEdgeInfo::fillCoordinates(const geometry::Vector& coordinates)
{
    m_coordinates = coordinates;
    m_valid |= vbCoordinates;
}

const geometry::Vector& RouteEdgeInfo::coordinates()
{
    fillCoordinates();
    return m_coordinates;
}

// Each field takes the first non-empty value along the parts, independently of the others: a part
// with only number A1, followed by one with name High Street and number B2, gives High Street and
// A1.
bool RouteEdgeInfo::fillDbInfo()
{
    if (m_valid & vbDbInfo)
        return true;
    m_roadName.clear();
    m_roadNumber.clear();
    m_roadType.clear();
    m_settlementName.clear();
    const profileRtgPoint* points = m_pRtgCore ? m_pRtgCore->routingPointsProfile() : nullptr;
    for (const RtgIdsExInfo& part : *this) {
        std::wstring name, number, type, settlement;
        if (!points || !points->getEdgeDbInfo(part, name, number, type, settlement))
            continue;
        for (auto [field, value] : {std::pair{&m_roadName, &name}, std::pair{&m_roadNumber, &number},
                                    std::pair{&m_roadType, &type}, std::pair{&m_settlementName, &settlement}})
            if (field->empty() && !value->empty())
                *field = *value;
    }
    m_valid |= vbDbInfo;
    return true;
}

// This getter and those below return references to members, valid only as long as this object
// lives.
const std::wstring& RouteEdgeInfo::edgeRoadName()
{
    fillDbInfo();
    return m_roadName;
}

const std::wstring& RouteEdgeInfo::edgeRoadNumber()
{
    fillDbInfo();
    return m_roadNumber;
}

const std::wstring& RouteEdgeInfo::edgeRoadType()
{
    fillDbInfo();
    return m_roadType;
}

const std::wstring& RouteEdgeInfo::edgeSettlementName()
{
    fillDbInfo();
    return m_settlementName;
}

// Lanes are the maximum over the parts, and the message is set if one part has it. Without
// navigation data or an engine the results stay 0 and false.
void RouteEdgeInfo::fillNavigationInfo()
{
    if (m_valid & vbNavigationInfo)
        return;
    m_lanesCount = 0;
    m_navigationMessage = false;
    NavigationData* data = m_pRtgCore ? m_pRtgCore->navigationData() : nullptr;
    routing::ARouting* engine = m_pRtgCore ? m_pRtgCore->routingEngine() : nullptr;
    for (const RtgIdsExInfo& part : *this) {
        if (!data || !engine)
            break;
        const unsigned lanes = data->laneCount(part, engine->edgeFlags(part));
        // Capped before narrowing to eight bits, where 300 would otherwise wrap to 44.
        m_lanesCount = static_cast<std::uint8_t>(std::max<unsigned>(m_lanesCount, std::min(lanes, 255u)));
        m_navigationMessage = m_navigationMessage || data->navigationMessage(part);
    }
    m_valid |= vbNavigationInfo;
}

std::uint8_t RouteEdgeInfo::lanesCount()
{
    fillNavigationInfo();
    return m_lanesCount;
}

bool RouteEdgeInfo::navigationMessage()
{
    fillNavigationInfo();
    return m_navigationMessage;
}

} // namespace rtg
