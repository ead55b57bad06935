// Search areas over the sample atlas of Monaco: shapes drawn for the searcher, areas made of map
// entities, route corridors of the width asked for, and the questions other plug-ins ask of an
// area (entities and points in it, the sheets it covers, the entities of a category inside).

#include "tests/plugins/mapview/mapview_fixture.h"

#include "plugins/mapview/find_sys.h"
#include "plugins/mapview/mpv_meat_holder.h"
#include "plugins/mapview/mpv_ocx.h"
#include "plugins/mapview/mpv_settings.h"
#include "plugins/mapview/mpv_sys.h"
#include "plugins/mapview/overview_sys.h"

#include "kanagom/tube.h"
#include "kanagom/usr_object.h"
#include "kanagom/usr_object_loose.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using P = TmPoint<int>;

constexpr std::uint16_t kRoads = 1;
constexpr std::uint16_t kBuildings = 14;
// Milliseconds of arc in a metre of latitude.
constexpr double kNorthMetre = 32.4;

// Drives the search subsystem directly through its slots and judges it by its signals, its map of
// areas and the user objects in the application's tube. SetUp wires the signals that need an
// answer before calling init. The helpers turn a rectangle into an area id and an area into entity
// ids, and the tests feed these back into the queries. Area ids rise from 1 and drawing a new
// shape destroys the previous drawn area, so anything needed from an old area must be read before
// the next drawArea.
class FindOnMap : public mapview_test::MapViewTest {
protected:
    void SetUp() override
    {
        MapViewTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        find = static_cast<FindSys*>(companion("FINDSYS"));
        ASSERT_NE(find, nullptr);
        // The wires of the circuit document.
        QObject::connect(find, &FindSys::cbkSynchroniseData, mpv,
                         QOverload<MpvMeatHolder*&>::of(&MpvSys::cbkSynchroniseData));
        // The subsystem's own change report is fed back into its slot, since nothing in this
        // fixture calls userObjectDeleted directly.
        QObject::connect(find, &FindSys::userObjectChanged, find, &FindSys::userObjectDeleted);
        // The answer is written through the reference, so the connection has to run within the
        // emission. A name other than east-west leaves the points as they came.
        QObject::connect(find, &FindSys::descriptRoute, [this](QString name, vector<Point32bit>& points) {
            if (name == QLatin1String("east-west"))
                points = route;
        });
        // Runs last, so that the wires already stand if initialising needs one of them.
        find->init();
    }

    // A drawn rectangle, closed, as the map view reports it.
    static geometry::Vector rectangle(const TmRect<int>& r)
    {
        // Four corners and the first one again, which closes the ring.
        return geometry::Vector(std::vector<P>{P(r.x0, r.y0), P(r.x1, r.y0), P(r.x1, r.y1), P(r.x0, r.y1), P(r.x0, r.y0)});
    }
    // Returns the id from the signal's second argument, or 0 unless exactly one area was
    // announced. The spy lives only for this call, so earlier areas do not count. The shape is
    // addressed to FNDSYS, the target that makes it a search area.
    unsigned drawArea(const TmRect<int>& r)
    {
        QSignalSpy made(find, &FindSys::newSearchArea);
        find->shapeCreated(QStringLiteral("FNDSYS"), rectangle(r), QStringLiteral("Rectangle"));
        return made.count() == 1 ? made.at(0).at(1).toUInt() : 0;
    }
    // Reduces the found positions to their ids in the same order, the form in which isInArea and
    // registerSearchAreas take them.
    std::vector<MpvIds> entitiesIn(unsigned area, std::uint16_t category)
    {
        vector<MpvPosition> found;
        find->retrieveFromArea(area, category, found);
        std::vector<MpvIds> ids;
        for (const MpvPosition& p : found)
            ids.push_back(p.m_ids);
        return ids;
    }
    // Counts the whole loose user-object collection, so an object left behind by a replaced area
    // would show up as a 2.
    unsigned userObjects()
    {
        return static_cast<unsigned>(
            session->app().tube()->fetch(kanagom::usrObjectLoose()).size());
    }

    FindSys* find = nullptr;
    // The line handed out for east-west. It is empty until a test fills it, which must happen
    // before the route is first used.
    vector<Point32bit> route;
};

TEST_F(FindOnMap, ADrawnShapeReplacesTheLastOneAndIdsAreNeverReused)
{
    QSignalSpy made(find, &FindSys::newSearchArea);
    QSignalSpy gone(find, &FindSys::destroySearchArea);
    find->shapeCreated(QStringLiteral("DBSSYS"), rectangle(mapview_test::monteCarloArea()), QStringLiteral("Rectangle"));
    EXPECT_EQ(made.count(), 0) << "only the searcher's shapes become areas";
    EXPECT_TRUE(find->areas().isEmpty());

    const unsigned first = drawArea(mapview_test::monteCarloArea());
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(made.at(0).at(0).toString(), QStringLiteral("User polygon"));
    EXPECT_EQ(userObjects(), 1u) << "the drawn area is shown as a user object";
    const unsigned firstObject = find->userPolygonId();
    EXPECT_NE(firstObject, 0u);

    // The same rectangle again: equal geometry does not bring the old area back, it makes number 2
    // and destroys number 1.
    const unsigned second = drawArea(mapview_test::monteCarloArea());
    EXPECT_EQ(second, 2u);
    ASSERT_EQ(gone.count(), 1);
    EXPECT_EQ(gone.at(0).at(0).toUInt(), first);
    EXPECT_EQ(find->areas().keys(), QList<unsigned>{second});
    EXPECT_EQ(userObjects(), 1u);
    EXPECT_NE(find->userPolygonId(), firstObject);

    // Deleting the user object takes its area along; a new route still gets a new id.
    find->areaProfile()->erase(find->userPolygonId());
    EXPECT_EQ(gone.count(), 2);
    EXPECT_TRUE(find->areas().isEmpty());
    // No area is left at this point, yet the route gets 3, so ids come from a running count and
    // not from the areas that exist.
    find->newRoute(QStringLiteral("r"));
    EXPECT_EQ(made.last().at(1).toUInt(), 3u);
}

TEST_F(FindOnMap, EntitiesAndPointsInAnAreaAreTestedOnlyWhereStillFalse)
{
    const TmRect<int> inner = mapview_test::monteCarloArea();
    // Roads of a place a kilometre and a half to the west (that drawn area goes with the next).
    const unsigned west = drawArea(TmRect<int>(inner.x0 - 80000, inner.y0 - 30000, inner.x0 - 60000, inner.y0 - 10000));
    // Fetched now because the next drawArea destroys the western area; the ids themselves stay
    // usable for questions about the other one.
    const std::vector<MpvIds> far = entitiesIn(west, kRoads);
    ASSERT_FALSE(far.empty());

    const unsigned area = drawArea(inner);
    const std::vector<MpvIds> roads = entitiesIn(area, kRoads);
    ASSERT_GT(roads.size(), 5u);

    // The flags run parallel to the entities, one for each, and must be sized by the caller.
    vector<bool> tests(roads.size(), false);
    find->isInArea(area, roads, tests);
    EXPECT_EQ(std::count(tests.begin(), tests.end(), true), long(roads.size()));

    tests.assign(far.size(), false);
    // This road lies outside the area, so only the value set here can make its flag true
    // afterwards.
    tests[0] = true;
    find->isInArea(area, far, tests);
    EXPECT_TRUE(tests[0]) << "a true entry stays true";
    EXPECT_EQ(std::count(tests.begin() + 1, tests.end(), true), 0);

    const P centre(inner.ctx(), inner.cty());
    // A thousand milliseconds of arc are only some 22 metres here, so the point lies just beyond
    // the eastern edge.
    const P outside(inner.x1 + 1000, inner.cty());
    // The last two entries stand for the same outside point: the one that starts false stays
    // false, the one that starts true is kept.
    vector<bool> points = {false, false, true};
    find->isInArea(area, vector<Point32bit>{centre, outside, outside}, points);
    EXPECT_EQ(points, (vector<bool>{true, false, true}));

    // An id that names no area touches nothing.
    vector<bool> untouched = {false};
    find->isInArea(999, vector<Point32bit>{centre}, untouched);
    EXPECT_FALSE(untouched[0]);
}

TEST_F(FindOnMap, RouteCorridorsTakeAtLeastTwentyMetres)
{
    const P west(static_cast<int>(7.415 * 3600000), static_cast<int>(43.735 * 3600000));
    const P east(static_cast<int>(7.425 * 3600000), west.y);
    route = {west, east};
    // Tested at the middle of a line some 800 metres long, so that its ends have no say in the
    // shorter distances.
    const P middle((west.x + east.x) / 2, west.y);
    // Goes north for positive metres and south for negative: 14 m becomes 14 * 32.4 = 453.6,
    // rounded to 454 milliseconds of arc.
    auto north = [&](double metres) { return P(middle.x, middle.y + static_cast<int>(std::lround(metres * kNorthMetre))); };

    struct Case {
        uint distance;
        double inside, outside;
    };
    // Asked for 5 m, the corridor still takes in a point 14 m away but not one at 30 m. At 300 m
    // the probes lie 40 m to either side of the edge, so the exact outline does not matter.
    for (const Case& c : {Case{5, 14, 30}, Case{300, 260, 340}}) {
        const QString name = QStringLiteral("corridor %1").arg(c.distance);
        find->registerSearchRoute(name, QStringLiteral("east-west"), c.distance);
        // The map is sorted by id and ids only rise, so the last key is the area just made.
        const unsigned id = find->areas().lastKey();
        vector<bool> tests(3, false);
        find->isInArea(id, vector<Point32bit>{north(c.inside), north(-c.inside), north(c.outside)}, tests);
        EXPECT_EQ(tests, (vector<bool>{true, true, false})) << c.distance;
    }

    // A route known only by name fetches its line on first use and is searched along it.
    QSignalSpy gone(find, &FindSys::destroySearchArea);
    find->newRoute(QStringLiteral("east-west"));
    const unsigned routeId = find->areas().lastKey();
    // A metre is about 32.4 milliseconds to the north but 44.8 to the east at this latitude, 38.6
    // on average. The 1000 m thus become 38600 milliseconds, which is about 1190 m northwards,
    // between the two probes.
    vector<bool> tests(2, false);
    // The search distance (1000 m) is averaged between the north-south and east-west scales.
    find->isInArea(routeId, vector<Point32bit>{north(1150), north(1250)}, tests);
    EXPECT_EQ(tests, (vector<bool>{true, false}));
    find->routeDeleted(QStringLiteral("east-west"));
    // The two corridors were built from the same route, yet only the area made by newRoute goes
    // with it.
    ASSERT_EQ(gone.count(), 1);
    EXPECT_EQ(gone.at(0).at(0).toUInt(), routeId);

    // Only areas of polygons give their entities.
    find->newRoute(QStringLiteral("east-west"));
    // Starts with one element, so an empty result shows that the list is cleared even where the
    // area has nothing to give.
    vector<MpvPosition> found(1);
    find->retrieveFromArea(find->areas().lastKey(), kRoads, found);
    EXPECT_TRUE(found.empty());
}

TEST_F(FindOnMap, AreasOfEntitiesAndTheSheetsAnAreaCovers)
{
    const unsigned drawn = drawArea(mapview_test::monteCarloArea());
    const std::vector<MpvIds> buildings = entitiesIn(drawn, kBuildings);
    // Three buildings are needed: two to make the area and a third to extend it.
    ASSERT_GT(buildings.size(), 2u);

    QSignalSpy made(find, &FindSys::newSearchArea);
    find->registerSearchAreas(QStringLiteral("blocks"), {buildings[0], buildings[1]});
    ASSERT_EQ(made.count(), 1);
    const unsigned blocks = made.at(0).at(1).toUInt();
    find->registerSearchAreas(QStringLiteral("blocks"), {buildings[2]});
    EXPECT_EQ(made.count(), 1) << "an existing area gains the new entities";
    FindShape* shape = find->areas().value(blocks);
    EXPECT_EQ(shape->type(), int(dmArea));
    // One geometry for each registered building: two from the first call and one from the second.
    EXPECT_EQ(shape->geometry().size(), 3u);
    vector<bool> tests(3, false);
    find->isInArea(blocks, vector<MpvIds>{buildings[0], buildings[2], buildings.back()}, tests);
    // The third answer is left open, because with exactly three buildings the last one is
    // buildings[2] itself.
    EXPECT_TRUE(tests[0]);
    EXPECT_TRUE(tests[1]);

    // Many buildings of one sheet give the sheet once; without a coverage category nothing.
    find->setCoverageCategory(kBuildings);
    // The stray 77 must vanish, which shows that the result replaces the list and is not appended
    // to it.
    vector<uint> sheets = {77};
    find->getCoveredPolygonMapIds(drawn, sheets);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0], buildings[0].m_sheet);
    find->setCoverageCategory(-1);
    // The list still holds the sheet from the call before, so finding it empty means it was
    // cleared.
    find->getCoveredPolygonMapIds(drawn, sheets);
    EXPECT_TRUE(sheets.empty());
}

} // namespace

namespace {

// Circuits connect by these texts: a signature spelled otherwise would leave its wire dead.
TEST(CompanionSubsystems, SignaturesAreTheCircuitTexts)
{
    struct Case {
        const QMetaObject* meta;
        bool signal;
        const char* signature;
    };
    // Written in Qt's normalised form, without blanks, const references or parameter names,
    // because the lookup compares text. A new or changed signature has to be entered in the same
    // form.
    const Case cases[] = {
        {&FindSys::staticMetaObject, true, "cbkSynchroniseData(MpvMeatHolder*&)"},
        {&FindSys::staticMetaObject, true, "newSearchArea(QString,uint)"},
        {&FindSys::staticMetaObject, true, "destroySearchArea(uint)"},
        {&FindSys::staticMetaObject, true, "descriptRoute(QString,vector<Point32bit>&)"},
        {&FindSys::staticMetaObject, true, "userObjectChanged(string,uint,bool,bool)"},
        {&FindSys::staticMetaObject, true, "userObjectsChanged(UserEntityCoreProfile*)"},
        {&FindSys::staticMetaObject, false, "xmlDocumentsChanged(bool,bool,bool)"},
        {&FindSys::staticMetaObject, false, "cbkFindNearest(Point32bit,uint,uint,uint,uint,vector<MpvDistance>&)"},
        {&FindSys::staticMetaObject, false, "cbkEntitiesMultiple(vector<Point32bit>,uint,uint,uint,vector<MpvDistance>&)"},
        {&FindSys::staticMetaObject, false, "cbkDataMeaning(uint,uint&)"},
        {&FindSys::staticMetaObject, false, "registerSearchAreas(QString,vector<MpvIds>)"},
        {&FindSys::staticMetaObject, false, "shapeCreated(QString,geometry::VectorC,QString)"},
        {&FindSys::staticMetaObject, false, "userObjectDeleted(string,uint,bool,bool)"},
        {&FindSys::staticMetaObject, false, "isInArea(uint,vector<MpvIds>,vector<bool>&)"},
        {&FindSys::staticMetaObject, false, "isInArea(uint,vector<Point32bit>,vector<bool>&)"},
        {&FindSys::staticMetaObject, false, "getCoveredPolygonMapIds(uint,vector<uint>&)"},
        {&FindSys::staticMetaObject, false, "newRoute(QString)"},
        {&FindSys::staticMetaObject, false, "routeDeleted(QString)"},
        {&FindSys::staticMetaObject, false, "registerSearchRoute(QString,QString,uint)"},
        {&FindSys::staticMetaObject, false, "retrieveFromArea(uint,uint,vector<MpvPosition>&)"},
        {&OverviewSys::staticMetaObject, true, "adaptView(Point32bit,int,int)"},
        {&OverviewSys::staticMetaObject, true, "cbkSynchroniseData(MpvMeatHolder*&)"},
        {&OverviewSys::staticMetaObject, false, "setBlockState(BlockState)"},
        {&OverviewSys::staticMetaObject, false, "synchroniseOverview()"},
        {&OverviewSys::staticMetaObject, false, "pimMainClosed(QObject*)"},
        {&MpvOcx::staticMetaObject, true, "changeCursorMode(QString)"},
        {&MpvOcx::staticMetaObject, false, "xmlDocumentsChanged(bool,bool,bool)"},
        {&MpvOcx::staticMetaObject, false, "setCursorMode(QString)"},
        {&MpvSys::staticMetaObject, false, "getSettingsWidgets()"},
        {&MpvSettings::staticMetaObject, false, "applyChanges()"},
        {&MpvSettings::staticMetaObject, false, "testProjection(QString)"},
    };
    for (const Case& c : cases) {
        // Signals and slots are looked up separately, so an entry with the wrong flag fails as
        // well. A missing signature gives -1.
        const int index = c.signal ? c.meta->indexOfSignal(c.signature) : c.meta->indexOfSlot(c.signature);
        EXPECT_GE(index, 0) << c.meta->className() << "::" << c.signature;
    }
}

} // namespace
