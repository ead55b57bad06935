// Drawers, farms and the cabinet: faces by zoom, effective sizes, activation, values by key, the
// highlight copy, user categories, imports, and the sample atlas's own map document and album.

#include "ptolemaios/album.h"
#include "ptolemaios/drawer.h"
#include "tests/atlas/atlas_fixture.h"
#include "tests/common/log_capture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace ptolemaios;
using P = Properties;

namespace {

const std::filesystem::path kStyleDir = ORBISK_STYLE_DIR;

// Both line styles have a shrink of 0, so their widths of 2 and 9 do not change with the zoom and
// tell the tests which face is in force. The effect style gives a frame zoom of 5000 and an
// opacity of 128, and is not disabled.
const char* kAlbum = R"(<?xml version="1.0" encoding="utf-8"?>
<style>
  <all_schemes><scheme><scheme_id>default</scheme_id><name>Day</name></scheme></all_schemes>
  <all_drawers>
    <drawer><id type="line">thin</id><props scheme="default">2|1|0|round|round|#FF0000|#00FF00|#0000FF|solid</props></drawer>
    <drawer><id type="line">wide</id><props scheme="default">9|1|0|bevel|flat|#112233|#445566|#778899|dot</props></drawer>
    <drawer><id type="effect">fx</id><props scheme="default">5000|128|no</props></drawer>
    <drawer><id type="overall">all</id><props scheme="default">#010203|#040506</props></drawer>
  </all_drawers>
</style>
)";

// The cabinet is built on the album and declared after it, so it is destroyed first. The scheme is
// selected before the cabinet is made.
struct DrawerFixture : ::testing::Test {
    orbisk::test::TempDir dir;
    std::unique_ptr<Album> album;
    std::unique_ptr<DrawerCabinet> cabinet;
    void SetUp() override
    {
        orbisk::test::writeFile(dir / "style.xml", kAlbum);
        album = std::make_unique<Album>((dir / "style.xml").wstring());
        album->setScheme(L"default");
        cabinet = std::make_unique<DrawerCabinet>(*album);
    }
    int style(const wchar_t* name) const { return album->idProperties(name); }
    // Gives a main line drawer without faces, which therefore has values of its own that setParam
    // accepts. Adding a face takes that ability away.
    std::unique_ptr<Drawer> line(unsigned model, DrawerStatus status = dsVisible) const
    {
        return std::make_unique<Drawer>(*album, dmLine, dpMain, status, model);
    }
    // Wraps the given elements in the surrounding map document and loads it from disk. Each call
    // writes the same file again, so a test can configure the cabinet several times with different
    // documents.
    beacon::XPathNode mapDocument(const std::string& categories, const std::string& main = "")
    {
        const auto file = dir / "map.xml";
        orbisk::test::writeFile(file, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<map><grinder><grinder_main>" +
                                          main + "</grinder_main><ordered_categories>" + categories +
                                          "</ordered_categories></grinder></map>\n");
        return beacon::XPathNode(file.wstring().c_str(), beacon::XPathNode::FromFile);
    }
};

// Counts its living objects. The farm holds drawers through the base type, so the count goes down
// just because the base destructor is virtual.
struct Counted : Drawer {
    static inline int alive = 0;
    Counted(Album& album, unsigned model) : Drawer(album, dmLine, dpMain, dsVisible, model) { ++alive; }
    ~Counted() override { --alive; }
};

} // namespace

TEST_F(DrawerFixture, EffectiveWidthShrinksWithTheZoomDownToTheMinimum)
{
    auto d = line(0);
    ASSERT_TRUE(d->setParam(P::LineWidthInit, 8));
    ASSERT_TRUE(d->setParam(P::LineWidthMin, 2));
    ASSERT_TRUE(d->setParam(P::Shrink, 50));
    // With a shrink of 50 the width halves each time the zoom doubles, starting from 8 at zoom
    // 1000: 4 at 2000 and 2 at 4000. At 8000 it would be 1, but the minimum of 2 holds. Below 1000
    // it grows past the initial width, to 16 at 500.
    const std::pair<int, int> cases[] = {{1000, 8}, {2000, 4}, {4000, 2}, {8000, 2}, {500, 16}};
    for (const auto& [zoom, width] : cases) {
        ASSERT_TRUE(d->resetFace(zoom));
        EXPECT_EQ(d->param(P::LineWidth, 0), width) << "zoom " << zoom;
    }
    // Own values are typed by meaning: an icon drawer refuses a line width.
    Drawer icon(*album, dmIcon, dpMain, dsVisible, 0);
    EXPECT_FALSE(icon.setParam(P::LineWidthInit, 3));
    EXPECT_TRUE(icon.setParam(P::ScaleInit, 50));
}

TEST_F(DrawerFixture, FacesApplyInTheirZoomsAndAFifthIsIgnored)
{
    // Has to exist before the faces are added, or the message about the fifth one would not be
    // caught.
    LogCapture log;
    auto d = line(0);
    // A face covers its lower bound but not its upper one: zoom 4999 still takes "thin", and 5000
    // already takes "wide".
    d->addFace(0, 5000, style(L"thin"));
    d->addFace(5000, Drawer::kNoZoom, style(L"wide"));
    EXPECT_FALSE(d->hasOwnValues());
    EXPECT_FALSE(d->setParam(P::LineWidthInit, 3)) << "a drawer with faces has no values of its own";
    ASSERT_TRUE(d->resetFace(4999));
    EXPECT_EQ(d->param(P::LineWidth, 0), 2);
    ASSERT_TRUE(d->resetFace(5000));
    EXPECT_EQ(d->param(P::LineWidth, 0), 9);
    EXPECT_EQ(d->param(P::LineJoin, 0), 1);

    auto gap = line(1);
    gap->addFace(1000, 2000, style(L"thin"));
    gap->addFace(3000, 4000, style(L"thin"));
    EXPECT_EQ(gap->zoomMin(), 1000);
    EXPECT_EQ(gap->zoomMax(), 4000);
    // zoomMin and zoomMax span all faces, so they cover the hole from 2000 to 3000 too. Only
    // resetFace tells whether a face applies there.
    EXPECT_FALSE(gap->resetFace(2500));
    EXPECT_FALSE(gap->resetFace(999));
    gap->addFace(5000, 6000, style(L"wide"));
    gap->addFace(6000, 7000, style(L"wide"));
    gap->addFace(7000, 8000, style(L"wide"));
    EXPECT_EQ(gap->faceCount(), 4);
    EXPECT_EQ(gap->zoomMax(), 7000) << "the fifth face takes no part";
    EXPECT_FALSE(gap->resetFace(7500));
    EXPECT_NE(log.text().find("four faces already"), std::string::npos);
}

TEST_F(DrawerFixture, AReplacedDrawerIsFreedAndLoadedDrawersOnlyLoad)
{
    // The last argument is the id of a named effect style; -1 means none, so the farm uses its own
    // effect values.
    DrawerFarm farm(*cabinet, 7, -1);
    farm.addDrawer(new Counted(*album, 0));
    // The farm owns what it is given. This drawer has the same model, meaning and purpose as the
    // first and takes its place, which destroys the first one: one object is left of two.
    farm.addDrawer(new Counted(*album, 0));
    EXPECT_EQ(Counted::alive, 1);
    farm.addDrawer(line(1, dsLoaded));
    farm.addDrawer(line(2, dsHidden));
    EXPECT_EQ(farm.maxModel(), 1) << "hidden drawers do not count";
    // The table reaches up to the highest model, so a maxModel of 1 gives two entries, 0 and 1.
    EXPECT_EQ(farm.colours().models(), 2);

    ASSERT_TRUE(farm.activate(dsVisible));
    EXPECT_TRUE(farm.dataSet().has(0));
    EXPECT_FALSE(farm.dataSet().has(1));
    // The status passed is the least one that takes part: asking for loaded drawers adds model 1,
    // while the hidden model 2 stays out in both calls.
    ASSERT_TRUE(farm.activate(dsLoaded));
    EXPECT_TRUE(farm.dataSet().has(1));
    EXPECT_FALSE(farm.dataSet().has(2));

    std::bitset<256> none;
    // With every model switched off there is nothing to load, and activate says so by returning
    // false.
    farm.setModelVisibility(none);
    EXPECT_FALSE(farm.activate(dsLoaded));
}

TEST_F(DrawerFixture, ValuesReadAndWriteByKey)
{
    DrawerFarm farm(*cabinet, 7, -1);
    farm.addDrawer(std::make_unique<Drawer>(*album, dmText, dpMain, dsVisible, 0));
    farm.addDrawer(line(1));
    auto faced = line(2);
    // Faces are added while the test still holds the drawer, before it is moved into the farm.
    faced->addFace(0, Drawer::kNoZoom, style(L"wide"));
    farm.addDrawer(std::move(faced));

    EXPECT_EQ(farm.modelParam(0, L"underline"), L"no");
    // Keys are matched without regard to case: "Underline" writes what "underline" reads.
    EXPECT_TRUE(farm.setModelParam(0, L"Underline", L"yes"));
    EXPECT_EQ(farm.modelParam(0, L"underline"), L"yes");
    // The write is accepted and yet clears the flag, so the return value tells that the key is
    // known, not that the value was understood.
    EXPECT_TRUE(farm.setModelParam(0, L"underline", L"1"));
    EXPECT_EQ(farm.modelParam(0, L"underline"), L"no") << "only \"yes\" sets the flag";
    EXPECT_TRUE(farm.setModelParam(0, L"surround", L"bubble3D"));
    EXPECT_EQ(farm.modelParam(0, L"surround"), L"bubble3D");
    EXPECT_EQ(farm.modelParam(0, L"horizontal_align"), L"left") << "other bits of the effect word stay";
    EXPECT_TRUE(farm.setModelParam(0, L"font_outline", L"96"));
    EXPECT_EQ(farm.modelParam(0, L"font_outline"), L"96");
    EXPECT_EQ(farm.modelParam(0, L"no_such_key"), L"");
    EXPECT_FALSE(farm.setModelParam(0, L"no_such_key", L"1"));
    EXPECT_EQ(farm.modelParam(0, L"drawer_meaning"), L"text");

    EXPECT_TRUE(farm.setModelParam(1, L"join_type", L"bevel"));
    EXPECT_EQ(farm.modelParam(1, L"join_type"), L"bevel");
    EXPECT_TRUE(farm.setModelParam(1, L"fill_color", L"#102030"));
    EXPECT_EQ(farm.modelParam(1, L"fill_color"), L"#102030");
    EXPECT_TRUE(farm.setModelParam(1, L"zoom_max", L"20000"));
    EXPECT_EQ(farm.modelParam(1, L"zoom_max"), L"20000");
    // The words that user objects and highlights give: the whole range, drawn at every zoom.
    EXPECT_TRUE(farm.setModelParam(1, L"zoom_min", L"minimum"));
    EXPECT_TRUE(farm.setModelParam(1, L"zoom_max", L"maximum"));
    EXPECT_EQ(farm.modelParam(1, L"zoom_min"), L"0");
    EXPECT_EQ(farm.modelParam(1, L"zoom_max"), L"2147483647");
    // drawer() gives a result just for a drawer that applies at the cabinet's zoom, so the zoom is
    // set first to a value well above the earlier maximum of 20000.
    cabinet->setZoom(73700);
    EXPECT_NE(farm.drawer(1, dmLine, dpMain), nullptr) << "drawn at any zoom";
    EXPECT_EQ(farm.modelParam(2, L"line_width"), L"9") << "a drawer with faces reads its first face";
    EXPECT_EQ(farm.modelParam(2, L"style_pattern"), L"dot");

    // Farm keys: its own effect values, and anything else for every main drawer.
    EXPECT_EQ(farm.modelParam(DrawerFarm::kFarm, L"data_meaning"), L"text");
    // The meaning of a farm can be read but not written.
    EXPECT_FALSE(farm.setModelParam(DrawerFarm::kFarm, L"data_meaning", L"line"));
    EXPECT_TRUE(farm.setModelParam(DrawerFarm::kFarm, L"opacity", L"90"));
    EXPECT_EQ(farm.opacity(), 90);
    EXPECT_EQ(farm.modelParam(1, L"opacity"), L"") << "opacity belongs to the farm";
    EXPECT_TRUE(farm.setModelParam(DrawerFarm::kFarm, L"frame_zoom", L"3000"));
    EXPECT_EQ(farm.modelParam(DrawerFarm::kFarm, L"frame_zoom"), L"3000");
    EXPECT_TRUE(farm.setModelParam(DrawerFarm::kFarm, L"disabled", L"yes"));
    // A disabled farm refuses to activate even for loaded drawers, whatever its models say.
    EXPECT_FALSE(farm.activate(dsLoaded));
    EXPECT_TRUE(farm.setModelParam(DrawerFarm::kFarm, L"disabled", L"no"));
    // An unknown farm key is passed on to the main drawers in order of model. Model 0 is a text
    // drawer and refuses a line width, so model 1 keeps its 1.
    EXPECT_FALSE(farm.setModelParam(DrawerFarm::kFarm, L"line_width", L"3")) << "the text drawer refuses";
    EXPECT_EQ(farm.modelParam(1, L"line_width"), L"1");

    DrawerFarm lines(*cabinet, 8, -1);
    lines.addDrawer(line(0));
    lines.addDrawer(line(1));
    // A drawer with faces refuses values of its own. Placed between models 1 and 3, it shows that
    // the values written before a refusal stay and the later drawers are not reached.
    auto refusing = line(2);
    refusing->addFace(0, Drawer::kNoZoom, style(L"thin"));
    lines.addDrawer(std::move(refusing));
    lines.addDrawer(line(3));
    EXPECT_FALSE(lines.setModelParam(DrawerFarm::kFarm, L"line_width", L"3"));
    EXPECT_EQ(lines.modelParam(0, L"line_width"), L"3");
    EXPECT_EQ(lines.modelParam(1, L"line_width"), L"3");
    EXPECT_EQ(lines.modelParam(3, L"line_width"), L"1") << "the walk stops at the first refusal";

    // A bare picture name is taken from the folder of "sign.mca" in the picture folder.
    album->setPicturePath(L"/pictures/");
    Drawer* icon = new Drawer(*album, dmIcon, dpMain, dsVisible, 4);
    // The farm takes over the raw pointer, so the test must not delete it.
    lines.addDrawer(icon);
    EXPECT_TRUE(lines.setModelParam(4, L"filename", L"pin.png"));
    // Both paths are normalised, so differences in separators do not count.
    EXPECT_EQ(std::wstring(filedriver::FilePath(lines.modelParam(4, L"filename")).normaliseFilePath()),
              std::wstring(filedriver::FilePath(L"/pictures/sign.mca/pin.png").normaliseFilePath()));
}

TEST_F(DrawerFixture, NamedEffectStylesAndTheColourTable)
{
    DrawerFarm farm(*cabinet, 7, style(L"fx"));
    auto d = line(0);
    d->addFace(0, Drawer::kNoZoom, style(L"wide"));
    farm.addDrawer(std::move(d));
    EXPECT_EQ(farm.opacity(), 128);
    EXPECT_EQ(farm.frameZoom(), 5000);
    // The frame is painted while the zoom is below the frame zoom: 1000 is below 5000, but 5000
    // itself is not.
    EXPECT_TRUE(farm.paintFrame()) << "the cabinet starts at zoom 1000";
    cabinet->setZoom(5000);
    EXPECT_FALSE(farm.paintFrame());
    // The write succeeds, but it goes to values that are not read as long as the farm has a named
    // effect style.
    EXPECT_TRUE(farm.setModelParam(DrawerFarm::kFarm, L"opacity", L"40"));
    EXPECT_EQ(farm.opacity(), 128) << "the named effect style is read, the farm's own values written";

    // Puts the models' colours and patterns for the current zoom into the farm's tables, which the
    // checks below read.
    ASSERT_TRUE(farm.activate(dsVisible));
    EXPECT_EQ(farm.colours().colour(0, RendererTable::slotFill), velm::Colour(0x11, 0x22, 0x33));
    EXPECT_EQ(farm.colours().colour(0, RendererTable::slotFrame), velm::Colour(0x44, 0x55, 0x66));
    ASSERT_NE(farm.drawer(0, dmLine, dpMain), nullptr);
    EXPECT_EQ(farm.colours().colour(0, RendererTable::slotStyle), velm::Colour(0x77, 0x88, 0x99));
    ASSERT_EQ(farm.rasterPatterns().size(), 1u);
    EXPECT_NE(farm.rasterPatterns()[0], nullptr) << "dot is a raster pattern";
    // The farm holds a main line drawer for this model, and the purpose is part of the key.
    EXPECT_EQ(farm.drawer(0, dmLine, dpStreetName), nullptr);
    EXPECT_EQ(farm.maxActiveDimension(), 5);
}

TEST_F(DrawerFixture, AHighlightCopyIsWiderFramedBlinkingAndTranslucent)
{
    DrawerFarm source(*cabinet, 7, style(L"fx"));
    auto d = line(0);
    d->addFace(0, Drawer::kNoZoom, style(L"wide"));
    source.addDrawer(std::move(d));
    DrawerFarm highlight(*cabinet, 4096, -1);
    // The highlight needs a drawer of its own for the model, which then takes its look from the
    // source's drawer.
    highlight.addDrawer(line(0));
    highlight.highlightiseFrom(source);

    const Drawer* copy = highlight.drawer(0, dmLine, dpMain);
    ASSERT_NE(copy, nullptr);
    // The source draws through a face, but the copy carries the values directly, so it can be
    // widened without touching the album's style. Its width is 19 against the source's 9.
    EXPECT_TRUE(copy->hasOwnValues());
    EXPECT_EQ(copy->status(), dsBlinking);
    EXPECT_EQ(copy->param(P::LineWidth, 0), 19);
    EXPECT_TRUE(copy->param(P::ColourFill, velm::Colour()).isBlink());
    EXPECT_EQ(highlight.opacity(), 160);
    // No zoom limit is left for the frame, unlike the 5000 of the source's effect style.
    EXPECT_EQ(highlight.frameZoom(), Drawer::kNoZoom);
    EXPECT_TRUE(highlight.isBlinking());
    EXPECT_FALSE(source.isBlinking());

    // A drawer with faces blinks from its next face selection.
    const Drawer* faced = source.drawer(0, dmLine, dpMain);
    ASSERT_NE(faced, nullptr);
    EXPECT_FALSE(faced->param(P::ColourFill, velm::Colour()).isBlink());
    // drawer() returns a pointer to const, but the object was created non-const, so writing
    // through the cast is well defined. The drawer is then fetched again, as the status alone does
    // not recolour it.
    const_cast<Drawer*>(faced)->setStatus(dsBlinking);
    EXPECT_TRUE(source.drawer(0, dmLine, dpMain)->param(P::ColourFill, velm::Colour()).isBlink());
    EXPECT_TRUE(source.isBlinking());
}

TEST_F(DrawerFixture, ConfigureKeepsUserCategoriesUnlessAllAreCleared)
{
    const atlas_fixture::FixtureAtlas fixture;
    const auto atlas = fixture.open();
    LogCapture log;
    // Category 3 stands before 2 to show that the ordering follows the document and not the
    // numbers. The unknown style and model 300 are both reported in the log, and the rest of the
    // category is still built.
    const auto doc = mapDocument(R"(<category id="3" meaning="line"><effect style="fx"/>
        <model id="0"><drawer meaning="line" purpose="main" status="visible">
          <face style="thin" zoom_max="5000"/><face style="missing" zoom_min="5000"/></drawer>
          <drawer meaning="text" purpose="streetname" status="loaded"/></model>
        <model id="300"><drawer meaning="line" purpose="main" status="visible"/></model></category>
      <category id="2" meaning="area"/>)",
                                 R"(<overall style="all"/>)");
    cabinet->configure(*atlas, doc, true);
    EXPECT_EQ(cabinet->ordering(), (std::vector<std::uint16_t>{3, 2}));
    // Creates a user category with two models, which is why model 1 is looked up further down. A
    // second call with the same id changes nothing and answers csExists.
    EXPECT_EQ(cabinet->createCategory(5000, dmIcon, 2), magma::csDone);
    EXPECT_EQ(cabinet->createCategory(5000, dmIcon, 2), magma::csExists);
    EXPECT_EQ(cabinet->colourBackground(), velm::Colour(1, 2, 3));
    EXPECT_EQ(cabinet->colourHorizon(), velm::Colour(4, 5, 6));
    EXPECT_NE(log.text().find("'missing'"), std::string::npos);
    EXPECT_NE(log.text().find("model 300"), std::string::npos);

    DrawerFarm* roads = (*cabinet)[3];
    ASSERT_NE(roads, nullptr);
    EXPECT_EQ(roads->opacity(), 128);
    ASSERT_NE(roads->drawer(0, dmText, dpStreetName), nullptr);
    // Moves into the second face, the one whose style the album does not have.
    cabinet->setZoom(6000);
    const Drawer* road = roads->drawer(0, dmLine, dpMain);
    ASSERT_NE(road, nullptr) << "an unknown style still draws, with the defaults";
    EXPECT_EQ(road->param(P::LineWidthInit, 0), P::DefaultWidthInit);

    // The last argument says whether user categories are cleared too. With false, category 3 of
    // the old document goes, 5000 stays and is placed after the document's own 9, and the
    // background falls back to its default as this document has no overall style.
    cabinet->configure(*atlas, mapDocument(R"(<category id="9" meaning="icon"/>)"), false);
    EXPECT_EQ(cabinet->ordering(), (std::vector<std::uint16_t>{9, 5000}));
    ASSERT_NE((*cabinet)[5000], nullptr);
    EXPECT_NE((*cabinet)[5000]->drawer(1, dmIcon, dpMain), nullptr);
    EXPECT_EQ((*cabinet)[3], nullptr);
    EXPECT_EQ(cabinet->colourBackground(), P::DefaultColourBackground);

    cabinet->configure(*atlas, mapDocument(R"(<category id="9" meaning="icon"/>)"), true);
    EXPECT_EQ((*cabinet)[5000], nullptr);
    // Destroying a category that is no longer there is answered with csExists.
    EXPECT_EQ(cabinet->destroyCategory(5000), magma::csExists);
}

TEST_F(DrawerFixture, ImportedDataSetsGetIconAndLabelDrawers)
{
    const atlas_fixture::FixtureAtlas fixture;
    ImportConfig config;
    config.m_name = L"Shops";
    config.m_driver = "VELM_CSV";
    config.m_defaultStyle = ImportStyle(ImportStyle::ObjectIcon, 0, 100);
    // The stored picture path climbs out of its folder and uses backslashes. The checks below
    // expect the bare file name to be all that is left of it.
    config.m_defaultStyle.set(ImportStyle::ParamFileCopied, L"..\\..\\outside.png");
    config.m_styles = {ImportStyle(ImportStyle::ObjectIcon, L"a", 1, 2, 2147483647)};
    // Saved before the atlas is opened, because the imports are read from the atlas afterwards.
    config.save((fixture.dir() / "imports" / "shops" / "digger_config.xml").wstring());
    const auto atlas = fixture.open();
    const auto& imports = AtlasCategoriser::cat(*atlas).additionalConfig();
    ASSERT_EQ(imports.size(), 1u);
    cabinet->configure(*atlas, mapDocument(""), true);

    const std::uint16_t id = imports[0].infoIndex;
    // The document has no categories, so the import alone fills the ordering, under the id that
    // the categoriser gave it.
    EXPECT_EQ(cabinet->ordering(), std::vector<std::uint16_t>{id});
    DrawerFarm* farm = (*cabinet)[id];
    ASSERT_NE(farm, nullptr);
    const Drawer* icon = farm->drawer(0, dmIcon, dpMain);
    ASSERT_NE(icon, nullptr);
    // The zooms of an import style are given in thousands: 100 becomes 100000, and the 2 of the
    // other style becomes 2000. Its maximum of 2147483647 would not fit after multiplying and
    // means no limit.
    EXPECT_EQ(icon->zoomMax(), 100000);
    EXPECT_EQ(icon->param(P::ScaleInit, 0), 70);
    EXPECT_EQ(icon->param(P::ScaleMin, 0), 40);
    const std::wstring picture = album->pictureFile(icon->param(P::IdPicture));
    EXPECT_EQ(filedriver::FilePath(picture).extractFileName(false), L"outside.png");
    EXPECT_EQ(picture.find(L".."), std::wstring::npos) << "only the bare name is joined to the data folder";
    const Drawer* label = farm->drawer(0, dmText, dpHorizontalText);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->param(P::TextEffect, 0), 0x25006000);
    // Taken straight from the farm's map, where the zoom plays no part: this drawer starts at
    // 2000, above the cabinet's starting zoom of 1000.
    const Drawer* styled = (*farm).drawers().at({1, dmIcon, dpMain}).get();
    EXPECT_EQ(styled->zoomMin(), 2000);
    EXPECT_EQ(styled->zoomMax(), Drawer::kNoZoom);
}

TEST(SampleStyle, TheSampleMapDocumentAndAlbumGiveACabinetInBothSchemes)
{
    const atlas_fixture::FixtureAtlas fixture;
    const auto atlas = fixture.open();
    LogCapture log;
    Album album((kStyleDir / "sample_style.xml").wstring());
    album.setScheme(L"default");
    DrawerCabinet cabinet(album);
    const beacon::XPathNode map((kStyleDir / "sample_map.xml").wstring().c_str(), beacon::XPathNode::FromFile);
    ASSERT_TRUE(map.initialized());
    cabinet.configure(*atlas, map, true);
    // The log is the check here: a face with an unknown style or one face too many does not fail
    // configure, it just leaves a message.
    EXPECT_EQ(log.text().find("not in the album"), std::string::npos) << log.text();
    EXPECT_EQ(log.text().find("four faces"), std::string::npos);
    EXPECT_EQ(cabinet.ordering(), (std::vector<std::uint16_t>{10, 11, 12, 13, 14, 15, 16, 1, 30, 40, 50}));
    EXPECT_EQ(cabinet.colourBackground(), velm::Colour(0xF2, 0xEF, 0xE9));

    // Every picture the styles name is among the icons beside the album.
    std::set<std::wstring> pictures;
    for (const std::uint16_t id : cabinet.ordering())
        for (const auto& [key, drawer] : cabinet[id]->drawers())
            if (drawer->meaning() == dmIcon) {
                // The picture belongs to the face in force, so a face is selected at the drawer's
                // lowest zoom before the id is read. The set then counts a picture shared by
                // several drawers once, giving 18 different names.
                drawer->resetFace(drawer->zoomMin());
                pictures.insert(
                    filedriver::FilePath(album.pictureFile(drawer->param(P::IdPicture))).extractFileName(false));
            }
    EXPECT_EQ(pictures.size(), 18u);
    for (const std::wstring& name : pictures)
        EXPECT_TRUE(std::filesystem::exists(kStyleDir / "icons" / name)) << std::string(name.begin(), name.end());

    // Roads: every class draws at a street zoom, with a hierarchy of widths.
    DrawerFarm& roads = *cabinet[1];
    cabinet.setZoom(8000);
    ASSERT_TRUE(roads.activate(dsVisible));
    int previous = 0;
    // Starting from 0, each width may equal the one before but not fall below it, so the order of
    // the models is also the order of the widths.
    for (unsigned model = 3; model <= 8; ++model) {
        const Drawer* road = roads.drawer(model, dmLine, dpMain);
        ASSERT_NE(road, nullptr) << model;
        EXPECT_GE(road->param(P::LineWidth, 0), previous) << model;
        previous = road->param(P::LineWidth, 0);
    }
    EXPECT_TRUE(roads.paintFrame());
    EXPECT_EQ(roads.colours().colour(8, RendererTable::slotFill), velm::Colour(0xE8, 0x92, 0x7C));
    EXPECT_NE(roads.drawer(3, dmText, dpStreetName), nullptr);
    EXPECT_NE(roads.drawer(8, dmText, dpRoadNumber), nullptr);
    cabinet.setZoom(1000000);
    // The data set is built for the zoom at activation, so it has to be activated again after the
    // zoom has changed.
    ASSERT_TRUE(roads.activate(dsVisible));
    EXPECT_TRUE(roads.dataSet().has(8));
    EXPECT_FALSE(roads.dataSet().has(3)) << "streets leave the country view";

    album.setScheme(L"night");
    // Brings the cabinet's drawers and colours in line with the newly selected scheme. The
    // reference to the roads farm is still used afterwards, and its colour table is filled again
    // by the activation below.
    cabinet.resetDrawers();
    EXPECT_EQ(cabinet.colourBackground(), velm::Colour(0x1D, 0x21, 0x27));
    cabinet.setZoom(8000);
    ASSERT_TRUE(roads.activate(dsVisible));
    EXPECT_EQ(roads.colours().colour(8, RendererTable::slotFill), velm::Colour(0xC7, 0x79, 0x3F));
}
