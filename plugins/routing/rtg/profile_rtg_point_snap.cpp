// Creation of routing points and their snapping to the nearest road edge, and the queries that
// name an edge's polyline and its database record.

#include "rtg/profile_rtg_point.h"

#include "rtg/azimuthor.h"
#include "rtg/route_edge_coordinates.h"
#include "routing/a_routing.h"

#include "common/convertor/planar_projector.h"
#include "common/geometry/vector_find_c.h"
#include "common/geometry/vector_unitor.h"
#include "common/transcoder.h"
#include "kanagom/attribute.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object_loose.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace kanagom;
using user_entity::read;

namespace {

// Marks the absence of a coordinate: the converters return it on failure, findNearestEdges answers
// it with no edges, and a point that found no edge carries it as position.
const TmPoint<int> kNowhere(2147483647, 2147483647);
// Default for prefered_direction when a point has none; snapToNearestEdge then compares no
// azimuths and takes the first usable edge.
constexpr int kNoDirection = 2147483647;

// How far apart two azimuths in whole degrees are, 0 to 180.
int angleDifference(int a, int b)
{
    // Folds the turn onto its shorter side, which relies on normalizeAngle bringing a - b into one
    // full circle. For 350 and 10 the turn is 340, |180 - 340| is 160, and the result is 20; for
    // 10 and 350 it is 20 as well.
    return 180 - std::abs(180 - int(rtg::Azimuthor::normalizeAngle(a - b)));
}

int degreesOf(double radians)
{
    // The cast cuts the fraction off towards zero, so 179.9 becomes 179 and -28.6 becomes -28. The
    // angle comparison therefore works in whole degrees and can be off by one.
    return static_cast<int>(radians * 57.29577951308232);
}

// Indexed directly by the road class in getEdgeDbInfo, which lets 0 to 10 through. The order is
// part of the meaning, and a change in the number of entries must go together with that bound.
const wchar_t* const kRoadTypes[] = {L"motorway",
                                     L"primary road",
                                     L"major road",
                                     L"secondary road",
                                     L"local connecting roads",
                                     L"local road of high importance",
                                     L"local road",
                                     L"local road of minor importance",
                                     L"boat ferry",
                                     L"train ferry",
                                     L"other road"};

} // namespace

// Completes the attributes of a new point before the base class creates it: source conversion,
// icon, set, order and snapping. A false return before the base call means that no point was
// created.
bool profileRtgPoint::actionCreate(usrObject& point)
{
    if (!base())
        return false;
    // A point may be given by a database record or by map entities instead of a coordinate. The
    // conversion attribute selects which source is read: "dbs2mpv" takes source_dbs_data, any
    // other non-empty value takes source_mpv_data.
    const std::string conversion = read(&point, "conversion", std::string());
    if (!conversion.empty()) {
        TmPoint<int> source = kNowhere;
        if (conversion == "dbs2mpv") {
            if (const attribute* dbs = point.attpc("source_dbs_data"); dbs && !dbs->isNull())
                source = convertDbsData(dbs->dbsConstValue());
        } else if (const attribute* mpv = point.attpc("source_mpv_data"); mpv && !mpv->isNull()) {
            source = convertMpvData(mpv->mpvArray());
        }
        // Covers both a missing source attribute and a failed conversion, as source keeps kNowhere
        // in either case. The point is refused rather than created without a place.
        if (source == kNowhere)
            return false;
        point.attr("unsnapped_coordinate") = source;
    }

    // Held to the end of the method, so the replacement of an old point, the creation and the
    // actions after it fall within one block, and early returns release it too.
    RedrawBlocker bracket(*this);
    const std::string type = read(&point, "type", std::string());
    const wchar_t* icon = iconOf(type);
    if (!icon)
        return false;
    point.attr("icon_file_path").setValue(std::wstring(icon), atFilePath);
    // The home point lives in a set of its own. The set name must be written before the fetch
    // below, which reads it back to look for an existing home.
    if (type == "home") {
        point.attr("rtg_points_set_name") = std::wstring(L"__home");
        point.attr("max_zoom") = 4000;
    }

    // Fetched before the new point is created, so the new one is not among the results. Both the
    // order of a waypoint and the replacement below count on that.
    const std::vector<usrObject> same =
        base()->fetch(points(read(&point, "rtg_points_set_name", std::wstring()), type.c_str()));
    if (type == "waypoint") {
        // 4294967295 is the default for an order that was not given. Such a waypoint goes to the
        // end of its set: with three waypoints there already, numbered from 0, it gets order 3. An
        // order set by the caller is kept.
        if (read(&point, "order", 4294967295u) == 4294967295u)
            point.attr("order") = static_cast<unsigned>(same.size());
    } else if (same.size() == 1) {
        // Types other than waypoint are meant to occur once per set, so the existing point gives
        // way to the new one.
        erase(read(&same.front(), "_id", 0u));
    }

    // The result is not looked at: a point that finds no edge is still created, with kNowhere as
    // its position.
    snapToNearestEdge(point);
    if (!UserEntityCoreProfile::actionCreate(point))
        return false;
    // Display actions come after the creation and call the icon-and-text base class by its
    // qualified name, which bypasses overrides in derived profiles. Only home gets a fill colour;
    // the other types receive the hide action.
    if (type == "home") {
        usrObjectLoose params;
        params.attr("fill_color") = 16761024u;
        UserEntityIconAndTextProfile::actionDo(point, actIdx("set_fill_color"), &params);
    } else {
        UserEntityIconAndTextProfile::actionDo(point, actIdx("hide"), nullptr);
    }
    return true;
}

// Moves the point to a new raw coordinate and snaps it again. Without the parameter the coordinate
// becomes kNowhere, for which the search finds no edge.
bool profileRtgPoint::action_setUnsnappedCoordinate(usrObject& point, const attrSet* params)
{
    const TmPoint<int> coordinate = read(params, "unsnapped_coordinate", kNowhere);
    // An unchanged coordinate ends here with success, which saves the edge search and leaves the
    // snapped attributes as they are.
    if (const attribute* old = point.attpc("unsnapped_coordinate");
        old && !old->isNull() && old->coordConstValue() == coordinate)
        return true;
    point.attr("unsnapped_coordinate") = coordinate;
    return snapToNearestEdge(point);
}

// Goes from the database record to its map entities and leaves the choice of a single coordinate
// to convertMpvData. A missing effector, a failed call and an empty entity list all give kNowhere.
TmPoint<int> profileRtgPoint::convertDbsData(const DbsIds& record) const
{
    if (!eff("effectorDataConversion"))
        return kNowhere;
    const attribute in(std::vector<DbsIds>{record});
    attribute out(atMpvIdsArray);
    if (!oper(operCode("effectorDataConversion", "dbs2mpv"), &in, &out) || out.isNull() || out.mpvArray().empty())
        return kNowhere;
    return convertMpvData(out.mpvArray());
}

// Reduces a group of map entities to one coordinate: the middle of a line for open lines, the
// centre of mass for areas and for fewer than three points. Entities whose points can't be read
// are skipped, and kNowhere comes back only if none gave a point.
TmPoint<int> profileRtgPoint::convertMpvData(const std::vector<MpvIds>& entities) const
{
    const _effOper op = operCode("EffectorFind", "entity_points");
    geometry::VectorUnitor unitor;
    std::vector<TmPoint<int>> all;
    bool area = false;
    for (const MpvIds& entity : entities) {
        const attribute in(entity);
        attribute out(atCoordArray);
        if (!oper(op, &in, &out) || out.isNull())
            continue;
        const std::vector<TmPoint<int>>& line = out.coordArray();
        if (line.empty())
            continue;
        unitor.addVector(geometry::VectorC(line.data(), static_cast<unsigned>(line.size())));
        all.insert(all.end(), line.begin(), line.end());
        // A line that ends where it began, with more than two points, counts as an outline. One
        // such entity is enough to treat the whole group as an area.
        if (line.size() > 2 && line.front() == line.back())
            area = true;
    }
    if (all.empty())
        return kNowhere;
    // A road may come as several pieces, so they are joined first and the middle is taken of a
    // joined line, not of a fragment. Only the first non-empty line is used.
    if (!area && all.size() >= 3) {
        unitor.unite();
        for (int i = 0; i < unitor.count(); ++i) {
            const geometry::VectorC line = unitor.vector(i);
            if (line.count() == 0)
                continue;
            // The middle of the segment after the middle point; a line of one segment has its
            // middle there too.
            const unsigned n = line.count();
            // With 5 points m is 2 and the segment runs from point 2 to point 3; with 2 points m
            // is 0 and it runs from 0 to 1. For a single point the std::min below keeps the second
            // index at 0, inside the line.
            const unsigned m = n >= 3 ? n / 2 : 0;
            const TmPoint<int> a = line[m];
            const TmPoint<int> b = line[std::min(m + 1, n - 1)];
            // The sum is formed in long long because two large int coordinates can exceed the int
            // range; their half fits again.
            return TmPoint<int>(static_cast<int>((static_cast<long long>(a.x) + b.x) / 2),
                                static_cast<int>((static_cast<long long>(a.y) + b.y) / 2));
        }
    }
    return geometry::VectorC(all.data(), static_cast<unsigned>(all.size())).centerOfMass();
}

// Asks the effector for up to count edges around the point and unpacks its flat answer. Earlier
// answers are kept in m_nearest, as snapping and the single-edge queries tend to repeat the same
// search. An empty result stands for no hit, no point or a failed call alike.
std::vector<MpvDistance> profileRtgPoint::findNearestEdges(const TmPoint<int>& point, unsigned count,
                                                           unsigned maxDistance) const
{
    std::vector<MpvDistance> found;
    if (point == kNowhere)
        return found;
    // The three values must all match, since a list fetched for 5 edges can't answer a question
    // for 25. A hit does not move the entry, so age in the list is the time of insertion.
    for (const NearestEdges& kept : m_nearest)
        if (kept.point == point && kept.count == count && kept.maxDistance == maxDistance)
            return kept.found;
    const attribute category(1u), sheets(65535u), where(point), most(count), farthest(maxDistance);
    attribute out(atUintArray);
    if (!oper(operCode("EffectorFind", "find_nearest"), {&category, &sheets, &where, &most, &farthest}, &out) ||
        out.isNull())
        return found;
    const std::vector<unsigned>& values = out.uintArray();
    // Six numbers describe one hit: sheet, plot, entity, two narrower ids and the distance. The
    // bound i + 6 <= size drops an incomplete group at the end instead of reading past it.
    for (std::size_t i = 0; i + 6 <= values.size(); i += 6) {
        MpvDistance hit;
        hit.m_ids = MpvIdsEx(MpvIds(1, static_cast<std::uint16_t>(values[i]), static_cast<std::uint16_t>(values[i + 1]),
                                    static_cast<std::uint16_t>(values[i + 2])),
                             static_cast<std::uint8_t>(values[i + 3]), static_cast<std::uint8_t>(values[i + 4]));
        hit.m_distance = static_cast<std::int32_t>(values[i + 5]);
        found.push_back(hit);
    }
    if (m_pRouting) {
        // Keeps at most kNearestKept answers by dropping the one inserted first. An answer without
        // hits is stored too, whereas a failed call has returned above and is tried again next
        // time.
        if (m_nearest.size() == kNearestKept)
            m_nearest.erase(m_nearest.begin());
        m_nearest.push_back({point, count, maxDistance, found});
    }
    return found;
}

MpvDistance profileRtgPoint::findNearestEdge(const TmPoint<int>& point, unsigned maxDistance) const
{
    const std::vector<MpvDistance> found = findNearestEdges(point, 1, maxDistance);
    // A default MpvDistance means that nothing was found, so callers have to recognise that value.
    return found.empty() ? MpvDistance() : found.front();
}

MpvDistance profileRtgPoint::findNearestEdge(const DbsIds& record, unsigned maxDistance) const
{
    // A record that can't be converted arrives as kNowhere, which the search answers with no
    // edges; no check is needed here.
    return findNearestEdge(convertDbsData(record), maxDistance);
}

// Finds the edge the point belongs to, splits it at the snapped position and stores the edge ids,
// both parts, their ratio and the position on the point. Distances are measured in a planar
// projection, while the stored coordinates are unprojected.
bool profileRtgPoint::snapToNearestEdge(usrObject& point)
{
    // Reset before the first early return, so a failed snap can't leave an old position behind.
    // Callers should test this attribute: the method also returns true when no edge was found.
    point.attr("position") = kNowhere;
    if (!base() || !eff("EffectorFind") || !eff("effectorDataConversion"))
        return false;
    const TmPoint<int> unsnapped = read(&point, "unsnapped_coordinate", TmPoint<int>(0, 0));
    const int direction = read(&point, "prefered_direction", kNoDirection);
    const _effOper entityPoints = operCode("EffectorFind", "entity_points");

    char recipe[64];
    // The projection is set up from the y of the raw point itself, so it suits the surroundings
    // being searched. The point and the candidate edges must go through this same projector to be
    // comparable.
    std::snprintf(recipe, sizeof recipe, "[%s(%lf)]", "Flatten", unsnapped.y / 3600000.0);
    convertor::PlanarProjector projector;
    projector.setCalculateRecipe(recipe);
    TmPoint<int> planarPoint = unsnapped;
    projector.projectF(planarPoint);

    bool snapped = false;
    // The search widens until a candidate is taken: 1, 5, 25 and 125 edges without a direction, 5,
    // 25 and 125 with one. It starts at 5 for a direction because a choice between edges needs
    // several of them.
    for (unsigned count = direction == kNoDirection ? 1 : 5; count <= 125 && !snapped; count *= 5) {
        int best = 65535;
        bool accepted = false;
        for (const MpvDistance& candidate : findNearestEdges(unsnapped, count, m_maxNearestEdgeDistance)) {
            const attribute in(static_cast<const MpvIds&>(candidate.m_ids));
            attribute out(atCoordArray);
            if (!oper(entityPoints, &in, &out) || out.isNull() || out.coordArray().empty())
                continue;
            // The original vertices are kept beside the projected copy, so the stored parts suffer
            // no rounding from projecting there and back.
            const std::vector<TmPoint<int>> edge = out.coordArray();
            std::vector<TmPoint<int>> planar = edge;
            for (TmPoint<int>& p : planar)
                projector.projectF(p);
            int w = 0;
            TmPoint<int> nearest;
            const int distance = geometry::VectorFindC(planar.data(), static_cast<unsigned>(planar.size()))
                                     .distance(planarPoint, &w, &nearest);
            // The sign of w tells where the nearest place lies. For w = 2 it is vertex 2 itself,
            // taken unprojected; for w = -2 it lies between vertices 1 and 2, and the planar
            // result has to be projected back.
            TmPoint<int> snap = edge[static_cast<std::size_t>(std::abs(w))];
            if (w < 0) {
                snap = nearest;
                projector.projectB(snap);
            }
            const auto m = static_cast<std::size_t>(std::abs(w));
            // Both parts contain the snapped position. On an edge with vertices 0 to 3, w = 2
            // gives 0, 1, 2 and 2, 3; w = -2 gives 0, 1, snap and snap, 2, 3. The m + 1 below
            // keeps a vertex hit from appearing twice in the second part.
            std::vector<TmPoint<int>> part1(edge.begin(), edge.begin() + static_cast<std::ptrdiff_t>(m));
            part1.push_back(snap);
            std::vector<TmPoint<int>> part2{snap};
            part2.insert(part2.end(), edge.begin() + static_cast<std::ptrdiff_t>(w >= 0 ? m + 1 : m), edge.end());
            // A snap onto the first or last vertex leaves one part with a single point. Doubling
            // it keeps at least two points in either part, a line of zero length.
            if (part1.size() == 1)
                part1.push_back(snap);
            if (part2.size() == 1)
                part2.push_back(snap);

            // The engine is needed here for the edge's one-way flags, without which the permitted
            // side could not be chosen.
            if (direction != kNoDirection && m_pRouting) {
                const routing::RoutingFlags flags =
                    m_pRouting->edgeFlags(RtgIdsEx(candidate.m_ids.m_sheet, candidate.m_ids.m_plot,
                                                   candidate.m_ids.m_entity, false));
                const geometry::Vector first = [&] {
                    geometry::Vector v;
                    v.setPoints(part1.data(), static_cast<unsigned>(part1.size()));
                    return v;
                }();
                const geometry::Vector second = [&] {
                    geometry::Vector v;
                    v.setPoints(part2.data(), static_cast<unsigned>(part2.size()));
                    return v;
                }();
                // Both azimuths are taken at the snapped position: back looks along the first part
                // to the edge's first vertex, ahead along the second part to its last.
                const int back =
                    degreesOf(rtg::RouteEdgeCoordinates(first).planarAzimuth(first.count() - 1, false, 0));
                const int ahead = degreesOf(rtg::RouteEdgeCoordinates(second).planarAzimuth(0, true, 0));
                // A one-way edge is driven one way only: towards its last vertex, or, for one
                // drivable backwards, towards its first; a two-way edge takes the better side.
                int difference = 0;
                switch (flags.directionCode()) {
                case routing::RoutingFlags::dcForward:
                    difference = angleDifference(direction, ahead);
                    break;
                case routing::RoutingFlags::dcBackward:
                    difference = angleDifference(direction, back);
                    break;
                default:
                    difference = std::min(angleDifference(direction, ahead), angleDifference(direction, back));
                    break;
                }
                // The first candidate is taken whatever its angle. A later one replaces it only if
                // it fits the direction better by more than 45 degrees and lies closer than 50
                // planar units: 120 against 30 at distance 20 is taken, 70 against 30 is not.
                if (accepted && (best - difference <= 45 || distance >= 50))
                    continue;
                accepted = true;
                best = difference;
            }

            point.attr("nearest_edge_map_id") = static_cast<unsigned>(candidate.m_ids.m_sheet);
            point.attr("nearest_edge_parcell_id") = static_cast<unsigned>(candidate.m_ids.m_plot);
            point.attr("nearest_edge_edge_id") = static_cast<unsigned>(candidate.m_ids.m_entity);
            point.attr("nearest_edge_line_model_id") = static_cast<unsigned>(candidate.m_ids.m_model);
            point.attr("edge_coordinates_part1") = part1;
            point.attr("edge_coordinates_part2") = part2;
            const double l1 = geometry::VectorC(part1.data(), static_cast<unsigned>(part1.size())).length();
            const double l2 = geometry::VectorC(part2.data(), static_cast<unsigned>(part2.size())).length();
            // Parts of length 30 and 90 give 0.25. If the whole edge has no length the ratio is
            // set to 0 to avoid dividing by zero.
            point.attr("ratio_part1_to_whole") = l1 + l2 > 0 ? l1 / (l1 + l2) : 0.0;
            point.attr("position") = snap;
            usrObjectLoose moved;
            moved.attr("position") = snap;
            // The attribute alone is not the whole move; the base action is run as well with the
            // same position.
            UserEntityIconAndTextProfile::actionDo(point, actIdx("set_position"), &moved);
            nameRoutingPoint(point);
            snapped = true;
            // Without a direction there is nothing to weigh, so the first candidate with readable
            // coordinates settles the search. With one, the remaining candidates may still replace
            // it.
            if (direction == kNoDirection)
                break;
        }
    }
    return true;
}

// Reads the nearest_edge ids from the point, so these must be set before the call, as
// snapToNearestEdge does. If the record can't be read, town and name stay untouched.
bool profileRtgPoint::nameRoutingPoint(usrObject& point)
{
    const bool unnamed = read(&point, "name", std::wstring()).empty();
    std::wstring name, number, roadType, settlement;
    const RtgIds edge(static_cast<std::uint16_t>(read(&point, "nearest_edge_map_id", 0u)),
                      static_cast<std::uint16_t>(read(&point, "nearest_edge_parcell_id", 0u)),
                      static_cast<std::uint16_t>(read(&point, "nearest_edge_edge_id", 0u)));
    if (!getEdgeDbInfo(edge, name, number, roadType, settlement))
        return false;
    point.attr("town") = settlement;
    if (unnamed) {
        usrObjectLoose params;
        // A road without a name lends its number. This happens only for points that had no name on
        // entry, so a name given by the user is not overwritten.
        params.attr("name") = !name.empty() ? name : number;
        UserEntityIconAndTextProfile::actionDo(point, actIdx("set_name"), &params);
    }
    return true;
}

// Delivers the polyline in driving order: the stored vertices are reversed when m_direction is
// set. On failure out is left as it was.
bool profileRtgPoint::getEdgeCoordinates(const RtgIdsEx& edge, geometry::Vector& out) const
{
    const attribute in(MpvIds(1, edge.m_sheet, edge.m_plot, edge.m_entity));
    attribute points(atCoordArray);
    if (!oper(operCode("EffectorFind", "entity_points"), &in, &points) || points.isNull())
        return false;
    std::vector<TmPoint<int>> line = points.coordArray();
    if (edge.m_direction)
        std::reverse(line.begin(), line.end());
    out = geometry::Vector();
    out.setPoints(line.data(), static_cast<unsigned>(line.size()));
    return true;
}

// Reads back what the last snap stored. A point that has no such part yields an empty vector, not
// an error.
void profileRtgPoint::getEdgePartCoordinates(const usrObject& point, bool firstPart, geometry::Vector& out) const
{
    const attribute* part = point.attpc(firstPart ? "edge_coordinates_part1" : "edge_coordinates_part2");
    out = geometry::Vector();
    if (part && !part->isNull())
        out.setPoints(part->coordArray().data(), static_cast<unsigned>(part->coordArray().size()));
}

// Obtains a row of values and a matching row of column ids, then picks the wanted columns by id.
// The output strings are assigned only where a column is found and are not cleared, so callers
// should pass empty ones.
bool profileRtgPoint::getEdgeDbInfo(const RtgIds& edge, std::wstring& name, std::wstring& number,
                                    std::wstring& roadType, std::wstring& settlement) const
{
    const attribute entity(MpvIds(1, edge.m_sheet, edge.m_plot, edge.m_entity));
    attribute extended(atMpvIdsEx);
    if (!oper(operCode("EffectorFind", "entity_extend"), &entity, &extended) || extended.isNull())
        return false;
    attribute values(atWstringArray), ids(atWstringArray);
    // Two ways to the same pair of arrays: a dedicated effector that answers for the map entity
    // directly, or else the conversion to a database record followed by a lookup of its values
    // and, by category, its column ids.
    if (effector* info = eff("EffectorMpvDbInfo")) {
        if (!oper(operCode(info, "mpv2info"), &extended, &values) || !oper(operCode(info, "mpv2ids"), &extended, &ids))
            return false;
    } else {
        const attribute in(std::vector<MpvIdsEx>{extended.mpvexConstValue()});
        attribute records(atDbsIdsArray);
        if (!oper(operCode("effectorDataConversion", "mpv2dbs"), &in, &records) || records.isNull() ||
            records.dbsArray().empty())
            return false;
        const DbsIds record = records.dbsArray().front();
        const attribute row(record);
        const attribute table(static_cast<unsigned>(record.m_category));
        if (!oper(operCode("effectorObjLookup", "dbs2info"), &row, &values) ||
            !oper(operCode("effectorObjLookup", "dbs2ids"), &table, &ids))
            return false;
    }
    if (values.isNull() || ids.isNull() || values.wstringArray().size() < 2)
        return false;
    const std::vector<std::wstring>& v = values.wstringArray();
    const std::vector<std::wstring>& keys = ids.wstringArray();

    // 11 lies just past the table and means that no class is known. It stays so without a routing
    // engine, and the first column id then serves as road type.
    unsigned roadClass = 11;
    if (m_pRouting)
        roadClass = m_pRouting->edgeFlags(RtgIdsEx(edge.m_sheet, edge.m_plot, edge.m_entity, false)).roadClass();
    if (roadClass <= 10)
        roadType = kRoadTypes[roadClass];
    else if (!keys.empty())
        roadType = keys[0];

    std::wstring fallback;
    // Bounded by both arrays, since ids and values come from separate calls and may differ in
    // length.
    for (std::size_t i = 0; i < keys.size() && i < v.size(); ++i) {
        if (keys[i] == velm::Transcoder::unicode("NAME"))
            name = v[i];
        else if (keys[i] == velm::Transcoder::unicode("area09_name"))
            settlement = v[i];
        else if (keys[i] == velm::Transcoder::unicode("area08_name"))
            fallback = v[i];
        else if (keys[i] == velm::Transcoder::unicode("STR_NUMBER"))
            number = v[i];
    }
    // area09_name takes precedence and area08_name fills in only when it is missing or empty. The
    // decision waits until after the loop because the columns may come in either order.
    if (settlement.empty())
        settlement = fallback;
    return true;
}

// Constructing the object with this profile is what creates the point; the method sets no position
// itself and leaves the snapping to actionCreate.
bool profileRtgPoint::createPoint(const char* type, const std::wstring& set, const TmPoint<int>& unsnapped,
                                  const std::wstring& name, const std::wstring& description) const
{
    usrObjectLoose values;
    values.attr("type") = attribute(type, allowedTypeValues());
    values.attr("name") = name;
    values.attr("description") = description;
    values.attr("unsnapped_coordinate") = unsnapped;
    values.attr("rtg_points_set_name") = set;
    // Made through the most derived profile, so that the store-owning wrapper keeps it.
    usrObject point(values, const_cast<profileRtgPoint*>(this));
    // The constructor returns no status, so success is established by looking the new point up in
    // the store by its id.
    return base() && !base()->fetch(byId(point)).empty();
}
