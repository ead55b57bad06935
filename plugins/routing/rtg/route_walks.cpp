// Walks along a route for guidance: the next manoeuvre, itinerary records, the next signpost,
// the route event at an edge's end and the arrow polyline of one manoeuvre.

#include "rtg/route.h"
#include "rtg/route_edge_coordinates.h"
#include "rtg/route_manoeuvres.h"
#include "rtg/route_position.h"
#include "rtg/rtg_core.h"

#include "atlas/atlas_composer.h"
#include "common/data_version.h"
#include "profiles/user_entity_core_profile.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace rtg {

namespace {

const TmPoint<int> kNowhere(2147483647, 2147483647);

// Whether the path's links follow the route from this edge on: from the first part of the edge
// that is the path's first link, every next part must be the path's next link. `toTheEnd`: the
// route may not end before the path does.
bool pathFollowsRoute(const RouteEdge& edge, const std::vector<RtgIds>& links, bool toTheEnd)
{
    if (links.empty())
        return false;
    const routing::JoinedEdge& own = edge.edgeIds();
    std::size_t start = own.size();
    // The path may begin at any part of the edge, so earlier parts are skipped. If its first link
    // is not on this edge, the path does not apply here.
    for (std::size_t i = 0; i < own.size(); ++i)
        if (static_cast<const RtgIds&>(own[i]) == links.front()) {
            start = i;
            break;
        }
    if (start == own.size())
        return false;
    std::size_t next = 1;
    RouteEdge walk(edge);
    std::size_t part = start + 1;
    while (next < links.size()) {
        // When the parts of one edge run out, matching goes on at part 0 of the next route edge.
        // The loop also steps over edges without parts.
        while (part >= walk.edgeIds().size()) {
            // Signposts need the whole path on the route, while lanes accept a route that ends
            // partway along it.
            if (!++walk)
                return !toTheEnd;
            part = 0;
        }
        if (static_cast<const RtgIds&>(walk.edgeIds()[part]) != links[next])
            return false;
        ++part;
        ++next;
    }
    return true;
}

double planarLength(const geometry::VectorC& planar, unsigned segment)
{
    const double dx = double(planar[segment + 1].x) - planar[segment].x;
    const double dy = double(planar[segment + 1].y) - planar[segment].y;
    return std::sqrt(dx * dx + dy * dy);
}

// Planar metres of the polyline per route metre of its edge; 1 where either is 0.
double metresFactor(const geometry::VectorC& planar, unsigned routeMetres)
{
    double length = 0;
    for (unsigned s = 0; s + 1 < planar.count(); ++s)
        length += planarLength(planar, s);
    // A polyline of 210 planar metres on an edge of 200 route metres gives 1.05. Callers divide
    // planar segment lengths by this factor to get route metres, so it must not be 0.
    if (routeMetres == 0 || length <= 0)
        return 1;
    return length / routeMetres;
}

TmPoint<int> towards(const TmPoint<int>& from, const TmPoint<int>& to, double fraction)
{
    // Fraction 0 gives `from` and 1 gives `to`: from x 100 to x 200, a fraction of 0.25 gives 125.
    // The difference is taken in double because it may not fit an int.
    return TmPoint<int>(from.x + static_cast<int>((double(to.x) - from.x) * fraction),
                        from.y + static_cast<int>((double(to.y) - from.y) * fraction));
}

} // namespace

// ---- Edge information fills that walk the route -----------------------------------------------

bool RouteEdgeInfo::fillManoeuvre(const RouteEdge& edge)
{
    if (m_valid & vbManoeuvre)
        return true;
    routing::ARouting* engine = m_pRtgCore ? m_pRtgCore->routingEngine() : nullptr;
    if (!engine)
        return false;
    Manoeuvre decided;
    // On failure the valid bit is left alone, so a later call tries again.
    if (!RouteManoeuvres::manoeuvrize(*engine, edge, decided))
        return false;
    // The decision may have settled this very edge (a gap edge carries nothing): keep that.
    if (!(m_valid & vbManoeuvre))
        fillManoeuvre(decided);
    return true;
}

std::uint16_t RouteEdgeInfo::angle(const RouteEdge& edge, unsigned distance)
{
    // The shape is read directly from the field below, so it has to be filled first. 0xFFFF stands
    // for no angle, as at the end of the route.
    fillCoordinates();
    RouteEdge next(edge);
    if (!++next)
        return 0xFFFF;
    RouteEdgeInfo* after = next.routeEdgeInfo();
    if (!after)
        return 0xFFFF;
    return Azimuthor::angle(m_coordinates, after->coordinates(), distance, false);
}

void RouteEdgeInfo::fillSignpostInfo(const RouteEdge& edge, tie_deps::ASignpost& signposts)
{
    if (m_valid & vbSignposts)
        return;
    m_signpostPath = tie_deps::ASignpost::PathId();
    if (!edge.routeEdgeInfo())
        return;
    // Goes through the edge's parts in driving order and keeps the first path that the route
    // follows to its end.
    for (const RtgIdsExInfo& part : *this)
        for (const tie_deps::ASignpost::Path& path : signposts.querySigns(part))
            if (pathFollowsRoute(edge, path.links, true)) {
                m_signpostPath = path;
                return;
            }
}

std::vector<std::vector<tie_deps::ASignpost::Element>> RouteEdgeInfo::signpost(const RouteEdge& edge,
                                                                               tie_deps::ASignpost& signposts)
{
    fillSignpostInfo(edge, signposts);
    if (m_signpostPath.sheet == 0xFFFF)
        return {};
    return signposts.signContent(m_signpostPath);
}

tie_deps::ALane::PathId RouteEdgeInfo::fillLanesInfo(const RouteEdge& edge, tie_deps::ALane& lanes)
{
    if ((m_valid & vbLanes) || !edge.routeEdgeInfo() || empty())
        return {};
    routing::ARouting* engine = m_pRtgCore ? m_pRtgCore->routingEngine() : nullptr;
    if (!engine)
        return {};
    RouteEdge next(edge);
    const bool more = ++next != nullptr;
    bool junction = false;
    // Lanes matter only where the driver has a choice, so some road other than the route's next
    // edge must be open for driving on. On the last edge of the route there is no next edge to
    // leave out, and every branch is looked at.
    for (const routing::JoinedEdge& branch : engine->queryJoinedBranches(static_cast<const routing::JoinedEdge&>(*this))) {
        if (more && branch == next.edgeIds())
            continue;
        RouteEdgeInfo info(branch);
        if (info.flags().has(JoinedFlags::bitForward)) {
            junction = true;
            break;
        }
    }
    if (!junction)
        return {};
    // Lane paths are looked up from the last part of the edge, the one that leads into the
    // junction.
    for (const tie_deps::ALane::Path& path : lanes.lanePaths(back()))
        if (pathFollowsRoute(edge, path.links, false))
            return path;
    return {};
}

std::vector<tie_deps::ALane::OneLane> RouteEdgeInfo::lanesInfo(const RouteEdge& edge, tie_deps::ALane& lanes)
{
    const tie_deps::ALane::PathId path = fillLanesInfo(edge, lanes);
    if (path.sheet == 0xFFFF)
        return {};
    return lanes.lanes(path);
}

std::uint8_t Manoeuvre::routeEvent(const AtlasComposer& atlas, const RouteEdge& edge)
{
    // The event is worked out once and then kept. An invalid edge returns the current value
    // without settling it.
    if (m_routeEvent != reUndetermined || !edge.valid())
        return m_routeEvent;
    Route& route = *edge.route();
    // Gives 0 or 1 for the two sides of the road, and 2 when the point is missing or lies on
    // neither side.
    auto side = [&](unsigned pointIndex) -> std::uint8_t {
        RouteEdgeInfo* info = edge.routeEdgeInfo();
        if (!info || pointIndex >= route.routingPoints().size())
            return 2;
        const TmPoint<int> at =
            user_entity::read(&route.routingPoints()[pointIndex], "unsnapped_coordinate", kNowhere);
        const int position = Azimuthor::pointPosition(info->coordinates(), at);
        return position == 0 || position == 1 ? static_cast<std::uint8_t>(position) : 2;
    };
    // The route's last edge is also the last of its stage, so it has to be tested first or the
    // destination would be reported as a routing point. Stage s ends at routing point s + 1, so
    // stage 0 asks for point 1.
    if (edge.isLastRouteEdge()) {
        m_routingPointSide = side(edge.routeStage() + 1);
        m_routeEvent = reDestination;
    } else if (edge.isLastStageEdge()) {
        m_routingPointSide = side(edge.routeStage() + 1);
        m_routeEvent = reRoutingPoint;
    } else {
        m_routingPointSide = 0;
        m_routeEvent = reNothing;
        RouteEdge next(edge);
        ++next;
        const routing::JoinedEdge& here = edge.edgeIds();
        const routing::JoinedEdge& there = next.edgeIds();
        // Countries are looked up only when the map sheet changes between the two edges, which
        // spares most edges the atlas search. A sheet without an id gives an empty name, so two
        // such sheets do not count as a border.
        if (!here.empty() && !there.empty() && here.back().m_sheet != there.back().m_sheet) {
            auto country = [&](std::uint16_t map) {
                const char* id = velm::atlasIndex2ID(map);
                if (!id)
                    return std::wstring();
                return atlas.sheet(std::wstring(id, id + std::char_traits<char>::length(id)), AtlasComposer::LevelCountry)
                    .id;
            };
            if (country(here.back().m_sheet) != country(there.back().m_sheet))
                m_routeEvent = reCountryBorder;
        }
    }
    return m_routeEvent;
}

// ---- Walks ------------------------------------------------------------------------------------

bool Route::nextManoeuvre(RouteEdge& edge, ManoeuvreSignificance significance)
{
    // The search begins with the edge passed in, so a caller who wants the manoeuvre after it must
    // step on first. On false the handle has moved and is not put back.
    for (;;) {
        RouteEdgeInfo* info = edge.routeEdgeInfo();
        if (!info)
            return false;
        if (info->manoeuvre(edge).m_significance >= significance)
            return true;
        if (!++edge)
            return false;
    }
}

bool Route::nextManoeuvre(const AtlasComposer& atlas, RouteEdge& edge, ManoeuvreSignificance significance,
                          bool stopAtRouteEvents)
{
    for (;;) {
        RouteEdgeInfo* info = edge.routeEdgeInfo();
        if (!info)
            return false;
        Manoeuvre& m = info->manoeuvre(edge);
        // The route event is determined only if the significance falls short and events are
        // wanted, as the tests stop at the first that holds.
        if (m.m_significance >= significance ||
            (stopAtRouteEvents && m.routeEvent(atlas, edge) != Manoeuvre::reNothing))
            return true;
        if (!++edge)
            return false;
    }
}

std::vector<Route::RouteItineraryData> Route::itineraryData(const AtlasComposer& atlas, RouteEdge& edge, unsigned count,
                                                            ManoeuvreSignificance significance, bool stopAtRouteEvents)
{
    std::vector<RouteItineraryData> records;
    if (!edge.valid())
        return records;
    RouteItineraryData r;
    std::uint64_t ms = 0;
    while (records.size() < count) {
        RouteEdgeInfo* info = edge.routeEdgeInfo();
        if (!info) {
            edge.invalidate();
            break;
        }
        // Length and time build up over edges without a message until one qualifies. Edges of 300,
        // 120 and 80 metres, with only the last qualifying, make one record of 500 metres.
        r.m_metres += info->length();
        ms += info->msTime();
        Manoeuvre& m = info->manoeuvre(edge);
        const bool qualifies = m.m_significance >= significance ||
                               (stopAtRouteEvents && m.routeEvent(atlas, edge) != Manoeuvre::reNothing);
        if (qualifies) {
            r.m_edge = edge;
            r.m_manoeuvre = m;
            // The handle moves past the manoeuvre at once, so the road search starts behind it,
            // and a caller whose count is reached can go on from this edge with the next call.
            const bool more = ++edge != nullptr;
            if (more) {
                // The road the driver turns into: the next edge that is worth naming.
                RouteEdge road(edge);
                for (;;) {
                    RouteEdgeInfo* roadInfo = road.routeEdgeInfo();
                    // The form of importantEdge that takes a route edge also accepts the last edge
                    // of the route, so a short final road can still give its name. If the edge
                    // information is missing, the names stay empty.
                    if (!roadInfo || RouteManoeuvres::importantEdge(road, *roadInfo)) {
                        if (roadInfo) {
                            r.m_roadName = roadInfo->edgeRoadName();
                            r.m_roadNumber = roadInfo->edgeRoadNumber();
                            r.m_roadType = roadInfo->edgeRoadType();
                            r.m_settlementName = roadInfo->edgeSettlementName();
                        }
                        break;
                    }
                    if (!++road)
                        break;
                }
            }
            // Rounding down happens once for each record and not for each edge: three edges of 700
            // ms give 2 seconds, where rounding each would give 0.
            r.m_seconds = static_cast<unsigned>(ms / 1000);
            records.push_back(r);
            if (!more) {
                edge.invalidate();
                break;
            }
            r = RouteItineraryData();
            ms = 0;
        } else if (!++edge) {
            // The route ended with no further qualifying edge, so the distance gathered since the
            // last record is dropped. The invalid handle tells the caller that nothing is left.
            edge.invalidate();
            break;
        }
    }
    return records;
}

std::vector<std::vector<tie_deps::ASignpost::Element>> Route::nextSignpost(RouteEdge& edge, RouteEdge& manoeuvre,
                                                                           tie_deps::ASignpost& signposts)
{
    for (;;) {
        RouteEdgeInfo* info = edge.routeEdgeInfo();
        if (!info)
            break;
        std::vector<std::vector<tie_deps::ASignpost::Element>> content = info->signpost(edge, signposts);
        if (!content.empty()) {
            manoeuvre = edge;
            RouteEdgeInfo* mi = manoeuvre.routeEdgeInfo();
            // The message may sit on an earlier edge, because short edges before a junction carry
            // nothing themselves.
            if (mi && mi->manoeuvre(manoeuvre).m_significance < Minor) {
                // The signpost belongs to the manoeuvre before it.
                for (;;) {
                    RouteEdgeInfo* at = manoeuvre.routeEdgeInfo();
                    // The walk back ends at the first important edge, since an earlier manoeuvre
                    // would belong to another junction. It also ends at the start of the route.
                    if (!at || RouteManoeuvres::importantEdge(*at) || manoeuvre.isFirstRouteEdge())
                        break;
                    if (!--manoeuvre)
                        break;
                    RouteEdgeInfo* prev = manoeuvre.routeEdgeInfo();
                    if (prev && prev->manoeuvre(manoeuvre).m_significance >= Minor)
                        break;
                }
            }
            return content;
        }
        if (!++edge)
            break;
    }
    // Both handles are invalidated, so an empty result cannot be taken for a sign at the place
    // where the search stopped.
    edge.invalidate();
    manoeuvre.invalidate();
    return {};
}

std::vector<tie_deps::ALane::OneLane> Route::nextLanesInfo(RoutePosition& position, RouteEdge& edge,
                                                           tie_deps::ALane& lanes)
{
    for (;;) {
        RouteEdgeInfo* info = edge.routeEdgeInfo();
        if (!info)
            break;
        std::vector<tie_deps::ALane::OneLane> found = info->lanesInfo(edge, lanes);
        if (!found.empty()) {
            // Road class 0 gets a lead of 500 metres, the others 200. The lead is counted back
            // from the start of the edge's last part, whose lanes were looked up. An edge of 1200
            // metres with a last part of 150 gives 1200 - 150 - 500 = 550 on class 0. A negative
            // result, which needs the signed type, becomes the start of the edge.
            const int lead = info->flags().lowestRoadClass() == 0 ? 500 : 200;
            const std::int64_t offset = std::int64_t(info->length()) - info->back().m_meters - lead;
            position.init(edge.route(), edge.routeStage(), edge.stageEdge(),
                          static_cast<unsigned>(std::max<std::int64_t>(offset, 0)));
            return found;
        }
        if (!++edge)
            break;
    }
    edge.invalidate();
    return {};
}

// Builds the arrow outwards from the end of the manoeuvre's edge. The approach is added at the
// front, then the ring of a roundabout, a manoeuvre close behind and the departure at the back.
// `h` moves along to the last edge drawn in full, and each later step starts from there, so the
// order of the steps matters.
geometry::Vector Route::manoeuvreArrowCoordinates(unsigned stage, unsigned edgeIndex,
                                                  ManoeuvreSignificance significance)
{
    constexpr unsigned kApproach = 50, kDeparture = 50, kMinSegment = 15;
    std::deque<TmPoint<int>> arrow;
    RouteEdge h(this, stage, edgeIndex);
    RouteEdgeInfo* hi = h.routeEdgeInfo();
    if (!hi || hi->coordinates().count() == 0)
        return {};
    const geometry::Vector& own = hi->coordinates();
    arrow.push_back(own[own.count() - 1]);

    // Approach: 50 metres of route before the manoeuvre point.
    unsigned total = 0;
    for (RouteEdge e(h); total < kApproach;) {
        RouteEdgeInfo* info = e.routeEdgeInfo();
        const geometry::Vector line = info ? info->coordinates() : geometry::Vector();
        const unsigned metres = info ? info->length() : 0;
        if (line.count() > 0) {
            // An edge that fits is taken whole, from its last but one point back to its first. Its
            // last point is already in the arrow as the start of the edge drawn before.
            if (total + metres <= kApproach) {
                for (unsigned k = line.count() - 1; k-- > 0;)
                    arrow.push_front(line[k]);
                total += metres;
            } else {
                // Lengths are measured on the planar copy, while the points drawn come from the
                // original line. Both are used with the same index.
                const geometry::Vector planar = RouteEdgeCoordinates(line).planarize();
                const double k = metresFactor(planar, metres);
                for (unsigned s = line.count() - 1; s-- > 0 && total < kApproach;) {
                    const auto segment = static_cast<unsigned>(planarLength(planar, s) / k);
                    if (total + segment <= kApproach) {
                        arrow.push_front(line[s]);
                        total += segment;
                    } else {
                        // The segment is longer than the metres still missing, so it cannot be 0
                        // here. With 30 metres drawn and a segment of 80, the fraction is 20 / 80
                        // = 0.25, and the arrow begins a quarter of the way back along it.
                        const double fraction = double(kApproach - total) / segment;
                        arrow.push_front(towards(line[s + 1], line[s], fraction));
                        total = kApproach;
                    }
                }
                break;
            }
        }
        if (!--e)
            break;
    }

    auto appendTail = [&](const geometry::VectorC& line) {
        // The first point is left out because it repeats the end of the edge drawn before.
        for (unsigned k = 1; k < line.count(); ++k)
            arrow.push_back(line[k]);
    };
    RouteEdgeInfo* hInfo = hi;
    if (hInfo->manoeuvre(h).m_type == Roundabout) {
        bool inRing = false;
        for (RouteEdge n(h); ++n;) {
            RouteEdgeInfo* info = n.routeEdgeInfo();
            if (!info)
                break;
            const bool ring = info->flags().has(JoinedFlags::bitRoundabout);
            // Edges between the carrying edge and the ring are drawn too, so an edge off the ring
            // ends the walk only after the ring has been entered.
            if (inRing && !ring)
                break;
            inRing = inRing || ring;
            appendTail(info->coordinates());
            h = n;
        }
    }

    // A manoeuvre close behind this one is drawn with it.
    RouteEdge g(h);
    if (++g && nextManoeuvre(g, significance)) {
        RouteEdgeInfo* gi = g.routeEdgeInfo();
        RouteEdgeInfo* hNow = h.routeEdgeInfo();
        // Both positions lie at the ends of their edges, where the manoeuvres take place, so the
        // distance between them is the road from one to the other.
        const RoutePosition hEnd(&h, hNow ? hNow->length() : 0), gEnd(&g, gi ? gi->length() : 0);
        const std::int32_t apart = gEnd.distance(hEnd);
        if (apart >= 0 && unsigned(apart) <= RtgCore::joinedManoeuvresMaxDistance()) {
            // Draws up to and including the edge of the second manoeuvre and leaves `h` there, so
            // the departure follows that one. Only one further manoeuvre is joined.
            for (RouteEdge n(h); ++n && n <= g;) {
                if (RouteEdgeInfo* info = n.routeEdgeInfo())
                    appendTail(info->coordinates());
                h = n;
            }
        }
    }

    // Departure: 50 metres after the manoeuvre, the last segment at least 15 metres long.
    total = 0;
    // Starts at the minimum so that edges taken whole, which do not update it, cannot hold up the
    // end of the departure.
    unsigned lastSegment = kMinSegment;
    for (RouteEdge n(h); !(total >= kDeparture && lastSegment >= kMinSegment) && ++n;) {
        RouteEdgeInfo* info = n.routeEdgeInfo();
        if (!info || info->coordinates().count() == 0)
            continue;
        const geometry::Vector line = info->coordinates();
        const unsigned metres = info->length();
        if (total + metres <= kDeparture) {
            appendTail(line);
            total += metres;
            continue;
        }
        const geometry::Vector planar = RouteEdgeCoordinates(line).planarize();
        const double k = metresFactor(planar, metres);
        bool done = false;
        for (unsigned s = 0; s + 1 < line.count() && !done; ++s) {
            const auto segment = static_cast<unsigned>(planarLength(planar, s) / k);
            lastSegment = segment;
            if (total + segment > kDeparture && segment >= kMinSegment) {
                // With 20 metres drawn and a segment of 60, the cut is at 30 / 60 = 0.5, exactly
                // 50 metres in all. With 45 drawn, only 5 would be left for the arrow's head, so
                // 15 / 60 = 0.25 is used and the departure runs to 60. The second form also serves
                // when short segments have already gone past 50, where the subtraction would wrap.
                const double fraction = total + kMinSegment <= kDeparture ? double(kDeparture - total) / segment
                                                                          : double(kMinSegment) / segment;
                arrow.push_back(towards(line[s], line[s + 1], fraction));
                total = std::max(total, kDeparture);
                done = true;
            } else {
                // A segment under 15 metres is added whole even beyond 50 metres, and the search
                // goes on for one long enough to end the arrow.
                arrow.push_back(line[s + 1]);
                total += segment;
                // Reaching exactly 50 metres ends the departure only if this last segment is long
                // enough.
                done = total == kDeparture && segment >= kMinSegment;
            }
        }
        if (done)
            break;
    }

    geometry::Vector result;
    for (const TmPoint<int>& p : arrow)
        result.addPoint(p);
    return result;
}

} // namespace rtg
