/*
 * Checks how FilePath compares, completes, splits and normalises paths given as wide text. The
 * tests build paths from literals and compare the results with exact text. Splitting and
 * completing accept both kinds of slash and keep those they were given, while normalising rewrites
 * forward slashes.
 */
#include "common/filedriver/file_path.h"

#include <gtest/gtest.h>

using filedriver::FilePath;

namespace {

struct PathCase {
    const wchar_t* path;
    const wchar_t* expected;
};

} // namespace

TEST(FilePath, KeepsItsTextAndComparesExactly)
{
    const FilePath path(L"Maps\\Praha.mca");
    EXPECT_TRUE(path == L"Maps\\Praha.mca");
    EXPECT_TRUE(path == std::wstring(L"Maps\\Praha.mca"));
    EXPECT_TRUE(path != L"maps\\praha.mca");
    EXPECT_TRUE(path != L"Maps/Praha.mca");
    // Null is accepted and compares equal to empty text.
    EXPECT_TRUE(FilePath(static_cast<const wchar_t*>(nullptr)) == L"");
    EXPECT_TRUE(path.fileNameContainsPath());
    EXPECT_TRUE(FilePath(L"a/b").fileNameContainsPath());
    EXPECT_FALSE(FilePath(L"ab").fileNameContainsPath());
}

TEST(FilePath, CompleteDirectoryName)
{
    // Trailing spaces go first, then a backslash is added unless a slash of either kind already
    // ends the text. So "maps  " gains one, but "maps/  " keeps its own slash.
    for (const PathCase& c : std::initializer_list<PathCase>{
             {L"", L"\\"},
             {L"maps", L"maps\\"},
             {L"maps  ", L"maps\\"},
             {L"maps\\", L"maps\\"},
             {L"maps/", L"maps/"},
             {L"maps/  ", L"maps/"},
         })
        EXPECT_EQ(FilePath(c.path).completeDirectoryName(), c.expected);
}

TEST(FilePath, ExtractFilePath)
{
    // The cut falls after the last separator of either kind. Without one the result names the
    // current directory, so a file name can still be appended.
    for (const PathCase& c : std::initializer_list<PathCase>{
             {L"roads.dat", L".\\"},
             {L"maps\\roads.dat", L"maps\\"},
             {L"a/b\\c.txt", L"a/b\\"},
             {L"maps/", L"maps/"},
         })
        EXPECT_EQ(FilePath(c.path).extractFilePath(), c.expected);
}

TEST(FilePath, ExtractFileNameAndExtension)
{
    const FilePath twoDots(L"maps\\roads.v2.dat");
    EXPECT_EQ(twoDots.extractFileName(false), L"roads.v2.dat");
    // With true, only the text from the last dot on is dropped.
    EXPECT_EQ(twoDots.extractFileName(true), L"roads.v2");
    EXPECT_EQ(twoDots.extractFileExtension(), L"dat");
    EXPECT_EQ(FilePath(L"maps\\").extractFileName(false), L"");
    EXPECT_EQ(FilePath(L"noext").extractFileName(true), L"noext");
    EXPECT_EQ(FilePath(L"noext").extractFileExtension(), L"");
    // A dot in a folder counts when the name has none, separators included.
    EXPECT_EQ(FilePath(L"maps.old\\roads").extractFileExtension(), L"old\\roads");
}

TEST(FilePath, NormaliseTurnsSlashesIntoBackslashes)
{
    EXPECT_EQ(FilePath(L"a/b\\c/d").normaliseFilePath(), L"a\\b\\c\\d");
}
