/*
 * Checks how velm::SysInfo looks up values in a registry kept as a text file of sections. A test
 * writes registry.ini into a temporary folder, which ORBISK_REGISTRY names, then picks a set with
 * setDefaultProductId and reads its values. Whatever cannot be found or read comes back as an
 * empty string, so the log is what tells a missing store or a malformed line from a missing value.
 */
#include "common/sys_info.h"
#include "log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using orbisk::test::ScopedEnv;
using orbisk::test::TempDir;
using orbisk::test::writeFile;

namespace {

class SysInfoTest : public ::testing::Test {
protected:
    void store(const std::string& text) { writeFile(m_dir / "registry.ini", text); }
    velm::SysInfo info;
    TempDir m_dir;
    // Must stay below m_dir: members are initialised in the order of their declaration, and this
    // one needs the folder's path.
    ScopedEnv m_env{"ORBISK_REGISTRY", (m_dir / "registry.ini").string()};
};

} // namespace

TEST_F(SysInfoTest, ReadsTheValuesOfTheNamedSet)
{
    store("\xEF\xBB\xBF; configuration sets\n"
          "[SOFTWARE\\Velmora\\Set\\Orbisk 8]\n"
          "Atlas = /srv/atlas/Praha \n"
          "major_ver=8\r\n"
          "title=\"  spaced  \"\n"
          "[software\\velmora\\set\\Other]\n"
          "Atlas=/elsewhere\n");
    info.setDefaultProductId(L"Orbisk 8");
    EXPECT_EQ(info.readProductKey(L"Atlas"), L"/srv/atlas/Praha");
    EXPECT_EQ(info.readProductKey(L"MAJOR_VER"), L"8");
    EXPECT_EQ(info.readProductKey(L"title"), L"  spaced  ");
    EXPECT_EQ(info.readProductKey(L"minor_ver"), L"");
    // Neither the id "other" nor the lower-case heading matches the usual spelling, yet the set is
    // found: section names ignore letter case.
    info.setDefaultProductId(L"other");
    EXPECT_EQ(info.readProductKey(L"Atlas"), L"/elsewhere");
}

TEST_F(SysInfoTest, WithoutAProductIdReadsTheParentOfAllSets)
{
    // Without an id the key path ends in a backslash, and so does the heading that holds the
    // parent's values.
    store("[SOFTWARE\\Velmora\\Set\\]\nAtlas=/parent\n[SOFTWARE\\Velmora\\Set\\x]\nAtlas=/child\n");
    EXPECT_EQ(info.keyPath(), L"SOFTWARE\\Velmora\\Set\\");
    EXPECT_EQ(info.readProductKey(L"Atlas"), L"/parent");
}

TEST_F(SysInfoTest, MissingSetValueOrStoreReadsEmpty)
{
    store("[SOFTWARE\\Velmora\\Set\\A]\nAtlas=/a\n");
    info.setDefaultProductId(L"B");
    EXPECT_EQ(info.readProductKey(L"Atlas"), L"");
    info.setDefaultProductId(L"A");
    EXPECT_EQ(info.readProductKey(L"maps"), L"");

    LogCapture capture;
    // The store's path is taken from the environment at the time of reading, so info follows this
    // change although it was built earlier.
    ScopedEnv noStore("ORBISK_REGISTRY", (m_dir / "absent.ini").string());
    EXPECT_EQ(info.readProductKey(L"Atlas"), L"");
    EXPECT_THAT(capture.text(), ::testing::HasSubstr("absent.ini' cannot be read"));
}

TEST_F(SysInfoTest, OverlongValuesReadEmpty)
{
    // 4095 characters is the longest value returned; one more gives an empty string, not a cut
    // one.
    store("[SOFTWARE\\Velmora\\Set\\A]\nlong=" + std::string(5000, 'v') + "\nfits=" + std::string(4095, 'v') +
          "\nbarely=" + std::string(4096, 'v') + "\n");
    info.setDefaultProductId(L"A");
    EXPECT_EQ(info.readProductKey(L"long"), L"");
    EXPECT_EQ(info.readProductKey(L"fits").size(), 4095u);
    EXPECT_EQ(info.readProductKey(L"barely"), L"");
}

TEST_F(SysInfoTest, MalformedLinesAreLoggedAndSkipped)
{
    store("[SOFTWARE\\Velmora\\Set\\A]\ngarbage line\n[broken\nAtlas=/a\n\x01\x02\x03\n");
    info.setDefaultProductId(L"A");
    LogCapture capture;
    EXPECT_EQ(info.readProductKey(L"Atlas"), L"");  // "[broken" left the set's section
    EXPECT_THAT(capture.text(), ::testing::HasSubstr("malformed line 2: garbage line"));
    EXPECT_THAT(capture.text(), ::testing::HasSubstr("malformed line 3: [broken"));
}
