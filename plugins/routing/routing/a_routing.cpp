/*
 * Builds joined edges, runs of road edges without a junction between them, from the engine's
 * questions about single edges. chainLength does the following: it goes on while branchCount finds
 * exactly one continuation. findJoinedRoute uses it to cut a found route into groups,
 * queryJoinedBranches to grow each branch. Turning and passability of joined edges come down to
 * the same questions about their single edges.
 */
#include "routing/a_routing.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <set>

namespace routing {

// The tables are declared without a size, so a row with a null text marks the end of each; new
// rows go before it.
const velm::StrParseTuple ARouting::VehicleTypeConverisonTable[] = {
    {L"car", vtCar}, {L"car", vtCar}, {L"truck", vtTruck}, {L"pedestrian", vtPedestrian}, {nullptr, 0}};

const velm::StrParseTuple ARouting::OptimizationModeConverisonTable[] = {{L"undefined", omUndefined},
                                                                         {L"undefined", omUndefined},
                                                                         {L"shortest", omShortest},
                                                                         {L"fastest", omFastest},
                                                                         {L"cheapest", omCheapest},
                                                                         {L"shortest-transit", omShortestTransit},
                                                                         {L"fastest-transit", omFastestTransit},
                                                                         {L"cheapest-transit", omCheapestTransit},
                                                                         {L"transit-only", omTransitOnly},
                                                                         {nullptr, 0}};

const velm::StrParseTuple ARouting::RoadClassConverisonTable[] = {
    {L"motorway", RoutingFlags::frcMotorway},
    {L"motorway", RoutingFlags::frcMotorway},
    {L"local_road_connecting", RoutingFlags::frcLocalConnectingRoad},
    {L"local_road_high", RoutingFlags::frcLocalRoadHighImportance},
    {L"local_road", RoutingFlags::frcLocalRoad},
    {L"local_road_minor", RoutingFlags::frcLocalRoadMinorImportance},
    {L"boat_ferry", RoutingFlags::frcBoatFerry},
    {L"train_ferry", RoutingFlags::frcTrainFerry},
    {L"other_road", RoutingFlags::frcOtherRoad},
    {nullptr, 0}};

ARouting::~ARouting() = default;

// Example: in a route e0 to e5 with junctions only after e0 and e3, the loop makes e0 | e1 e2 e3 |
// e4 e5, and the last step splits off e5, giving e0 | e1 e2 e3 | e4 | e5.
std::vector<JoinedEdge>* ARouting::findJoinedRoute(const RtgIdsEx& start, double startRatio, bool anyStartDirection,
                                                   const RtgIds& target, double targetRatio)
{
    // findRoute hands over ownership, so the plain route is freed on every way out; the grouped
    // one is released to the caller at the end.
    const std::unique_ptr<std::vector<RtgIdsExInfo>> route(
        findRoute(start, startRatio, anyStartDirection, target, targetRatio));
    if (!route || route->empty())
        return nullptr;

    auto result = std::make_unique<std::vector<JoinedEdge>>();
    result->reserve(route->size());
    result->emplace_back().push_back(route->front());
    for (std::size_t i = 1; i < route->size();) {
        const std::size_t first = i++;
        // The parts come from the route itself, as far as the only branch of the part runs on
        // without a junction.
        RtgIdsEx branch;
        // Where there is a single continuation the route can only have taken it, so a count is
        // enough. When `first` is the route's last edge, the limit is 0 and chainLength adds
        // nothing.
        if (self().branchCount((*route)[first], &branch) == 1)
            i += chainLength(branch, route->size() - i);
        result->emplace_back().assign(route->begin() + static_cast<std::ptrdiff_t>(first),
                                      route->begin() + static_cast<std::ptrdiff_t>(i));
    }
    // A last group of one edge already stands alone, as in a route of one or two edges.
    if (result->size() > 1 && result->back().size() >= 2) {
        const RtgIdsExInfo last = result->back().back();
        result->back().pop_back();
        result->emplace_back().push_back(last);
    }
    return result.release();
}

// Only the last edge matters, since the branches leave from the end of the joined edge.
std::vector<JoinedEdge> ARouting::queryJoinedBranches(const JoinedEdge& edge) const
{
    if (edge.empty())
        return {};
    return queryJoinedBranches(static_cast<const RtgIdsEx&>(edge.back()));
}

// `first` may be null and is left untouched when nothing continues. An override has to agree with
// queryBranches, because queryJoinedBranches starts from that list and grows its chains through
// this count.
unsigned ARouting::branchCount(const RtgIdsEx& edge, RtgIdsEx* first)
{
    const std::vector<RtgIdsEx> branches = queryBranches(edge);
    if (first && !branches.empty())
        *first = branches.front();
    return static_cast<unsigned>(branches.size());
}

std::size_t ARouting::chainLength(const RtgIdsEx& first, std::size_t most, JoinedEdge* parts) const
{
    // A ring of edges without a junction would grow the chain for ever: it stops at a repeat,
    // looked for among the few edges of a short chain, in a set once the chain is long.
    constexpr std::size_t kFew = 16;
    // The first edge is in the list from the start, so a ring A, B, C, A stops at the second A
    // with a length of 3.
    RtgIdsEx few[kFew] = {first};
    std::set<RtgIdsEx> many;
    std::size_t length = 1;
    RtgIdsEx last = first, next;
    // The limit is tested first, so no edge beyond it is looked up.
    while (length < most && self().branchCount(last, &next) == 1) {
        if (length < kFew) {
            if (std::find(few, few + length, next) != few + length)
                break;
            few[length] = next;
        } else {
            // On reaching sixteen edges the set takes over all of them at once, so a return to any
            // earlier edge is still noticed. From then on the insert both tests and records.
            if (many.empty())
                many.insert(few, few + kFew);
            if (!many.insert(next).second)
                break;
        }
        if (parts)
            parts->push_back(RtgIdsExInfo(next));
        last = next;
        ++length;
    }
    // The count starts at 1 for `first`, so a limit of 0 has to be applied here.
    return std::min(length, most);
}

std::vector<JoinedEdge> ARouting::queryJoinedBranches(const RtgIdsEx& edge) const
{
    std::vector<JoinedEdge> result;
    for (const RtgIdsEx& branch : self().queryBranches(edge)) {
        JoinedEdge joined;
        joined.push_back(RtgIdsExInfo(branch));
        // chainLength leaves out the branch itself, hence the push before it. With no limit given,
        // the chain ends at a junction, a dead end or a repeat.
        chainLength(branch, std::numeric_limits<std::size_t>::max(), &joined);
        // The chain is built from bare edge names, so lengths and times are filled in afterwards
        // for every part.
        for (RtgIdsExInfo& part : joined) {
            part.m_meters = self().edgeMeters(part);
            part.m_miliseconds = self().edgeMiliseconds(part);
        }
        result.push_back(std::move(joined));
    }
    return result;
}

// The turn lies between the last edge of `from` and the first of `to`; an empty joined edge allows
// none.
bool ARouting::queryCanTurn(const JoinedEdge& from, const JoinedEdge& to) const
{
    if (from.empty() || to.empty())
        return false;
    return self().canTurn(from.back(), to.front());
}

// One impassable part blocks the whole; an empty joined edge counts as passable.
bool ARouting::edgePassable(const JoinedEdge& edge) const
{
    for (const RtgIdsExInfo& part : edge) {
        if (!edgePassable(static_cast<const RtgIdsEx&>(part)))
            return false;
    }
    return true;
}

bool ARouting::edgePassable(const RtgIdsEx& edge) const
{
    return self().edgeFlags(edge).drivable(edge.m_direction);
}

} // namespace routing
