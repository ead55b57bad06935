// The atlas tree: reading the description, completing sheets from their data sets, items,
// queries and sheet states.

#include "atlas/atlas_tree.h"
#include "common/exception.h"
#include "tests/atlas/atlas_fixture.h"
#include "tests/common/disk_faults.h"
#include "tests/common/log_capture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <typeinfo>

namespace {

using atlas_fixture::FixtureAtlas;
using atlas_fixture::sheet;
using atlas_fixture::writeDescription;
using orbisk::test::TempDir;

// Each wide character is cut to one char, which is exact for the plain ASCII ids used here; other
// characters would not survive the conversion.
std::string narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// One line per sheet in atlas order: id, level, state, openState, installed mark.
std::string dump(const AtlasComposer& atlas)
{
    // Level and states are streamed as numbers. Among the states, 0 is open, 1 closed, 3 mixed and
    // 4 unavailable, so a line "earth 0 3 0 1" is a sheet at earth level, mixed, counted as open,
    // and installed.
    std::ostringstream out;
    for (const AtlasComposer::Sheet& s : atlas.mapSheets())
        out << narrow(s.id) << " " << s.level << " " << s.state << " " << s.openState << " " << s.installed << "\n";
    return out.str();
}

// Keeps the order of the given sheets, so comparisons made with it check the order of a query's
// result as well as its content.
std::vector<std::string> ids(const std::deque<AtlasComposer::Sheet>& sheets)
{
    std::vector<std::string> result;
    for (const AtlasComposer::Sheet& s : sheets)
        result.push_back(narrow(s.id));
    return result;
}

// The application opens a list of sheets this way.
void openSheets(AtlasSetter& atlas, const std::vector<std::wstring>& opened)
{
    // Everything is closed first so that the outcome depends on the list alone; sheets opened by
    // an earlier call would otherwise stay open.
    atlas.setSheetState(AtlasComposer::SheetClosed);
    for (const std::wstring& id : opened)
        atlas.setSheetState(id, AtlasComposer::SheetOpen);
}

TEST(AtlasTree, FixtureAtlasLoadsInAtlasOrderAndFollowsInstalledAndOpenedSheets)
{
    const FixtureAtlas fixture;
    const auto atlas = fixture.open();
    // Read: sheets closed and not installed; imports open and installed.
    EXPECT_EQ(dump(*atlas), "earth 0 1 1 0\n"
                            "B 1 1 1 0\n"
                            "A 1 1 1 0\n"
                            "A1 2 1 1 0\n"
                            "import_0 2 0 0 1\n"
                            "import 1 0 0 1\n");

    // Earth with its direct sub-sheets: the continents stop the marking, so A1 stays
    // unavailable, and so does A, all of whose sub-sheets are; imports came installed.
    atlas->setInstalledSheets(L"earth,,A", true);
    // Besides setting marks, the call closes what was open: import and import_0 go from state 0 to
    // 1 although neither is named. A has its own mark, yet its state is 4 because A1, its one
    // sub-sheet, is unavailable.
    EXPECT_EQ(dump(*atlas), "earth 0 1 1 1\n"
                            "B 1 1 1 1\n"
                            "A 1 4 1 1\n"
                            "A1 2 4 1 0\n"
                            "import_0 2 1 1 1\n"
                            "import 1 1 1 1\n");
    openSheets(*atlas, {L"B"});
    // Opening B gives earth sub-sheets in states 0, 4 and 1, which make it mixed (3) with
    // openState 0. A keeps state 4, since nothing under it can be opened.
    EXPECT_EQ(dump(*atlas), "earth 0 3 0 1\n"
                            "B 1 0 0 1\n"
                            "A 1 4 1 1\n"
                            "A1 2 4 1 0\n"
                            "import_0 2 1 1 1\n"
                            "import 1 1 1 1\n");

    atlas->setInstalledSheets(L"allmaps", true);
    // B was open before this call and is closed by it, so sheets have to be opened again after the
    // installed marks change.
    EXPECT_TRUE(atlas->mapSheets(AtlasComposer::SheetOpen).empty()) << "availability opens nothing";
    openSheets(*atlas, {L"A1", L"import"});
    // Opening works in both directions. A1 is the one sub-sheet of A, so A becomes open with it;
    // opening import also opens import_0 below. B stays closed, which leaves earth mixed.
    EXPECT_EQ(dump(*atlas), "earth 0 3 0 1\n"
                            "B 1 1 1 1\n"
                            "A 1 0 0 1\n"
                            "A1 2 0 0 1\n"
                            "import_0 2 0 0 1\n"
                            "import 1 0 0 1\n");
    // Earth is in the result with state 3 and openState 0: a parent with an open branch counts as
    // open even when other branches are closed.
    EXPECT_EQ(ids(atlas->mapSheets(AtlasComposer::SheetOpen)),
              (std::vector<std::string>{"earth", "A", "A1", "import_0", "import"}));
    // Asking by id gives the sheet itself followed by everything below it, here with A ahead of B,
    // unlike the atlas order in which B comes first.
    EXPECT_EQ(ids(atlas->mapSheets(L"earth")),
              (std::vector<std::string>{"earth", "A", "A1", "B", "import", "import_0"}));
    // Asking by level keeps the atlas order, so B stays ahead of A.
    EXPECT_EQ(ids(atlas->mapSheets(AtlasComposer::LevelContinent)), (std::vector<std::string>{"B", "A", "import"}));
}

TEST(AtlasTree, SheetsAreCompletedFromTheirIdFileOrTheirArchiveHeader)
{
    const FixtureAtlas fixture;
    const auto atlas = fixture.open();
    // sheet() returns a reference, while sheetSafe() below returns a copy. They also differ for an
    // unknown id: the first throws, the second gives an empty record with index 0xFFFF.
    const AtlasComposer::Sheet& a1 = atlas->sheet(L"A1");
    EXPECT_EQ(a1.dataVersion, 28u);
    EXPECT_EQ(a1.purpose, IdMapGenerator::PurposeRegion);
    EXPECT_EQ(a1.dataPath, filedriver::FilePath((fixture.dir() / "A1/").wstring()));
    EXPECT_EQ(a1.files.size(), 4u);

    const AtlasComposer::Sheet b = atlas->sheetSafe(L"B");
    EXPECT_EQ(b.dataVersion, 27u);
    EXPECT_EQ(b.vendorId, 3);
    EXPECT_EQ(b.boundary, TmRect<int>(1, 2, 3, 4));
    EXPECT_EQ(b.files, (std::vector<filedriver::FilePath>{L"poi.ttr", L"m003.mef"})) << "the archive's members";

    // Without a data set description a sheet has data version 0 and vendor 0.
    EXPECT_EQ(atlas->sheet(L"earth").dataVersion, 0u);
    EXPECT_EQ(atlas->sheet(L"import").dataVersion, 0u);
    // The sheets at version 0 do not enter the range; if earth or import counted, the minimum
    // would be 0 instead of 27.
    EXPECT_EQ(atlas->minMaxDataVersions(), std::make_pair(27u, 28u));
    EXPECT_EQ(atlas->sheet(L"earth").caption, L"Earth");
}

TEST(AtlasTree, AnIdFileWrittenByTheGeneratorCompletesItsSheet)
{
    TempDir dir;
    writeDescription(dir / "atlas.xml", sheet("cz", "", dir.path()));
    // The identifier file has to exist before the atlas is constructed, because sheets are
    // completed during construction. It is saved in the folder that the description gives as the
    // data path of cz.
    ASSERT_TRUE(IdMapGenerator::save6(dir.path().wstring(), 7, L"cz", L"", IdMapGenerator::PurposeRegion,
                                      TmRect<int>(1, 2, 3, 4), velm::Date(2026, 3, 10)));
    const AtlasTree atlas((dir / "atlas.xml").wstring());
    // No data version is passed to save6(); the generator puts in 28 itself, and the atlas reads
    // it back from the file.
    EXPECT_EQ(atlas.sheet(L"cz").dataVersion, 28u);
    EXPECT_EQ(atlas.sheet(L"cz").vendorId, 7);
    EXPECT_EQ(atlas.sheet(L"cz").purpose, IdMapGenerator::PurposeRegion);
    // The area the data set covers: without it a view of the sheet has no latitude to go by.
    EXPECT_EQ(atlas.sheet(L"cz").boundary, TmRect<int>(1, 2, 3, 4));
}

TEST(AtlasTree, ArchiveHeaderWithoutFullBoundaryGivesTheEmptyRectangle)
{
    TempDir dir;
    atlas_fixture::touch(dir / "packing", {"a.ttr"});
    // The header gives three of the four boundary numbers and a purpose other than region. The
    // first decides the rectangle checked below, the second keeps the sheet out of the version
    // range.
    filedriver::VelmArchive::pack((dir / "x.mca").wstring(), {(dir / "packing" / "a.ttr").wstring()}, {},
                                  {{L"boundary", L"1,2,3"}, {L"data_version", L"26"}, {L"purpose", L"postcode"}});
    writeDescription(dir / "atlas.xml", sheet("earth", "", dir / "x.mca") +
                                            sheet("lost", "<data_version>21</data_version>", dir / "missing.mca"));
    const AtlasTree atlas((dir / "atlas.xml").wstring());
    // An incomplete boundary is dropped as a whole; the numbers 1, 2 and 3 are not kept with a
    // filler for the fourth. The other header values are still taken.
    EXPECT_EQ(atlas.sheet(L"earth").boundary, TmRect<int>());
    EXPECT_EQ(atlas.sheet(L"earth").dataVersion, 26u);
    // With nothing to count, the minimum stays at the largest 32-bit value and the maximum at 0. A
    // caller can recognise this case by the minimum being above the maximum.
    EXPECT_EQ(atlas.minMaxDataVersions(), std::make_pair(4294967295u, 0u)) << "no region sheet";
    EXPECT_EQ(atlas.sheet(L"lost").dataVersion, 21u) << "a missing archive keeps the description's values";
}

TEST(AtlasTree, LevelsDefaultFromTheParent)
{
    TempDir dir;
    // A chain e, c, k, r, x, y goes deeper than there are named levels, and s, a second sub-sheet
    // of c, states its level in words.
    writeDescription(dir / "atlas.xml", sheet("e", sheet("c", sheet("k", sheet("r", sheet("x", sheet("y")))) +
                                                                  sheet("s", "<level>State</level>" + sheet("t")))));
    const AtlasTree atlas((dir / "atlas.xml").wstring());
    // Each step down takes the next level until region; below that the level is none and stays
    // none, as for x and y. The text State is read as country level, and t continues from it to
    // region.
    const std::vector<std::pair<const wchar_t*, AtlasComposer::SheetLevel>> expected = {
        {L"e", AtlasComposer::LevelEarth},   {L"c", AtlasComposer::LevelContinent}, {L"k", AtlasComposer::LevelCountry},
        {L"r", AtlasComposer::LevelRegion},  {L"x", AtlasComposer::LevelNone},      {L"y", AtlasComposer::LevelNone},
        {L"s", AtlasComposer::LevelCountry}, {L"t", AtlasComposer::LevelRegion}};
    for (const auto& [id, level] : expected)
        EXPECT_EQ(atlas.sheet(id).level, level) << narrow(id);

    // By level: a region asked at country level gives its country; a country at region level nothing.
    EXPECT_EQ(atlas.sheet(L"r", AtlasComposer::LevelCountry).id, L"k");
    // A sheet that already has the wanted level is returned itself.
    EXPECT_EQ(atlas.sheet(L"r", AtlasComposer::LevelRegion).id, L"r");
    // The search goes up through the parents and not down, so k does not lead to its region r.
    // Index 0xFFFF marks the empty record.
    EXPECT_EQ(atlas.sheet(L"k", AtlasComposer::LevelRegion).index, 0xFFFF);
    // With a level given, an unknown id yields the empty record instead of the exception thrown by
    // the lookup by id alone.
    EXPECT_EQ(atlas.sheet(L"nosuch", AtlasComposer::LevelEarth).index, 0xFFFF);
}

TEST(AtlasTree, ParentsTakeTheMixedStateOfTheirSubSheets)
{
    TempDir dir;
    writeDescription(dir / "atlas.xml", sheet("earth", sheet("c", sheet("k", sheet("r1") + sheet("r2")))));
    AtlasTree atlas((dir / "atlas.xml").wstring());
    // Both regions are available and closed after this, so opening r1 alone leaves r2 at state 1
    // and gives k two different sub-sheets.
    atlas.setInstalledSheets(L"", true);
    atlas.setSheetState(L"r1", AtlasComposer::SheetOpen);
    EXPECT_EQ(atlas.sheet(L"k").state, AtlasComposer::SheetMixed) << "{0, 1}";
    // openState reduces the mixed state to a plain answer: k has state 3, but one open region is
    // enough for it to count as open.
    EXPECT_EQ(atlas.sheet(L"k").openState, AtlasComposer::SheetOpen);
    // A mixed sub-sheet makes its parent mixed too, so the state passes from k through c up to
    // earth even though each has a single sub-sheet.
    EXPECT_EQ(atlas.sheet(L"earth").state, AtlasComposer::SheetMixed) << "{3}";

    // Availability comes from the installed marks; a change of state recomputes the ancestors.
    atlas.setInstalledSheets(L"r1", false);
    atlas.setSheetState(L"r1", AtlasComposer::SheetOpen);
    EXPECT_EQ(atlas.sheet(L"r1").state, AtlasComposer::SheetUnavailable) << "an unavailable sheet stays so";
    // Unavailable sub-sheets are left out when states are combined: 4 and 1 give closed, not
    // mixed.
    EXPECT_EQ(atlas.sheet(L"k").state, AtlasComposer::SheetClosed) << "{4, 1}";
    // An id that the atlas does not know is passed over, and the rest of the list still takes
    // effect.
    atlas.setInstalledSheets(L"r2,nosuch", false);
    atlas.setSheetState(L"r2", AtlasComposer::SheetOpen);
    // A parent becomes unavailable when no sub-sheet is left that is available.
    EXPECT_EQ(atlas.sheet(L"k").state, AtlasComposer::SheetUnavailable) << "{4, 4}";
    // An unavailable sheet counts as closed in openState.
    EXPECT_EQ(atlas.sheet(L"k").openState, AtlasComposer::SheetClosed);
    EXPECT_EQ(atlas.sheet(L"earth").state, AtlasComposer::SheetUnavailable);
    // A sheet held by the atlas must have a settled openState; SheetAnyState is what an empty
    // record starts with.
    for (const AtlasComposer::Sheet& s : atlas.mapSheets())
        EXPECT_LT(s.openState, AtlasComposer::SheetAnyState);
}

TEST(AtlasTree, ItemsExpandTheAtlasFolderOnlyAsAPrefix)
{
    const FixtureAtlas fixture;
    const auto atlas = fixture.open();
    // Appending an empty path component leaves a trailing separator, so the expected values can be
    // formed by plain concatenation.
    const std::wstring folder = (fixture.dir().path() / "").wstring();
    EXPECT_EQ(atlas->item(L"mpv_map"), folder + L"maps/map.xml") << "either separator, '/' written";
    EXPECT_EQ(atlas->item(L"nosuch"), L"");
    // With two names the result holds one value for each language entry, in the order of the
    // description. The four-argument form picks the entry whose id matches, and gives an empty
    // text if none does.
    EXPECT_EQ(atlas->item(L"language", L"name"), (std::vector<std::wstring>{L"Czech", L"English"}));
    EXPECT_EQ(atlas->item(L"language", L"name", L"id", L"en"), L"English");
    EXPECT_EQ(atlas->item(L"language", L"name", L"id", L"de"), L"");

    // The placeholder counts only when it is complete, in capitals and at the very start; each of
    // these texts misses one of the conditions and comes back as it was set.
    for (const wchar_t* kept : {L"x__APPPATH__", L"__apppath__x", L"__APPPATH"}) {
        atlas->setItem(L"kept", kept);
        EXPECT_EQ(atlas->item(L"kept"), kept);
    }
    // Written to the description at once.
    atlas->setItem(L"font_path", L"__APPPATH__fonts");
    // A second tree reads the file afresh, so the value can reach it only through the saved
    // description.
    EXPECT_EQ(AtlasTree(fixture.description()).item(L"font_path"), folder + L"fonts");
}

TEST(AtlasTree, AFailedSaveOfTheDescriptionKeepsTheOldFile)
{
    const FixtureAtlas fixture;
    const auto atlas = fixture.open();
    const std::string before = orbisk::test::readFile(fixture.dir() / "atlas.xml");
    {
        // The fault object lives for this block alone, so the comparison with the old file below
        // is made after it is gone.
        DiskFaults faults(fixture.dir().path().string());
        faults.writeBudget = 10;
        // The exception reports the failed save but does not undo the change.
        EXPECT_THROW(atlas->setItem(L"font_path", L"fonts"), velm::exception);
    }
    EXPECT_EQ(orbisk::test::readFile(fixture.dir() / "atlas.xml"), before);
    // After a failed save, memory and file differ: this atlas answers with the new value, while
    // one opened from the same description would still see the old content.
    EXPECT_EQ(atlas->item(L"font_path"), L"fonts") << "the value stays in memory";
}

TEST(AtlasTree, RepeatedIdsAreRefusedAndUnknownIdsFailCleanly)
{
    TempDir dir;
    // The capture has to be in place before the atlas is constructed, since the warning is logged
    // while the description is read.
    LogCapture log;
    // A sheet naming its own ancestor, and a repeated top-level sheet.
    writeDescription(dir / "atlas.xml", sheet("earth", sheet("A", sheet("earth") + sheet("A1"))) + sheet("A"));
    AtlasTree atlas((dir / "atlas.xml").wstring());
    // The first occurrence of an id wins. The earth below A and the later top-level A are both
    // dropped, and A1, which follows the refused earth, is still read.
    EXPECT_EQ(ids(atlas.mapSheets()), (std::vector<std::string>{"earth", "A", "A1"}));
    // The refused id must also be missing from the sub-sheet list; otherwise a walk from earth
    // through A would arrive at earth again and never end.
    EXPECT_EQ(atlas.sheet(L"A").subSheets, std::vector<std::wstring>{L"A1"});
    EXPECT_NE(log.text().find("sheet 'earth' is listed more than once"), std::string::npos);
    atlas.setInstalledSheets(L"allmaps", true);
    atlas.setSheetState(L"A1", AtlasComposer::SheetOpen);
    // Along the single chain A1, A, earth, one open sheet makes every ancestor open.
    EXPECT_EQ(atlas.sheet(L"earth").state, AtlasComposer::SheetOpen);

    EXPECT_THROW(atlas.sheet(L"nosuch"), velm::exception);
    // Asking for the items of one named sheet is as strict as sheet() when the id is unknown.
    EXPECT_THROW(atlas.engineCategoryItems(AtlasCategoriser::FileTable, AtlasComposer::SheetOpen, L"nosuch"),
                 velm::exception);
    EXPECT_EQ(atlas.sheetSafe(L"nosuch").index, 0xFFFF);
    EXPECT_TRUE(atlas.mapSheets(L"nosuch").empty());
    // There is no value to check here; the test passes if the call returns without throwing.
    atlas.setSheetState(L"nosuch", AtlasComposer::SheetOpen);
}

TEST(AtlasTree, DescriptionsThatCannotBeReadThrow)
{
    TempDir dir;
    EXPECT_THROW(AtlasTree((dir / "missing.xml").wstring()), velm::exception);
    // A sheet without an id cannot be looked up or referred to, so the whole description is
    // refused.
    writeDescription(dir / "atlas.xml", "<sheet><caption>no id</caption></sheet>");
    EXPECT_THROW(AtlasTree((dir / "atlas.xml").wstring()), velm::exception);
    atlas_fixture::touch(dir / "d", {});
    // The elements are left unclosed. Damage in a data set's identifier file stops the atlas from
    // loading, whereas a missing archive merely leaves the sheet with the values of the
    // description.
    orbisk::test::writeFile(dir / "d" / "id.map", "<map_export><atlas>");
    writeDescription(dir / "atlas.xml", sheet("earth", "", dir / "d"));
    EXPECT_THROW(AtlasTree((dir / "atlas.xml").wstring()), velm::exception);
}

TEST(AtlasTree, GivenDataSetFilesCompleteTheirSheets)
{
    const FixtureAtlas fixture;
    atlas_fixture::touch(fixture.dir() / "other", {"roads.ttr"});
    // The sheet id inside the file ties this data set to A; the folder name "other" plays no part
    // in it. The version text is not a number, and the file is accepted all the same.
    orbisk::test::writeFile(
        fixture.dir() / "other" / "id.map",
        "<?xml version=\"1.0\"?><map_export><atlas><data_version>25</data_version><version>x</version>"
        "<sheet><id>A</id><boundary>5,6,7,8</boundary></sheet></atlas></map_export>");
    // A data set can be given by its identifier file or by a path that runs through an archive to
    // one of its members, as with poi.ttr inside B.mca.
    const AtlasTree atlas(fixture.description(), {(fixture.dir() / "other" / "id.map").wstring(),
                                                  (fixture.dir() / "B.mca" / "poi.ttr").wstring()});
    const AtlasComposer::Sheet& a = atlas.sheet(L"A");
    EXPECT_EQ(a.dataVersion, 25u);
    // Being given on construction marks a sheet as installed, with no call of
    // setInstalledSheets().
    EXPECT_TRUE(a.installed);
    EXPECT_EQ(a.boundary, TmRect<int>(5, 6, 7, 8));
    // The identifier file itself is listed among the files of the data set.
    EXPECT_EQ(a.files, (std::vector<filedriver::FilePath>{L"id.map", L"roads.ttr"}));
    EXPECT_EQ(atlas.sheet(L"B").vendorId, 3);
    EXPECT_TRUE(atlas.sheet(L"B").installed);
    // A1 lies below A but was not given, so the mark of its parent does not pass down to it.
    EXPECT_FALSE(atlas.sheet(L"A1").installed);
}

TEST(AtlasInterfaces, EmptyRecordAndCategoriserOfAComposerOnly)
{
    const AtlasComposer::Sheet empty;
    EXPECT_EQ(empty.index, 0xFFFF);
    EXPECT_EQ(empty.level, AtlasComposer::LevelNone);
    EXPECT_EQ(empty.state, AtlasComposer::SheetAnyState);
    EXPECT_EQ(empty.openState, AtlasComposer::SheetAnyState);
    // The smallest int is written as a subtraction because 2147483648 does not fit a 32-bit int
    // before the minus sign is applied.
    EXPECT_EQ(empty.boundary, TmRect<int>(2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1));
    EXPECT_TRUE(empty.isBuiltin());
    AtlasComposer::Sheet vendor;
    vendor.vendorId = 255;
    EXPECT_FALSE(vendor.isBuiltin());

    const FixtureAtlas fixture;
    const auto atlas = fixture.open();
    const AtlasComposer& composer = *atlas;
    // cat() finds the categoriser side of the same object. The expected pointer is converted from
    // the full type, since the two base parts of one object may have different addresses.
    EXPECT_EQ(AtlasCategoriser::cat(&composer), static_cast<const AtlasCategoriser*>(atlas.get()));

    // This type implements the composer interface and nothing else, so looking for a categoriser
    // in it has to fail.
    struct ComposerOnly : AtlasComposer {
        std::deque<Sheet> mapSheets(SheetState) const override { return {}; }
        std::deque<Sheet> mapSheets(const std::wstring&) const override { return {}; }
        std::deque<Sheet> mapSheets(SheetLevel) const override { return {}; }
        const std::deque<Sheet>& mapSheets() const override { return m_none; }
        Sheet sheet(const std::wstring&, SheetLevel) const override { return {}; }
        const Sheet& sheet(const std::wstring&) const override { return m_none.front(); }
        Sheet sheetSafe(const std::wstring&) const override { return {}; }
        std::wstring item(const std::wstring&, const std::wstring&, const std::wstring&,
                          const std::wstring&) const override
        {
            return {};
        }
        std::vector<std::wstring> item(const std::wstring&, const std::wstring&) const override { return {}; }
        std::wstring item(const std::wstring&) const override { return {}; }
        void setItem(const std::wstring&, const std::wstring&) override {}
        std::pair<std::uint32_t, std::uint32_t> minMaxDataVersions() const override { return {}; }
        // Two of the methods return references and need an object that outlives the call. The one
        // element makes front() valid.
        std::deque<Sheet> m_none{Sheet()};
    } only;
    // The pointer form reports a missing categoriser with null and the reference form with an
    // exception, just as dynamic_cast does.
    EXPECT_EQ(AtlasCategoriser::cat(static_cast<AtlasComposer*>(&only)), nullptr);
    EXPECT_THROW(AtlasCategoriser::cat(static_cast<const AtlasComposer&>(only)), std::bad_cast);
}

} // namespace
