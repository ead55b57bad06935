/*
 * Checks how one day of vehicle records is stored and found again, from the exact bytes on disk to
 * lookups by position and time. Most tests open a day, merge records into it and read them back,
 * either from the file or through one buffer that all VhlFile objects share and that holds a
 * single day. The third argument of open asks for that buffer, and the fourth lets a missing day
 * be created. A merge leaves its day in the buffer, so a test that means to read the disk calls
 * vhlDataBufferFree first. Old formats, damaged days and leftovers of interrupted rewrites are
 * laid out by hand and then opened.
 */
#include "tests/common/log_capture.h"
#include "tests/vhl/vhl_day.h"
#include "tests/vhl/vhl_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

namespace {

using vhl::VhlData;
using vhl::VhlFile;
using vhl_fixtures::record;

velm::Time at(unsigned h, unsigned m, unsigned s) { return velm::Time(h, m, s); }

// Reads through the buffer or the file, whichever the object is using at that moment. A failed
// read is reported but does not stop the loop, so the result still has one element per counted
// record.
std::vector<VhlData> allRecords(const VhlFile& file)
{
    std::vector<VhlData> records(file.vhlDataCount());
    for (unsigned k = 0; k < records.size(); ++k)
        EXPECT_TRUE(file.vhlDataAtPosition(k, records[k]));
    return records;
}

using VhlFileTest = VhlDay;

TEST_F(VhlFileTest, ANewDayHoldsOnlyTheHeader)
{
    VhlFile file;
    // Without leave to create, a missing day is refused; the next call differs only in that flag.
    EXPECT_FALSE(file.open(folder(), kDay, false, false, false));
    ASSERT_TRUE(file.open(folder(), kDay, false, true, false));
    EXPECT_EQ(orbisk::test::readFile(dayPath()), vhl_fixtures::header2(vhl_fixtures::systemEntries()));
    EXPECT_EQ(file.vhlDataCount(), 0u);
    EXPECT_EQ(file.filePath(), folder());
    EXPECT_EQ(file.fileDate(), kDay);
    VhlData data;
    unsigned index = 0;
    EXPECT_FALSE(file.vhlDataFirst(data, false));
    EXPECT_FALSE(file.vhlDataLast(data, false));
    EXPECT_FALSE(file.vhlDataAtTime(at(0, 0, 0), data, index));
    EXPECT_FALSE(file.vhlDataAtPosition(0, data));

    file.close();
    EXPECT_EQ(file.fileDate().value(), velm::Date::kInvalid);
    EXPECT_TRUE(file.filePath().empty());
    // Closing a second time has to be harmless.
    file.close();
}

// The bytes of a written day, built from the layout of the system entries: the coordinate
// (longitude, latitude), altitude, speed, course, date, time, satellites, the fix mark, and a group
// byte whose two top bits are status field 0.
TEST_F(VhlFileTest, AWrittenDayHasTheLayoutOfItsEntries)
{
    using vhl_fixtures::le16;
    using vhl_fixtures::le32;
    VhlFile file;
    ASSERT_TRUE(file.open(folder(), kDay, false, true, false));
    // The longitude is negative to pin down the sign: -48000000 is 0xFD239400, stored as the bytes
    // 00 94 23 FD.
    const VhlData one = record(kDay, at(10, 0, 0), -48000000, 180000000);
    ASSERT_TRUE(file.merge(&one, 1));
    const std::string expected = vhl_fixtures::header2(vhl_fixtures::systemEntries()) +
                                 le32(static_cast<std::uint32_t>(-48000000)) + le32(180000000) + le16(120) + le16(50) +
                                 le16(90) + le32(kDay.value()) + le32(at(10, 0, 0).value()) +
                                 std::string("\x07\x01\x40", 3);
    // The record takes 4+4+2+2+2+4+4+3 = 25 bytes, the size the other tests use for their file
    // sizes. Comparing the whole file also catches stray bytes after it.
    EXPECT_EQ(orbisk::test::readFile(dayPath()), expected);
}

TEST_F(VhlFileTest, MergeKeepsTheDayInTimeOrderWithOneRecordPerTime)
{
    VhlFile file;
    ASSERT_TRUE(file.open(folder(), kDay, false, true, false));
    VhlData noCoordinate = record(kDay, at(9, 0, 0));
    noCoordinate.invalidateCoordinate();
    // Seven records go in and three stay. The two at 10:00:01 compete and the earlier in the list,
    // 3, wins; the last three are dropped for lacking a date, a time or a coordinate.
    const std::vector<VhlData> first = {record(kDay, at(10, 0, 2), 1), record(kDay, at(10, 0, 0), 2),
                                        record(kDay, at(10, 0, 1), 3), record(kDay, at(10, 0, 1), 4),
                                        record(velm::Date(), at(8, 0, 0)), record(kDay, velm::Time()), noCoordinate};
    ASSERT_TRUE(file.merge(first.data(), static_cast<unsigned>(first.size())));
    // The header takes 79 bytes, so the day is 79 + 75 = 154 bytes long.
    EXPECT_EQ(std::filesystem::file_size(dayPath()), 79u + 3 * 25);

    // A second download of a time the day has keeps the record already there.
    const std::vector<VhlData> second = {record(kDay, at(10, 0, 0), 9), record(kDay, at(9, 59, 59), 5)};
    ASSERT_TRUE(file.merge(second.data(), static_cast<unsigned>(second.size())));
    const std::vector<VhlData> expected = {record(kDay, at(9, 59, 59), 5), record(kDay, at(10, 0, 0), 2),
                                           record(kDay, at(10, 0, 1), 3), record(kDay, at(10, 0, 2), 1)};
    EXPECT_EQ(allRecords(file), expected);
    // The day was opened without asking for the buffer; the merge put it there.
    EXPECT_TRUE(file.vhlDataBuffered());

    // The same from the file, without the shared buffer.
    VhlFile::vhlDataBufferFree();
    VhlFile reader;
    ASSERT_TRUE(reader.open(folder(), kDay, false, false, false));
    EXPECT_FALSE(reader.vhlDataBuffered());
    EXPECT_EQ(allRecords(reader), expected);
}

TEST_F(VhlFileTest, MergingNothingUsableStillRewritesTheDay)
{
    VhlFile file;
    ASSERT_TRUE(file.open(folder(), kDay, true, true, false));
    const VhlData unusable = record(velm::Date(), at(1, 0, 0));
    // With the day gone from the disk, the file found below can only have been written by the
    // merge.
    std::filesystem::remove(dayPath());
    // Dropping every record is not a failure: the merge still returns true and leaves a header
    // alone.
    ASSERT_TRUE(file.merge(&unusable, 1));
    EXPECT_EQ(std::filesystem::file_size(dayPath()), 79u);
    EXPECT_EQ(file.vhlDataCount(), 0u);
}

TEST_F(VhlFileTest, FindsARecordByItsExactTime)
{
    VhlFile file;
    ASSERT_TRUE(file.open(folder(), kDay, false, true, false));
    std::vector<VhlData> day;
    // Only even seconds are used, 30 to a minute: k = 37 gives 6:01:14 and k = 99 gives 6:03:18.
    // That leaves 6:00:01 as a gap between two records for the failing lookup below.
    for (unsigned k = 0; k < 100; ++k)
        day.push_back(record(kDay, at(6, k / 30, (k % 30) * 2), static_cast<int>(k)));
    ASSERT_TRUE(file.merge(day.data(), static_cast<unsigned>(day.size())));
    VhlData found;
    unsigned index = 0;
    // Covers both ends, their neighbours and the middle, where a search is most easily off by one.
    for (const unsigned k : {0u, 1u, 37u, 50u, 98u, 99u}) {
        ASSERT_TRUE(file.vhlDataAtTime(day[k].time(), found, index)) << k;
        EXPECT_EQ(index, k);
        EXPECT_EQ(found, day[k]);
    }
    EXPECT_FALSE(file.vhlDataAtTime(at(6, 0, 1), found, index));
    EXPECT_FALSE(file.vhlDataAtTime(at(5, 59, 59), found, index));
    EXPECT_FALSE(file.vhlDataAtTime(at(7, 0, 0), found, index));

    // With a single record the first and last positions are the same, the smallest case a search
    // has to handle.
    const VhlData lone = record(kDay, at(12, 0, 0));
    VhlFile single;
    ASSERT_TRUE(single.open(folder(), kDay + 1, false, true, false));
    ASSERT_TRUE(single.merge(&lone, 1));
    EXPECT_TRUE(single.vhlDataAtTime(at(12, 0, 0), found, index));
    EXPECT_EQ(index, 0u);
}

TEST_F(VhlFileTest, FirstAndLastCanAskForValidRecords)
{
    VhlFile file;
    ASSERT_TRUE(file.open(folder(), kDay, false, true, false));
    std::vector<VhlData> day;
    for (unsigned k = 0; k < 5; ++k) {
        day.push_back(record(kDay, at(8, 0, k), static_cast<int>(k)));
        // Only records 1 and 3 are valid, so asking for valid ones moves the first from 0 to 1 and
        // the last from 4 to 3.
        day.back().setStatusField(VhlData::StatusValidity, k == 1 || k == 3 ? VhlData::StatusOn : VhlData::StatusOff);
    }
    ASSERT_TRUE(file.merge(day.data(), 5));
    // The merge filled the buffer; freeing it makes the first pass read the file, and the second
    // pass loads it again.
    VhlFile::vhlDataBufferFree();
    for (const bool buffered : {false, true}) {
        if (buffered) {
            ASSERT_TRUE(file.bufferFileVhlData(false));
        }
        VhlData found;
        ASSERT_TRUE(file.vhlDataFirst(found, false));
        EXPECT_EQ(found, day[0]);
        ASSERT_TRUE(file.vhlDataFirst(found, true));
        EXPECT_EQ(found, day[1]);
        ASSERT_TRUE(file.vhlDataLast(found, false));
        EXPECT_EQ(found, day[4]);
        ASSERT_TRUE(file.vhlDataLast(found, true));
        EXPECT_EQ(found, day[3]);
    }
}

TEST_F(VhlFileTest, ACutOffLastRecordIsNeitherCountedNorRead)
{
    std::string bytes = vhl_fixtures::header2(vhl_fixtures::systemEntries());
    unsigned char encoded[25];
    const VhlData whole = record(kDay, at(1, 2, 3));
    vhl::encodeRecord(whole, encoded);
    bytes.append(reinterpret_cast<const char*>(encoded), 25);
    // One byte short of a record. After the header there are 49 bytes, which hold one whole record
    // and 24 bytes to ignore.
    bytes.append(reinterpret_cast<const char*>(encoded), 24);
    writeDay(bytes);
    VhlFile file;
    ASSERT_TRUE(file.open(folder(), kDay, true, false, false));
    EXPECT_EQ(file.vhlDataCount(), 1u);
    // Loading the buffer has to leave out the partial record too, not just the count.
    EXPECT_EQ(VhlFile::vhlDataBufferUsed(), 1u);
    EXPECT_EQ(allRecords(file), std::vector<VhlData>{whole});
}

TEST_F(VhlFileTest, ReadsVersionOnePointOneAndRewritesItAsTwoPointZero)
{
    using vhl_fixtures::oldRecord;
    // Group bits: time, course, speed, altitude, longitude, latitude, fix known, fix valid |
    // input 2, validity inverted, satellites known, 3 bits of satellites, input 1, date known.
    const std::string known = oldRecord(173222280, 41460000, 545, 41, 84, kDay, at(12, 35, 19), 0xFF, 0xB5);
    // 0x4E is 0 1 0 011 1 0: validity off, satellites marked unknown but holding 3, input 1 on,
    // date unknown. The zero first byte marks the values 5 to 9 as unknown.
    const std::string unknown = oldRecord(5, 6, 7, 8, 9, kDay, at(12, 35, 20), 0x00, 0x4E);
    writeDay(std::string(VhlFile::m_vhlFileHeader_1_1) + known + unknown);
    VhlFile file;
    ASSERT_TRUE(file.open(folder(), kDay, false, false, false));
    ASSERT_EQ(file.vhlDataCount(), 2u);

    VhlData first;
    ASSERT_TRUE(file.vhlDataAtPosition(0, first));
    EXPECT_EQ(first.latitude(), 173222280);
    EXPECT_EQ(first.longitude(), 41460000);
    EXPECT_EQ(first.altitude(), 545);
    EXPECT_EQ(first.speed(), 41);
    EXPECT_EQ(first.course(), 84);
    EXPECT_EQ(first.date(), kDay);
    EXPECT_EQ(first.time(), at(12, 35, 19));
    EXPECT_EQ(first.fixState(), 1u);
    EXPECT_EQ(first.satellites(), 5u);
    // Validity on (its bit is 0), input 1 off, input 2 on, the spare field unknown.
    EXPECT_EQ(first.status(), 0xC0 | 0x10 | 0x01);

    VhlData second;
    ASSERT_TRUE(file.vhlDataAtPosition(1, second));
    EXPECT_FALSE(second.coordinateValid());
    // Unknown values are replaced by markers: the stored 7, 8 and 9 must not come through as
    // altitude, speed and course.
    EXPECT_EQ(second.altitude(), 32767);
    EXPECT_EQ(second.speed(), 65535);
    EXPECT_EQ(second.course(), 32767);
    EXPECT_FALSE(second.timeValid());
    EXPECT_EQ(second.fixState(), 0u);
    // The satellite count is kept even though its known bit is 0.
    EXPECT_EQ(second.satellites(), 3u);
    EXPECT_EQ(second.status(), 0xC0 | 0x04);

    // A merge of nothing is enough to convert the day. The second record has no time or coordinate
    // and still survives, so the filter applies to incoming records and not to those already
    // stored.
    ASSERT_TRUE(file.merge(nullptr, 0));
    EXPECT_EQ(std::filesystem::file_size(dayPath()), 79u + 2 * 25);
    VhlFile::vhlDataBufferFree();
    VhlFile rewritten;
    ASSERT_TRUE(rewritten.open(folder(), kDay, false, false, false));
    const std::vector<VhlData> records = allRecords(rewritten);
    ASSERT_EQ(records.size(), 2u);
    VhlData expected = first;
    // The spare field does not survive the rewrite: unknown in the old day, it reads back as off,
    // which takes the status from 0xD1 to 0x11.
    expected.setStatusField(VhlData::StatusSpare, VhlData::StatusOff);
    EXPECT_EQ(records[0], expected);
    EXPECT_FALSE(records[1].coordinateValid());
}

TEST_F(VhlFileTest, VersionOnePointZeroRecordsCarryNoStatus)
{
    // Group bits: 8 known/valid bits | satellites known, 6 bits of satellites, date known.
    writeDay(std::string(VhlFile::m_vhlFileHeader_1_0) +
             vhl_fixtures::oldRecord(1, 2, 3, 4, 5, kDay, at(0, 0, 1), 0xFF, 0x95));
    VhlFile file;
    ASSERT_TRUE(file.open(folder(), kDay, false, false, false));
    VhlData data;
    ASSERT_TRUE(file.vhlDataAtPosition(0, data));
    // All four two-bit fields are 3, the unknown value, because this version has nothing to fill
    // them from.
    EXPECT_EQ(data.status(), 255);
    EXPECT_EQ(data.satellites(), 10u);
    // The old record takes latitude first, but the point is longitude then latitude, so 1, 2
    // becomes (2, 1).
    EXPECT_EQ(data.coordinate(), TmPoint<int>(2, 1));
}

TEST_F(VhlFileTest, DeletesIndexesAsTheyComeAndIgnoresOnesPastTheEnd)
{
    VhlFile file;
    ASSERT_TRUE(file.open(folder(), kDay, false, true, false));
    std::vector<VhlData> day;
    for (unsigned k = 0; k < 6; ++k)
        day.push_back(record(kDay, at(3, 0, k), static_cast<int>(k)));
    ASSERT_TRUE(file.merge(day.data(), 6));
    // The day has indexes 0 to 5, so 9 and 6 are ignored, 6 being the first one past the end.
    // Removing 4, 2 and 0 leaves 1, 3 and 5.
    ASSERT_TRUE(file.deleteVhlData({9, 4, 2, 0, 6}));
    EXPECT_EQ(allRecords(file), (std::vector<VhlData>{day[1], day[3], day[5]}));
    EXPECT_EQ(std::filesystem::file_size(dayPath()), 79u + 3 * 25);
}

TEST_F(VhlFileTest, TheSharedBufferKeepsTheDayItLoadedLast)
{
    VhlFile file;
    ASSERT_TRUE(file.open(folder(), kDay, false, true, false));
    const VhlData one = record(kDay, at(4, 0, 0));
    ASSERT_TRUE(file.merge(&one, 1));
    const std::string withOne = orbisk::test::readFile(dayPath());

    unsigned char encoded[25];
    vhl::encodeRecord(record(kDay, at(4, 0, 1)), encoded);
    // Adds a record behind the buffer's back, so the count of used records tells a reload from a
    // reuse.
    orbisk::test::writeFile(dayPath(), withOne + std::string(reinterpret_cast<const char*>(encoded), 25));
    // Reopening the buffered day does not load it again ...
    ASSERT_TRUE(file.open(folder(), kDay, true, false, false));
    EXPECT_EQ(VhlFile::vhlDataBufferUsed(), 1u);
    // ... unless asked to.
    ASSERT_TRUE(file.bufferFileVhlData(true));
    EXPECT_EQ(VhlFile::vhlDataBufferUsed(), 2u);

    // The records may be used only until the matching release; access left held would block a
    // merge in another thread.
    const VhlData* const* records = VhlFile::vhlDataBufferGetAccess();
    EXPECT_EQ((*records)[1].time(), at(4, 0, 1));
    VhlFile::vhlDataBufferReleaseAccess();

    // Another day takes the buffer over.
    VhlFile other;
    ASSERT_TRUE(other.open(folder(), kDay + 1, true, true, false));
    EXPECT_FALSE(file.vhlDataBuffered());
    EXPECT_TRUE(other.vhlDataBuffered());
    // The new day is empty, so 0 shows that nothing of the previous day stayed in the buffer.
    EXPECT_EQ(VhlFile::vhlDataBufferUsed(), 0u);
    VhlData data;
    // Having lost the buffer, the first object goes on by reading its own file, where the appended
    // record is at index 1.
    EXPECT_TRUE(file.vhlDataAtPosition(1, data));
    EXPECT_EQ(data.time(), at(4, 0, 1));
}

// Journeys and ranges hold the shared buffer while they read a day; a merge in another thread
// takes the buffer before the file too, so neither waits for the other for ever.
TEST_F(VhlFileTest, AHolderOfTheSharedBufferAndAMergeDoNotDeadlock)
{
    VhlFile file;
    ASSERT_TRUE(file.open(folder(), kDay, true, true, false));
    const VhlData one = record(kDay, at(4, 0, 0));
    std::promise<void> holding;
    auto reader = std::async(std::launch::async, [&] {
        VhlFile::vhlDataBufferGetAccess();
        // Signals only once the buffer is held, so the merge is sure to start against a holder.
        holding.set_value();
        // Gives the merge time to reach its locks. If it took the file first, the count below
        // would wait for the file while the merge waited for the buffer.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const unsigned count = file.vhlDataCount();
        VhlFile::vhlDataBufferReleaseAccess();
        return count;
    });
    holding.get_future().wait();
    auto merger = std::async(std::launch::async, [&] { return file.merge(&one, 1); });
    if (merger.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "the merge and the buffer holder wait for each other";
        // Returning is no way out: the future of std::async waits for its task when destroyed, so
        // a deadlock would hang the test program instead of failing it.
        std::abort();
    }
    // The merge cannot store its record while the buffer is held, so the reader still counts 0.
    EXPECT_EQ(reader.get(), 0u);
    EXPECT_TRUE(merger.get());
    EXPECT_EQ(file.vhlDataCount(), 1u);
}

TEST_F(VhlFileTest, RefusesFilesItCannotRead)
{
    using vhl_fixtures::header2;
    using vhl_fixtures::le32;
    const std::string system = header2(vhl_fixtures::systemEntries());
    struct Row {
        const char* why;
        std::string bytes;
    };
    // The first rows stop at successive points of the header, and the later ones are complete in
    // length but declare tables that cannot describe a record.
    const Row rows[] = {
        {"empty", ""},
        {"foreign header", std::string(90, 'x')},
        {"old header cut short", std::string(VhlFile::m_vhlFileHeader_1_1).substr(0, 40)},
        {"no version bytes", system.substr(0, 46)},
        {"no entry count", system.substr(0, 49)},
        {"table cut short", system.substr(0, 60)},
        {"four billion entries", header2({}, 0xFFFFFFFF) + std::string(100, '\x01')},
        {"256 entries", header2(vhl_fixtures::Entries(256, {3, 2}))},
        {"record size 0", header2({{9, 0}, {10, 0}})},
        {"no entries", header2({})},
        {"element size over 127", header2({{3, 200}})},
        {"bits outside their group", header2({{9, 1}, {114, 9}, {10, 0}})},
    };
    LogCapture log;
    for (const Row& row : rows) {
        writeDay(row.bytes);
        VhlFile file;
        EXPECT_FALSE(file.open(folder(), kDay, true, false, false)) << row.why;
        // Leave to create must not turn an unreadable day into a new, empty one.
        EXPECT_FALSE(file.open(folder(), kDay, false, true, false)) << row.why;
        EXPECT_EQ(file.vhlDataCount(), 0u);
    }
}

TEST_F(VhlFileTest, TakesBackADayLeftOnlyAsANewFile)
{
    const VhlData one = record(kDay, at(4, 0, 0));
    {
        VhlFile file;
        ASSERT_TRUE(file.open(folder(), kDay, false, true, false));
        ASSERT_TRUE(file.merge(&one, 1));
    }
    // The object above is closed by its scope first. Now the day exists only under the .new name,
    // as if a rewrite had stopped before the final rename.
    std::filesystem::rename(dayPath(), dayPath().string() + ".new");
    // Otherwise the records could come from memory and say nothing about the file.
    VhlFile::vhlDataBufferFree();
    VhlFile file;
    ASSERT_TRUE(file.open(folder(), kDay, false, false, false));
    EXPECT_EQ(allRecords(file), std::vector<VhlData>{one});
    // The file was renamed back and not copied: no .new is left beside it.
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"20240501.vhl"});
}

TEST_F(VhlFileTest, OpeningADayRemovesWhatKilledRewritesLeft)
{
    {
        VhlFile file;
        ASSERT_TRUE(file.open(folder(), kDay, false, true, false));
    }
    // The name starts with the day and ends in .tmp, which marks it as an unfinished rewrite of
    // that day. Opening the day has to remove it even without leave to create.
    orbisk::test::writeFile(dayPath().parent_path() / "20240501_vhl-k1ll3d.tmp", "half a day");
    VhlFile file;
    ASSERT_TRUE(file.open(folder(), kDay, false, false, false));
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"20240501.vhl"});
}

} // namespace
