// A rewrite of a day that fails on the disk leaves the old day as it was: the new day is written
// beside it and put in its place only once complete.

#include "tests/common/disk_faults.h"
#include "tests/common/log_capture.h"
#include "tests/vhl/vhl_day.h"
#include "tests/vhl/vhl_fixtures.h"

#include <gtest/gtest.h>

namespace {

using vhl::VhlData;
using vhl::VhlFile;

class VhlRewriteFaults : public VhlDay {
protected:
    void SetUp() override
    {
        VhlDay::SetUp();
        ASSERT_TRUE(m_file.open(folder(), kDay, false, true, false));
        for (unsigned k = 0; k < 400; ++k)
            m_old.push_back(vhl_fixtures::record(kDay, velm::Time(1, k / 60, k % 60), static_cast<int>(k)));
        ASSERT_TRUE(m_file.merge(m_old.data(), static_cast<unsigned>(m_old.size())));
        m_oldBytes = orbisk::test::readFile(dayPath());
        for (unsigned k = 0; k < 400; ++k)
            m_new.push_back(vhl_fixtures::record(kDay, velm::Time(2, k / 60, k % 60), static_cast<int>(k)));
    }

    // The merge fails, the day on the disk is the old one and nothing else lies beside it.
    void expectOldDayKept()
    {
        LogCapture log;
        EXPECT_FALSE(m_file.merge(m_new.data(), static_cast<unsigned>(m_new.size())));
        EXPECT_NE(log.text().find("Failed to write VHL data"), std::string::npos) << log.text();
        EXPECT_EQ(m_file.vhlDataCount(), 0u) << "a failed rewrite leaves the file closed";
        EXPECT_EQ(VhlFile::vhlDataBufferUsed(), 800u) << "the records stay in the shared buffer";
        EXPECT_EQ(orbisk::test::readFile(dayPath()), m_oldBytes);
        EXPECT_EQ(folderEntries(), std::vector<std::string>{"20240501.vhl"});
    }

    VhlFile m_file;
    std::vector<VhlData> m_old;
    std::vector<VhlData> m_new;
    std::string m_oldBytes;
};

TEST_F(VhlRewriteFaults, AFullDiskKeepsTheOldDay)
{
    DiskFaults faults("_vhl-");
    faults.writeBudget = 5000;
    expectOldDayKept();
}

TEST_F(VhlRewriteFaults, AFailedFlushToTheDiskKeepsTheOldDay)
{
    DiskFaults faults("_vhl-");
    faults.failSync = true;
    expectOldDayKept();
}

TEST_F(VhlRewriteFaults, AFailedRenameKeepsTheOldDayAndTheNextMergeSucceeds)
{
    {
        DiskFaults faults("_vhl-");
        faults.failRename = true;
        expectOldDayKept();
    }
    // The vehicle opens the day again and merges anew.
    ASSERT_TRUE(m_file.open(folder(), kDay, false, true, false));
    ASSERT_TRUE(m_file.merge(m_new.data(), static_cast<unsigned>(m_new.size())));
    EXPECT_EQ(m_file.vhlDataCount(), 800u);
    EXPECT_EQ(std::filesystem::file_size(dayPath()), 79u + 800 * 25);
}

} // namespace
