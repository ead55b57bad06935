// The map content holder: status flags and redraw blocking, and the two map effectors that
// change user entities and highlights ("EffectorMeat") and answer questions about map entities
// ("EffectorFind"), run through their operation tables as the user-object model runs them.

#include "ptolemaios/meat_holder.h"

#include "common/filedriver/file_op.h"
#include "kanagom/attribute.h"
#include "kanagom/effector.h"
#include "magma/category_set.h"
#include "magma/data_provider.h"
#include "ptolemaios/album.h"
#include "ptolemaios/drawer.h"
#include "ptolemaios/pixmap.h"
#include "tests/magma/entity_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <type_traits>

namespace {

using entity_fixture::Fixture;
using entity_fixture::P;
using kanagom::attribute;

static_assert(!std::is_copy_constructible_v<magma::MeatHolder>, "the holder owns its parts");
static_assert(!std::is_copy_assignable_v<magma::MeatHolder>, "the holder owns its parts");

// Sits above 4096, the first id that unused_id hands out on a fresh holder, and so clear of map
// categories such as 1 and 2.
constexpr unsigned kUser = 4100;

// Each test gets a newly built object of this class, so block depth, user categories and
// highlights made in one test never reach another.
class MeatHolderTest : public ::testing::Test {
protected:
    MeatHolderTest() : holder(fixture.atlas())
    {
        // The categories are read from the fixture's map.xml and the content is then configured
        // from the same atlas. The tests rely on both steps: category 1 serves the roads and
        // category 2 the towns and shops.
        holder.getCategorySet().configure(
            fixture.atlas(),
            beacon::XPathNode((fixture.dir() / "map.xml").wstring().c_str(), beacon::XPathNode::FromFile), true);
        holder.getMeat().configure(fixture.atlas(), false);
    }

    // Runs an operation by name with the inputs; the output, when the row has one, goes to out.
    bool run(kanagom::effector& engine, const char* name, std::vector<attribute> inputs, attribute* out = nullptr)
    {
        // The lookup is checked with EXPECT because ASSERT returns without a value and cannot
        // stand in a function returning bool. After an unknown name the call below therefore still
        // runs, with the negative code.
        const int code = engine.opCode(name);
        EXPECT_GE(code, 0) << name;
        // The operation takes pointers, so these refer into the by-value parameter inputs. That
        // vector is not changed again and lives until the function returns, which covers the whole
        // call.
        std::vector<const attribute*> in;
        for (const attribute& a : inputs)
            in.push_back(&a);
        // One output slot is passed on every call, even when the caller wants no result, so an
        // operation that writes an answer has somewhere to put it.
        attribute unused;
        return engine.operation(code, cursor, in, {out ? out : &unused});
    }
    bool meat(const char* name, std::vector<attribute> inputs, attribute* out = nullptr)
    {
        return run(holder.effectorMeat(), name, std::move(inputs), out);
    }
    bool find(const char* name, std::vector<attribute> inputs, attribute* out = nullptr)
    {
        return run(holder.effectorFind(), name, std::move(inputs), out);
    }
    unsigned count(unsigned category)
    {
        // The operation has to succeed even when the category has no holder. That case is told by
        // the value 0xFFFFFFFF, which keeps it apart from 0 for a holder that has been emptied.
        attribute out;
        EXPECT_TRUE(meat("entity_count", {attribute(category)}, &out));
        return out.value(0u);
    }
    const magma::EntityHolder& layer(unsigned category)
    {
        // The result of categoryHolder is dereferenced unchecked, so ask only for a category that
        // already has a holder. The cast keeps the low 16 bits: 70000 would come out as 4464.
        return *holder.getMeat().categoryHolder(static_cast<std::uint16_t>(category));
    }
    MpvIds town(int i) const
    {
        // The id is built as category, sheet, plot, entity; the towns are looked up in plot 0 of
        // category 2.
        return MpvIds(2, entity_fixture::sheetA(), 0, static_cast<std::uint16_t>(fixture.towns()[i].entity));
    }
    MpvIds road(int plot) const
    {
        // Takes the first road listed for the plot, so road(1) names one entity of category 1 in
        // plot 1.
        return MpvIds(1, entity_fixture::sheetA(), static_cast<std::uint16_t>(plot),
                      static_cast<std::uint16_t>(fixture.roads().at(plot)[0].entity));
    }

    // Must stay declared before holder: members are built in declaration order and the holder's
    // constructor takes this fixture's atlas. Destruction runs the other way round, so the holder
    // goes first.
    Fixture fixture;
    magma::MeatHolder holder;
    kanagom::_posCursor* cursor = nullptr;
};

std::vector<P> pointsOf(const magma::MpvData& data)
{
    // Copies the range from points up to points + count, so that whole outlines can be compared as
    // vectors and the copy no longer depends on the holder's storage.
    return std::vector<P>(data.points, data.points + data.count);
}

} // namespace

TEST_F(MeatHolderTest, BlockingNestsAndTheLastReleaseClearsTheStatus)
{
    // Two blocks bring the depth to 2. While at least one is held, the statuses set below pile up
    // and stay readable.
    EXPECT_TRUE(meat("block_redraw", {attribute(true)}));
    EXPECT_TRUE(meat("block_redraw", {attribute(true)}));
    ASSERT_TRUE(meat("add_entity_pict", {attribute(kUser), attribute(1u), attribute(P(5, 5))}));
    // Of the three flags only the first is set, and it reads back as adaptZoomDown; adaptMove has
    // to stay false.
    holder.setViewAdapt(TmRect<int>(0, 0, 10, 10), true, false, false);
    EXPECT_TRUE(holder.drawStable());
    EXPECT_TRUE(holder.synchronise());
    EXPECT_TRUE(holder.adaptZoomDown());
    EXPECT_FALSE(holder.adaptMove());
    EXPECT_TRUE(holder._isRecalculateCategory(kUser));

    // The depth goes from 2 to 1, and nothing may be cleared yet.
    EXPECT_TRUE(meat("block_redraw", {attribute(false)}));
    EXPECT_TRUE(holder.drawStable()) << "one block is still held";
    // The depth goes from 1 to 0, and this release wipes the flags together with the recalculation
    // list, whose first element is then the closing 0.
    EXPECT_TRUE(meat("block_redraw", {attribute(false)}));
    EXPECT_FALSE(holder.drawStable());
    EXPECT_FALSE(holder.synchronise());
    EXPECT_FALSE(holder.adaptZoomDown());
    EXPECT_EQ(holder.recalculateCategories()[0], 0u);
    // A release too many stays at no block.
    EXPECT_TRUE(meat("block_redraw", {attribute(false)}));
    // A depth of -1 would let the next block merely return to 0, so that block would hold nothing
    // back.
    EXPECT_EQ(holder.blockDepth(), 0);

    // The recalculation list stays ascending, without repeats, ended by 0.
    for (unsigned id : {4200u, 4100u, 4150u, 4100u})
        holder.addRecalculateCategory(id);
    // Four elements are read, the three ids and the terminator. Had the second 4100 been kept, the
    // fourth element would be 4200 instead of 0.
    const std::uint32_t* list = holder.recalculateCategories();
    EXPECT_EQ(std::vector<std::uint32_t>(list, list + 4), (std::vector<std::uint32_t>{4100, 4150, 4200, 0}));
}

TEST_F(MeatHolderTest, UserEntitiesAreAddedReplacedAndRemoved)
{
    attribute id;
    ASSERT_TRUE(meat("unused_id", {}, &id));
    EXPECT_EQ(id.value(0u), 4096u);

    // The same index twice keeps one icon, at the second point.
    ASSERT_TRUE(meat("add_entity_pict", {attribute(kUser), attribute(5u), attribute(P(1, 1))}));
    ASSERT_TRUE(meat("add_entity_pict", {attribute(kUser), attribute(5u), attribute(P(2, 2))}));
    ASSERT_EQ(count(kUser), 1u);
    EXPECT_EQ(layer(kUser)[0].points[0], P(2, 2));
    // The caller's index becomes the entity number, in plot 0 of the sheet number that belongs to
    // the name "user". Highlights have to build the same id to refer to this icon.
    EXPECT_EQ(layer(kUser)[0].ids, MpvIdsEx(MpvIds(kUser, velm::atlasID2Index("user"), 0, 5), 0, 0));
    // Many at once do not remove what is there: the same index twice.
    ASSERT_TRUE(meat("add_entities_pict", {attribute(kUser), attribute(std::vector<unsigned>{5, 6}),
                                           attribute(std::vector<P>{P(3, 3), P(4, 4)})}));
    // One icon of index 5 was there and two arrive, so the indexes are now 5, 5 and 6. Only the
    // single add replaces.
    EXPECT_EQ(count(kUser), 3u);

    // entity_count of a map category and of an unknown one: no holder.
    EXPECT_EQ(count(2), 0xFFFFFFFFu);
    EXPECT_EQ(count(9999), 0xFFFFFFFFu);

    // One row for each refused call; what goes into the failure message to tell which row broke.
    struct Refused {
        const char* what;
        const char* operation;
        std::vector<attribute> inputs;
    };
    const std::vector<P> none, two = {P(1, 1), P(2, 2)};
    // Each row breaks one rule. kUser already holds icons, so a line is refused there. An index or
    // category of 70000 exceeds 65535 and must be turned down, because cutting it to 16 bits would
    // address 4464 instead.
    const std::vector<Refused> refused = {
        {"a map category", "add_entity_pict", {attribute(2u), attribute(1u), attribute(P(0, 0))}},
        {"another meaning", "add_entity_line", {attribute(kUser), attribute(1u), attribute(two)}},
        {"no points", "add_entity_area", {attribute(4200u), attribute(1u), attribute(none)}},
        {"an index beyond 16 bits", "add_entity_pict", {attribute(kUser), attribute(70000u), attribute(P(0, 0))}},
        {"a category beyond 16 bits", "add_entity_pict", {attribute(70000u), attribute(1u), attribute(P(0, 0))}},
        {"fewer texts than ids",
         "add_entities_text",
         {attribute(4300u), attribute(std::vector<unsigned>{1, 2}), attribute(two),
          attribute(std::vector<std::wstring>{L"a"})}},
        {"no holder to remove from", "remove_entity", {attribute(4400u), attribute(1u)}},
        {"a map category removed", "remove_category", {attribute(2u)}},
        {"parameters of category 0",
         "set_model_param",
         {attribute(0u), attribute(0u), attribute("zoom_min"), attribute(L"3", kanagom::atWstring)}},
    };
    for (const Refused& r : refused)
        EXPECT_FALSE(meat(r.operation, r.inputs)) << r.what;
    // Two of the refused rows aimed at kUser, and neither may have added or removed anything
    // before answering false.
    EXPECT_EQ(count(kUser), 3u);
    EXPECT_NE(holder.getCategorySet().category(2), nullptr);

    // Category 4300 also appeared in the refused row with too few texts; that failure must not
    // keep it from taking a text now.
    ASSERT_TRUE(meat("add_entity_text",
                     {attribute(4300u), attribute(1u), attribute(P(7, 7)), attribute(L"Depot", kanagom::atWstring)}));
    EXPECT_EQ(std::wstring(layer(4300)[0].text), L"Depot");
    // Each removal takes one entity of the index.
    ASSERT_TRUE(meat("remove_entities", {attribute(kUser), attribute(std::vector<unsigned>{5, 6})}));
    EXPECT_EQ(count(kUser), 1u);
    ASSERT_TRUE(meat("remove_entity", {attribute(kUser), attribute(5u)}));
    // Taking out the last entity leaves an empty holder behind, hence 0 here and not 0xFFFFFFFF.
    EXPECT_EQ(count(kUser), 0u);
    // The second input is the data meaning, and 3 reads back as dmLine. Adding a category also
    // makes its entry in the cabinet; removing it has to clear the category set, the cabinet and
    // the holder together.
    ASSERT_TRUE(meat("add_category", {attribute(4500u), attribute(3u)}));
    EXPECT_EQ(holder.getCategorySet().meaning(4500), dmLine);
    EXPECT_NE(holder.getCabinet()[4500], nullptr);
    ASSERT_TRUE(meat("remove_category", {attribute(4500u)}));
    EXPECT_EQ(holder.getCategorySet().category(4500), nullptr);
    EXPECT_EQ(holder.getCabinet()[4500], nullptr);
    EXPECT_EQ(count(4500), 0xFFFFFFFFu);
}

TEST_F(MeatHolderTest, ModelParametersGoThroughTheDrawers)
{
    // The category is added first because parameters are kept by its drawers; 4900 further down
    // has none and cannot be read.
    ASSERT_TRUE(meat("add_category", {attribute(kUser), attribute(2u)}));
    ASSERT_TRUE(meat("set_model_param", {attribute(kUser), attribute(0u), attribute("zoom_max"),
                                         attribute(L"250000", kanagom::atWstring)}));
    // Starts with a text that differs from the expected one, so a read that answers true without
    // writing its output would be noticed.
    attribute value(L"kept", kanagom::atWstring);
    ASSERT_TRUE(meat("model_param", {attribute(kUser), attribute(0u), attribute("zoom_max")}, &value));
    EXPECT_EQ(value.value(L""), L"250000");
    // Category 0, every model at once, or a category without drawers: nothing to read.
    value = attribute(L"kept", kanagom::atWstring);
    // All three reads fail and have to leave the output as it was, which the comparison with
    // "kept" after the loop confirms.
    for (const auto& [category, model] : {std::pair{0u, 0u}, std::pair{kUser, 0xFFFFu}, std::pair{4900u, 0u}})
        EXPECT_FALSE(meat("model_param", {attribute(category), attribute(model), attribute("zoom_max")}, &value));
    EXPECT_EQ(value.value(L""), L"kept");

    // A highlight of user entities blinks in a copy of their drawers.
    EXPECT_FALSE(holder.isBlinkingCategory());
    ASSERT_TRUE(meat("add_entity_pict", {attribute(kUser), attribute(1u), attribute(P(5, 5))}));
    // Has to match the id that add_entity_pict gave the icon: the "user" sheet, plot 0 and the
    // index 1 used above.
    const MpvIds picture(kUser, velm::atlasID2Index("user"), 0, 1);
    ASSERT_TRUE(meat("set_highlight_entities", {attribute(5000u), attribute(std::vector<MpvIds>{picture})}));
    EXPECT_EQ(count(5000), 1u);
    EXPECT_TRUE(holder.isBlinkingCategory());
}

TEST_F(MeatHolderTest, HighlightsOfMapEntitiesAndRoutes)
{
    // A new highlight category is made like the category of its first entity.
    EXPECT_FALSE(meat("set_highlight_entities", {attribute(5000u), attribute(std::vector<MpvIds>{})}));
    // Category 5000 does not exist yet and takes its meaning from town(0), hence dmIcon below. An
    // empty list offers no such entity, which is why the call before this one is refused.
    ASSERT_TRUE(meat("set_highlight_entities", {attribute(5000u), attribute(std::vector<MpvIds>{town(0), town(1)})}));
    EXPECT_EQ(count(5000), 2u);
    EXPECT_EQ(holder.getCategorySet().meaning(5000), dmIcon);
    EXPECT_FALSE(meat("set_highlight_entities", {attribute(2u), attribute(std::vector<MpvIds>{town(0)})}))
        << "a map category";
    ASSERT_TRUE(meat("reset_highlight_entities", {attribute(5000u), attribute(std::vector<MpvIds>{town(0)})}));
    EXPECT_EQ(count(5000), 1u);

    // A route: the start line, then the edges joined from its last point; no end line for the
    // end model 0xFFFF.
    const std::vector<P> start = {P(0, 0), P(10016, 10016)};
    // The end line begins where the road stops, at (150016, 150016), just as the start line ends
    // where the road begins. The joined edge must run exactly between these two points.
    const std::vector<P> end = {P(150016, 150016), P(160000, 150016)};
    // The inputs are the category, the edges, the model of the start line, the model of the end
    // line, and the points of both. Model 3 shows up on the first entity, and 0xFFFF leaves two
    // entities instead of three.
    ASSERT_TRUE(meat("set_highlight_route", {attribute(5100u), attribute(std::vector<MpvIds>{road(1)}), attribute(3u),
                                             attribute(0xFFFFu), attribute(start), attribute(end)}));
    const magma::EntityHolder& route = layer(5100);
    ASSERT_EQ(route.size(), 2);
    EXPECT_EQ(pointsOf(route[0]), start);
    EXPECT_EQ(route[0].ids.m_model, 3);
    EXPECT_EQ(pointsOf(route[1]), (std::vector<P>{P(10016, 10016), P(150016, 150016)}));
    EXPECT_FALSE(meat("set_highlight_route", {attribute(5200u), attribute(std::vector<MpvIds>{road(1)}), attribute(3u),
                                              attribute(4u), attribute(std::vector<P>{}), attribute(end)}))
        << "no start point";

    // Cropping takes points off the start, entity by entity; more than there are answers false.
    EXPECT_FALSE(meat("crop_highlight_route", {attribute(5100u), attribute(10u)}));
    // With a real end model the route has three entities: start line, edge and end line.
    ASSERT_TRUE(meat("set_highlight_route", {attribute(5300u), attribute(std::vector<MpvIds>{road(1)}), attribute(3u),
                                             attribute(4u), attribute(start), attribute(end)}));
    ASSERT_EQ(layer(5300).size(), 3);
    // The start line has two points. Taking one leaves a single point, which makes no line, so the
    // entity goes as a whole and the edge comes first with both its points.
    ASSERT_TRUE(meat("crop_highlight_route", {attribute(5300u), attribute(1u)}));
    ASSERT_EQ(layer(5300).size(), 2) << "the start line lost its points";
    EXPECT_EQ(pointsOf(layer(5300)[0]), (std::vector<P>{P(10016, 10016), P(150016, 150016)}));
    EXPECT_FALSE(meat("crop_highlight_route", {attribute(4444u), attribute(1u)})) << "no holder";

    // Showing a highlight widens the area the views should show.
    meat("block_redraw", {attribute(true)});
    // The redraw block taken just before keeps the statuses from being cleared, so they can be
    // read afterwards. The inputs after the category are zoom down, off here, and then zoom up,
    // on.
    ASSERT_TRUE(meat("show_highlight", {attribute(5300u), attribute(false), attribute(true), attribute(true)}));
    // This is the box around the edge and the end line. The cropped start line no longer counts,
    // or the box would begin at (0, 0).
    EXPECT_EQ(holder.adaptBorder().rect(), TmRect<int>(10016, 10016, 160000, 150016));
    EXPECT_FALSE(holder.adaptZoomDown());
    EXPECT_TRUE(holder.adaptZoomUp());
    EXPECT_FALSE(meat("show_highlight_partial", {attribute(4444u), attribute(true), attribute(true), attribute(true),
                                                 attribute(std::vector<MpvIds>{})}));
    // Wipes the statuses without touching the block depth, so what drawStable shows next comes
    // from the reset alone.
    holder._clearStatus();
    // Emptying an empty highlight answers true and changes nothing.
    ASSERT_TRUE(meat("reset_highlight_route", {attribute(5300u)}));
    EXPECT_TRUE(holder.drawStable());
    holder._clearStatus();
    EXPECT_TRUE(meat("reset_highlight_route", {attribute(5300u)}));
    EXPECT_TRUE(meat("reset_highlight_route", {attribute(4444u)}));
    // Neither the second reset of 5300 nor the one of 4444, which has no holder, may ask for a
    // redraw.
    EXPECT_FALSE(holder.drawStable());
    EXPECT_EQ(count(5300), 0u);
    meat("block_redraw", {attribute(false)});
}

TEST_F(MeatHolderTest, FindAnswersAboutMapEntities)
{
    attribute out;
    ASSERT_TRUE(find("data_meaning", {attribute(2u)}, &out));
    EXPECT_EQ(out.value(0u), unsigned(dmIcon));
    ASSERT_TRUE(find("data_meaning", {attribute(77u)}, &out));
    EXPECT_EQ(out.value(0u), 0u);

    ASSERT_TRUE(find("entity_extend", {attribute(town(0))}, &out));
    // Only the MpvIds part is compared, leaving out what the extended id carries on top of it.
    EXPECT_EQ(static_cast<const MpvIds&>(out.mpvexConstValue()), town(0));
    // Filled beforehand with a point that is not the town's, which shows that the answer replaces
    // the array instead of being appended to it.
    attribute points(std::vector<P>{P(9, 9)});
    ASSERT_TRUE(find("entity_points", {attribute(town(1))}, &points));
    EXPECT_EQ(points.coordArray(), (std::vector<P>{P(300000, 300000)}));
    // Entity 999 does not exist in the sheet. A failed entity_points empties its output, whereas a
    // failed model_param leaves its output alone.
    const MpvIds missing(2, entity_fixture::sheetA(), 0, 999);
    EXPECT_FALSE(find("entity_extend", {attribute(missing)}, &out));
    EXPECT_FALSE(find("entity_points", {attribute(missing)}, &points));
    EXPECT_TRUE(points.coordArray().empty());

    // Six numbers per hit, the nearest first; a model above 255 answers false and throws nothing.
    attribute hits;
    // Searching from the shop's own point makes that shop the nearest hit, at distance 0.
    const Fixture::Shop& shop = fixture.shops()[0];
    ASSERT_TRUE(
        find("find_nearest", {attribute(2u), attribute(), attribute(shop.point), attribute(3u), attribute(0u)}, &hits));
    const std::vector<unsigned>& found = hits.uintArray();
    // Three hits were asked for, and 3 times 6 numbers make 18.
    ASSERT_EQ(found.size(), 18u);
    // A hit starts with sheet, plot, entity and model, and its sixth number is the distance; the
    // fifth is not compared.
    EXPECT_EQ((std::vector<unsigned>(found.begin(), found.begin() + 4)),
              (std::vector<unsigned>{entity_fixture::sheetA(), unsigned(shop.key.plot), unsigned(shop.key.entity),
                                     unsigned(shop.model)}));
    EXPECT_EQ(found[5], 0u) << "the distance";
    EXPECT_FALSE(find("find_nearest",
                      {attribute(2u), attribute(300u), attribute(shop.point), attribute(3u), attribute(0u)}, &hits));
    // An input of the wrong type is a failure too, never an exception.
    EXPECT_FALSE(find("data_meaning", {attribute("two")}, &out));
}

TEST_F(MeatHolderTest, LogosBuiltInOrFromAFile)
{
    EXPECT_TRUE(holder.getLogo().isNull());
    holder.setLogo(L"velmora");
    EXPECT_FALSE(holder.getLogo().isNull());
    holder.setLogo(magma::MeatHolder::kResellerLogo);
    EXPECT_FALSE(holder.getLogo().isNull());
    // A file that cannot be loaded leaves no logo at all; the one set before is not kept.
    holder.setLogo((fixture.dir() / "missing.png").wstring().c_str());
    EXPECT_TRUE(holder.getLogo().isNull());
    // Set again so that the null pointer has something to clear.
    holder.setLogo(L"velmora");
    holder.setLogo(nullptr);
    EXPECT_TRUE(holder.getLogo().isNull());
}

// Uses no fixture class, since it needs an atlas description of its own and builds holders at two
// moments, before and after the user's style file exists.
TEST(MeatHolder, StyleFontsAndPicturesComeFromTheAtlasItems)
{
    orbisk::test::TempDir dir;
    // Moves the user data folder into the temporary directory, so the run neither reads nor writes
    // the real one. It has to be in place before the first holder looks for a style.
    const orbisk::test::ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
    const std::filesystem::path dejavu = "/usr/share/fonts/truetype/dejavu";
    // The description names mpv_style.xml, but only default_mpv_style.xml gets written next to it.
    // The second font path does not exist and must do no harm.
    atlas_fixture::writeDescription(dir / "atlas.xml", atlas_fixture::sheet("earth"),
                                    "<mpv_style>" + (dir / "mpv_style.xml").string() + "</mpv_style><images>" +
                                        (dir / "pictures").string() + "</images><font_path>" + dejavu.string() +
                                        "</font_path><font_path>" + (dir / "none").string() + "</font_path>");
    const auto style = [](const std::string& schemes) {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<style><all_schemes>" + schemes +
               "</all_schemes><all_drawers/></style>\n";
    };
    const std::string day = "<scheme><scheme_id>default</scheme_id><name>Day</name></scheme>";
    const std::string night = "<scheme><scheme_id>night</scheme_id><name>Night</name></scheme>";
    // The shipped style has two schemes and the user's copy will have one, so the number of
    // schemes tells which file was read.
    orbisk::test::writeFile(dir / "default_mpv_style.xml", style(day + night));
    const AtlasTree atlas(filedriver::FilePath((dir / "atlas.xml").wstring()), {});

    // Without the user's own copy, the shipped one.
    auto shipped = std::make_unique<magma::MeatHolder>(atlas);
    EXPECT_EQ(shipped->getAlbum().enumSchemes().size(), 2u);
    const std::wstring pictures = shipped->getAlbum().picturePath();
    // The album ends the path with a separator, so the last character is cut off before comparing
    // and checked by itself below.
    EXPECT_EQ(pictures.substr(0, pictures.size() - 1), (dir / "pictures").wstring());
    EXPECT_TRUE(pictures.back() == L'/' || pictures.back() == L'\\');
    // Compares two truth values, so the test also holds on a machine without these fonts.
    EXPECT_EQ(shipped->getAlbum().availableFontFiles() > 0, std::filesystem::exists(dejavu));

    filedriver::FilePath own;
    // Asks where the user's copy belongs instead of assuming the folder layout; the backslashes
    // are then turned into slashes for the file writer.
    filedriver::FileOp::userDataFiles((dir / "mpv_style.xml").wstring(), false, nullptr, &own);
    std::wstring ownPath = own.c_str();
    std::replace(ownPath.begin(), ownPath.end(), L'\\', L'/');
    orbisk::test::writeFile(ownPath, style(night));
    // A second holder is built because the first one read its style before the user's copy
    // existed.
    EXPECT_EQ(magma::MeatHolder(atlas).getAlbum().enumSchemes().size(), 1u);
}
