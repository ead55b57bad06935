// The identifier file "id.map" of a data set.

#include "atlas/id_map_generator.h"
#include "tests/common/disk_faults.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace {

using orbisk::test::readFile;
using orbisk::test::TempDir;

// Vendor, caption and date are fixed, so the texts differ only by the arguments. A second call
// with the same folder replaces the file of the first.
std::string written(const TempDir& dir, const std::wstring& sheetId, IdMapGenerator::SheetPurpose purpose,
                    const TmRect<int>& boundary)
{
    // An ASSERT macro cannot be used here, because it returns without a value and this function
    // returns a string.
    EXPECT_TRUE(IdMapGenerator::save6(dir.path().wstring(), 7, sheetId, L"Caption", purpose, boundary,
                                      velm::Date(2026, 3, 10)));
    return readFile(dir / "id.map");
}

TEST(IdMap, WritesTheDataSetsValues)
{
    TempDir dir;
    // A rectangle of four zeros is a real boundary and has to be written; only the default
    // rectangle used further down means that there is none.
    const std::string text = written(dir, L"cz", IdMapGenerator::PurposeRegion, TmRect<int>(0, 0, 0, 0));
    // The version is made of the date digits and a final 0: 2026, 03, 10 and 0 give 202603100.
    for (const char* part : {"<map_export>", "<purpose>region</purpose>", "<version>202603100</version>",
                             "<data_version>28</data_version>", "<data_vendor_id>7</data_vendor_id>", "<id>cz</id>",
                             "<caption>Caption</caption>", "<boundary>0,0,0,0</boundary>"})
        EXPECT_NE(text.find(part), std::string::npos) << part;

    const std::string import = written(dir, L"import", IdMapGenerator::PurposeNone, TmRect<int>());
    EXPECT_NE(import.find("<data_version>1000</data_version>"), std::string::npos);
    // For PurposeNone and the default rectangle the elements are left out altogether.
    EXPECT_EQ(import.find("purpose"), std::string::npos);
    EXPECT_EQ(import.find("boundary"), std::string::npos);
    EXPECT_EQ(import.find("<id>cz</id>"), std::string::npos) << "replaced, not appended to";
    // The search text has no closing bracket, so either way of writing an empty element matches.
    EXPECT_NE(written(dir, L"", static_cast<IdMapGenerator::SheetPurpose>(99), TmRect<int>()).find("<purpose"),
              std::string::npos)
        << "a purpose without text is written empty";
}

TEST(IdMap, FoldersInEitherSeparatorAreOneFolderAndAreMadeWhenMissing)
{
    TempDir dir;
    const std::wstring windows = dir.path().wstring() + L"\\new\\sub";
    // name6() does more than build the name: the folder check below holds before anything has been
    // saved.
    EXPECT_EQ(IdMapGenerator::name6(windows), dir.path().wstring() + L"/new/sub/id.map");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "new" / "sub"));
    ASSERT_TRUE(IdMapGenerator::save6(windows, 0, L"x", L"", IdMapGenerator::PurposeNone, TmRect<int>(), velm::Date()));
    EXPECT_TRUE(std::filesystem::exists(dir / "new" / "sub" / "id.map"));
}

TEST(IdMap, AFailedSaveKeepsTheOldFile)
{
    TempDir dir;
    const std::string before = written(dir, L"cz", IdMapGenerator::PurposeRegion, TmRect<int>());
    DiskFaults faults(dir.path().string());
    faults.writeBudget = 20;
    // save6() reports a failed write by returning false, so a caller that ignores the result will
    // not notice it.
    EXPECT_FALSE(IdMapGenerator::save6(dir.path().wstring(), 1, L"de", L"", IdMapGenerator::PurposeRegion,
                                       TmRect<int>(), velm::Date(2026, 1, 1)));
    EXPECT_EQ(readFile(dir / "id.map"), before);
}

} // namespace
