#include "routing/a_routing.h"

#include <memory>
#include <set>

namespace routing {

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

std::vector<JoinedEdge>* ARouting::findJoinedRoute(const RtgIdsEx& start, double startRatio, bool anyStartDirection,
                                                   const RtgIds& target, double targetRatio)
{
    const std::unique_ptr<std::vector<RtgIdsExInfo>> route(
        findRoute(start, startRatio, anyStartDirection, target, targetRatio));
    if (!route || route->empty())
        return nullptr;

    auto result = std::make_unique<std::vector<JoinedEdge>>();
    result->reserve(route->size());
    result->emplace_back().push_back(route->front());
    for (std::size_t i = 1; i < route->size();) {
        const RtgIdsExInfo& part = (*route)[i];
        const std::vector<JoinedEdge> branches = queryJoinedBranches(static_cast<const RtgIdsEx&>(part));
        JoinedEdge& joined = result->emplace_back();
        joined.push_back(part);
        ++i;
        // The parts come from the route itself, not from the branch.
        if (branches.size() == 1) {
            for (std::size_t k = 0; k < branches.front().size() && i < route->size(); ++k, ++i)
                joined.push_back((*route)[i]);
        }
    }
    if (result->size() > 1 && result->back().size() >= 2) {
        const RtgIdsExInfo last = result->back().back();
        result->back().pop_back();
        result->emplace_back().push_back(last);
    }
    return result.release();
}

std::vector<JoinedEdge> ARouting::queryJoinedBranches(const JoinedEdge& edge) const
{
    if (edge.empty())
        return {};
    return queryJoinedBranches(static_cast<const RtgIdsEx&>(edge.back()));
}

std::vector<JoinedEdge> ARouting::queryJoinedBranches(const RtgIdsEx& edge) const
{
    std::vector<JoinedEdge> result;
    for (const RtgIdsEx& branch : self().queryBranches(edge)) {
        JoinedEdge joined;
        joined.push_back(RtgIdsExInfo(branch));
        // A ring of edges without a junction would grow the chain for ever: stop at a repeat.
        std::set<RtgIdsEx> seen{branch};
        for (;;) {
            const std::vector<RtgIdsEx> next = self().queryBranches(joined.back());
            if (next.size() != 1 || !seen.insert(next.front()).second)
                break;
            joined.push_back(RtgIdsExInfo(next.front()));
        }
        for (RtgIdsExInfo& part : joined) {
            part.m_meters = self().edgeMeters(part);
            part.m_miliseconds = self().edgeMiliseconds(part);
        }
        result.push_back(std::move(joined));
    }
    return result;
}

bool ARouting::queryCanTurn(const JoinedEdge& from, const JoinedEdge& to) const
{
    if (from.empty() || to.empty())
        return false;
    return self().canTurn(from.back(), to.front());
}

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
