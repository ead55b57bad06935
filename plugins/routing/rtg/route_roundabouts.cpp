// Roundabouts: which exit the route takes and how it is announced.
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
#include "rtg/manoeuvre_parts.h"

namespace rtg {

using namespace manoeuvre_parts;

// ---- Roundabouts ------------------------------------------------------------------------------

bool RouteManoeuvres::roundaboutCCC(routing::ARouting& engine, RouteEdgeInfo& before, RouteEdgeInfo& ring)
{
    // Compares the ring edge taken with the first other roundabout edge at the entry. The ring
    // runs counterclockwise when the edge taken has the smaller angle from the approach, say 100
    // against 260. With no other ring edge to compare, counterclockwise is assumed.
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
    // A two-way approach gives its direction by its own shape. A one-way approach may be half of a
    // divided arm that bends towards the ring, so its twin is looked for first.
    if (!oneWay(*a))
        return a->coordinates();
    const routing::JoinedEdge& aEdge = *a;
    const routing::JoinedEdge* ring = nullptr;
    // The list is kept in a variable because `ring` points into it after the loop.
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
            // The candidate is the twin when the approach is among the roads at its far end, which
            // means the two carriageways meet again there.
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
            // With no earlier route edge to read, the arm becomes a straight line from the
            // approach's first point to the middle between the two carriageways at the ring. Ends
            // at (100, 0) and (140, 20) give (120, 10). The sums are made in 64 bits because two
            // coordinates may overflow an int.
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
    // Splits the roads at the end of the ring edge into the ring's continuation and the exit. If
    // several roads can be driven away from the ring, the last one listed is kept.
    for (const routing::JoinedEdge& e : leaving) {
        RouteEdgeInfo info(e);
        if (info.flags().has(F::bitRoundabout))
            nextRing = &e;
        else if (info.flags().has(F::bitForward))
            exit = &e;
    }
    // An empty result tells the caller that this node has no exit.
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
            // The twin of a divided exit joins the ring one edge further on, flagged backward when
            // seen from the ring. Reversed, it must appear among the roads at the exit's far end.
            const routing::JoinedEdge qBack = q.reversed();
            for (const routing::JoinedEdge& r : atExitEnd) {
                if (!r.equals(qBack, true, true))
                    continue;
                // The exit road and q are the two carriageways of one divided arm.
                if (handle.valid()) {
                    // With a route handle on the ring edge before the exit, the second edge after
                    // it is the road beyond the divided part.
                    RouteEdge two(handle);
                    if (++two && ++two) {
                        if (RouteEdgeInfo* info = two.routeEdgeInfo())
                            return info->coordinates();
                    }
                }
                // With just two roads at the exit's end, one is the twin, so the other must be the
                // undivided road.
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
                // Otherwise the direction runs from the middle of the ring edge between the two
                // carriageways to the exit's last point. Ring ends at (0, 0) and (40, 20) start it
                // at (20, 10).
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

// Goes round the ring in two walks. The first follows the route, counting exits up to the one
// taken, and the second follows the rest of the ring for its shape and remaining exit angles. Exit
// number, angle, direction and a possible simple turn are then packed into one parameter.
Manoeuvre RouteManoeuvres::roundabout(routing::ARouting& engine, RouteEdge carrying, RouteEdge ring, unsigned gap,
                                      std::set<unsigned>& pinned)
{
    RouteEdge before(ring);
    --before;
    // The three edges are pinned because their pointers are used while further edges of the ring
    // are loaded.
    RouteEdgeInfo* b = routeEdgeInfo(before, &pinned);
    RouteEdgeInfo* t = routeEdgeInfo(ring, &pinned);
    RouteEdgeInfo* z = routeEdgeInfo(carrying, &pinned);
    if (!b || !t || !z)
        return nothing();

    const bool inside = b->flags().has(F::bitRoundabout);
    const bool ccw = inside ? angleOf(*b, *t) > 180 : roundaboutCCC(engine, *b, *t);
    geometry::Vector approach;
    // When the edge before is already on the ring there is no approach, so angles are measured
    // against a fixed line, and the direction comes from the bend between the two ring edges.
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
        // Ring edges carry nothing themselves, as the message sits on the carrying edge. Settling
        // them here also keeps them from being decided again later.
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
        // A node counts once, however many roads leave the ring there.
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
    // The first walk stops where the route leaves the ring, so the newest angle is taken for the
    // exit. It is removed so that the list holds only the angles it is compared with below.
    int a = angles.back();
    angles.pop_back();

    // The rest of the ring, for its shape and its other exits.
    const routing::JoinedEdge& first = *t;
    unsigned guard = 0;
    // Ends back at the first ring edge, at a gap in the ring, or after 255 edges, so a ring that
    // never returns to its first edge cannot loop forever. These exits add angles but do not raise
    // the exit count.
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

    // Once another exit has been passed, an angle near the approach means almost a full turn and
    // not a tiny one. Counterclockwise, 5 becomes 359; clockwise, 355 becomes 0, which is packed
    // below as 360 - 0 = 360.
    if (exits > 1) {
        if (ccw && a <= 10)
            a = 359;
        else if (!ccw && a >= 350)
            a = 0;
    }
    int simple = 0;
    if (!inside && ringLine.count() > 0) {
        const auto radius = static_cast<unsigned>(velm::orthodrome(ringLine[0], ringLine.centerOfMass()));
        // A small ring reads like a plain crossing if the exit taken is clearly apart from the
        // others. An exit at 90 with others at 180 and 270 is a right turn; one at 180 with others
        // at 90 and 270 is straight on.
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
    // Bits 0 to 4 hold the exit number, capped at 31, bits 5 to 13 the angle along the direction
    // of travel, bit 14 marks clockwise, and bit 15 a simple turn whose type starts at bit 16.
    // Exit 3 at 270 counterclockwise gives 3 + 270 * 32 = 8643. Clockwise at 90 gives the same
    // angle, 360 - 90 = 270, plus 16384, so 25027.
    std::int32_t parameter = static_cast<std::int32_t>(std::min(exits, 31u));
    parameter |= ((ccw ? a : 360 - a) & 0x1FF) << 5;
    if (!ccw)
        parameter |= 1 << 14;
    if (simple)
        parameter |= (1 << 15) | (simple << 16);
    return make(Roundabout, parameter, Highest, distance);
}

} // namespace rtg
