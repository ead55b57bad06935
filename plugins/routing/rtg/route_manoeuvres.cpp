/*
 * Settles the manoeuvre at a route junction by comparing the way the route takes with the other
 * roads it could be confused with. The decision runs from a carrying edge, over a gap of short
 * edges, to the next important edge; roads leaving in between are collected, given angles and
 * parameters, scored, and tried against special layouts before the general rules. Results are
 * stored in the RouteEdgeInfo of the edges, so a later request can reuse them, and those infos
 * stay pinned in the route while a decision runs. Turn angles read 180 as straight ahead, less as
 * right and more as left; a lower score marks a stronger rival to the route.
 */
#include "rtg/route_manoeuvres.h"

#include "rtg/manoeuvre_parts.h"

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

using namespace manoeuvre_parts;

bool JoinedEdgeLess::operator()(const routing::JoinedEdge& a, const routing::JoinedEdge& b) const
{
    // The comparison goes through the RtgIdsEx base, so edges that differ just in what
    // RtgIdsExInfo adds are one key. An edge whose parts are the beginning of a longer one sorts
    // before it.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](const RtgIdsExInfo& x, const RtgIdsExInfo& y) {
                                            return static_cast<const RtgIdsEx&>(x) < static_cast<const RtgIdsEx&>(y);
                                        });
}

bool RouteManoeuvres::importantEdge(RouteEdgeInfo& info)
{
    // The length limit applies to message edges alone; a roundabout edge counts however short it
    // is.
    return info.flags().has(F::bitRoundabout) || (info.navigationMessage() && info.length() >= m_minEdgeLength);
}

bool RouteManoeuvres::importantEdge(const RouteEdge& edge, RouteEdgeInfo& info)
{
    // Counting the last route edge as important whatever its flags gives the forward search for
    // the outgoing edge a certain place to stop.
    return edge.isLastRouteEdge() || importantEdge(info);
}

ManoeuvreSignificance RouteManoeuvres::score2significance(int score)
{
    // Lower scores weigh more, so the INT_MIN that score() gives a dominant branch lands in Major.
    // Minor needs the exact limit value, which score() also assigns directly in two cases.
    if (score <= m_majorManoeuvreMaxScore)
        return Major;
    if (score == m_minorManoeuvreMaxScore)
        return Minor;
    return Insignificant;
}

// Fetches the info of a route edge and, given a set, pins it in the route's cache so that pointers
// held by the caller outlast further lookups. A null info is returned unpinned, and without a set
// nothing is pinned.
RouteEdgeInfo* RouteManoeuvres::routeEdgeInfo(const RouteEdge& edge, std::set<unsigned>* pinned)
{
    RouteEdgeInfo* info = edge.routeEdgeInfo();
    if (!info || !pinned)
        return info;
    // Stage and edge share one key, so the edge index must stay below 65536: stage 2, edge 5 gives
    // 131077, which manoeuvrize splits again by division and remainder.
    const unsigned key = edge.routeStage() * 65536u + edge.stageEdge();
    // An edge that was already permanent is left out of the set, otherwise the release at the end
    // would drop a pin that someone else had set.
    if (!pinned->count(key) && !edge.route()->routeEdgeInfoCachedPermanently(edge)) {
        edge.route()->setRouteEdgeInfoCachedPermanently(edge, true);
        pinned->insert(key);
    }
    return info;
}

// Tests whether `s` is the slip road of a junction whose other two arms, `a` and `b`, are ordinary
// roads. The order of `a` and `b` matters, since the class limit is checked on `a` alone.
bool RouteManoeuvres::isSliproadJunction(const JoinedFlags& a, const JoinedFlags& b, RouteEdgeInfo& s)
{
    if (a.has(F::bitSliproad) || b.has(F::bitSliproad) || !s.flags().has(F::bitSliproad) || !s.navigationMessage())
        return false;
    // The limit is tighter in town: a road of translated class 2 passes outside a built-up area
    // but fails inside one, where 1 is the highest number allowed.
    if (a.lowestRoadClass(true) > (a.has(F::bitUrban) ? 1u : 3u))
        return false;
    // The slip road may not have a lower class number than either road, so with roads of classes 1
    // and 3 it needs at least 3.
    return s.flags().lowestRoadClass(true) >= std::max(a.highestRoadClass(true), b.highestRoadClass(true));
}

bool RouteManoeuvres::straightAndLonely(std::uint16_t angle, const std::vector<Branch>& branches)
{
    if (angle < 135 || angle > 225)
        return false;
    // With no branches this holds for any angle in the range. A branch at 120 or 240 is just far
    // enough away, while one at 125 is only 55 from straight and fails.
    return std::all_of(branches.begin(), branches.end(),
                       [](const Branch& b) { return std::abs(int(b.m_angle) - 180) >= 60; });
}

Manoeuvre RouteManoeuvres::solveSimpleJunction(RouteEdgeInfo&, RouteEdgeInfo&, RouteEdgeInfo&, std::uint16_t routeAngle,
                                               std::uint16_t branchAngle)
{
    const int r = routeAngle, b = branchAngle;
    // The significance of -1 is a filler: manoeuvrize takes just the parameter from a Standard
    // answer and works out the significance itself.
    auto standard = [](StandardManoeuvreParameter p) { return make(Standard, p, -1, 0); };
    const bool routeAhead = r >= 150 && r <= 210;
    const bool branchAhead = b >= 150 && b <= 210;
    if (routeAhead) {
        const bool sameSide = (r < 180 && b < 180) || (r > 180 && b > 180);
        // The further the route strays from straight, the more clearly the branch must turn off,
        // and more so on the opposite side. A route at 170 needs a branch 30 off on its own side
        // (2 * 10 + 10) but 40 off on the other (3 * 10 + 10).
        const int m = (sameSide ? 2 : 3) * std::abs(180 - r) + 10;
        if (std::abs(180 - b) >= m)
            return standard(ContinueStraightAhead);
        // Both roads lead roughly ahead, so their relative position decides: a route at 160 beside
        // a branch at 175 bears right, while a route at 175 beside a branch at 160 continues
        // straight.
        if (branchAhead) {
            if (r < 180 && b < 180)
                return standard(r < b ? BearRight : ContinueStraightAhead);
            if (r > 180 && b > 180)
                return standard(r < b ? ContinueStraightAhead : BearLeft);
            return standard(r < b ? BearRight : BearLeft);
        }
    } else if (branchAhead) {
        // The branch holds the straight line, so the route must clearly leave it to be a turn.
        // Angles of 121 to 149 and 211 to 239 stay undecided and the parameter already on the
        // carrying edge is used.
        if (r <= 120)
            return standard(TurnRight);
        if (r >= 240)
            return standard(TurnLeft);
        return make(Undecided, 0, Insignificant, 0);
    }
    if (!branchAhead) {
        const int d = std::abs(r - b);
        // The shape of a T: neither road leads ahead and the two lie roughly opposite. A route at
        // 90 with a branch at 270 differs by 180 and turns right; a route sharper than 40 or
        // beyond 320 is left undecided.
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
    // Accepts a regular crossroads only: one road ahead and the outer two roughly opposite each
    // other. Angles 90, 180 and 270 qualify, and the route's place in the sorted order then names
    // the turn.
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
    // Two search paths can reach the same road. The first entry stays, together with the edge it
    // was entered from, which score() later uses for its turn query.
    for (const Branch& there : branches)
        if (static_cast<const routing::JoinedEdge&>(there.m_info) == static_cast<const routing::JoinedEdge&>(branch.m_info))
            return;
    branches.push_back(branch);
}

// Follows a road leaving the route until it reaches one worth naming, recursing through short
// unnamed pieces. Each branch found is stored with the edge it is entered from, which may be such
// a piece and not a route edge.
void RouteManoeuvres::branch(routing::ARouting& engine, const RouteEdge& handle, const routing::JoinedEdge& entering,
                             const routing::JoinedEdge& candidate, std::vector<Branch>& out, VisitedEdges& visited,
                             unsigned depth)
{
    // Checking the reversed edge as well keeps the search from running back along a road it has
    // already followed.
    if (candidate.empty() || visited.count(candidate) || visited.count(candidate.reversed()))
        return;
    RouteEdgeInfo info(candidate);
    if (info.flags().has(F::bitRestricted | F::bitRestrictedShown))
        return;
    // The candidate may be the route itself, a few edges on.
    RouteEdge walk(handle);
    const routing::JoinedEdge back = candidate.reversed();
    // The look-ahead grows with the depth, two edges at depth 1 and four at depth 2, because a
    // longer side path may rejoin the route further on.
    for (unsigned k = 0; k < 2 * depth && walk.valid(); ++k) {
        const routing::JoinedEdge& onRoute = walk.edgeIds();
        if (onRoute.equals(candidate, true, false) || onRoute.equals(back, true, false))
            return;
        if (!++walk)
            break;
    }
    visited.insert(candidate);
    RouteEdgeInfo enteringInfo(entering);
    // A named road ends the search here. Besides the conditions of importantEdge, a short edge
    // also counts when the node marks on both sides of the entry match up.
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
        // These filters apply to deeper pieces only. A road leaving the route directly is kept
        // even if it cannot be driven, since score() weighs that case itself.
        if (nextInfo.flags().has(F::bitSliproad) || !nextInfo.flags().has(F::bitForward))
            continue;
        branch(engine, handle, candidate, next, out, visited, depth + 1);
    }
}

// Rates how easily each branch could be mistaken for the route. It reads the manoeuvre parameters
// of the carrying edge and the branches, so fillManoeuvres must have run first.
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
        // A turnable branch whose class number is below the route's outranks everything, unless it
        // is a one-way road that may not be driven, which gets just the minor limit.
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
        // A forbidden one-way road of the same class and parameter as a one-way outgoing edge gets
        // the larger penalty, as it hardly competes with the route.
        if (!usable)
            base = (c == 0 && m == 0 && oneWay(outgoing) && isOneWay) ? 10 : 4;
        if (c > 0 && (parameter == TurnSharpRight || parameter == TurnSharpLeft))
            o = 7;
        // With equal classes and a usable branch, a straight route and a branch two steps off
        // score 2 * (2 - 0) + 6 + 2 = 12. If the route turns two steps and the branch is straight,
        // the result is 2 * (2 - 2) + 6 + 0 = 6, a stronger rival.
        int s = base + 2 * (m - routeDeviation) + 6 + sliproad + c + o;
        // A small road beside a nearly straight route should not make the manoeuvre major, so its
        // score is lifted to the minor limit.
        if (s <= m_majorManoeuvreMaxScore && routeDeviation <= 1 && c > 0 && lowest >= 6)
            s = m_minorManoeuvreMaxScore;
        b.m_score = s;
    }
}

// Collects the roads leaving the route between `from` and `to`, then rates them, lowest score
// first. It also fills the manoeuvre of `carrying`, whose parameter manoeuvrize reads afterwards.
std::vector<Branch> RouteManoeuvres::branches(routing::ARouting& engine, const RouteEdge& from, const RouteEdge& to,
                                              RouteEdgeInfo& carrying)
{
    std::vector<Branch> found;
    VisitedEdges visited;
    RouteEdgeInfo* toInfo = to.routeEdgeInfo();
    if (!toInfo)
        return found;
    // Roads beyond the outgoing edge belong to the next junction; marking them as visited stops
    // the search from reaching them through a side path.
    for (const routing::JoinedEdge& beyond : engine.queryJoinedBranches(static_cast<const routing::JoinedEdge&>(*toInfo)))
        visited.insert(beyond);

    RouteEdge prev(from);
    RouteEdge cur(from);
    while (cur != to && ++cur) {
        const routing::JoinedEdge& p = prev.edgeIds();
        const routing::JoinedEdge& c = cur.edgeIds();
        // When the two handles show the same edge, `prev` stays where it is, so the roads at that
        // node are not collected twice.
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

// Looks for a route corner cut off by a one-way link: one branch leaves before the corner edge,
// one after it, and the first leads on to the second. On success `out` is the edge before the
// corner; `left` and `out` are untouched otherwise.
bool RouteManoeuvres::solveTriangle(routing::ARouting& engine, const RouteEdge& from, const RouteEdge& to,
                                    const std::vector<Branch>& branches, RouteEdge& out, bool& left)
{
    RouteEdge prev(from);
    RouteEdge cur(from);
    while (cur != to && ++cur) {
        const Branch* s = nullptr;
        const Branch* t = nullptr;
        unsigned fromPrev = 0, fromCur = 0;
        // Exactly one branch must be entered from each of the two edges; with more, the pointer
        // would hold just the last one met and the shape would be ambiguous.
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
                // Smaller angles lie further right, so a link at 120 beside a route at 200 sets
                // `left`: the route passes on the left of the link.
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
    // The count test also guards the pointer, which is null when no branch matched.
    if (count != 1 || !engine.queryCanTurn(carrying, detour->m_info))
        return false;
    RouteEdge walk(from);
    if (!++walk || !++walk)
        return false;
    // Follows the route while there is a single way on. The first node with two ways decides the
    // answer, and a dead end, a larger junction or the end of the route means no.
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

// ---- The decision -----------------------------------------------------------------------------

bool RouteManoeuvres::manoeuvrize(routing::ARouting& engine, const RouteEdge& edge, Manoeuvre& out)
{
    // The wrapper owns the pins: they are released only after the decision has finished with its
    // info pointers, and `out` is a copy that does not depend on them.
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
    // The carrier can be an earlier edge than the one asked for, and storing the manoeuvre there
    // makes it valid for later requests.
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
    // The walk also stops at the start of the route or at an edge without info, so the carrying
    // edge may itself be unimportant.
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
    // At the start of a stage the mark is taken from the first node that offers a real choice, so
    // edges with a single way on are skipped. If the walk runs out before that, the mark of the
    // carrying edge stands.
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
    // Edges in the gap get an empty manoeuvre and add their length to the one being decided:
    // pieces of 12 and 8 metres give a gap of 20.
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

    // Checked after the gap walk, so the short edges are silenced even when the carrying edge was
    // settled before.
    if (zi->manoeuvreValid()) {
        out = zi->manoeuvre();
        return true;
    }
    // A final stretch of 10 metres or less is not worth a manoeuvre, neither into it nor at its
    // end.
    if (t.isLastRouteEdge() && ti->length() <= 10) {
        ti->fillManoeuvre(nothing());
        return decide(*zi, nothing());
    }
    // Leaving a roundabout adds nothing of its own, since the edge leading in carries the
    // roundabout manoeuvre. A route that starts on a roundabout has no such edge and goes on to
    // the ordinary rules.
    if (zi->flags().has(F::bitRoundabout) && !z.isFirstRouteEdge())
        return decide(*zi, nothing());
    if (ti->flags().has(F::bitRoundabout))
        return decide(*zi, roundabout(engine, z, t, gap, pinned));

    std::vector<Branch> found = branches(engine, z, t, *zi);
    // Without a branch that scores within the minor limit the driver has nothing to confuse the
    // route with.
    if (found.empty() || std::none_of(found.begin(), found.end(),
                                      [](const Branch& b) { return b.m_score <= m_minorManoeuvreMaxScore; }))
        return decide(*zi, nothing());

    const JoinedFlags zf = zi->flags();
    const JoinedFlags tf = ti->flags();
    if (found.size() == 1) {
        Branch& b = found.front();
        const JoinedFlags bf = b.m_info.flags();
        bool pair = zf.has(F::bitEndMark56) && tf.has(F::bitStartMark56) && bf.has(F::bitStartMark56);
        // A lesser slip road leaving a road that keeps its class is an exit, not a fork, even
        // though the node marks match.
        if (pair && zf.lowestRoadClass() == tf.lowestRoadClass() && bf.lowestRoadClass() > zf.lowestRoadClass() &&
            !zf.has(F::bitSliproad) && !tf.has(F::bitSliproad) && bf.has(F::bitSliproad))
            pair = false;
        const bool lanes = zi->multipleLanes() && ti->multipleLanes() && b.m_info.multipleLanes() &&
                           !zf.has(F::bitSliproad) && !tf.has(F::bitSliproad) && !bf.has(F::bitSliproad);
        if (pair || lanes) {
            // The angle runs from the branch, driven towards the junction, into the outgoing edge,
            // so roads parting side by side give values near 0 or 360. At 350 the route is the
            // right arm of the fork, at 10 the left.
            const std::uint16_t a = Azimuthor::angle(reversedLine(b.m_info), ti->coordinates(), kLookAhead, false);
            if (pair || a <= 90 || a >= 270) {
                if (zi->multipleLanes())
                    return decide(*zi, make(Keep, a > 90 ? 1 : 0, Highest, gap));
                return decide(*zi, make(Standard, a > 90 ? BearRight : BearLeft, Highest, gap));
            }
            // The arms do not part side by side; if the branch also doubles back beside the
            // carrying edge, the route is the natural way on.
            const std::uint16_t zb = angleOf(*zi, b.m_info);
            if (zb <= 90 || zb >= 270)
                return decide(*zi, nothing());
        }
        // The three calls give each arm in turn the role of slip road: here the route passes it,
        // next the route takes it, and last the route comes from it and cannot turn into the other
        // road.
        if (isSliproadJunction(zf, tf, b.m_info))
            return decide(*zi, nothing());
        if (isSliproadJunction(zf, bf, *ti)) {
            // The difference is wrapped before the test: a route at 200 and a branch at 180 give
            // 20, so the slip road leaves on the left.
            const int d = Azimuthor::normalizeAngle(int(angleOf(*zi, *ti)) - int(angleOf(*zi, b.m_info)));
            const bool onLeft = d < 180;
            NavigationData* nav = RouteEdgeInfo::m_pRtgCore ? RouteEdgeInfo::m_pRtgCore->navigationData() : nullptr;
            // Without navigation data or edge ids, right-hand traffic is assumed. An exit on the
            // driving side becomes a Sliproad manoeuvre, one on the other side a bear.
            const bool leftHand = nav && !zi->empty() && nav->leftHandTraffic(zi->front());
            if (onLeft == leftHand)
                return decide(*zi, make(Sliproad, onLeft ? 0 : 1, Highest, gap));
            return decide(*zi, make(Standard, onLeft ? BearLeft : BearRight, Highest, gap));
        }
        if (isSliproadJunction(bf, tf, *zi) && !engine.queryCanTurn(*zi, b.m_info))
            return decide(*zi, nothing());
        // A two-way road splitting into separate carriageways: the branch is the oncoming side, so
        // there is no choice to announce. The next test covers the opposite case, where the
        // carriageways join again.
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
        // Both edges at the corner lose their manoeuvre. The decision ends here only if one of
        // them is the carrying edge; otherwise the carrying edge still needs its own.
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
    // A single passable branch within the minor limit raises the base to Highest; one that may not
    // be driven leaves it at Minor.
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
    // The parameter left by the branch search is the default, and a clear answer from the simple
    // junction rules replaces it.
    int p = zi->manoeuvre().m_parameter;
    if (simple.m_type == Standard)
        p = simple.m_parameter;

    int significance = base;
    // The branch scores have a say only if no branch has a lower class number than the route;
    // otherwise the base stands.
    if (smallestBranchClass >= routeClass)
        significance = std::min<int>(base, score2significance(smallestScore));

    // A bear needs a road on its straight side to be told apart from. At 200 with a branch at 180
    // the route still bears left; with the branch at 230 it reads as straight on.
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
    // Roads that all have a higher class number than the route do not change how its turn is
    // named.
    if (smallestBranchClass <= routeClass) {
        plainTurn(true);
        plainTurn(false);
    }
    // A straight on that is more than 15 degrees off turns into a bear when the near-ahead
    // branches all lie on the other side: a route at 200 with one branch at 170 becomes BearLeft.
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
    // A mark on one side of the junction only, or on a branch, overrides the significance worked
    // out so far; a mark on both sides merely limits it to the value of Minor.
    if (startBit != endBits || branchBit)
        result.m_significance = Highest;
    else if (startBit && endBits)
        result.m_significance = std::min<int>(result.m_significance, Minor);
    return decide(*zi, result);
}

} // namespace rtg
