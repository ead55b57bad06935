// The atlas's data files by kind, and its imported data sets: import sheets, their indexes and
// the re-read after an import.

#include "atlas/atlas_tree.h"
#include "atlas/id_map_generator.h"
#include "common/data_version.h"
#include "common/filedriver/velm_archive.h"
#include "tests/atlas/atlas_fixture.h"
#include "tests/common/log_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <tuple>

namespace {

using atlas_fixture::FixtureAtlas;
using atlas_fixture::sheet;
using atlas_fixture::touch;
using atlas_fixture::writeDescription;
using atlas_fixture::writeImport;
using orbisk::test::TempDir;

using Item = std::tuple<std::string, std::string, unsigned>; // sheet, file name, number

std::vector<Item> items(const std::vector<AtlasCategoriser::SheetCategory>& categories)
{
    std::vector<Item> result;
    for (const AtlasCategoriser::SheetCategory& c : categories) {
        const filedriver::FilePath name = c.file.extractFileName(false);
        result.emplace_back(std::string(c.sheetId.begin(), c.sheetId.end()), std::string(name.begin(), name.end()),
                            c.number);
    }
    return result;
}

std::vector<std::string> subSheets(const AtlasComposer& atlas, const wchar_t* id)
{
    std::vector<std::string> result;
    for (const std::wstring& sub : atlas.sheet(id).subSheets)
        result.emplace_back(sub.begin(), sub.end());
    return result;
}

class Categories : public ::testing::Test {
protected:
    Categories()
    {
        touch(m_dir / "K", {"map012.mef", "import.mef", "x.MeF", "IMPORT.TTR", "roads.ttr", "roads_name.thf",
                            "roads_id.THN", "hydra_tab.bin", "NAV.BIN", "tie_2_ids.tth", "a_binding.tth", "notes.txt"});
        touch(m_dir / "R", {"r.ttr"});
        touch(m_dir / "C", {"c.ttr"});
        touch(m_dir / "S", {"s.ttr"});
        writeDescription(
            m_dir / "atlas.xml",
            sheet("earth",
                  sheet("c", sheet("czech_republic_vel", sheet("r", "", m_dir / "R"), m_dir / "K"), m_dir / "C") +
                      sheet("nodata") + sheet("s", "", m_dir / "S")));
        m_atlas = std::make_unique<AtlasTree>((m_dir / "atlas.xml").wstring());
        m_atlas->setInstalledSheets(L"allmaps", true);
        m_atlas->setSheetState(L"c", AtlasComposer::SheetOpen);
        m_atlas->setSheetState(L"nodata", AtlasComposer::SheetOpen);
    }

    TempDir m_dir;
    std::unique_ptr<AtlasTree> m_atlas;
};

TEST_F(Categories, FilesOfEachKindGetTheirNumbers)
{
    const unsigned index = velm::atlasID2Index("czech_republic_vel");
    const std::string k = "czech_republic_vel";
    const std::vector<std::pair<AtlasCategoriser::FileType, std::vector<Item>>> cases = {
        {AtlasCategoriser::FileGraphic, {{k, "import.mef", index}, {k, "map012.mef", 12}}},
        {AtlasCategoriser::FileTable,
         {{"c", "c.ttr", 0xFFFF}, {k, "IMPORT.TTR", index}, {k, "roads.ttr", 0xFFFF}, {"r", "r.ttr", 0xFFFF}}},
        {AtlasCategoriser::FileIndex, {{k, "roads_id.THN", 0}, {k, "roads_name.thf", 0}}},
        {AtlasCategoriser::FileRouting, {{k, "hydra_tab.bin", 0}}},
        {AtlasCategoriser::FileNavigation, {{k, "NAV.BIN", 0}}},
        {AtlasCategoriser::FileTie, {{k, "tie_2_ids.tth", 0}}},
        {AtlasCategoriser::FileBinding, {{k, "a_binding.tth", 0}}},
    };
    for (const auto& [type, expected] : cases)
        EXPECT_EQ(items(m_atlas->engineCategoryItems(type, AtlasComposer::SheetOpen)), expected) << type;

    const auto all = m_atlas->engineCategoryItems(AtlasCategoriser::FileTable, AtlasComposer::SheetOpen);
    EXPECT_EQ(all.front().file, filedriver::FilePath((m_dir / "C" / "c.ttr").wstring()));
    EXPECT_EQ(all[1].sheetIndex, index);
}

TEST_F(Categories, StatesAndSubTreesSelectTheSheets)
{
    EXPECT_EQ(items(m_atlas->engineCategoryItems(AtlasCategoriser::FileTable, AtlasComposer::SheetClosed)),
              (std::vector<Item>{{"s", "s.ttr", 0xFFFF}}));
    EXPECT_EQ(m_atlas->engineCategoryItems(AtlasCategoriser::FileTable, AtlasComposer::SheetAnyState).size(), 5u);
    // The sheet's own files and its direct sub-sheets', not deeper ones.
    EXPECT_EQ(items(m_atlas->engineCategoryItems(AtlasCategoriser::FileTable, AtlasComposer::SheetOpen, L"c")),
              (std::vector<Item>{{"c", "c.ttr", 0xFFFF},
                                 {"czech_republic_vel", "IMPORT.TTR", velm::atlasID2Index("czech_republic_vel")},
                                 {"czech_republic_vel", "roads.ttr", 0xFFFF}}));
}

// An atlas whose import folder lies beside its description.
class Imports : public ::testing::Test {
protected:
    Imports()
    {
        writeDescription(m_dir / "atlas.xml", sheet("earth"), "<import_digger>__APPPATH__imp</import_digger>");
    }
    std::unique_ptr<AtlasTree> open() const { return std::make_unique<AtlasTree>((m_dir / "atlas.xml").wstring()); }

    TempDir m_dir;
};

TEST_F(Imports, ImportSheetsTakeIndexesDownwardFromImport0)
{
    writeImport(m_dir / "imp" / "a", L"Shops");
    writeImport(m_dir / "imp" / "b", L"Depots");
    touch(m_dir / "imp" / "b", {"import.ttr"});
    writeImport(m_dir / "imp" / "old", L"Old", 22);
    writeImport(m_dir / "imp", L"In the root");
    touch(m_dir / "imp", {"stray.txt"});
    LogCapture log;
    const auto atlas = open();

    const AtlasComposer::Sheet first = atlas->sheet(L"import_0");
    EXPECT_EQ(first.index, 255);
    EXPECT_EQ(first.caption, L"Shops");
    EXPECT_EQ(first.level, AtlasComposer::LevelCountry);
    EXPECT_EQ(first.dataPath, filedriver::FilePath((m_dir / "imp" / "a" / "").wstring()));
    EXPECT_EQ(atlas->sheet(L"import_1").index, 254);
    EXPECT_EQ(subSheets(*atlas, L"import"), (std::vector<std::string>{"import_0", "import_1"}));
    EXPECT_EQ(subSheets(*atlas, L"earth"), std::vector<std::string>{"import"});
    EXPECT_EQ(atlas->sheet(L"import").caption, L"All Imports");
    EXPECT_EQ(atlas->importSheetRange(), std::make_pair(std::uint16_t(254), std::uint16_t(255)));
    EXPECT_NE(log.text().find("Imported data 'Old' has incompatible version"), std::string::npos);

    const auto& infos = atlas->additionalConfig();
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[1].config.m_name, L"Depots");
    EXPECT_EQ(infos[1].infoIndex, 254);
    EXPECT_EQ(infos[1].sheetIndex, 254);
    EXPECT_EQ(items(atlas->engineCategoryItems(AtlasCategoriser::FileTable, AtlasComposer::SheetOpen)),
              (std::vector<Item>{{"import_1", "import.ttr", 254}}));
}

TEST_F(Imports, ARereadDropsVanishedDataSetsAndAddsNewOnesUnderUnusedIndexes)
{
    writeImport(m_dir / "imp" / "a", L"Shops");
    writeImport(m_dir / "imp" / "b", L"Depots");
    const auto atlas = open();
    std::filesystem::remove_all(m_dir / "imp" / "a");
    writeImport(m_dir / "imp" / "c", L"Cafes");
    writeImport(m_dir / "imp", L"In the root");
    atlas->reinitImportConfig();

    EXPECT_EQ(atlas->sheetSafe(L"import_0").index, 0xFFFF);
    EXPECT_EQ(subSheets(*atlas, L"import"), (std::vector<std::string>{"import_1", "import_2", "import_3"}));
    EXPECT_EQ(atlas->sheet(L"import_2").caption, L"Cafes");
    EXPECT_EQ(atlas->sheet(L"import_3").caption, L"In the root") << "found by the re-read only";
    EXPECT_EQ(atlas->importSheetRange(), std::make_pair(std::uint16_t(252), std::uint16_t(255)));
    std::vector<std::wstring> names;
    for (const AtlasCategoriser::AtlasImportInfo& info : atlas->additionalConfig())
        names.push_back(info.config.m_name);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Depots", L"Cafes", L"In the root"}));

    atlas->reinitImportConfig();
    EXPECT_EQ(atlas->additionalConfig().size(), 3u) << "a folder already shown is not imported twice";
}

TEST_F(Imports, ThirtyImportsAtMost)
{
    for (int i = 0; i < 31; ++i)
        writeImport(m_dir / "imp" / ("set" + std::to_string(100 + i)), L"Set");
    LogCapture log;
    const auto atlas = open();
    EXPECT_EQ(atlas->additionalConfig().size(), 30u);
    EXPECT_EQ(atlas->sheet(L"import_29").index, 226);
    EXPECT_EQ(atlas->importSheetRange(), std::make_pair(std::uint16_t(226), std::uint16_t(255)));
    EXPECT_NE(log.text().find("Number of imported categories exceeded the limit"), std::string::npos);
}

TEST_F(Imports, RangesWithoutImports)
{
    const auto withFolder = open();
    EXPECT_EQ(withFolder->importSheetRange(), std::make_pair(std::uint16_t(256), std::uint16_t(255)));

    writeDescription(m_dir / "atlas.xml", sheet("earth"));
    const auto without = open();
    EXPECT_EQ(without->importSheetRange(), std::make_pair(std::uint16_t(0xFFFF), std::uint16_t(0xFFFF)));
    EXPECT_EQ(without->sheetSafe(L"import").index, 0xFFFF);

    // An import folder named later gets its "import" sheet with the first re-read.
    without->setItem(L"import_digger", L"__APPPATH__imp");
    writeImport(m_dir / "imp" / "a", L"Shops");
    without->reinitImportConfig();
    EXPECT_EQ(subSheets(*without, L"import"), std::vector<std::string>{"import_0"});
    EXPECT_EQ(subSheets(*without, L"earth"), std::vector<std::string>{"import"});
}

TEST_F(Imports, ADataSetsExtentComesFromItsIdFileOrItsArchive)
{
    // One data set in a folder, one packed, one that tells no extent; the first two are added
    // by a re-read, as after an import.
    const auto atlas = open();
    writeImport(m_dir / "imp" / "plain", L"Plain");
    ASSERT_TRUE(IdMapGenerator::save6((m_dir / "imp" / "plain").wstring(), 255, L"import", L"Import",
                                      IdMapGenerator::PurposeImport, TmRect<int>(-36000, 100, 72000, 200), velm::Date()));
    writeImport(m_dir / "imp" / "bare", L"Bare");
    writeImport(m_dir / "packing", L"Packed");
    filedriver::VelmArchive::pack((m_dir / "imp" / "packed.mca").wstring(),
                                  {(m_dir / "packing" / "digger_config.xml").wstring()}, {{"blockSize", 4096}},
                                  {{L"sheet_id", L"import"}, {L"boundary", L"1000,2000,3000,4000"}});
    atlas->reinitImportConfig();
    std::map<std::wstring, TmRect<int>> extents;
    std::map<std::wstring, bool> builtin;
    for (const std::string& id : subSheets(*atlas, L"import")) {
        const AtlasComposer::Sheet sheet = atlas->sheet(std::wstring(id.begin(), id.end()));
        extents[sheet.caption] = sheet.boundary;
        builtin[sheet.caption] = sheet.isBuiltin();
    }
    // As after a restart, the description's vendor makes a data set of the user's no built-in map.
    EXPECT_FALSE(builtin[L"Plain"]);
    EXPECT_EQ(extents, (std::map<std::wstring, TmRect<int>>{{L"Plain", TmRect<int>(-36000, 100, 72000, 200)},
                                                            {L"Packed", TmRect<int>(1000, 2000, 3000, 4000)},
                                                            {L"Bare", TmRect<int>()}}));
}

} // namespace
