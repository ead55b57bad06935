#include "tests/support/test_support.h"
#include "tests/tie_deps/sheet_folders.h"
#include "tie_deps/convert.h"

#include <gtest/gtest.h>

using namespace tie_deps_test;
using tie_deps::Convert;

namespace {

constexpr std::uint16_t kA = 39;       // a sheet with keyed road tables
constexpr std::uint16_t kB = 40;       // a sheet with compacted road tables
constexpr std::uint16_t kImport = 250; // an imported sheet
constexpr std::uint16_t kImportCat = 255;

class ConvertTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"A", "B", "I", "X"})
            std::filesystem::create_directories(dir / name);
        atlas.folders = {{kA, dir / "A"}, {kB, dir / "B"}, {kImport, dir / "I"}};
        atlas.importRange = {226, 255};

        writeIntTable(dir / "A/tie_3_m2d.tth", 2, 1, {{{3, 9}, {100}}});
        writeIntTable(dir / "A/tie_3z_m2d.tth", 2, 1, {{{3, 9}, {200}}});
        writeIntTable(dir / "A/tie_2_m2d.tth", 3, 1, {{{5, 3, 9}, {300}}});
        writeIntTable(dir / "A/tie_2z_m2d.tth", 3, 1, {{{5, 3, 9}, {400}}});
        writeRowTable(dir / "A/tie_3_d2m.tth", 1, {{{100}, {3, 9, 3, 10}}});
        writeHouseNumbers(dir / "A", {{{3, 9}, L"12a"}, {{3, 9}, L"14"}});

        // Plots 2 and 3: plot 2 has offsets 0..1 (compact 0, 1), plot 3 offsets 5..7 (2, 3, 4).
        writeCompacted(dir / "B", 2, {{0, 2}, {5, 3}}, {{}, {1, 4}, {2}}, {0xFFFF, 1, 0xFFFF, 2, 1}, 0xFFFF);
        writeIntTable(dir / "B/tie_3z_m2d.tth", 2, 1, {{{3, 6}, {55}}});
        writeIntTable(dir / "B/tie_2_m2d.tth", 3, 1, {{{5, 3, 9}, {900}}});

        writeIntTable(dir / "I/tie_2_m2d.tth", 3, 1, {{{kImportCat, 3, 9}, {77}}});
        writeRowTable(dir / "I/tie_2_d2m.tth", 2, {{{77, kImportCat}, {4, 1, 2, 8, 4, 0}}});
        conv.init(atlas);
    }

    std::vector<DbsIds> rows(const MpvIdsEx& ids)
    {
        std::vector<DbsIds> out;
        conv.mpv2dbs({ids}, out);
        return out;
    }

    orbisk::test::TempDir dir;
    SheetAtlas atlas;
    Convert conv;
};

MpvIdsEx entity(std::uint16_t cat, std::uint16_t sheet, std::uint16_t plot, std::uint16_t index, std::uint8_t flags)
{
    return MpvIdsEx(MpvIds(cat, sheet, plot, index), 0, flags);
}

TEST_F(ConvertTest, EntityToRowPicksTheTableByCategoryAndHalf)
{
    struct Case {
        MpvIdsEx in;
        std::vector<DbsIds> expected;
    } cases[] = {
        {entity(1, kA, 3, 9, 0x18), {DbsIds(1, kA, 100)}},          // tie_3_m2d
        {entity(1, kA, 3, 9, 0x08), {DbsIds(1, kA, 200)}},          // tie_3z_m2d
        {entity(5, kA, 3, 9, 0x18), {DbsIds(5, kA, 300)}},          // tie_2_m2d
        {entity(5, kA, 3, 9, 0x08), {DbsIds(5, kA, 400)}},          // tie_2z_m2d
        {entity(5, kA, 3, 9, 0x10), {}},                            // no rows flag
        {entity(5, kA, 3, 8, 0x18), {}},                            // absent key
        {entity(5, 41, 3, 9, 0x18), {}},                            // sheet without folder
        {entity(5, 60000, 3, 9, 0x18), {}},                         // beyond the folder table
        {entity(5, kImport, 3, 9, 0x18), {DbsIds(5, kImport, 77)}}, // keyed as "import_0"
    };
    for (const Case& c : cases)
        EXPECT_EQ(rows(c.in), c.expected) << c.in.m_category << "/" << c.in.m_sheet << " flags " << int(c.in.m_flags);

    std::vector<DbsIds> out{DbsIds(9, 9, 9)};
    conv.mpv2dbs({}, out);
    conv.mpv2dbs({entity(1, kA, 3, 9, 0x18), entity(5, kA, 3, 9, 0x08)}, out);
    EXPECT_EQ(out, (std::vector<DbsIds>{DbsIds(9, 9, 9), DbsIds(1, kA, 100), DbsIds(5, kA, 400)}));

    // The single forms use their own table family whatever the category, and overwrite.
    DbsIds one(7, 7, 7);
    conv.mpv2txtRoutable(entity(5, kA, 3, 9, 0x18), one);
    EXPECT_EQ(one, DbsIds(5, kA, 100));
    conv.mpv2txtNonRoutable(entity(5, kA, 3, 9, 0x08), one);
    EXPECT_EQ(one, DbsIds(5, kA, 400));
    conv.mpv2txtNonRoutable(entity(5, kA, 3, 9, 0x10), one);
    EXPECT_EQ(one, DbsIds());
}

TEST_F(ConvertTest, CompactedSheetsUseTheirDirectTables)
{
    // The sheet has no "tie_3_m2d.tth": opening it would throw.
    EXPECT_EQ(rows(entity(1, kB, 3, 6, 0x18)), (std::vector<DbsIds>{DbsIds(1, kB, 2)}));
    EXPECT_EQ(rows(entity(1, kB, 2, 1, 0x18)), (std::vector<DbsIds>{DbsIds(1, kB, 1)}));
    // A compact number without a row is not found (not the table's null value as a row).
    EXPECT_TRUE(rows(entity(1, kB, 2, 0, 0x18)).empty());
    DbsIds one(1, 1, 1);
    conv.mpv2txtRoutable(entity(1, kB, 2, 0, 0x18), one);
    EXPECT_EQ(one, DbsIds());
    // Without the upper-half flag the keyed table serves even here.
    EXPECT_EQ(rows(entity(1, kB, 3, 6, 0x08)), (std::vector<DbsIds>{DbsIds(1, kB, 55)}));
    // Plots outside the offsets are refused by the offset table.
    EXPECT_ANY_THROW(rows(entity(1, kB, 9, 0, 0x18)));

    std::vector<MpvIds> out;
    conv.dbs2mpv({DbsIds(1, kB, 1), DbsIds(1, kB, 0)}, out);
    EXPECT_EQ(out, (std::vector<MpvIds>{MpvIds(1, kB, 2, 1), MpvIds(1, kB, 3, 7)}));
}

TEST_F(ConvertTest, RowToEntitiesKeepsTableOrder)
{
    std::vector<MpvIds> out{MpvIds(2, 2, 2, 2)};
    conv.dbs2mpv({DbsIds(5, kImport, 77), DbsIds(5, kImport, 78), DbsIds(1, kA, 100), DbsIds(5, 41, 1)}, out);
    EXPECT_EQ(out, (std::vector<MpvIds>{MpvIds(2, 2, 2, 2), MpvIds(5, kImport, 4, 1), MpvIds(5, kImport, 2, 8),
                                        MpvIds(5, kImport, 4, 0), MpvIds(1, kA, 3, 9), MpvIds(1, kA, 3, 10)}));
}

TEST_F(ConvertTest, SlotsReopenOnlyOnAChangeOfSheet)
{
    const auto other = dir / "X/tie_2_m2d.tth";
    writeIntTable(other, 3, 1, {{{5, 3, 9}, {301}}});
    const MpvIdsEx a = entity(5, kA, 3, 9, 0x18);
    const MpvIdsEx b = entity(5, kB, 3, 9, 0x18);

    // A, A: the table stays open, so a file replaced in between is not seen.
    EXPECT_EQ(rows(a), (std::vector<DbsIds>{DbsIds(5, kA, 300)}));
    replaceFile(other, dir / "A/tie_2_m2d.tth");
    EXPECT_EQ(rows(a), (std::vector<DbsIds>{DbsIds(5, kA, 300)}));
    // A, B, A: each change of sheet reopens.
    EXPECT_EQ(rows(b), (std::vector<DbsIds>{DbsIds(5, kB, 900)}));
    EXPECT_EQ(rows(a), (std::vector<DbsIds>{DbsIds(5, kA, 301)}));

    // free keeps the folders and reopens on the next conversion.
    writeIntTable(other, 3, 1, {{{5, 3, 9}, {302}}});
    replaceFile(other, dir / "A/tie_2_m2d.tth");
    conv.free();
    EXPECT_TRUE(conv.isInited());
    EXPECT_EQ(rows(a), (std::vector<DbsIds>{DbsIds(5, kA, 302)}));

    // A copy has the folders but none of the open tables.
    Convert copy(conv);
    EXPECT_TRUE(copy.isInited());
    std::vector<DbsIds> out;
    copy.mpv2dbs({b}, out);
    EXPECT_EQ(out, (std::vector<DbsIds>{DbsIds(5, kB, 900)}));
    EXPECT_FALSE(Convert().isInited());
}

TEST_F(ConvertTest, HouseNumbers)
{
    std::vector<std::wstring> out{L"old"};
    conv.mpv2txtRoutable(entity(1, kA, 3, 9, 0x1C), out);
    EXPECT_EQ(out, (std::vector<std::wstring>{L"12a", L"14"}));
    conv.mpv2txtRoutable(entity(1, kA, 3, 8, 0x1C), out);
    EXPECT_TRUE(out.empty());
    // Without the upper-half flag nothing is opened: sheet B has no house-number files.
    out = {L"old"};
    conv.mpv2txtRoutable(entity(1, kB, 3, 9, 0x0C), out);
    EXPECT_TRUE(out.empty());

    // A sheet whose code book is damaged fails every time and never answers with another
    // sheet's numbers.
    orbisk::test::writeFile(dir / "B/house_number.tcb", "damaged");
    writeHouseNumbers(dir / "X", {{{3, 9}, L"99"}});
    std::filesystem::rename(dir / "X/tie_3_m2h.tth", dir / "B/tie_3_m2h.tth");
    EXPECT_ANY_THROW(conv.mpv2txtRoutable(entity(1, kB, 3, 9, 0x1C), out));
    EXPECT_ANY_THROW(conv.mpv2txtRoutable(entity(1, kB, 3, 9, 0x1C), out));
    conv.mpv2txtRoutable(entity(1, kA, 3, 9, 0x1C), out);
    EXPECT_EQ(out, (std::vector<std::wstring>{L"12a", L"14"}));
}

TEST(ConvertRouting, RoutingIdentifiersNeedNoTables)
{
    Convert conv;
    std::vector<MpvIds> mpv{MpvIds(9, 9, 9, 9)};
    conv.rtg2mpv({RtgIds(7, 3, 9)}, mpv);
    EXPECT_EQ(mpv, (std::vector<MpvIds>{MpvIds(1, 7, 3, 9)}));
    std::vector<RtgIds> rtg{RtgIds(1, 1, 1)};
    conv.mpv2rtg({MpvIds(2, 7, 3, 9), MpvIds(1, 7, 3, 9)}, rtg);
    EXPECT_EQ(rtg, (std::vector<RtgIds>{RtgIds(7, 3, 9)}));
}

} // namespace
