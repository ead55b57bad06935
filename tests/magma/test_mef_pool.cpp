// Plot slots that live for two passes, the shared buffer, and the one open sheet file.

#include "magma/mef_pool.h"
#include "magma/mef_sheet.h"
#include "magma/mef_writer.h"
#include "tests/common/log_capture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Runs the plot cache of MefPool against real sheet files. The fixture writes two sheets with the
// same content and opens the index of a.mef; a test takes a driver from the pool, brackets its
// loads between begin and end, and reads records back. Icons carry their plot number as model, so
// the first record tells which plot a driver stands on, while openCount tells file reads from hits
// in memory.
filedriver::FilePath wide(const std::filesystem::path& path)
{
    return filedriver::FilePath(path.wstring());
}

// A sheet of seven plots of icons; plot 6 is much larger than the others.
class MefPoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"a.mef", "b.mef"}) {
            magma::MefWriter writer(dmIcon, 3, 0);
            for (int plot = 0; plot < 7; ++plot)
                for (int i = 0; i < (plot == 6 ? 400 : 3); ++i)
                    writer.addIcon(plot, static_cast<std::uint8_t>(plot),
                                   TmPoint<int>(plot * 100000 + i * 640, i * 320));
            writer.write(wide(m_dir / name));
        }
        ASSERT_TRUE(m_sheet.open(wide(m_dir / "a.mef")));
    }

    // Takes the plot's byte range from the index of a.mef and loads it as sheet 0, the number find
    // must be given too.
    bool load(magma::MefDriver& driver, int plot)
    {
        std::uint32_t offset = 0, size = 0;
        m_sheet.index().plotRange(plot, offset, size);
        return driver.load(0, plot, offset, size, m_sheet.path());
    }

    // Consumes one record, so it gives the first one only straight after a load or a find; -1
    // means no icon was left.
    int firstModel(magma::MefDriver& driver)
    {
        magma::MefRecord record;
        return driver.nextRecord(dmIcon, record) ? record.m_model : -1;
    }

    orbisk::test::TempDir m_dir;
    magma::MefSheet m_sheet;
    magma::MefPool m_pool;
};

} // namespace

TEST_F(MefPoolTest, SlotsKeepAPlotForTheNextPassAndFreeItAfter)
{
    magma::MefDriver& driver = m_pool.addDriver(5, 3, 256);
    EXPECT_EQ(&m_pool.driver(5), &driver);
    EXPECT_NE(&m_pool.driver(6), &driver);

    driver.begin();
    for (int plot : {0, 1, 2})
        ASSERT_TRUE(load(driver, plot));
    driver.end();

    driver.begin(); // pass 2 uses plots 1 and 0
    // A find counts as a use: plots 1 and 0 are now marked for pass 2, which leaves plot 2 as the
    // oldest.
    ASSERT_TRUE(driver.find(0, 1));
    EXPECT_EQ(firstModel(driver), 1);
    EXPECT_TRUE(driver.find(0, 0)) << "a plot of the previous pass is still cached";
    driver.end();

    driver.begin(); // pass 3: plot 2 was last used in pass 1, its slot goes first
    ASSERT_TRUE(load(driver, 3));
    EXPECT_EQ(firstModel(driver), 3);
    EXPECT_FALSE(driver.find(0, 2));
    EXPECT_TRUE(driver.find(0, 1));
    EXPECT_TRUE(driver.find(0, 0));
    driver.end();
    // Pass 1 loaded three plots through one open and pass 3 one plot through another; pass 2 only
    // called find.
    EXPECT_EQ(m_pool.openCount(), 2) << "one open per pass that read";
}

TEST_F(MefPoolTest, AFailedLoadNamesNoSlotAndNoPlot)
{
    magma::MefDriver& driver = m_pool.addDriver(5, 1, 256);
    driver.begin();
    ASSERT_TRUE(load(driver, 0));
    driver.end();
    // An empty pass still counts: plot 0, used in pass 1, is kept through pass 2 and its slot can
    // be reused in pass 3.
    driver.begin();
    driver.end();
    driver.begin(); // plot 0's slot is free again, and the failed load below takes it
    LogCapture log;
    EXPECT_FALSE(driver.load(0, 1, 0, 64, wide(m_dir / "missing.mef")));
    EXPECT_EQ(driver.currentSheet(), -1);
    EXPECT_FALSE(driver.find(0, 1));
    // The only slot was given up to the failed load, so the old plot must not answer from it
    // either.
    EXPECT_FALSE(driver.find(0, 0));
    driver.end();
}

TEST_F(MefPoolTest, LargePlotsGoThroughTheSharedBufferUncached)
{
    magma::MefDriver& driver = m_pool.addDriver(5, 3, 256);
    driver.begin();
    ASSERT_TRUE(load(driver, 6));
    EXPECT_EQ(firstModel(driver), 6);
    EXPECT_TRUE(driver.find(0, 6)) << "the current plot";
    ASSERT_TRUE(load(driver, 0));
    EXPECT_FALSE(driver.find(0, 6));
    EXPECT_TRUE(driver.find(0, 0));
    driver.end();
    EXPECT_GE(m_pool.weight(), driver.weight() + 4096);
    m_pool.suspend();
    EXPECT_EQ(driver.weight(), sizeof driver);
}

TEST_F(MefPoolTest, FindRewindsTheCurrentPlotWithoutReading)
{
    magma::MefDriver& driver = m_pool.driver(0);
    driver.begin();
    ASSERT_TRUE(load(driver, 6));
    magma::MefRecord record;
    int count = 0;
    // Runs past the last record, so the find below has to go back to the start for firstModel to
    // give 6 and not -1.
    while (driver.nextRecord(dmIcon, record))
        ++count;
    EXPECT_EQ(count, 400);
    const int opened = m_pool.openCount();
    ASSERT_TRUE(driver.find(0, 6));
    EXPECT_EQ(firstModel(driver), 6);
    EXPECT_EQ(m_pool.openCount(), opened);
    driver.end();
    EXPECT_FALSE(driver.find(0, 6)) << "after the pass only slots answer, and this driver has none";
}

TEST_F(MefPoolTest, OneFileStaysOpenDuringAPass)
{
    std::uint8_t bytes[4];
    m_pool.setKeepOpen(true);
    ASSERT_TRUE(m_pool.read(bytes, 0, 4, wide(m_dir / "a.mef")));
    // Same path as before, so the open file serves this read at another offset; b.mef then takes
    // its place, as only one file is held.
    ASSERT_TRUE(m_pool.read(bytes, 6, 4, wide(m_dir / "a.mef")));
    EXPECT_EQ(m_pool.openCount(), 1);
    ASSERT_TRUE(m_pool.read(bytes, 0, 4, wide(m_dir / "b.mef")));
    EXPECT_EQ(m_pool.openCount(), 2);
    EXPECT_EQ(m_pool.openPath(), wide(m_dir / "b.mef"));
    m_pool.setKeepOpen(false);
    EXPECT_FALSE(m_pool.fileOpen());

    LogCapture log;
    EXPECT_FALSE(m_pool.read(bytes, 0, 4, wide(m_dir / "missing.mef")));
    EXPECT_FALSE(m_pool.fileOpen());
    EXPECT_TRUE(m_pool.openPath().empty());
    EXPECT_NE(log.text().find("MefPool"), std::string::npos);
    EXPECT_FALSE(m_pool.read(bytes, 1u << 20, 4, wide(m_dir / "a.mef"))) << "past the end of the file";

    // Paths are not cut at any length.
    const auto deep = m_dir / std::string(200, 'd') / std::string(200, 'e');
    // The two folder names alone add 400 characters, well over the classic Windows path limit of
    // 260.
    std::filesystem::create_directories(deep);
    std::filesystem::copy_file(m_dir / "a.mef", deep / "a.mef");
    const std::uint8_t format[4] = {5, 0, 0, 0};
    ASSERT_TRUE(m_pool.read(bytes, 0, 4, wide(deep / "a.mef")));
    EXPECT_EQ(std::memcmp(bytes, format, 4), 0);
}
