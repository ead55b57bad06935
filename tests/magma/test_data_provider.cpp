// Entity loading: which sheets and plots a request reads, which entities reach the receiver per
// rectangle, polygon, zoom band and model, loading by identifier, user categories in memory,
// and a provider list that keeps its user holders through a failed reconfiguration.

#include "tests/common/log_capture.h"
#include "tests/magma/entity_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using entity_fixture::Fixture;
using entity_fixture::Key;
using entity_fixture::P;
using entity_fixture::Recorder;

// Asks for a stop at the first progress call, so whatever a load still delivers was not guarded by
// the runner.
class StopRunner : public velm::Runner {
public:
    bool progress() override { return false; }
};

// Works out the expected shops by testing every shop the fixture wrote, without plots or bounds,
// so it is independent of the loader's walk. Edges count as inside, and a negative model accepts
// both models.
std::set<Key> shopsIn(const Fixture& f, const TmRect<int>& r, int model = -1)
{
    std::set<Key> out;
    for (const auto& shop : f.shops())
        if (shop.point.x >= r.x0 && shop.point.x <= r.x1 && shop.point.y >= r.y0 && shop.point.y <= r.y1 &&
            (model < 0 || shop.model == model))
            out.insert(shop.key);
    return out;
}

// Builds the request with the recorder's own projector, so that the shape and the delivered points
// use the same coordinates. Without a runner nothing can stop the load except the receiver.
magma::Shape rectangle(Recorder& r, const TmRect<int>& rect, velm::Runner* runner = nullptr)
{
    magma::Shape shape(r.m_projector, runner);
    shape.init(magma::Shape::LatlonSide, rect.x0, rect.y0, rect.x1, rect.y1);
    return shape;
}

} // namespace

TEST(DataProvider, DeliversTheEntitiesOfARectanglePerZoomBandAndModelWithoutTouchingSheetsItMisses)
{
    Fixture f;
    magma::DataProvider provider(f.categories());
    provider.configure(f.atlas(), false);
    // One provider per sheet file: icons, lines and areas of sheet A, and the icons of sheet B.
    ASSERT_EQ(provider.providers().size(), 4u);

    // Covers the columns at x = 10016, 50016 and 90016 and just misses the one at 130016, so 3
    // times 10 shops are expected.
    const TmRect<int> west(0, 0, 130000, 400000);
    Recorder r;
    // The counter is shared by all loaders and keeps running between tests, so only the difference
    // means anything.
    const int opens = magma::EntityLoader::sheetOpens();
    provider.loadMeatShape(r, 1000, rectangle(r, west), magma::DataSet(2));
    EXPECT_EQ(r.keys(entity_fixture::sheetA()), shopsIn(f, west));
    EXPECT_EQ(magma::EntityLoader::sheetOpens() - opens, 1) << "only sheet A's icon file is opened";
    // Sheet B lies outside the rectangle, so its loader still knows nothing but the sheet's
    // bounds.
    for (const auto& p : provider.providers())
        if (p->idSheet() == entity_fixture::sheetB())
            EXPECT_EQ(static_cast<magma::EntityLoader&>(*p).status(), magma::EntityLoader::elsRectOnly);
    EXPECT_EQ(r.ids[0].m_flags, 8 | 16) << "icons carry 8, leaf plots 16";
    EXPECT_EQ(r.ids[0].m_category, 2);

    // Above the threshold the overview band: the towns of plot 0 only.
    Recorder overview;
    // A zoom of 20000 is above the threshold of 5000 and selects band 1, which is the floor of
    // plot 0. The earlier zoom of 1000 gave band 0 and the two shop plots.
    provider.loadMeatShape(overview, 20000, rectangle(overview, TmRect<int>(0, 0, 400000, 400000)), magma::DataSet(2));
    EXPECT_EQ(overview.keys(entity_fixture::sheetA()), (std::set<Key>(f.towns().begin(), f.towns().end())));
    EXPECT_EQ(overview.ids[0].m_flags, 8) << "plot 0 is no leaf";

    // One model only, and an area reaching into sheet B.
    Recorder some;
    // Reaches from the column at 250016 in sheet A to the shop at x = 2100000 in sheet B. The
    // second argument of the data set lists the models wanted; without it, as for the recorder
    // "all" below, every model is delivered.
    const TmRect<int> both(250000, 0, 2200000, 400000);
    provider.loadMeatShape(some, 1000, rectangle(some, both), magma::DataSet(2, {1}));
    EXPECT_EQ(some.keys(entity_fixture::sheetA()), shopsIn(f, both, 1));
    EXPECT_TRUE(some.keys(entity_fixture::sheetB()).empty()) << "sheet B's one shop is model 0";
    Recorder all;
    provider.loadMeatShape(all, 1000, rectangle(all, both), magma::DataSet(2));
    EXPECT_EQ(all.keys(entity_fixture::sheetB()).size(), 1u);
    EXPECT_EQ(all.starts, 2) << "one start per sheet provider of the category";

    // Plots read before are walked by the bounds kept from their first read: the same answer.
    Recorder again;
    provider.loadMeatShape(again, 1000, rectangle(again, west), magma::DataSet(2));
    EXPECT_EQ(again.keys(entity_fixture::sheetA()), shopsIn(f, west));
    Recorder narrow;
    // Only the column at x = 50016 lies in this strip. Models alternate along the column, so five
    // of its ten shops are of model 0. The strip lies within a plot already read, so the model
    // filter is checked on the kept bounds too.
    const TmRect<int> strip(40000, 0, 60000, 400000);
    provider.loadMeatShape(narrow, 1000, rectangle(narrow, strip), magma::DataSet(2, {0}));
    EXPECT_EQ(narrow.keys(entity_fixture::sheetA()), shopsIn(f, strip, 0));

    // An unknown category loads nothing.
    Recorder none;
    provider.loadMeatShape(none, 1000, rectangle(none, both), magma::DataSet(77));
    EXPECT_EQ(none.starts, 0);
}

// Shows that a shape is tested by its outline and not just by its bounding rectangle, which here
// is the whole sheet. Points, lines and areas are each tried.
TEST(DataProvider, PolygonsKeepOnlyWhatLiesInsideOrCrossesThem)
{
    Fixture f;
    magma::DataProvider provider(f.categories());
    provider.configure(f.atlas(), false);
    // A triangle over the south-west half of the sheet: x + y <= 400000.
    const std::vector<P> triangle{P(0, 0), P(400000, 0), P(0, 400000), P(0, 0)};
    Recorder r;
    magma::Shape shape(r.m_projector, nullptr);
    shape.init(magma::Shape::LatlonSide, geometry::VectorC(triangle.data(), 4));
    provider.loadMeatShape(r, 1000, shape, magma::DataSet(2));
    // Coordinate sums run 20032, 60032, ... 380032, 420032, so no shop lies on the slanted edge
    // and rounding there cannot change the answer. The 55 shops with a sum up to 380032 are
    // expected.
    std::set<Key> expected;
    for (const auto& shop : f.shops())
        if (shop.point.x + shop.point.y <= 400000)
            expected.insert(shop.key);
    EXPECT_EQ(r.keys(entity_fixture::sheetA()), expected);

    // Lines: plot 1 ends the descent, so the roads of plots 3 and 4 are never read even in the
    // whole sheet below; the roads of plots 5 and 6 lie north-east of the triangle.
    Recorder lines;
    // The roads of plots 3 and 4 lie inside the triangle by their coordinates, so it is the end of
    // the descent that keeps them out and not the shape.
    provider.loadMeatShape(lines, 1000, shape, magma::DataSet(1));
    EXPECT_EQ(lines.keys(entity_fixture::sheetA()), (std::set<Key>{f.roads().at(1)[0]}));
    Recorder everything;
    provider.loadMeatShape(everything, 1000, rectangle(everything, TmRect<int>(0, 0, 400000, 400000)),
                           magma::DataSet(1));
    EXPECT_EQ(everything.keys(entity_fixture::sheetA()),
              (std::set<Key>{f.roads().at(1)[0], f.roads().at(5)[0], f.roads().at(6)[0]}));
    // Relies on the order of delivery: the road of plot 6, the only one with three points, has to
    // come last.
    ASSERT_EQ(everything.points.back().size(), 3u);
    EXPECT_EQ(everything.points.back()[2], P(390016, 390016));

    // The request lies wholly inside the square area and crosses none of its edges, so the area
    // has to be found by containment and not by crossing lines.
    Recorder areas;
    provider.loadMeatShape(areas, 1000, rectangle(areas, TmRect<int>(150000, 150000, 160000, 160000)),
                           magma::DataSet(3));
    ASSERT_EQ(areas.ids.size(), 1u);
    EXPECT_EQ(areas.points[0].size(), 5u) << "closed outline";
}

// A load can be stopped from two sides: the runner in the shape, which is asked during the walk,
// and the receiver, through the answer of pickup(). The two have different reach, as the second
// half shows.
TEST(DataProvider, RunnersAndReceiversStopTheLoading)
{
    Fixture f;
    magma::DataProvider provider(f.categories());
    provider.configure(f.atlas(), false);
    const TmRect<int> all(0, 0, 400000, 400000);
    {
        // Loading the overview band opens the sheet and reads only the plot of the towns. The shop
        // plots stay unread, so the read count below would rise if the stopped load reached one of
        // them.
        Recorder warm; // reads the index
        provider.loadMeatShape(warm, 20000, rectangle(warm, all), magma::DataSet(2));
    }
    StopRunner stop;
    Recorder r;
    const int reads = provider.pool()->openCount();
    provider.loadMeatShape(r, 1000, rectangle(r, all, &stop), magma::DataSet(2));
    EXPECT_TRUE(r.ids.empty());
    EXPECT_EQ(provider.pool()->openCount(), reads) << "no plot is read";

    Recorder two;
    // The recorder answers false once it holds two entities. The first shop plot delivers two and
    // stops; the second delivers one, gets false at once and stops too, which makes three.
    two.limit = 2;
    provider.loadMeatShape(two, 1000, rectangle(two, all), magma::DataSet(2));
    // The first plot stops after two entities; the walk goes on with the other plot.
    EXPECT_EQ(two.ids.size(), 3u);
}

// Identifiers go to the receiver in groups of at most one hundred, each with its own start(): 250
// identifiers make groups of 100, 100 and 50.
TEST(DataProvider, LoadsByIdentifierInBatchesOfOneHundred)
{
    Fixture f;
    magma::DataProvider provider(f.categories());
    provider.configure(f.atlas(), false);
    std::vector<MpvIds> ids;
    for (int i = 0; i < 250; ++i) {
        // The first 50 shops are each asked for five times, and 250 entities are expected back, so
        // repeated identifiers must not be merged.
        const auto& shop = f.shops()[static_cast<std::size_t>(i % 50)];
        ids.emplace_back(2, entity_fixture::sheetA(), shop.key.plot, shop.key.entity);
    }
    Recorder r;
    provider.loadMeatIds(r, ids, true);
    EXPECT_EQ(r.starts, 3);
    EXPECT_EQ(r.ids.size(), 250u);

    // Unsorted, one id: its point comes back in map units.
    const auto& shop = f.shops()[7];
    Recorder one;
    provider.loadMeatIds(one, {MpvIds(2, entity_fixture::sheetA(), shop.key.plot, shop.key.entity)}, false);
    ASSERT_EQ(one.points.size(), 1u);
    EXPECT_EQ(one.points[0][0], shop.point);
    EXPECT_EQ(one.ids[0].m_model, shop.model);

    // An entity index past the plot's end ends the batch; an unknown provider drops it.
    Recorder past;
    // Plot 1 holds 50 shops, so entity 999 is past its end. The second identifier names a low
    // index in the same plot and still is not delivered, because the batch has already ended; the
    // third names sheet 500, which has no provider.
    provider.loadMeatIds(
        past,
        {MpvIds(2, entity_fixture::sheetA(), 1, 999), MpvIds(2, entity_fixture::sheetA(), 1, 0), MpvIds(2, 500, 1, 0)},
        false);
    EXPECT_TRUE(past.ids.empty());
}

TEST(DataProvider, CountsEntitiesReadsExtraDataAndDumps)
{
    Fixture f;
    magma::MefWriter writer(dmIcon, 1);
    writer.setFloor(0, 0);
    writer.addIcon(0, 0, P(1, 1));
    // The first two bytes are the record's own length, low byte first, and count themselves: 2 + 3
    // letters = 5.
    writer.setExtra({5, 0, 'a', 'b', 'c'});
    const auto file = f.dir() / "extra.mef";
    writer.write(file.wstring());
    magma::EntityProcessor* processor = nullptr;
    magma::MefPool pool;
    // The loader gets a null receiver, which is enough here because only counts and extra data are
    // asked for and no entity is delivered.
    magma::EntityLoader loader(processor, 9, 1, pool.driver(9), file.wstring(), TmRect<int>());
    EXPECT_EQ(loader.meatEntities(0xFFFF), 0) << "the index has not been read";
    // A null buffer asks for the size alone: two bytes for the number of records and the five of
    // the record. With a buffer, no more than its size is copied, and the number of copied bytes
    // is returned.
    EXPECT_EQ(loader.extraData(nullptr, 0), 7);
    std::uint8_t buffer[4] = {};
    EXPECT_EQ(loader.extraData(buffer, 4), 4);
    EXPECT_EQ(buffer[0], 1); // one record
    EXPECT_EQ(buffer[2], 5); // of five bytes

    magma::DataProvider provider(f.categories());
    provider.configure(f.atlas(), false);
    Recorder r;
    // The load comes first because counts are taken from the sheet's index, and before that is
    // read they would be 0.
    provider.loadMeatShape(r, 1000, rectangle(r, TmRect<int>(0, 0, 400000, 400000)), magma::DataSet(2));
    // 0xFFFF asks for all plots together: 2 towns and 100 shops. The towns count although the load
    // above did not deliver them, so the number does not depend on the band.
    EXPECT_EQ(provider.meatEntities(2, entity_fixture::sheetA(), 0xFFFF), 2 + int(f.shops().size()));
    EXPECT_EQ(provider.meatEntities(2, entity_fixture::sheetA(), 0), 2);
    EXPECT_EQ(provider.meatEntities(2, 999, 0), 0);
    EXPECT_EQ(provider.extraData(2, 999, nullptr, 0), 0);
    // The sheet number is written out, which ties this line to the index the atlas gives to one of
    // the fixture's sheets.
    EXPECT_NE(provider.dump().find(L"Category 2, sheet 39, contains icons\n"), std::wstring::npos);
    EXPECT_GT(provider.weight(0), provider.weight(2));
}

TEST(DataProvider, AMissingSheetFileIsLoggedAndTriedAgainLater)
{
    Fixture f;
    LogCapture log;
    magma::EntityProcessor* processor = nullptr;
    magma::MefPool pool;
    const auto file = f.dir() / "later.mef";
    // Making a loader for a file that does not exist has to succeed, as the file is first needed
    // when a request touches the sheet's rectangle.
    magma::EntityLoader loader(processor, 9, 1, pool.driver(9), file.wstring(), TmRect<int>(0, 0, 10, 10));
    Recorder r;
    const magma::Shape corner = rectangle(r, TmRect<int>(0, 0, 5, 5));
    // The caller is told that there is nothing to load, but the loader itself falls back to
    // elsRectOnly and not to a failed state. That is what lets the next request try the file
    // again.
    EXPECT_EQ(loader._checkStatus(&corner), magma::EntityLoader::elsNothing);
    EXPECT_EQ(loader.status(), magma::EntityLoader::elsRectOnly);
    EXPECT_NE(log.text().find("EntityLoader"), std::string::npos);
    std::filesystem::copy_file(f.dir() / "monaco" / "mef002.mef", file);
    EXPECT_EQ(loader._checkStatus(&corner), magma::EntityLoader::elsReady);
    EXPECT_EQ(loader.meaning(), dmIcon);
}

// Follows a user category from creation to destruction. Its entities live in a holder, which
// answers shape requests through the same provider call as the sheets do.
TEST(EntityHolder, UserEntitiesInMemoryCroppedFilteredAndDumped)
{
    Fixture f;
    magma::DataProvider provider(f.categories());
    // The category is made in the set first and then in the provider, which creates the holder.
    // The provider keeps its own account: its first creation answers csDone although the set
    // already knows the id.
    ASSERT_EQ(f.categories().createCategory(4096, dmLine, 2), magma::csDone);
    EXPECT_EQ(provider.createCategory(4096, dmLine, 2), magma::csDone);
    EXPECT_EQ(provider.createCategory(4096, dmLine, 2), magma::csExists);
    magma::EntityHolder* holder = provider.categoryHolder(4096);
    ASSERT_NE(holder, nullptr);
    // Category 2 comes from the map description, so it has no user holder.
    EXPECT_EQ(provider.categoryHolder(2), nullptr);

    std::vector<P> points;
    for (int i = 0; i < 10; ++i)
        points.emplace_back(i * 100, 0);
    magma::MpvData line;
    line.ids = MpvIdsEx(MpvIds(4096, holder->idSheet(), 0, 1), 1, 0);
    line.type = dmLine;
    line.points = points.data();
    line.count = 10;
    holder->addEntity(line, true);
    line.ids = MpvIdsEx(MpvIds(4096, holder->idSheet(), 0, 2), 0, 0);
    std::vector<P> far{P(900000, 900000), P(900100, 900000)};
    line.points = far.data();
    line.count = 2;
    holder->addEntity(line, true);
    // The corners come from different entities: the lower one from the line starting at (0, 0),
    // the upper one from the end of the far line.
    EXPECT_EQ(holder->unionBorder(nullptr), TmRect<int>(0, 0, 900100, 900000));

    Recorder r;
    // The line runs on to x = 900 but enters the rectangle, which is enough for it to be
    // delivered. The far line is not.
    provider.loadMeatShape(r, 1000, rectangle(r, TmRect<int>(0, -10, 500, 10)), magma::DataSet(4096));
    ASSERT_EQ(r.ids.size(), 1u);
    EXPECT_EQ(r.ids[0].m_entity, 1);
    Recorder model0;
    // This rectangle covers both lines, so only the model filter keeps entity 1, which has model
    // 1, away.
    provider.loadMeatShape(model0, 1000, rectangle(model0, TmRect<int>(0, -10, 1000000, 1000000)),
                           magma::DataSet(4096, {0}));
    ASSERT_EQ(model0.ids.size(), 1u);
    EXPECT_EQ(model0.ids[0].m_entity, 2);

    const MpvIds first(4096, holder->idSheet(), 0, 1);
    // A positive number drops points from the front and a negative one from the end. Ten points
    // from 0 to 900 lose three and start at 300; then two more go from the end, leaving 300 to
    // 700.
    EXPECT_EQ(holder->crop(first, 3), 0);
    ASSERT_EQ(holder->find(first)->count, 7);
    EXPECT_EQ(holder->find(first)->points[0], P(300, 0));
    EXPECT_EQ(holder->crop(first, -2), 0);
    EXPECT_EQ(holder->find(first)->count, 5);
    EXPECT_EQ(holder->find(first)->points[4], P(700, 0));
    struct Crop {
        int n, answer;
    } const crops[] = {{9, 0}, {12, 3}, {-12, 3}};
    // The answer is what could not be cropped. Ten points make nine segments: 9 uses them up and
    // leaves nothing over, while 12 leaves 12 - 9 = 3, given as a positive number for either end.
    // A line with no segment left is emptied completely and does not keep a single point.
    for (const Crop& c : crops) {
        // Only the count is put back for each case; the coordinates are not restored, as nothing
        // below looks at them.
        holder->find(first)->count = 10;
        EXPECT_EQ(holder->crop(first, c.n), c.answer) << c.n;
        EXPECT_EQ(holder->find(first)->count, 0);
    }
    // An entity that is not held is no error and leaves nothing over.
    EXPECT_EQ(holder->crop(MpvIds(4096, 1, 0, 77), 3), 0);
    EXPECT_NE(holder->dump().find(L"|    4096|"), std::wstring::npos);

    EXPECT_EQ(provider.destroyCategory(4096), magma::csDone);
    EXPECT_EQ(provider.destroyCategory(4096), magma::csExists);
}

// Reconfiguring sets user holders aside while the sheet providers are rebuilt. They must be put
// back on every way out, including an exception from the atlas.
TEST(DataProvider, KeptUserHoldersReturnEvenWhenReconfiguringFails)
{
    // Throws where the provider asks for the sheet list. The second using declaration keeps the
    // other overloads of that name visible, which the override would otherwise hide.
    struct FailingAtlas : AtlasTree {
        using AtlasTree::AtlasTree;
        using AtlasTree::engineCategoryItems;
        std::vector<SheetCategory> engineCategoryItems(FileType, SheetState) const override
        {
            throw velm::exception("the sheet list is unreadable");
        }
    };
    Fixture f;
    const FailingAtlas failing(filedriver::FilePath((f.dir() / "atlas.xml").wstring()));
    LogCapture log;
    magma::DataProvider provider(f.categories());
    provider.configure(f.atlas(), false);
    provider.createCategory(4096, dmIcon, 1);
    // The exception must not leave configure(); it ends up in the log, and the user holder is
    // there afterwards.
    provider.configure(failing, false);
    EXPECT_NE(provider.categoryHolder(4096), nullptr);
    EXPECT_NE(log.text().find("DataProvider"), std::string::npos);
    provider.configure(f.atlas(), false);
    EXPECT_NE(provider.categoryHolder(4096), nullptr);
    // Four sheet files and the one user holder: neither lost nor added twice by the failed attempt
    // in between.
    EXPECT_EQ(provider.providers().size(), 5u);
    provider.configure(f.atlas(), true);
    EXPECT_EQ(provider.categoryHolder(4096), nullptr);
}
