#include "rtg/route_manoeuvres.h"

#include "rtg/navigation_data.h"
#include "rtg/route.h"
#include "rtg/rtg_core.h"
#include "routing/a_routing.h"

#include "common/geometry/vector_c.h"
#include "common/velm_math.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace rtg {

namespace {

using F = JoinedFlags;

constexpr unsigned kLookAhead = RouteManoeuvres::m_distanceFromJunction;

Manoeuvre make(std::int32_t type, std::int32_t parameter, std::int32_t significance, unsigned distance)
{
    Manoeuvre m;
    m.m_type = type;
    m.m_parameter = parameter;
    m.m_significance = significance;
    m.m_distance = static_cast<std::uint16_t>(std::min(distance, 65535u));
    return m;
}

// What an edge carries when nothing is announced at its end.
Manoeuvre nothing()
{
    return make(NoManoeuvre, 0, Insignificant, 0);
}

std::uint16_t angleOf(RouteEdgeInfo& in, RouteEdgeInfo& out, bool halfWay = false)
{
    return Azimuthor::angle(in.coordinates(), out.coordinates(), kLookAhead, halfWay);
}

geometry::Vector reversedLine(RouteEdgeInfo& info)
{
    geometry::Vector line(info.coordinates());
    line.revert();
    return line;
}

bool isRoundabout(const routing::JoinedEdge& edge)
{
    RouteEdgeInfo info(edge);
    return info.flags().has(F::bitRoundabout);
}

bool oneWay(RouteEdgeInfo& info)
{
    return info.flags().has(F::bitOneWay);
}

} // namespace

bool JoinedEdgeLess::operator()(const routing::JoinedEdge& a, const routing::JoinedEdge& b) const
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](const RtgIdsExInfo& x, const RtgIdsExInfo& y) {
                                            return static_cast<const RtgIdsEx&>(x) < static_cast<const RtgIdsEx&>(y);
                                        });
}

bool RouteManoeuvres::importantEdge(RouteEdgeInfo& info)
{
    return info.flags().has(F::bitRoundabout) || (info.navigationMessage() && info.length() >= m_minEdgeLength);
}

bool RouteManoeuvres::importantEdge(const RouteEdge& edge, RouteEdgeInfo& info)
{
    return edge.isLastRouteEdge() || importantEdge(info);
}

ManoeuvreSignificance RouteManoeuvres::score2significance(int score)
{
    if (score <= m_majorManoeuvreMaxScore)
        return Major;
    if (score == m_minorManoeuvreMaxScore)
        return Minor;
    return Insignificant;
}

RouteEdgeInfo* RouteManoeuvres::routeEdgeInfo(const RouteEdge& edge, std::set<unsigned>* pinned)
{
    RouteEdgeInfo* info = edge.routeEdgeInfo();
    if (!info || !pinned)
        return info;
    const unsigned key = edge.routeStage() * 65536u + edge.stageEdge();
    if (!pinned->count(key) && !edge.route()->routeEdgeInfoCachedPermanently(edge)) {
        edge.route()->setRouteEdgeInfoCachedPermanently(edge, true);
        pinned->insert(key);
    }
    return info;
}

bool RouteManoeuvres::isSliproadJunction(const JoinedFlags& a, const JoinedFlags& b, RouteEdgeInfo& s)
{
    if (a.has(F::bitSliproad) || b.has(F::bitSliproad) || !s.flags().has(F::bitSliproad) || !s.navigationMessage())
        return false;
    if (a.lowestRoadClass(true) > (a.has(F::bitUrban) ? 1u : 3u))
        return false;
    return s.flags().lowestRoadClass(true) >= std::max(a.highestRoadClass(true), b.highestRoadClass(true));
}

bool RouteManoeuvres::straightAndLonely(std::uint16_t angle, const std::vector<Branch>& branches)
{
    if (angle < 135 || angle > 225)
        return false;
    return std::all_of(branches.begin(), branches.end(),
                       [](const Branch& b) { return std::abs(int(b.m_angle) - 180) >= 60; });
}

Manoeuvre RouteManoeuvres::solveSimpleJunction(RouteEdgeInfo&, RouteEdgeInfo&, RouteEdgeInfo&, std::uint16_t routeAngle,
                                               std::uint16_t branchAngle)
{
    const int r = routeAngle, b = branchAngle;
    auto standard = [](StandardManoeuvreParameter p) { return make(Standard, p, -1, 0); };
    const bool routeAhead = r >= 150 && r <= 210;
    const bool branchAhead = b >= 150 && b <= 210;
    if (routeAhead) {
        const bool sameSide = (r < 180 && b < 180) || (r > 180 && b > 180);
        const int m = (sameSide ? 2 : 3) * std::abs(180 - r) + 10;
        if (std::abs(180 - b) >= m)
            return standard(ContinueStraightAhead);
        if (branchAhead) {
            if (r < 180 && b < 180)
                return standard(r < b ? BearRight : ContinueStraightAhead);
            if (r > 180 && b > 180)
                return standard(r < b ? ContinueStraightAhead : BearLeft);
            return standard(r < b ? BearRight : BearLeft);
        }
    } else if (branchAhead) {
        if (r <= 120)
            return standard(TurnRight);
        if (r >= 240)
            return standard(TurnLeft);
        return make(Undecided, 0, Insignificant, 0);
    }
    if (!branchAhead) {
        const int d = std::abs(r - b);
        if (d >= 150 && d <= 210 && r >= 40 && r <= 320)
            return standard(r < 180 ? TurnRight : TurnLeft);
    }
    return make(Undecided, 0, Insignificant, 0);
}

Manoeuvre RouteManoeuvres::solveSimpleJunction(RouteEdgeInfo&, RouteEdgeInfo&, RouteEdgeInfo&, RouteEdgeInfo&,
                                               std::uint16_t routeAngle, std::uint16_t firstAngle,
                                               std::uint16_t secondAngle)
{
    int s[3] = {routeAngle, firstAngle, secondAngle};
    std::sort(s, s + 3);
    if (s[1] >= 150 && s[1] <= 210 && s[2] - s[0] >= 150 && s[2] - s[0] <= 210 && s[0] >= 50 && s[0] <= 130) {
        const StandardManoeuvreParameter p =
            routeAngle == s[0] ? TurnRight : routeAngle == s[1] ? ContinueStraightAhead : TurnLeft;
        return make(Standard, p, -1, 0);
    }
    return make(Undecided, 0, Insignificant, 0);
}

// ---- Junction branches ------------------------------------------------------------------------

void RouteManoeuvres::addUniqueBranch(const Branch& branch, std::vector<Branch>& branches)
{
    for (const Branch& there : branches)
        if (static_cast<const routing::JoinedEdge&>(there.m_info) == static_cast<const routing::JoinedEdge&>(branch.m_info))
            return;
    branches.push_back(branch);
}

void RouteManoeuvres::branch(routing::ARouting& engine, const RouteEdge& handle, const routing::JoinedEdge& entering,
                             const routing::JoinedEdge& candidate, std::vector<Branch>& out, VisitedEdges& visited,
                             unsigned depth)
{
    if (candidate.empty() || visited.count(candidate) || visited.count(candidate.reversed()))
        return;
    RouteEdgeInfo info(candidate);
    if (info.flags().has(F::bitRestricted | F::bitRestrictedShown))
        return;
    // The candidate may be the route itself, a few edges on.
    RouteEdge walk(handle);
    const routing::JoinedEdge back = candidate.reversed();
    for (unsigned k = 0; k < 2 * depth && walk.valid(); ++k) {
        const routing::JoinedEdge& onRoute = walk.edgeIds();
        if (onRoute.equals(candidate, true, false) || onRoute.equals(back, true, false))
            return;
        if (!++walk)
            break;
    }
    visited.insert(candidate);
    RouteEdgeInfo enteringInfo(entering);
    const bool named = info.flags().has(F::bitRoundabout) ||
                       (info.navigationMessage() && info.length() >= m_minEdgeLength) ||
                       (enteringInfo.flags().has(F::bitEndMark56) && info.flags().has(F::bitStartMark56));
    if (named) {
        addUniqueBranch(Branch(entering, info), out);
        return;
    }
    if (depth >= m_maxBranchDepth)
        return;
    for (const routing::JoinedEdge& next : engine.queryJoinedBranches(candidate)) {
        RouteEdgeInfo nextInfo(next);
        if (nextInfo.flags().has(F::bitSliproad) || !nextInfo.flags().has(F::bitForward))
            continue;
        branch(engine, handle, candidate, next, out, visited, depth + 1);
    }
}

void RouteManoeuvres::score(routing::ARouting& engine, RouteEdgeInfo& carrying, RouteEdgeInfo& outgoing,
                            std::vector<Branch>& branches)
{
    const int routeClass =
        int(std::max(carrying.flags().highestRoadClass(true), outgoing.flags().highestRoadClass(true)));
    const int carryingParameter = carrying.manoeuvre().m_parameter;
    const int routeDeviation = std::abs(carryingParameter - ContinueStraightAhead);
    for (Branch& b : branches) {
        RouteEdgeInfo& info = b.m_info;
        const bool usable = engine.edgePassable(static_cast<const routing::JoinedEdge&>(info));
        // Branches beyond the carrying edge are entered from a gap edge: the turn is asked from there.
        const bool turnable = engine.queryCanTurn(b, info);
        const bool isOneWay = oneWay(info);
        const int lowest = int(info.flags().lowestRoadClass(true));
        if (turnable && lowest < routeClass) {
            b.m_score = (!usable && isOneWay) ? m_minorManoeuvreMaxScore : INT_MIN;
            continue;
        }
        const int parameter = info.manoeuvre().m_parameter;
        int o = std::abs(parameter - ContinueStraightAhead);
        const int c = lowest - routeClass;
        const int m = std::min(std::abs(parameter - carryingParameter), 3);
        int sliproad = 0;
        if (info.flags().has(F::bitSliproad) && lowest > 0 &&
            !(carrying.flags().has(F::bitEndMark56) && outgoing.flags().has(F::bitStartMark56) &&
              info.flags().has(F::bitStartMark56)))
            sliproad = 5;
        int base = 0;
        if (!usable)
            base = (c == 0 && m == 0 && oneWay(outgoing) && isOneWay) ? 10 : 4;
        if (c > 0 && (parameter == TurnSharpRight || parameter == TurnSharpLeft))
            o = 7;
        int s = base + 2 * (m - routeDeviation) + 6 + sliproad + c + o;
        if (s <= m_majorManoeuvreMaxScore && routeDeviation <= 1 && c > 0 && lowest >= 6)
            s = m_minorManoeuvreMaxScore;
        b.m_score = s;
    }
}

std::vector<Branch> RouteManoeuvres::branches(routing::ARouting& engine, const RouteEdge& from, const RouteEdge& to,
                                              RouteEdgeInfo& carrying)
{
    std::vector<Branch> found;
    VisitedEdges visited;
    RouteEdgeInfo* toInfo = to.routeEdgeInfo();
    if (!toInfo)
        return found;
    for (const routing::JoinedEdge& beyond : engine.queryJoinedBranches(static_cast<const routing::JoinedEdge&>(*toInfo)))
        visited.insert(beyond);

    RouteEdge prev(from);
    RouteEdge cur(from);
    while (cur != to && ++cur) {
        const routing::JoinedEdge& p = prev.edgeIds();
        const routing::JoinedEdge& c = cur.edgeIds();
        if (p.equals(c, true, false))
            continue;
        for (const routing::JoinedEdge& leaving : engine.queryJoinedBranches(p))
            if (!leaving.equals(c, false, true))
                branch(engine, prev, p, leaving, found, visited, 1);
        prev = cur;
    }
    fillManoeuvres(engine, carrying, *toInfo, found, kLookAhead);
    score(engine, carrying, *toInfo, found);
    // An exchange sort: its order among equal scores is part of the result.
    for (std::size_t i = 0; i < found.size(); ++i)
        for (std::size_t j = i + 1; j < found.size(); ++j)
            if (found[j].m_score < found[i].m_score)
                std::swap(found[i], found[j]);
    return found;
}

bool RouteManoeuvres::solveTriangle(routing::ARouting& engine, const RouteEdge& from, const RouteEdge& to,
                                    const std::vector<Branch>& branches, RouteEdge& out, bool& left)
{
    RouteEdge prev(from);
    RouteEdge cur(from);
    while (cur != to && ++cur) {
        const Branch* s = nullptr;
        const Branch* t = nullptr;
        unsigned fromPrev = 0, fromCur = 0;
        for (const Branch& b : branches) {
            if (b.equals(prev.edgeIds(), true, false)) {
                ++fromPrev;
                s = &b;
            } else if (b.equals(cur.edgeIds(), true, false)) {
                ++fromCur;
                t = &b;
            }
        }
        RouteEdgeInfo* prevInfo = prev.routeEdgeInfo();
        RouteEdgeInfo* curInfo = cur.routeEdgeInfo();
        if (fromPrev == 1 && fromCur == 1 && prevInfo && curInfo) {
            RouteEdgeInfo sInfo(s->m_info);
            const bool closes = [&] {
                for (const routing::JoinedEdge& e : engine.queryJoinedBranches(static_cast<const routing::JoinedEdge&>(sInfo)))
                    if (e.equals(t->m_info, false, true))
                        return true;
                return false;
            }();
            if (oneWay(*curInfo) && oneWay(sInfo) && !engine.queryCanTurn(*prevInfo, sInfo) && closes) {
                left = angleOf(*prevInfo, sInfo) < angleOf(*prevInfo, *curInfo);
                out = prev;
                return true;
            }
        }
        prev = cur;
    }
    return false;
}

bool RouteManoeuvres::solvePassingDetour(routing::ARouting& engine, const RouteEdge& from, RouteEdgeInfo& carrying,
                                         RouteEdgeInfo&, const std::vector<Branch>& branches)
{
    const Branch* detour = nullptr;
    unsigned count = 0;
    for (const Branch& b : branches)
        if (b.m_info.equals(carrying, true, true)) {
            ++count;
            detour = &b;
        }
    if (count != 1 || !engine.queryCanTurn(carrying, detour->m_info))
        return false;
    RouteEdge walk(from);
    if (!++walk || !++walk)
        return false;
    for (;;) {
        const std::vector<routing::JoinedEdge> leaving = engine.queryJoinedBranches(walk.edgeIds());
        if (leaving.size() != 1) {
            if (leaving.size() != 2)
                return false;
            return leaving[0].equals(detour->m_info, true, true) || leaving[1].equals(detour->m_info, true, true);
        }
        if (!++walk)
            return false;
    }
}

// ---- Roundabouts ------------------------------------------------------------------------------

bool RouteManoeuvres::roundaboutCCC(routing::ARouting& engine, RouteEdgeInfo& before, RouteEdgeInfo& ring)
{
    for (const routing::JoinedEdge& other : engine.queryJoinedBranches(static_cast<const routing::JoinedEdge&>(before))) {
        if (other.equals(ring, true, true) || !engine.edgeFlags(other.front()).has(routing::RoutingFlags::bitRoundabout))
            continue;
        RouteEdgeInfo otherInfo(other);
        return angleOf(before, ring) < angleOf(before, otherInfo);
    }
    return true;
}

geometry::Vector RouteManoeuvres::roundaboutApproachVector(routing::ARouting& engine, const RouteEdge& approach)
{
    RouteEdgeInfo* a = approach.routeEdgeInfo();
    if (!a)
        return {};
    if (!oneWay(*a))
        return a->coordinates();
    const routing::JoinedEdge& aEdge = *a;
    const routing::JoinedEdge* ring = nullptr;
    const std::vector<routing::JoinedEdge> leaving = engine.queryJoinedBranches(aEdge);
    for (const routing::JoinedEdge& e : leaving) {
        RouteEdgeInfo info(e);
        if (info.flags().has(F::bitRoundabout) && info.flags().has(F::bitBackward)) {
            ring = &e;
            break;
        }
    }
    if (!ring)
        return {};
    for (const routing::JoinedEdge& e : engine.queryJoinedBranches(*ring)) {
        RouteEdgeInfo arm(e);
        if (arm.flags().has(F::bitRoundabout) || !arm.flags().has(F::bitOneWay) || !arm.flags().has(F::bitForward))
            continue;
        for (const routing::JoinedEdge& f : engine.queryJoinedBranches(e)) {
            if (!f.equals(aEdge, true, true))
                continue;
            // `e` is the other carriageway of the approach's divided arm: read the road before it.
            RouteEdge before(approach);
            if (--before) {
                if (RouteEdgeInfo* b = before.routeEdgeInfo())
                    return b->coordinates();
            }
            const geometry::Vector& line = a->coordinates();
            const geometry::Vector& other = arm.coordinates();
            geometry::Vector result;
            if (line.count() == 0 || other.count() == 0)
                return result;
            const TmPoint<int> last = line[line.count() - 1], first = other[0];
            result.addPoint(line[0]);
            result.addPoint(static_cast<int>((std::int64_t(last.x) + first.x) / 2),
                            static_cast<int>((std::int64_t(last.y) + first.y) / 2));
            return result;
        }
    }
    return a->coordinates();
}

geometry::Vector RouteManoeuvres::roundaboutDepartVector(routing::ARouting& engine, const routing::JoinedEdge& ring,
                                                         const RouteEdge& handle)
{
    const std::vector<routing::JoinedEdge> leaving = engine.queryJoinedBranches(ring);
    const routing::JoinedEdge* nextRing = nullptr;
    const routing::JoinedEdge* exit = nullptr;
    for (const routing::JoinedEdge& e : leaving) {
        RouteEdgeInfo info(e);
        if (info.flags().has(F::bitRoundabout))
            nextRing = &e;
        else if (info.flags().has(F::bitForward))
            exit = &e;
    }
    if (!exit)
        return {};
    RouteEdgeInfo exitInfo(*exit);
    if (nextRing) {
        const std::vector<routing::JoinedEdge> atExitEnd = engine.queryJoinedBranches(*exit);
        for (const routing::JoinedEdge& q : engine.queryJoinedBranches(*nextRing)) {
            RouteEdgeInfo qInfo(q);
            if (qInfo.flags().has(F::bitRoundabout) || !qInfo.flags().has(F::bitOneWay) ||
                !qInfo.flags().has(F::bitBackward))
                continue;
            const routing::JoinedEdge qBack = q.reversed();
            for (const routing::JoinedEdge& r : atExitEnd) {
                if (!r.equals(qBack, true, true))
                    continue;
                // The exit road and q are the two carriageways of one divided arm.
                if (handle.valid()) {
                    RouteEdge two(handle);
                    if (++two && ++two) {
                        if (RouteEdgeInfo* info = two.routeEdgeInfo())
                            return info->coordinates();
                    }
                }
                if (atExitEnd.size() == 2) {
                    RouteEdgeInfo other(atExitEnd[0].equals(r, true, false) ? atExitEnd[1] : atExitEnd[0]);
                    return other.coordinates();
                }
                RouteEdgeInfo nextInfo(*nextRing);
                const geometry::Vector& ringLine = nextInfo.coordinates();
                const geometry::Vector& exitLine = exitInfo.coordinates();
                geometry::Vector result;
                if (ringLine.count() == 0 || exitLine.count() == 0)
                    return result;
                const TmPoint<int> a = ringLine[0], b = ringLine[ringLine.count() - 1];
                result.addPoint(static_cast<int>((std::int64_t(a.x) + b.x) / 2),
                                static_cast<int>((std::int64_t(a.y) + b.y) / 2));
                result.addPoint(exitLine[exitLine.count() - 1]);
                return result;
            }
        }
    }
    return exitInfo.coordinates();
}

Manoeuvre RouteManoeuvres::roundabout(routing::ARouting& engine, RouteEdge carrying, RouteEdge ring, unsigned gap,
                                      std::set<unsigned>& pinned)
{
    RouteEdge before(ring);
    --before;
    RouteEdgeInfo* b = routeEdgeInfo(before, &pinned);
    RouteEdgeInfo* t = routeEdgeInfo(ring, &pinned);
    RouteEdgeInfo* z = routeEdgeInfo(carrying, &pinned);
    if (!b || !t || !z)
        return nothing();

    const bool inside = b->flags().has(F::bitRoundabout);
    const bool ccw = inside ? angleOf(*b, *t) > 180 : roundaboutCCC(engine, *b, *t);
    geometry::Vector approach;
    if (inside) {
        approach.addPoint(0, 0);
        approach.addPoint(0, 1);
    } else {
        approach = roundaboutApproachVector(engine, before);
    }
    std::vector<std::uint16_t> angles;
    unsigned exits = 0;
    auto record = [&](const routing::JoinedEdge& at) {
        const geometry::Vector depart = roundaboutDepartVector(engine, at, RouteEdge());
        if (depart.count() <= 1)
            return false;
        angles.push_back(Azimuthor::angle(approach, depart, kLookAhead, true));
        return true;
    };

    // The entry node counts as an exit when a usable road other than the ring leaves it.
    for (const routing::JoinedEdge& e : engine.queryJoinedBranches(static_cast<const routing::JoinedEdge&>(*b))) {
        if (isRoundabout(e) || !engine.edgePassable(e))
            continue;
        ++exits;
        record(*b);
        break;
    }

    geometry::Vector ringLine;
    unsigned distance = gap;
    routing::JoinedEdge continuation;
    RouteEdge walk(ring);
    RouteEdgeInfo* w = t;
    for (;;) {
        w->fillManoeuvre(nothing());
        ringLine.append(w->coordinates(), false);
        bool exitNode = false;
        for (const routing::JoinedEdge& e : engine.queryJoinedBranches(static_cast<const routing::JoinedEdge&>(*w))) {
            if (isRoundabout(e)) {
                continuation = e;
                continue;
            }
            if (engine.edgePassable(e) && record(*w))
                exitNode = true;
        }
        if (exitNode)
            ++exits;
        distance += w->length();
        RouteEdge next(walk);
        if (!++next) {
            // The route ends inside the ring: nothing to announce.
            z->fillManoeuvre(nothing());
            return nothing();
        }
        RouteEdgeInfo* n = routeEdgeInfo(next, &pinned);
        if (!n || !n->flags().has(F::bitRoundabout))
            break;
        walk = next;
        w = n;
    }
    if (angles.empty())
        return nothing();
    int a = angles.back();
    angles.pop_back();

    // The rest of the ring, for its shape and its other exits.
    const routing::JoinedEdge& first = *t;
    unsigned guard = 0;
    while (!continuation.empty() && !continuation.equals(first, true, true) && ++guard < 256) {
        RouteEdgeInfo info(continuation);
        ringLine.append(info.coordinates(), false);
        routing::JoinedEdge following;
        for (const routing::JoinedEdge& e : engine.queryJoinedBranches(continuation)) {
            if (isRoundabout(e)) {
                following = e;
                continue;
            }
            if (engine.edgePassable(e))
                record(continuation);
        }
        continuation = following;
    }

    if (exits > 1) {
        if (ccw && a <= 10)
            a = 359;
        else if (!ccw && a >= 350)
            a = 0;
    }
    int simple = 0;
    if (!inside && ringLine.count() > 0) {
        const auto radius = static_cast<unsigned>(velm::orthodrome(ringLine[0], ringLine.centerOfMass()));
        if (radius <= 20) {
            auto all = [&](auto test) { return std::all_of(angles.begin(), angles.end(), test); };
            if (a >= 60 && a <= 120 && all([](int o) { return o >= 150; }))
                simple = TurnRight;
            else if (a >= 150 && a <= 210 && all([](int o) { return o <= 120 || o >= 240; }))
                simple = ContinueStraightAhead;
            else if (a >= 240 && a <= 300 && all([](int o) { return o <= 210; }))
                simple = TurnLeft;
        }
    }
    std::int32_t parameter = static_cast<std::int32_t>(std::min(exits, 31u));
    parameter |= ((ccw ? a : 360 - a) & 0x1FF) << 5;
    if (!ccw)
        parameter |= 1 << 14;
    if (simple)
        parameter |= (1 << 15) | (simple << 16);
    return make(Roundabout, parameter, Highest, distance);
}

// ---- The decision -----------------------------------------------------------------------------

bool RouteManoeuvres::manoeuvrize(routing::ARouting& engine, const RouteEdge& edge, Manoeuvre& out)
{
    std::set<unsigned> pinned;
    const bool result = manoeuvrize(engine, edge, out, pinned);
    if (Route* route = edge.route())
        for (const unsigned key : pinned)
            route->setRouteEdgeInfoCachedPermanently(RouteEdge(route, key / 65536u, key % 65536u), false);
    return result;
}

bool RouteManoeuvres::manoeuvrize(routing::ARouting& engine, const RouteEdge& edge, Manoeuvre& out,
                                  std::set<unsigned>& pinned)
{
    RouteEdgeInfo* here = routeEdgeInfo(edge, &pinned);
    if (!here)
        return false;
    auto decide = [&](RouteEdgeInfo& carrier, const Manoeuvre& m) {
        carrier.fillManoeuvre(m);
        out = m;
        return true;
    };

    // Back the way it came at a waypoint.
    if (edge.isLastStageEdge() && !edge.isLastRouteEdge()) {
        RouteEdge next(edge);
        ++next;
        if (RouteEdgeInfo* after = routeEdgeInfo(next, &pinned)) {
            if (!here->empty() && !after->empty() && here->equals(*after, false, true) &&
                here->back().m_direction != after->front().m_direction)
                return decide(*here, make(Standard, TurnBack, Highest, 0));
        }
    }
    if (here->manoeuvreValid()) {
        out = here->manoeuvre();
        return true;
    }

    // The carrying edge: the last important one up to here.
    RouteEdge z(edge);
    RouteEdgeInfo* zi = here;
    while (!importantEdge(z, *zi)) {
        RouteEdge prev(z);
        if (!--prev)
            break;
        RouteEdgeInfo* pi = routeEdgeInfo(prev, &pinned);
        if (!pi)
            break;
        z = prev;
        zi = pi;
    }
    if (z.isLastRouteEdge())
        return decide(*zi, nothing());

    // The node marks at both ends of the junction.
    bool startBit = zi->flags().has(F::bitEndMark12);
    if (z.isFirstStageEdge()) {
        RouteEdge w(z);
        RouteEdgeInfo* wi = zi;
        while (wi) {
            if (w.isLastRouteEdge() || wi->empty() || engine.queryBranches(wi->back()).size() != 1) {
                startBit = wi->flags().has(F::bitEndMark12);
                break;
            }
            if (!++w)
                break;
            wi = routeEdgeInfo(w, &pinned);
        }
    }
    bool endBits = false;

    // The gap up to the outgoing edge t.
    unsigned gap = 0;
    RouteEdge t(z);
    RouteEdgeInfo* ti = nullptr;
    RouteEdgeInfo* lastGap = nullptr;
    for (;;) {
        if (!++t || !(ti = routeEdgeInfo(t, &pinned))) {
            if (lastGap)
                lastGap->fillManoeuvre(nothing());
            return decide(*zi, nothing());
        }
        if (importantEdge(t, *ti))
            break;
        ti->fillManoeuvre(nothing());
        gap += ti->length();
        endBits = endBits || ti->flags().has(F::bitStartMark12);
        lastGap = ti;
    }
    endBits = endBits || ti->flags().has(F::bitStartMark12);

    if (zi->manoeuvreValid()) {
        out = zi->manoeuvre();
        return true;
    }
    if (t.isLastRouteEdge() && ti->length() <= 10) {
        ti->fillManoeuvre(nothing());
        return decide(*zi, nothing());
    }
    if (zi->flags().has(F::bitRoundabout) && !z.isFirstRouteEdge())
        return decide(*zi, nothing());
    if (ti->flags().has(F::bitRoundabout))
        return decide(*zi, roundabout(engine, z, t, gap, pinned));

    std::vector<Branch> found = branches(engine, z, t, *zi);
    if (found.empty() || std::none_of(found.begin(), found.end(),
                                      [](const Branch& b) { return b.m_score <= m_minorManoeuvreMaxScore; }))
        return decide(*zi, nothing());

    const JoinedFlags zf = zi->flags();
    const JoinedFlags tf = ti->flags();
    if (found.size() == 1) {
        Branch& b = found.front();
        const JoinedFlags bf = b.m_info.flags();
        bool pair = zf.has(F::bitEndMark56) && tf.has(F::bitStartMark56) && bf.has(F::bitStartMark56);
        if (pair && zf.lowestRoadClass() == tf.lowestRoadClass() && bf.lowestRoadClass() > zf.lowestRoadClass() &&
            !zf.has(F::bitSliproad) && !tf.has(F::bitSliproad) && bf.has(F::bitSliproad))
            pair = false;
        const bool lanes = zi->multipleLanes() && ti->multipleLanes() && b.m_info.multipleLanes() &&
                           !zf.has(F::bitSliproad) && !tf.has(F::bitSliproad) && !bf.has(F::bitSliproad);
        if (pair || lanes) {
            const std::uint16_t a = Azimuthor::angle(reversedLine(b.m_info), ti->coordinates(), kLookAhead, false);
            if (pair || a <= 90 || a >= 270) {
                if (zi->multipleLanes())
                    return decide(*zi, make(Keep, a > 90 ? 1 : 0, Highest, gap));
                return decide(*zi, make(Standard, a > 90 ? BearRight : BearLeft, Highest, gap));
            }
            const std::uint16_t zb = angleOf(*zi, b.m_info);
            if (zb <= 90 || zb >= 270)
                return decide(*zi, nothing());
        }
        if (isSliproadJunction(zf, tf, b.m_info))
            return decide(*zi, nothing());
        if (isSliproadJunction(zf, bf, *ti)) {
            const int d = Azimuthor::normalizeAngle(int(angleOf(*zi, *ti)) - int(angleOf(*zi, b.m_info)));
            const bool onLeft = d < 180;
            NavigationData* nav = RouteEdgeInfo::m_pRtgCore ? RouteEdgeInfo::m_pRtgCore->navigationData() : nullptr;
            const bool leftHand = nav && !zi->empty() && nav->leftHandTraffic(zi->front());
            if (onLeft == leftHand)
                return decide(*zi, make(Sliproad, onLeft ? 0 : 1, Highest, gap));
            return decide(*zi, make(Standard, onLeft ? BearLeft : BearRight, Highest, gap));
        }
        if (isSliproadJunction(bf, tf, *zi) && !engine.queryCanTurn(*zi, b.m_info))
            return decide(*zi, nothing());
        if (!oneWay(*zi) && oneWay(*ti) && oneWay(b.m_info) && !engine.edgePassable(b.m_info)) {
            const std::uint16_t a = Azimuthor::angle(reversedLine(b.m_info), ti->coordinates(), kLookAhead, false);
            if (a <= 90 || a >= 270)
                return decide(*zi, nothing());
        }
        if (oneWay(*zi) && !oneWay(*ti) && oneWay(b.m_info) && engine.edgePassable(b.m_info)) {
            const std::uint16_t zb = angleOf(*zi, b.m_info), zt = angleOf(*zi, *ti);
            if ((zb <= 90 || zb >= 270) && zt >= 135 && zt <= 225)
                return decide(*zi, nothing());
        }
    }
    if (solvePassingDetour(engine, z, *zi, *ti, found))
        return decide(*zi, nothing());
    RouteEdge corner;
    bool left = false;
    if (solveTriangle(engine, z, t, found, corner, left)) {
        RouteEdge after(corner);
        ++after;
        bool carrierSilenced = false;
        for (const RouteEdge* e : {&corner, &after}) {
            if (RouteEdgeInfo* info = routeEdgeInfo(*e, &pinned)) {
                info->fillManoeuvre(nothing());
                carrierSilenced = carrierSilenced || *e == z;
            }
        }
        if (carrierSilenced) {
            out = zi->manoeuvre();
            return true;
        }
    }

    int base = Minor;
    bool branchBit = false;
    unsigned smallestBranchClass = 255;
    int smallestScore = INT_MAX;
    for (Branch& b : found) {
        if (b.m_score <= m_minorManoeuvreMaxScore && engine.edgePassable(b.m_info))
            base = Highest;
        branchBit = branchBit || b.m_info.flags().has(F::bitStartMark12);
        smallestBranchClass = std::min(smallestBranchClass, b.m_info.flags().lowestRoadClass(true));
        smallestScore = std::min(smallestScore, b.m_score);
    }
    const unsigned routeClass = std::max(zf.highestRoadClass(true), tf.highestRoadClass(true));
    const std::uint16_t r = angleOf(*zi, *ti);
    if (straightAndLonely(r, found)) {
        if (routeClass < smallestBranchClass)
            return decide(*zi, nothing());
        if (routeClass == smallestBranchClass)
            base = Minor;
    }
    Manoeuvre simple = make(Undecided, 0, Insignificant, 0);
    if (found.size() == 1)
        simple = solveSimpleJunction(*zi, *ti, found.front().m_info, r, found.front().m_angle);
    else if (found.size() == 2)
        simple = solveSimpleJunction(*zi, *ti, found.front().m_info, found.back().m_info, r, found.front().m_angle,
                                     found.back().m_angle);
    int p = zi->manoeuvre().m_parameter;
    if (simple.m_type == Standard)
        p = simple.m_parameter;

    int significance = base;
    if (smallestBranchClass >= routeClass)
        significance = std::min<int>(base, score2significance(smallestScore));

    if ((p == BearLeft || p == BearRight) && r >= 135 && r <= 225) {
        const bool between = std::any_of(found.begin(), found.end(), [&](const Branch& b) {
            return p == BearLeft ? (b.m_angle > 135 && b.m_angle < r) : (b.m_angle > r && b.m_angle < 225);
        });
        if (!between)
            p = ContinueStraightAhead;
    }
    // A bear or sharp turn with no road further out on its side reads as a plain turn; the left
    // side is the right one mirrored (angles from 360, parameters from 8).
    bool skipStraight = false;
    auto plainTurn = [&](bool right) {
        const auto mirror = [right](int value, int whole) { return right ? value : whole - value; };
        const int own = mirror(p, 8);
        if (own != TurnSharpRight && own != BearRight)
            return;
        for (const Branch& b : found) {
            const int other = mirror(b.m_info.manoeuvre().m_parameter, 8);
            if (mirror(b.m_angle, 360) < 135 || other <= BearRight)
                return;
            if (own == BearRight && other == BearLeft) {
                skipStraight = true;
                return;
            }
        }
        p = right ? TurnRight : TurnLeft;
    };
    if (smallestBranchClass <= routeClass) {
        plainTurn(true);
        plainTurn(false);
    }
    if (!skipStraight && p == ContinueStraightAhead && (r < 165 || r > 195)) {
        unsigned right = 0, left2 = 0;
        for (const Branch& b : found) {
            if (b.m_angle >= 150 && b.m_angle <= 179)
                ++right;
            else if (b.m_angle >= 180 && b.m_angle <= 210)
                ++left2;
        }
        if (r >= 180 && right > 0 && left2 == 0)
            p = BearLeft;
        else if (r < 180 && right == 0 && left2 > 0)
            p = BearRight;
    }
    Manoeuvre result = make(Standard, p, significance, gap);
    if (startBit != endBits || branchBit)
        result.m_significance = Highest;
    else if (startBit && endBits)
        result.m_significance = std::min<int>(result.m_significance, Minor);
    return decide(*zi, result);
}

} // namespace rtg
