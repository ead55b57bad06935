// Damaged and foreign archives are refused with a message and a log line, never read on trust.

#include "archive_fixture.h"
#include "common/exception.h"
#include "common/filedriver/archive_manager.h"
#include "disk_faults.h"
#include "log_capture.h"
#include "tests/support/file_bytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

using filedriver::FileDriver;
using filedriver::FilePath;
using orbisk::test::readFile;
using orbisk::test::TempDir;
using orbisk::test::writeFile;
using ::testing::HasSubstr;

namespace {

// Word numbers of the header in file order, so the order here must not change. A byte offset is
// the number times 4; the 15 words take 60 bytes, and the member sizes start right behind them.
enum Field { kMagic, kVersion, kMembers, kType, kBlockSize, kLargest, kBlocks, kTotal, kProperties,
             kSizesAt, kNamesAt, kPropertiesAt, kTableAt, kDataAt, kArchiveSize };

// Takes a byte offset, not a Field: a header word is passed as kTableAt * 4. The same holds for
// setField, while addTo takes the Field and multiplies itself.
std::uint32_t field(const std::string& bytes, std::size_t at)
{
    return orbisk::test::le32At(bytes, at);
}

void setField(std::string& bytes, std::size_t at, std::uint32_t value)
{
    bytes = orbisk::test::patched(std::move(bytes), at, orbisk::test::le32(value));
}

// The sum is formed in 64 bits, so a negative delta works, and is then cut to 32 bits.
void addTo(std::string& bytes, Field f, std::int64_t delta)
{
    const std::size_t at = static_cast<std::size_t>(f) * 4;
    setField(bytes, at, static_cast<std::uint32_t>(field(bytes, at) + delta));
}

// A sound archive of three members over several 4096-byte zlib blocks, as bytes.
const std::string& soundArchive()
{
    // Built once and shared by the tests, so each caller damages a copy. The members add up to
    // 28000 bytes, which makes 7 blocks, the last one with 3424 bytes.
    static const std::string bytes = [] {
        PackedFolder folder;
        folder.add("roads.dat", memberBytes(9000, 1));
        folder.add("rails.dat", memberBytes(7000, 2));
        folder.add("rivers.dat", memberBytes(12000, 3));
        folder.pack(1, 4096, {{L"version", L"1000"}});
        return readFile(folder.dir() / "atlas.mca");
    }();
    return bytes;
}

// What reading every member of the damaged archive ends with.
std::string readAll(const std::string& damaged)
{
    // A folder of its own for each call gives a path that no earlier archive was loaded from.
    TempDir dir;
    writeFile(dir / "damaged.mca", damaged);
    const FilePath archive = (dir / "damaged.mca").wstring();
    try {
        // Stops at the first member that fails, so the result is the message of the first check
        // that refuses the archive, whether while loading or while reading a block.
        for (const char* name : {"roads.dat", "rails.dat", "rivers.dat"})
            readWhole(archive + L"\\" + std::wstring(name, name + std::strlen(name)), filedriver::fmReadBuffered, 1000);
    } catch (const velm::exception& ex) {
        return ex.what();
    }
    return "read";
}

// One way to spoil the archive in place, and the message expected for it without the "Velmora
// exception: " prefix.
struct Damage {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* message;
};

} // namespace

// The control for the cases below: it shows that their failures come from the damage and not from
// the archive they start from.
TEST(ArchiveCorruption, TheSoundArchiveReads)
{
    EXPECT_EQ(readAll(soundArchive()), "read");
}

TEST(ArchiveCorruption, DamageIsRefusedWithItsMessage)
{
    const std::uint32_t table = field(soundArchive(), kTableAt * 4);
    const std::uint32_t data = field(soundArchive(), kDataAt * 4);
    // Each case breaks one rule and leaves the earlier checks satisfied, so that exactly its own
    // check answers. One block too many claims 8 where 28000 bytes need 7. The huge member count
    // is chosen so that four bytes for each make 2^32, which is 0 in 32-bit arithmetic. Messages
    // starting with "ArchiveCursor.read" belong to damage that loading accepts and that shows only
    // when a block is read.
    const Damage cases[] = {
        {"cut inside the header", [](std::string& b) { b.resize(30); }, "failed to load ArchiveHeader"},
        {"empty file", [](std::string& b) { b.clear(); }, "failed to load ArchiveHeader"},
        {"foreign file", [](std::string& b) { addTo(b, kMagic, 1); }, "magic check failed .. not in VelmArchive format?"},
        {"version 2", [](std::string& b) { addTo(b, kVersion, 1); }, "version not supported"},
        {"compression type 5", [](std::string& b) { addTo(b, kType, 4); }, "compression type not supported"},
        {"sizes elsewhere", [](std::string& b) { addTo(b, kSizesAt, 4); }, "integrity check failed : readMainHeader 1"},
        {"block size 0", [](std::string& b) { setField(b, kBlockSize * 4, 0); }, "integrity check failed : readMainHeader 2"},
        {"one block too many", [](std::string& b) { addTo(b, kBlocks, 1); }, "integrity check failed : readMainHeader 2"},
        {"huge member count", [](std::string& b) { setField(b, kMembers * 4, 0x40000000); }, "integrity check failed : readMainHeader 3"},
        {"huge property count", [](std::string& b) { setField(b, kProperties * 4, 0xFFFFFFFF); }, "integrity check failed : readMainHeader 3"},
        {"truncated data", [](std::string& b) { b.resize(b.size() - 100); }, "integrity check failed : readMainHeader 3"},
        {"names elsewhere", [](std::string& b) { addTo(b, kNamesAt, 2); }, "integrity check failed in ArchiveHeader 2"},
        {"member sizes beyond the total", [](std::string& b) { setField(b, 60, field(b, 60) + 1); }, "integrity check failed in ArchiveHeader 8"},
        {"properties elsewhere", [](std::string& b) { addTo(b, kPropertiesAt, 2); }, "integrity check failed in ArchiveHeader 3"},
        {"block table elsewhere", [](std::string& b) { addTo(b, kTableAt, 4); }, "integrity check failed in ArchiveHeader 4"},
        {"cut inside the block table", [table](std::string& b) {
             // Keeps one table entry of the seven.
             b.resize(table + 4);
             // The header must agree with the shortened file; otherwise the size check that
             // catches "truncated data" would answer first.
             setField(b, kArchiveSize * 4, static_cast<std::uint32_t>(b.size()));
         }, "integrity check failed in ArchiveHeader 6"},
        {"data elsewhere", [](std::string& b) { addTo(b, kDataAt, 4); }, "integrity check failed in ArchiveHeader 7"},
        {"block sizes beyond the data", [table](std::string& b) { setField(b, table, field(b, table) + 1); }, "integrity check failed in ArchiveHeader 9"},
        {"largest block too small", [](std::string& b) { addTo(b, kLargest, -100); }, "ArchiveCursor.read: integrity failed 4"},
        {"flipped byte in a block", [data](std::string& b) { b[data + 20] = static_cast<char>(b[data + 20] ^ 0x55); }, "ArchiveCursor.read: integrity failed 6"},
        {"blocks exchanged", [table](std::string& b) {
             // Exchanges only the two sizes. Their sum and the largest size stay the same, so the
             // archive loads, but the first block is then handed over with the wrong length.
             const std::uint32_t first = field(b, table);
             setField(b, table, field(b, table + 4));
             setField(b, table + 4, first);
         }, "ArchiveCursor.read: integrity failed 6"},
    };
    for (const Damage& c : cases) {
        std::string damaged = soundArchive();
        c.damage(damaged);
        // A fresh log for each case, so the line found below was written by this case and not by
        // one before it.
        LogCapture log;
        EXPECT_EQ(readAll(damaged), std::string("Velmora exception: ") + c.message) << c.what;
        EXPECT_THAT(log.text(), HasSubstr("Exception thrown: common/filedriver/")) << c.what;
    }
}

TEST(ArchiveCorruption, ABlockStartingAtTheEndOfTheFileIsRefused)
{
    // The last block's bytes are counted in the one before it: the table still adds up to the
    // file, but the last block would start where the file ends.
    std::string damaged = soundArchive();
    const std::uint32_t table = field(damaged, kTableAt * 4);
    const std::uint32_t blocks = field(damaged, kBlocks * 4);
    // With a single block, last - 4 would lie in front of the table.
    ASSERT_GE(blocks, 2u);
    // For 7 blocks this is table + 24, the entry of block 6.
    const std::size_t last = table + 4 * (blocks - 1);
    const std::uint32_t merged = field(damaged, last - 4) + field(damaged, last);
    setField(damaged, last - 4, merged);
    setField(damaged, last, 0);
    // The merged size may exceed the recorded largest block. Raising the record keeps that check,
    // the one with message 4, from answering instead.
    setField(damaged, kLargest * 4, std::max(field(damaged, kLargest * 4), merged));

    TempDir dir;
    writeFile(dir / "a.mca", damaged);
    LogCapture log;
    // Opening must succeed, since the sizes still add up; only the read is refused.
    const FileDriver rivers((dir / "a.mca").wstring() + L"\\rivers.dat", filedriver::fmRead);
    char tail[16];
    // rivers.dat starts at 16000, so this is byte 27984 of the packed stream. That lies in block
    // 6, which starts at 24576, and the read never touches the merged block before it.
    ASSERT_EQ(rivers.seek(-16, filedriver::fsEnd), 12000 - 16);
    try {
        rivers.read(tail, sizeof tail);
        FAIL() << "a block beyond the data was read";
    } catch (const velm::exception& ex) {
        EXPECT_STREQ(ex.what(), "Velmora exception: ArchiveCursor.read: integrity failed 3");
    }
    EXPECT_THAT(log.text(), HasSubstr("Exception thrown: common/filedriver/"));
}

TEST(ArchiveCorruption, AFailedLoadRegistersNothing)
{
    TempDir dir;
    std::string damaged = soundArchive();
    addTo(damaged, kVersion, 1);
    writeFile(dir / "a.mca", damaged);
    LogCapture log;
    const FilePath member = (dir / "a.mca").wstring() + L"\\roads.dat";
    auto& manager = filedriver::ArchiveManager::m_archiveManager;
    EXPECT_THROW(FileDriver(member, filedriver::fmRead), velm::exception);
    // The failed archive is not kept, so the sound file written to the same path below is loaded
    // afresh.
    EXPECT_EQ(manager.openedArchive(member), nullptr);
    writeFile(dir / "a.mca", soundArchive());
    EXPECT_EQ(readWhole(member, filedriver::fmRead, 1 << 16), memberBytes(9000, 1));
    // The archive stays registered after readWhole has closed its driver.
    EXPECT_NE(manager.openedArchive(member), nullptr);
    EXPECT_FALSE(manager.containsFile((dir / "missing.mca").wstring() + L"\\roads.dat"));
    EXPECT_THAT(log.text(), HasSubstr("ArchiveManager: archive '"));
}

TEST(ArchiveCorruption, AFailedReloadKeepsTheArchiveAsItWas)
{
    TempDir dir;
    writeFile(dir / "a.mca", soundArchive());
    const FilePath member = (dir / "a.mca").wstring() + L"\\rails.dat";
    const FileDriver open(member, filedriver::fmRead);
    std::string damaged = soundArchive();
    // Damage that is found only after the main header has been accepted, so a reload that filled
    // in the live object step by step would already have changed it.
    addTo(damaged, kNamesAt, 2);
    writeFile(dir / "a.mca", damaged);
    LogCapture log;
    auto* archive = filedriver::ArchiveManager::m_archiveManager.openedArchive(member);
    ASSERT_NE(archive, nullptr);
    EXPECT_THROW(archive->load(), velm::exception);
    // Both the member list and the driver opened before must still see the state from before the
    // failed load.
    EXPECT_EQ(archive->members().size(), 3u);
    EXPECT_EQ(open.length(), 7000);
}

TEST(ArchiveCorruption, UnreadableFilesAreRefused)
{
    TempDir dir;
    writeFile(dir / "a.mca", soundArchive());
    writeFile(dir / "b.mca", soundArchive());
    LogCapture log;
    {
        DiskFaults disk("a.mca");
        disk.readError = EIO;
        // "damaged.mca" does not contain "a.mca", so the fault leaves this archive alone.
        EXPECT_EQ(readAll(soundArchive()), "read");
        try {
            FileDriver((dir / "a.mca").wstring() + L"\\roads.dat", filedriver::fmRead);
            FAIL() << "an unreadable archive opened";
        } catch (const velm::exception& ex) {
            // A read error while loading gives the same message as a file too short for its
            // header.
            EXPECT_STREQ(ex.what(), "Velmora exception: failed to load ArchiveHeader");
        }
    }
    // Readable while loading, unreadable when the blocks at the end are wanted.
    const FileDriver member((dir / "b.mca").wstring() + L"\\rivers.dat", filedriver::fmRead);
    // Set up after the driver has loaded the archive, so the error meets the block data and not
    // the header.
    DiskFaults disk("b.mca");
    disk.readError = EIO;
    std::string bytes(12000, '\0');
    try {
        member.read(bytes.data(), 12000);
        FAIL() << "a block was read from an unreadable file";
    } catch (const velm::exception& ex) {
        EXPECT_STREQ(ex.what(), "Velmora exception: ArchiveCursor.read: integrity failed 5");
    }
}
