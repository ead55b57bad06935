// A vehicle's history: new positions wait in the downloads file beside the day files until they
// are merged; merging, the day list, reading days and ranges, the newest position, and the
// guarantees that no downloaded position is lost (a day that cannot be written, a killed
// process) and that readers of the shared record buffer cannot deadlock with merging.

#include "common/platform/file.h"
#include "tests/common/disk_faults.h"
#include "tests/common/log_capture.h"
#include "tests/support/test_support.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "vhl/vhl_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <future>
#include <mutex>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using vehicle_fixture::record;
using vehicle_fixture::TestVehicle;
using vhl::VhlData;

namespace {

const velm::Date kDay1(2024, 3, 9);
const velm::Date kDay2(2024, 3, 10);

class VehicleHistory : public ::testing::Test {
protected:
    std::wstring root() const { return (m_dir.path() / "").wstring(); }
    // The folder as the operating system names it (the system's paths may end in '\\').
    fs::path folder(std::uint32_t id = 7) const
    {
        std::wstring path = TestVehicle::vhlFilesPath(root(), id);
        std::replace(path.begin(), path.end(), L'\\', L'/');
        return fs::path(path);
    }
    fs::path downloads(std::uint32_t id = 7) const { return folder(id) / "downloads.vhd"; }
    // The day files and the downloads file in the vehicle's folder.
    std::vector<std::string> entries(std::uint32_t id = 7) const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder(id), error))
            if (entry.path().extension() == ".vhl" || entry.path().extension() == ".vhd")
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<velm::Date> days(const TestVehicle& vehicle) const
    {
        std::vector<velm::Date> list;
        vehicle.vhlFilesList(list);
        return list;
    }

    orbisk::test::TempDir m_dir;
};

// Records of one day, one a second from the time given.
std::vector<VhlData> seconds(const velm::Date& day, unsigned hour, unsigned count)
{
    std::vector<VhlData> records;
    for (unsigned k = 0; k < count; ++k)
        records.push_back(record(day, velm::Time(hour + k / 3600, k / 60 % 60, k % 60), static_cast<int>(k)));
    return records;
}

// The images of one record of each date, back to back, as the downloads file holds them.
std::string images(std::initializer_list<velm::Date> dates)
{
    std::string bytes;
    unsigned char image[VhlData::kImageSize];
    for (const velm::Date& date : dates) {
        record(date, velm::Time(1, 0, 0)).toImage(image);
        bytes.append(reinterpret_cast<const char*>(image), sizeof image);
    }
    return bytes;
}

} // namespace

TEST_F(VehicleHistory, NewPositionsWaitInTheDownloadsFileUntilMerged)
{
    TestVehicle vehicle(7, root());
    EXPECT_TRUE(vehicle.newVhlData(record(kDay1, velm::Time(10, 0, 0))));
    EXPECT_TRUE(vehicle.newVhlData(seconds(kDay1, 11, 3)));
    EXPECT_TRUE(vehicle.hasUnmergedVhlData());
    EXPECT_EQ(fs::file_size(downloads()), 4 * VhlData::kImageSize);
    EXPECT_EQ(vehicle.vhlDataCount(kDay1), 0u);
    EXPECT_TRUE(vehicle.mergeNewVhlData());
    EXPECT_FALSE(vehicle.hasUnmergedVhlData());
    EXPECT_EQ(entries(), std::vector<std::string>{"20240309.vhl"});
    EXPECT_EQ(vehicle.vhlDataCount(kDay1), 4u);
    EXPECT_TRUE(vehicle.mergeNewVhlData()) << "nothing to merge";

    ASSERT_TRUE(vehicle.newVhlData(record(kDay1, velm::Time(12, 0, 0))));
    vehicle.discardNewVhlData();
    EXPECT_FALSE(vehicle.hasUnmergedVhlData());
    EXPECT_FALSE(fs::exists(downloads()));
    EXPECT_TRUE(vehicle.mergeNewVhlData());
    EXPECT_EQ(vehicle.vhlDataCount(kDay1), 4u);
    // A downloads file that went missing behind the vehicle's back leaves nothing to wait for.
    ASSERT_TRUE(vehicle.newVhlData(record(kDay1, velm::Time(12, 0, 0))));
    fs::remove(downloads());
    EXPECT_TRUE(vehicle.mergeNewVhlData());
    EXPECT_FALSE(vehicle.hasUnmergedVhlData());
}

TEST_F(VehicleHistory, RefusedRecordsAreNotKept)
{
    TestVehicle vehicle(7, root());
    VhlData noCoordinate = record(kDay1, velm::Time(1, 0, 0));
    noCoordinate.invalidateCoordinate();
    VhlData noTime = record(kDay1, velm::Time());
    EXPECT_FALSE(vehicle.newVhlData(noCoordinate));
    EXPECT_FALSE(vehicle.newVhlData(noTime));
    EXPECT_FALSE(vehicle.newVhlData(record(velm::Date(), velm::Time(1, 0, 0))));
    const std::vector<VhlData> impossible = {record(velm::Date(2024, 13, 1), velm::Time(1, 0, 0)),
                                             record(kDay1, velm::Time(24, 0, 0)),
                                             record(velm::Date(2024, 3, 0), velm::Time(1, 0, 0)),
                                             record(kDay1, velm::Time(1, 60, 0)),
                                             record(kDay1, velm::Time(1, 0, 60)),
                                             record(velm::Date(0, 3, 9), velm::Time(1, 0, 0))};
    EXPECT_FALSE(vehicle.newVhlData(impossible));
    EXPECT_FALSE(vehicle.hasUnmergedVhlData());
    // One good record among them is kept alone.
    std::vector<VhlData> mixed = impossible;
    mixed.push_back(record(kDay1, velm::Time(2, 0, 0)));
    EXPECT_TRUE(vehicle.newVhlData(mixed));
    EXPECT_EQ(fs::file_size(downloads()), VhlData::kImageSize);

    TestVehicle dropping(8, root());
    dropping.setUseTempFile(false);
    EXPECT_TRUE(dropping.newVhlData(record(kDay1, velm::Time(1, 0, 0))));
    EXPECT_FALSE(dropping.hasUnmergedVhlData());
    EXPECT_FALSE(fs::exists(downloads(8)));
}

TEST_F(VehicleHistory, RecordsAcrossMidnightGoToTwoDaysAndMergingTwiceAddsNothing)
{
    TestVehicle vehicle(7, root());
    const std::vector<VhlData> batch = {record(kDay1, velm::Time(23, 59, 59)), record(kDay2, velm::Time(0, 0, 1)),
                                        record(kDay1, velm::Time(23, 59, 58))};
    ASSERT_TRUE(vehicle.newVhlData(batch));
    ASSERT_TRUE(vehicle.mergeNewVhlData());
    EXPECT_EQ(days(vehicle), (std::vector<velm::Date>{kDay1, kDay2}));
    EXPECT_EQ(vehicle.vhlDataCount(kDay1), 2u);
    EXPECT_EQ(vehicle.vhlDataCount(kDay2), 1u);
    VhlData first;
    ASSERT_TRUE(vehicle.vhlDataFirst(kDay1, first, false));
    EXPECT_EQ(first.time(), velm::Time(23, 59, 58)) << "the day is kept in time order";

    ASSERT_TRUE(vehicle.newVhlData(batch));
    ASSERT_TRUE(vehicle.mergeNewVhlData());
    EXPECT_EQ(vehicle.vhlDataCount(kDay1), 2u);
    EXPECT_EQ(vehicle.vhlDataCount(kDay2), 1u);
}

TEST_F(VehicleHistory, DownloadsLeftByAnEarlierRunAreMergedWhenTheVehicleIsMade)
{
    {
        TestVehicle vehicle(7, root());
        ASSERT_TRUE(vehicle.newVhlData(seconds(kDay1, 8, 10)));
        // The process ends here without merging.
    }
    ASSERT_TRUE(fs::exists(downloads()));
    // A cut-off record at the end (a write cut short) is ignored.
    {
        std::string bytes = orbisk::test::readFile(downloads());
        orbisk::test::writeFile(downloads(), bytes + std::string(20, '\x01'));
    }
    const TestVehicle restarted(7, root());
    EXPECT_FALSE(restarted.hasUnmergedVhlData());
    EXPECT_EQ(const_cast<TestVehicle&>(restarted).vhlDataCount(kDay1), 10u);
    EXPECT_EQ(entries(), std::vector<std::string>{"20240309.vhl"});
}

TEST_F(VehicleHistory, DownloadsWithoutAUsableDateMergeNothingAndDisappear)
{
    fs::create_directories(folder());
    orbisk::test::writeFile(downloads(), images({velm::Date(), velm::Date(2024, 2, 31), velm::Date(9999, 1, 1)}));
    LogCapture log;
    TestVehicle vehicle(7, root());
    EXPECT_FALSE(vehicle.hasUnmergedVhlData());
    EXPECT_TRUE(entries().empty());
    EXPECT_TRUE(days(vehicle).empty());
}

// Damage and random bytes in the downloads file: a record whose time no unit can have sent is
// skipped and makes no day; the skips are told in one log line, not one line each.
TEST_F(VehicleHistory, RecordsOfImplausibleTimesAreSkippedCountedOnceAndMakeNoDay)
{
    fs::create_directories(folder());
    std::mt19937 random(6);
    std::string bytes(2u << 20, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    const unsigned nextYear = velm::DateTime::currentUtcDateTime().date().year() + 1;
    bytes += images({kDay1, velm::Date(1623, 5, 1), velm::Date(1979, 12, 31), velm::Date(nextYear + 1, 1, 1),
                     velm::Date(1980, 1, 1), velm::Date(nextYear, 12, 31)});
    orbisk::test::writeFile(downloads(), bytes);
    LogCapture log;
    TestVehicle vehicle(7, root());
    EXPECT_FALSE(vehicle.hasUnmergedVhlData());
    const std::string last = std::to_string(nextYear) + "1231.vhl";
    EXPECT_EQ(entries(), (std::vector<std::string>{"19800101.vhl", "20240309.vhl", last}));
    EXPECT_EQ(vehicle.vhlDataCount(kDay1), 1u);
    const std::string text = log.text();
    const std::size_t skipped = text.find(" skipped");
    ASSERT_NE(skipped, std::string::npos) << text;
    EXPECT_EQ(text.find(" skipped", skipped + 1), std::string::npos) << "one line for them all";
    EXPECT_NE(text.find(std::to_string((2u << 20) / VhlData::kImageSize + 3) + " records of the downloads file"),
              std::string::npos)
        << text;
    EXPECT_LT(std::count(text.begin(), text.end(), '\n'), 5) << text;
}

// A downloads file over 2 GiB (a size beyond 32 bits, injected) or one whose reading fails midway
// stays whole on the disk, and its positions reach their days once it reads.
TEST_F(VehicleHistory, ADownloadsFileIsRemovedOnlyOnceEveryRecordInItIsMerged)
{
    struct LargerDisk : DiskFaults {
        explicit LargerDisk(bool large) : DiskFaults("downloads.vhd"), m_large(large) {}
        void onSize(const std::string& path, std::int64_t& size) override
        {
            if (m_large && path.find(part()) != std::string::npos)
                size += std::int64_t{1} << 31;
        }
        bool m_large;
    };
    for (const bool large : {true, false}) {
        SCOPED_TRACE(large ? "beyond 2 GiB" : "a failing read");
        TestVehicle vehicle(large ? 7 : 8, root());
        ASSERT_TRUE(vehicle.newVhlData(seconds(kDay1, 8, 3)));
        const std::string before = orbisk::test::readFile(downloads(large ? 7 : 8));
        {
            LogCapture log;
            LargerDisk faults(large);
            if (!large)
                faults.readError = EIO;
            EXPECT_FALSE(vehicle.mergeNewVhlData());
        }
        EXPECT_TRUE(vehicle.hasUnmergedVhlData());
        ASSERT_EQ(orbisk::test::readFile(downloads(large ? 7 : 8)), before);
        EXPECT_EQ(vehicle.vhlDataCount(kDay1), 0u);
        EXPECT_TRUE(vehicle.mergeNewVhlData());
        EXPECT_EQ(vehicle.vhlDataCount(kDay1), 3u);
        EXPECT_FALSE(fs::exists(downloads(large ? 7 : 8)));
    }
}

// A fleet's first positions make each new vehicle's folder with one read of the vehicles folder,
// which holds hundreds of entries: every further read of it costs each new vehicle again.
TEST_F(VehicleHistory, EachNewVehicleFolderReadsTheVehiclesFolderOnce)
{
    struct FolderReads : DiskFaults {
        explicit FolderReads(fs::path counted) : m_counted(std::move(counted)) {}
        int onReadFolder(const std::string& folder) override
        {
            if (fs::path(folder).lexically_normal() == m_counted)
                ++reads;
            return 0;
        }
        fs::path m_counted;
        int reads = 0;
    };
    for (int k = 0; k < 300; ++k)
        fs::create_directories(folder(1000 + static_cast<std::uint32_t>(k)));
    constexpr std::uint32_t kNew = 20;
    std::vector<std::unique_ptr<TestVehicle>> fleet;
    for (std::uint32_t id = 1; id <= kNew; ++id)
        fleet.push_back(std::make_unique<TestVehicle>(id, root()));
    FolderReads reads((m_dir.path() / "").lexically_normal());
    for (auto& vehicle : fleet)
        ASSERT_TRUE(vehicle->newVhlData(record(kDay1, velm::Time(9, 0, 0))));
    EXPECT_EQ(entries(kNew).size(), 1u);
    EXPECT_LE(reads.reads, static_cast<int>(kNew));
}

TEST_F(VehicleHistory, ARunWhoseDayCannotBeWrittenWaitsForTheNextMerge)
{
    TestVehicle vehicle(7, root());
    ASSERT_TRUE(vehicle.newVhlData(seconds(kDay1, 8, 5)));
    ASSERT_TRUE(vehicle.newVhlData(seconds(kDay2, 9, 7)));
    {
        LogCapture log;
        DiskFaults faults("20240310");
        faults.failRename = true;
        EXPECT_FALSE(vehicle.mergeNewVhlData());
    }
    EXPECT_TRUE(vehicle.hasUnmergedVhlData());
    EXPECT_EQ(vehicle.vhlDataCount(kDay1), 5u);
    EXPECT_EQ(vehicle.vhlDataCount(kDay2), 0u);
    EXPECT_EQ(fs::file_size(downloads()), 7 * VhlData::kImageSize) << "only the failed run is kept";
    // New positions still join the kept ones.
    ASSERT_TRUE(vehicle.newVhlData(record(kDay2, velm::Time(12, 0, 0))));
    EXPECT_TRUE(vehicle.mergeNewVhlData());
    EXPECT_FALSE(vehicle.hasUnmergedVhlData());
    EXPECT_EQ(vehicle.vhlDataCount(kDay2), 8u);
}

TEST_F(VehicleHistory, AWriteCutShortIsReportedAndLaterRecordsStayAligned)
{
    TestVehicle vehicle(7, root());
    ASSERT_TRUE(vehicle.newVhlData(seconds(kDay1, 8, 2)));
    {
        LogCapture log;
        DiskFaults faults("downloads.vhd");
        faults.writeBudget = 40; // one whole record and 8 bytes of the next
        EXPECT_FALSE(vehicle.newVhlData(seconds(kDay1, 9, 2)));
    }
    ASSERT_TRUE(vehicle.newVhlData(seconds(kDay1, 10, 2)));
    ASSERT_TRUE(vehicle.mergeNewVhlData());
    EXPECT_EQ(vehicle.vhlDataCount(kDay1), 5u);
    VhlData last;
    ASSERT_TRUE(vehicle.vhlDataLast(kDay1, last, false));
    EXPECT_EQ(last, seconds(kDay1, 10, 2)[1]);
}

TEST_F(VehicleHistory, TheNewestPositionPrefersNewerUnmergedDownloads)
{
    TestVehicle vehicle(7, root());
    EXPECT_EQ(vehicle.vhlDataLast(false).status(), VhlData::kNoStatus) << "no history at all";
    EXPECT_FALSE(vehicle.vhlDataLast(false).coordinateValid());

    VhlData stored = record(kDay1, velm::Time(12, 0, 0), 1);
    ASSERT_TRUE(vehicle.newVhlData(stored));
    ASSERT_TRUE(vehicle.mergeNewVhlData());
    EXPECT_EQ(vehicle.vhlDataLast(false), stored);

    // An equally new download loses to the day file, a newer one wins.
    ASSERT_TRUE(vehicle.newVhlData(record(kDay1, velm::Time(12, 0, 0), 2)));
    EXPECT_EQ(vehicle.vhlDataLast(false).longitude(), 1);
    VhlData newer = record(kDay1, velm::Time(12, 0, 5), 3);
    newer.setStatusField(VhlData::StatusValidity, VhlData::StatusOff);
    ASSERT_TRUE(vehicle.newVhlData(newer));
    EXPECT_EQ(vehicle.vhlDataLast(false), newer);
    EXPECT_EQ(vehicle.vhlDataLast(true).longitude(), 1) << "only records marked valid";

    // Asked again after the history lost its newest record, it gives the one that is newest now.
    vehicle.discardNewVhlData();
    EXPECT_EQ(vehicle.vhlDataLast(false), stored);
    ASSERT_TRUE(vehicle.newVhlData(record(kDay1, velm::Time(11, 0, 0), 4)));
    ASSERT_TRUE(vehicle.mergeNewVhlData());
    EXPECT_EQ(vehicle.vhlDataLast(false), stored);
    ASSERT_TRUE(vehicle.deleteVhlData(kDay1, {1}));
    EXPECT_EQ(vehicle.vhlDataLast(false).longitude(), 4);
    EXPECT_EQ(vehicle.vhlDataLast(true).longitude(), 4);

    TestVehicle downloadsOnly(8, root());
    ASSERT_TRUE(downloadsOnly.newVhlData(newer));
    EXPECT_EQ(downloadsOnly.vhlDataLast(false), newer);
    EXPECT_EQ(downloadsOnly.vhlDataLast(true).status(), VhlData::kNoStatus);
}

TEST_F(VehicleHistory, RangeAccessHoldsTheSharedBufferUntilReleased)
{
    TestVehicle vehicle(7, root());
    ASSERT_TRUE(vehicle.newVhlData(seconds(kDay1, 8, 120)));
    ASSERT_TRUE(vehicle.mergeNewVhlData());

    const VhlData* first = nullptr;
    unsigned index = 999;
    EXPECT_EQ(vehicle.vhlDataGetAccess(kDay1, &first, velm::Time(8, 0, 30), velm::Time(8, 1, 9), &index), 40u);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(index, 30u);
    EXPECT_EQ(first[39].time(), velm::Time(8, 1, 9));
    // Another thread cannot load a day meanwhile.
    std::atomic<bool> loaded = false;
    std::thread other([&] {
        TestVehicle again(7, root());
        loaded = again.vhlDataCount(kDay1) == 120u;
    });
    EXPECT_FALSE(loaded);
    vehicle.vhlDataRealeaseAccess();
    other.join();
    EXPECT_TRUE(loaded);

    const struct {
        velm::Date day;
        velm::Time from, to;
    } empty[] = {{kDay2, velm::Time(0, 0, 0), velm::Time(23, 59, 59)},
                 {kDay1, velm::Time(8, 1, 0), velm::Time(8, 0, 0)},
                 {kDay1, velm::Time(9, 0, 0), velm::Time(10, 0, 0)}};
    for (const auto& c : empty) {
        first = reinterpret_cast<const VhlData*>(&index);
        index = 999;
        EXPECT_EQ(vehicle.vhlDataGetAccess(c.day, &first, c.from, c.to, &index), 0u);
        EXPECT_EQ(first, nullptr);
        EXPECT_EQ(index, 999u);
        vehicle.vhlDataRealeaseAccess();
    }
    EXPECT_EQ(vehicle.vhlDataInfo(kDay1, velm::Time(8, 1, 50), velm::Time(23, 0, 0), &index), 10u);
    EXPECT_EQ(index, 110u);
}

TEST_F(VehicleHistory, TheDayListHoldsOnlyFilesNamedByRealDates)
{
    fs::create_directories(folder());
    for (const char* name : {"20240309.vhl", "20231231.vhl", "20241301.vhl", "20240230.vhl", "2024039.vhl",
                             "2024030a.vhl", "notes.vhl", "20240310.txt"})
        orbisk::test::writeFile(folder() / name, "");
    const TestVehicle vehicle(7, root());
    EXPECT_EQ(days(vehicle), (std::vector<velm::Date>{velm::Date(2023, 12, 31), kDay1}));
}

TEST_F(VehicleHistory, DeletingRecordsRewritesTheDay)
{
    TestVehicle vehicle(7, root());
    ASSERT_TRUE(vehicle.newVhlData(seconds(kDay1, 8, 5)));
    ASSERT_TRUE(vehicle.mergeNewVhlData());
    EXPECT_TRUE(vehicle.deleteVhlData(kDay1, {}));
    EXPECT_TRUE(vehicle.deleteVhlData(kDay1, {0, 0}));
    EXPECT_EQ(vehicle.vhlDataCount(kDay1), 3u);
    VhlData found;
    unsigned index = 0;
    EXPECT_TRUE(vehicle.vhlDataAtTime(kDay1, velm::Time(8, 0, 2), found, index));
    EXPECT_EQ(index, 0u);
    EXPECT_FALSE(vehicle.vhlDataAtPosition(kDay1, 3, found));
    EXPECT_TRUE(vehicle.deleteVhlData(kDay2, {0})) << "a day without a file";
}

// Range readers take the shared buffer first; merging and the newest-position walk must take the
// locks in the same order, or these two threads wait for each other for ever.
TEST_F(VehicleHistory, ReadersOfRangesAndMergingShareOneLockOrder)
{
    TestVehicle vehicle(7, root());
    ASSERT_TRUE(vehicle.newVhlData(seconds(kDay1, 8, 50)));
    ASSERT_TRUE(vehicle.mergeNewVhlData());
    std::thread writer([&] {
        for (unsigned k = 0; k < 60; ++k) {
            vehicle.newVhlData(record(kDay2, velm::Time(1, k / 60, k % 60)));
            vehicle.vhlDataLast(true);
            vehicle.mergeNewVhlData();
        }
    });
    for (unsigned k = 0; k < 60; ++k) {
        const VhlData* first = nullptr;
        vehicle.vhlDataGetAccess(k % 2 ? kDay1 : kDay2, &first, velm::Time(0, 0, 0), velm::Time(23, 0, 0), nullptr);
        vehicle.vhlDataCount(kDay1);
        vehicle.vhlDataRealeaseAccess();
    }
    writer.join();
    EXPECT_EQ(vehicle.vhlDataCount(kDay2), 60u);
}

// Positions arriving on a unit's thread while the GUI thread merges: each one ends in its day
// exactly once, and nothing waits in the downloads after the last merge.
TEST_F(VehicleHistory, PositionsWrittenDuringMergesAreNeitherLostNorDoubled)
{
    TestVehicle vehicle(7, root());
    constexpr unsigned kCount = 400;
    std::atomic<bool> done{false};
    std::thread unit([&] {
        for (unsigned k = 0; k < kCount; ++k)
            EXPECT_TRUE(vehicle.newVhlData(record(kDay1, velm::Time(9, k / 60, k % 60), static_cast<int>(k))));
        done = true;
    });
    unsigned merges = 0;
    while (!done || merges == 0) {
        EXPECT_TRUE(vehicle.mergeNewVhlData());
        ++merges;
    }
    unit.join();
    EXPECT_TRUE(vehicle.mergeNewVhlData());
    EXPECT_FALSE(vehicle.hasUnmergedVhlData());
    EXPECT_FALSE(fs::exists(downloads()));
    ASSERT_EQ(vehicle.vhlDataCount(kDay1), kCount);
    for (unsigned k = 0; k < kCount; ++k) {
        VhlData stored;
        ASSERT_TRUE(vehicle.vhlDataAtPosition(kDay1, k, stored));
        EXPECT_EQ(stored.time(), velm::Time(9, k / 60, k % 60)) << k;
    }
}

// The child keeps merging a large download until the parent kills it; every position must then
// be in a day file or still in the downloads file, and the next start merges them all.
TEST_F(VehicleHistory, AProcessKilledDuringAMergeLosesNoPosition)
{
    constexpr unsigned kDays = 40;
    constexpr unsigned kPerDay = 1500;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        TestVehicle vehicle(7, root());
        for (unsigned d = 0; d < kDays; ++d)
            vehicle.newVhlData(seconds(kDay1 + static_cast<int>(d), 6, kPerDay));
        const char go = 'g';
        if (::write(ready[1], &go, 1) != 1)
            ::_exit(2);
        vehicle.mergeNewVhlData();
        // Killed before this, or merged in full: either way the check below must hold.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char go = 0;
    ASSERT_EQ(::read(ready[0], &go, 1), 1);
    ::close(ready[0]);
    // Wait until the merge has written some days (the downloads file is one entry), then kill it.
    int status = 0;
    while (entries().size() < 3 && ::waitpid(child, &status, WNOHANG) == 0)
        std::this_thread::yield();
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    TestVehicle restarted(7, root());
    EXPECT_FALSE(restarted.hasUnmergedVhlData());
    for (unsigned d = 0; d < kDays; ++d)
        EXPECT_EQ(restarted.vhlDataCount(kDay1 + static_cast<int>(d)), kPerDay) << "day " << d;
}

// A disk whose syncs in the vehicles' folders hold until released, as a busy disk holds them for
// seconds.
class SlowSyncs : public velm::platform::FileFaults {
public:
    SlowSyncs() : m_previous(velm::platform::setFileFaults(this)) {}
    ~SlowSyncs() override
    {
        release();
        velm::platform::setFileFaults(m_previous);
    }
    int onSync(const std::string& path) override
    {
        if (path.find("VEH") == std::string::npos)
            return 0;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_syncing = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
        return 0;
    }
    void waitForSync()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_syncing; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    FileFaults* m_previous;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_syncing = false;
    bool m_released = false;
};

// The GUI thread asks whether a vehicle has positions to merge when its action ends: it waited for
// a merge of the vehicle under way, day files synced included, and held the window for seconds.
TEST_F(VehicleHistory, WhetherPositionsWaitIsAnsweredWhileTheVehicleIsBeingMerged)
{
    TestVehicle vehicle(7, root());
    ASSERT_TRUE(vehicle.newVhlData(seconds(kDay1, 10, 3)));
    SlowSyncs disk;
    std::thread merging([&] { EXPECT_TRUE(vehicle.mergeNewVhlData()); });
    disk.waitForSync();
    std::future<bool> waiting = std::async(std::launch::async, [&] { return vehicle.hasUnmergedVhlData(); });
    // A guard against a hang, with a busy machine's room: the answer comes at once.
    const bool answered = waiting.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    disk.release();
    merging.join();
    EXPECT_TRUE(answered) << "the question waited for the merge";
    EXPECT_TRUE(waiting.get()) << "the downloads go once their positions are in their days";
    EXPECT_FALSE(vehicle.hasUnmergedVhlData());
    EXPECT_EQ(vehicle.vhlDataCount(kDay1), 3u);
}
