/*
 * Keeps the table of search areas and answers geometric questions about it. Slots fill areas from
 * map entities, a drawn polygon or a route; the test slots look an area up by id, load entities
 * through the map's finder where needed and let the shape decide. A route corridor holds a bare
 * line and gets its width at test time from the maximum distance, while registerSearchRoute builds
 * a real polygon around the route. init() has to run before the slots that need map data, because
 * it obtains the content holder through a signal.
 */
#include "plugins/mapview/find_sys.h"

#include "plugins/mapview/mpv_meat_holder.h"

#include "beacon/r_operator.h"
#include "bss/a_map.h"
#include "bss/an_application.h"
#include "common/convertor/planar_projector.h"
#include "common/exception.h"
#include "common/geometry/vector_ddp_c.h"
#include "common/geometry/vector_tortrix_c.h"
#include "common/velm_math.h"
#include "kanagom/at_type_tag.h"
#include "magma/mpv_entities.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <set>

namespace {

// A latitude is divided by this to get the radians std::cos expects: 216000000 (60 degrees) gives
// about 1.047.
constexpr double kRadiansPerMilliArcSecond = 206264806.24709636;
constexpr double kMilliArcSecondsPerMetre = 32.325168227752;

// The all-ones value stays all ones at 16 bits, which is also what the searches without a model
// pass here. Other values keep their low 16 bits, so 65537 becomes 1.
std::uint16_t model16(uint idxModel) { return idxModel == 4294967295u ? 0xFFFF : static_cast<std::uint16_t>(idxModel); }

} // namespace

// --- one search area ---

bool FindShape::contains(const TmPoint<int>& point) const
{
    // Only corridors use this tolerance; it depends on the latitude of the tested point, so the
    // same line is wider in map units towards the poles.
    const int d = m_owner.averageGeoDistance(point.y);
    for (unsigned i = 0; i < m_geometry.size(); ++i) {
        const geometry::VectorFindC v = m_geometry[i];
        // A corridor tests the distance to its line, an area tests its interior. A shape of any
        // other type contains no point.
        if (m_type == RouteCorridor ? v.isPtInLine(point, d) : m_type == Area && v.isPtInArea(point, -1))
            return true;
    }
    return false;
}

// Picks the crossing test from the pair of entity type and shape type, and stops at the first part
// of the shape that matches.
bool FindShape::contains(const magma::MpvData& entity) const
{
    if (entity.count <= 0 || !entity.points)
        return false;
    // Icons and texts stand at their point.
    if (entity.type == dmIcon || entity.type == dmText)
        return contains(entity.points[0]);
    const geometry::VectorC shape(entity.points, static_cast<unsigned>(entity.count));
    // A long entity gets one tolerance, taken at the middle of its border, not one for each of its
    // points.
    const int d = m_owner.averageGeoDistance(shape.border().cty());
    for (unsigned i = 0; i < m_geometry.size(); ++i) {
        const geometry::VectorFindC v = m_geometry[i];
        bool in = false;
        // Entities that are neither icon, text, line nor area leave the flag false and so never
        // match.
        if (entity.type == dmLine)
            in = m_type == RouteCorridor ? v.lineAndLineCross(shape, d) : m_type == Area && v.areaAndLineCross(shape, 0);
        else if (entity.type == dmArea)
            in = m_type == RouteCorridor ? v.lineAndAreaCross(shape, d) : m_type == Area && v.areaAndAreaCross(shape);
        if (in)
            return true;
    }
    return false;
}

// --- the subsystem ---

FindSys::FindSys(bss::AnApplication& application) : bss::ASubsystem(application) {}

FindSys::~FindSys()
{
    // The profile goes first, so a deletion notice it may send still finds living areas; after
    // qDeleteAll the map holds dangling pointers. After free() this reset does nothing.
    m_pProfile.reset();
    qDeleteAll(m_areas);
}

void FindSys::init()
{
    bss::ASubsystem::init();
    // A directly connected receiver writes the content holder into the member through the
    // reference. If nobody answers, it stays null and finder() throws.
    emit cbkSynchroniseData(m_pMeatHolder);
    // Without a map the profile is made with a null highlights profile.
    m_pProfile = std::make_unique<AreaProfile>(this, app().tube(), map() ? map()->highlightsProfile() : nullptr);
    m_pProfile->setUserName(tr("Search area").toStdWString());
}

// Releases the profile before the base class shuts down. The areas stay until the destructor.
void FindSys::free()
{
    m_pProfile.reset();
    bss::ASubsystem::free();
}

void FindSys::xmlDocumentsChanged(bool, bool sfsChanged, bool)
{
    if (!sfsChanged || !sfsDoc())
        return;
    const beacon::ROperator op(sfsDoc(), nullptr);
    // The tolerance is worked out anew in each test, so a changed distance applies to existing
    // corridors at once, without rebuilding them. The 1000.0 is the fallback value for the read.
    m_maxDistance = op.read(L"/FND/maxsearchdistance", 1000.0, std::nothrow);
}

int FindSys::averageGeoDistance(int latitude) const
{
    // One degree of longitude shrinks with the cosine of the latitude, so the east-west scale is
    // 1/cos and the north-south scale 1; the factor is their mean. With 1000 metres the equator
    // gives 32325, and 60 degrees gives a factor of 1.5 and 48488. Adding 0.5 before floor rounds
    // to the nearest integer.
    return static_cast<int>(
        std::floor((0.5 / std::cos(latitude / kRadiansPerMilliArcSecond) + 0.5) * m_maxDistance * kMilliArcSecondsPerMetre +
                   0.5));
}

// Throws instead of returning null, so callers must run inside a try block, as the slots here do.
magma::FindProcessor& FindSys::finder() const
{
    if (!m_pMeatHolder)
        VELM_THROW(velm::exception("FindSys - no map content"));
    return m_pMeatHolder->getFind();
}

QString FindSys::userPolygonName() { return tr("User polygon"); }

FindShape* FindSys::_findArea(const QString& name) const
{
    for (FindShape* area : m_areas)
        if (area->name() == name)
            return area;
    return nullptr;
}

unsigned FindSys::_findAreaId(const QString& name) const
{
    for (auto it = m_areas.cbegin(); it != m_areas.cend(); ++it)
        if (it.value()->name() == name)
            return it.key();
    // Zero can mean "none" because ids start at 1.
    return 0;
}

// Does not look for an area of the same name; callers that want to reuse one call _findArea first.
FindShape* FindSys::_newArea(const QString& name, int type)
{
    auto* area = new FindShape(*this, name, type);
    const unsigned id = m_nextId++;
    m_areas.insert(id, area);
    // Announced after the insertion, so a receiver can already use the id in a query.
    emit newSearchArea(name, id);
    return area;
}

void FindSys::_deleteArea(unsigned id)
{
    // Announced while the area still exists, so receivers can query it a last time. For an unknown
    // id, take() yields null and the delete does nothing.
    emit destroySearchArea(id);
    delete m_areas.take(id);
}

void FindSys::cbkFindNearest(Point32bit place, uint idCategory, uint idxModel, uint howMany, uint howFar,
                             vector<MpvDistance>& found)
{
    try {
        finder().entities(static_cast<std::uint16_t>(idCategory), model16(idxModel), place, static_cast<int>(howMany),
                          static_cast<int>(howFar), found);
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    }
}

void FindSys::cbkEntitiesMultiple(vector<Point32bit> places, uint idCategory, uint idxModel, uint howFar,
                                  vector<MpvDistance>& found)
{
    try {
        finder().entities(static_cast<std::uint16_t>(idCategory), model16(idxModel), places, static_cast<int>(howFar),
                          found);
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    }
}

void FindSys::cbkDataMeaning(uint idCategory, uint& entityType)
{
    try {
        // If the lookup throws, the assignment is not reached and the caller's value stays as it
        // was.
        entityType = static_cast<uint>(finder().dataMeaning(static_cast<std::uint16_t>(idCategory)));
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    }
}

// Appends the entities' geometry to the named area. The area is made at the first entity that
// loads, so an empty list creates none, and the type of that entity stays the type of the area
// even when later ones differ.
void FindSys::registerSearchAreas(QString areaName, vector<MpvIds> entities)
{
    FindShape* area = _findArea(areaName);
    try {
        for (const MpvIds& ids : entities) {
            const magma::MpvEntity entity = finder().mpvEntity(ids);
            const magma::MpvData& data = entity.core();
            if (!area)
                area = _newArea(areaName, static_cast<int>(data.type));
            // A negative count is taken as zero points, since the cast to unsigned would make it
            // huge.
            area->geometry().add(geometry::VectorC(data.points, static_cast<unsigned>(std::max(data.count, 0))));
        }
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    }
}

// Replaces the drawn polygon: the old user object is erased first, while m_userPolygonId still
// holds its id, because userObjectDeleted compares the notice with that id before it drops the old
// area.
void FindSys::shapeCreated(QString name, geometry::VectorC selection, QString)
{
    if (name != QLatin1String("FNDSYS"))
        return;
    // The old drawn area goes with its user object (the notice comes back at userObjectDeleted).
    if (m_userPolygonId != 0 && m_pProfile)
        m_pProfile->erase(m_userPolygonId);
    // The new polygon gets a fresh id, so users of the old id must follow the signals.
    FindShape* area = _newArea(userPolygonName(), FindShape::Area);
    area->geometry().add(selection);
    // Without a profile the area still works for searches but has no user object.
    if (!m_pProfile)
        return;
    std::vector<TmPoint<int>> points(selection.points(), selection.points() + selection.count());
    const std::wstring objectName = tr("Search area").toStdWString();
    try {
        // The arguments are triples of name, type tag and value, ended by nullptr. Each value must
        // have exactly the type its tag announces, hence the u suffixes and the pointer to the
        // vector.
        kanagom::usrObject object(m_pProfile.get(), "name", kanagom::atWstring, objectName.c_str(), "coordinates",
                                  kanagom::atCoordArray, &points, "fill_color", kanagom::atUint, 10012159u, "opacity",
                                  kanagom::atUint, 128u, "frame_color", kanagom::atUint, 13526156u, nullptr);
        m_userPolygonId = user_entity::read(&object, "_id", 0u);
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    }
}

void FindSys::userObjectDeleted(string, uint userObjectID, bool bAdded, bool bDeleted)
{
    // Changes and additions pass through here too; only the pure deletion of the drawn polygon's
    // object counts.
    if (bAdded || !bDeleted || userObjectID != m_userPolygonId)
        return;
    const unsigned id = _findAreaId(userPolygonName());
    if (id != 0)
        _deleteArea(id);
}

template <typename Item> void FindSys::_testItems(uint areaId, const vector<Item>& items, vector<bool>& tests)
{
    // An unknown id yields null and leaves the answers untouched.
    FindShape* area = m_areas.value(areaId);
    if (!area)
        return;
    try {
        if (!_checkArea(*area))
            return;
        // The vector only grows, and new entries start as false.
        if (tests.size() < items.size())
            tests.resize(items.size(), false);
        // Entries already true are skipped, so asking about several areas with one vector gives
        // "in at least one of them". With {true, false} only the second item is tested.
        for (std::size_t i = 0; i < items.size(); ++i)
            if (!tests[i])
                tests[i] = _contains(*area, items[i]);
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    }
}

bool FindSys::_contains(const FindShape& area, const TmPoint<int>& position) { return area.contains(position); }

bool FindSys::_contains(const FindShape& area, const MpvIds& entity)
{
    const magma::MpvEntity loaded = finder().mpvEntity(entity);
    return area.contains(loaded.core());
}

void FindSys::isInArea(uint areaId, vector<Point32bit> positions, vector<bool>& tests)
{
    _testItems(areaId, positions, tests);
}

void FindSys::isInArea(uint areaId, vector<MpvIds> entities, vector<bool>& tests) { _testItems(areaId, entities, tests); }

void FindSys::getCoveredPolygonMapIds(uint areaId, vector<uint>& mapIds)
{
    mapIds.clear();
    FindShape* area = m_areas.value(areaId);
    if (!area || m_coverageCategory == -1)
        return;
    // The set drops sheets found more than once and hands the ids out in ascending order.
    std::set<unsigned> sheets;
    try {
        for (unsigned i = 0; i < area->geometry().size(); ++i) {
            const geometry::Vector& v = area->geometry().vector(i);
            // The sheet search needs a polygon, so a corridor's line is replaced by its bounding
            // box; the answer can include sheets the line itself does not touch.
            if (area->type() == FindShape::RouteCorridor) {
                const TmRect<int> r = v.border();
                // The first corner is repeated at the end to close the ring.
                const std::vector<TmPoint<int>> box = {TmPoint<int>(r.x0, r.y1), TmPoint<int>(r.x1, r.y1),
                                                       TmPoint<int>(r.x1, r.y0), TmPoint<int>(r.x0, r.y0),
                                                       TmPoint<int>(r.x0, r.y1)};
                _addPolygonMapIds(geometry::VectorC(box), sheets);
            } else {
                _addPolygonMapIds(v, sheets);
            }
        }
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    }
    // Also reached after an error, so the sheets collected until then are still delivered.
    mapIds.assign(sheets.begin(), sheets.end());
}

void FindSys::_addPolygonMapIds(const geometry::VectorC& polygon, std::set<unsigned>& sheets)
{
    std::vector<MpvPosition> found;
    finder().entities(static_cast<std::uint16_t>(m_coverageCategory & 0xFFFF), std::uint16_t(0xFFFF), polygon, found);
    for (const MpvPosition& p : found)
        sheets.insert(p.m_ids.m_sheet);
}

void FindSys::newRoute(QString routeName)
{
    FindShape* area = _findArea(routeName);
    if (!area)
        area = _newArea(routeName, FindShape::RouteCorridor);
    // Emptying a corridor makes _checkArea ask for its line again at the next test, so a changed
    // route is picked up under the same id.
    area->geometry().clear();
}

void FindSys::routeDeleted(QString routeName)
{
    const unsigned id = _findAreaId(routeName);
    if (id != 0)
        _deleteArea(id);
}

// Builds the outline of a strip around the route: project to a plane, coat the line, thin the
// rings, join them and project back.
void FindSys::registerSearchRoute(QString areaName, QString routeName, uint distance)
{
    FindShape* area = _findArea(areaName);
    if (!area)
        area = _newArea(areaName, FindShape::Area);
    vector<Point32bit> route;
    emit descriptRoute(routeName, route);
    // Held between 20 and 2^30, so the value fits an int and the strip never vanishes. A distance
    // of 300 gives a tolerance of 100.
    const int width = static_cast<int>(std::max<uint>(std::min<uint>(distance, 1u << 30), 20u));
    const int tolerance = std::max(width / 3, 2);
    // Emptied before the route is checked, so a route without points leaves the area without
    // polygons.
    area->geometry().clear();
    if (route.empty())
        return;

    // A plane in metres around the middle latitude of the route.
    int south = route[0].y, north = route[0].y;
    for (const TmPoint<int>& p : route) {
        south = std::min(south, p.y);
        north = std::max(north, p.y);
    }
    char recipe[64];
    // Half the sum of the limits, turned from milliseconds of arc into degrees: 180000000 and
    // 187200000 (50 and 52 degrees) give 51.
    std::snprintf(recipe, sizeof recipe, "[%s(%lf)]", "Flatten", (double(south) + north) / 7200000.0);
    convertor::PlanarProjector flat;
    flat.setCalculateRecipe(recipe);
    for (TmPoint<int>& p : route)
        flat.projectF(p);

    geometry::VectorDdpC line;
    line.setPoints(route.data(), static_cast<unsigned>(route.size()));
    const geometry::VectorTortrixC tortrix(line);
    std::vector<geometry::Vector> rings = tortrix.coat(width, tolerance);
    for (geometry::Vector& ring : rings) {
        geometry::VectorDdpC simple(ring);
        // Thinning uses four fifths of the coating tolerance, 80 for a tolerance of 100.
        simple.decimate(velm::mulDiv(tolerance, 4, 5));
        ring = simple;
    }
    // One joined ring matters because retrieveFromArea searches only the first polygon of an area.
    geometry::Vector corridor = geometry::VectorTortrixC::joinRings(rings);
    std::vector<TmPoint<int>> earth;
    corridor.points(earth);
    for (TmPoint<int>& p : earth)
        flat.projectB(p);
    area->geometry().add(geometry::VectorC(earth));
}

bool FindSys::_checkArea(FindShape& area)
{
    if (area.type() == FindShape::RouteCorridor && area.isEmpty()) {
        vector<Point32bit> line;
        emit descriptRoute(area.name(), line);
        // A line needs two points; with fewer the area stays empty and the route is requested
        // again next time.
        if (line.size() >= 2)
            area.geometry().add(geometry::VectorC(line));
    }
    return !area.isEmpty();
}

void FindSys::retrieveFromArea(uint areaId, uint idCategory, vector<MpvPosition>& entities)
{
    entities.clear();
    FindShape* area = m_areas.value(areaId);
    if (!area)
        return;
    try {
        // The throws here end in the catch block below, so the caller sees no exception, just a
        // log entry.
        if (area->type() != FindShape::Area)
            VELM_THROW(velm::exception("FindSys::retrieveFromArea - search area '%u' is not correct", areaId));
        // Must come before the access to the first polygon further down.
        if (area->isEmpty())
            VELM_THROW(velm::exception("FindSys::retrieveFromArea - search area '%u' has no data", areaId));
        if (!finder().entities(static_cast<std::uint16_t>(idCategory), std::uint16_t(0xFFFF), area->geometry()[0],
                               entities))
            VELM_THROW(velm::exception("FindSys::retrieveFromArea - error in data retrieving"));
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    }
}
