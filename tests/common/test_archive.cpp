/*
 * Packs members of known content into an archive and checks both the raw bytes of the archive file
 * and what file drivers read back from it. A test adds members to a PackedFolder, calls pack, then
 * opens the archive path plus a backslash and the member name. The expected bytes come from
 * memberBytes, which gives the same result for the same size and seed, so nothing has to be
 * stored. Header words are read by number, which pins the file layout as well as the round trip.
 * Archives and decoded blocks can outlive a single driver, so repacking and replacing a file are
 * tested after an earlier read.
 */
#include "archive_fixture.h"
#include "common/exception.h"
#include "common/filedriver/archive_manager.h"
#include "common/filedriver/file_op.h"
#include "disk_faults.h"
#include "log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <tuple>

using filedriver::ArchiveManager;
using filedriver::FileDriver;
using filedriver::FileOp;
using filedriver::FilePath;
using filedriver::VelmArchive;
using orbisk::test::readFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Turns a thrown velm::exception into its text, so a test can compare messages in one expression.
// Exceptions of other types pass through and fail the test.
std::string failure(const std::function<void()>& action)
{
    try {
        action();
    } catch (const velm::exception& ex) {
        return ex.what();
    }
    return "no exception";
}

// Members that end on, just before and just after block boundaries, and empty ones between.
void addBoundaryMembers(PackedFolder& folder)
{
    // With 4096-byte blocks, one.dat and roads.dat together fill block 0 exactly (1 + 4095),
    // rails.dat ends exactly at 8192, and rivers.dat ends one byte past the next boundary, at
    // 12289. Changing a size or the order moves these ends.
    const std::pair<const char*, std::size_t> members[] = {
        {"empty.dat", 0},     {"one.dat", 1},        {"roads.dat", 4095}, {"rails.dat", 4096},
        {"rivers.dat", 4097}, {"large.bin", 150000}, {"nothing", 0},      {"Seven.TXT", 7},
        {"block.bin", 65536},
    };
    unsigned seed = 1;
    for (const auto& [name, size] : members)
        folder.add(name, memberBytes(size, seed++));
}

// Reads the 32-bit little-endian word at byte index * 4. The text must hold at least index * 4 + 4
// bytes, as nothing is checked here.
std::uint32_t headerField(const std::string& archive, int index)
{
    std::uint32_t value = 0;
    // Goes from the highest byte down: 10 27 00 00 gives 0, 0, 0x27 and then 0x2710, which is
    // 10000. The cast to unsigned char keeps bytes from 0x80 up from being sign-extended over the
    // others.
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(archive[static_cast<std::size_t>(index * 4 + i)]);
    return value;
}

using RoundTrip = std::tuple<int, int>; // compression type, block size

class ArchiveRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Six combinations: each of the two compression types with a small, a middle and a large block
// size.
INSTANTIATE_TEST_SUITE_P(TypesAndBlocks, ArchiveRoundTrip,
                         ::testing::Combine(::testing::Values(0, 1), ::testing::Values(100, 4096, 65536)));

} // namespace

TEST(ArchiveManager, TellsArchivesAndMemberPathsApart)
{
    struct Case {
        const wchar_t* path;
        bool member;
        bool archive;
        const wchar_t* name;
    };
    // The extension counts in all lower or all upper case, but not mixed as in ".Mca". An
    // extension at the very end makes the path an archive even when a folder before it has one
    // too. The archive name stops right after the four characters of the extension, so
    // "x.mcache\data" yields "x.mca".
    for (const Case& c : {
             Case{L"maps\\atlas.mca", false, true, L"maps\\atlas.mca"},
             Case{L"maps\\atlas.mca\\roads.dat", true, false, L"maps\\atlas.mca"},
             Case{L"maps/ATLAS.MCA/roads.dat", true, false, L"maps/ATLAS.MCA"},
             Case{L"a.MCA\\b.mca", false, true, L"a.MCA\\b.mca"},
             Case{L"atlas.Mca\\roads.dat", false, false, L""},
             Case{L"x.mcache\\data", true, false, L"x.mca"},
             Case{L"plain\\file.dat", false, false, L""},
         }) {
        EXPECT_EQ(ArchiveManager::isFileFromVelmArchive(c.path), c.member) << ::testing::PrintToString(std::wstring(c.path));
        EXPECT_EQ(ArchiveManager::isVelmArchive(c.path), c.archive);
        EXPECT_EQ(ArchiveManager::velmArchiveName(c.path), c.name);
    }
}

TEST_P(ArchiveRoundTrip, EveryMemberReadsBackByteForByte)
{
    const auto [type, blockSize] = GetParam();
    PackedFolder folder;
    addBoundaryMembers(folder);
    folder.pack(type, blockSize);

    const std::string archive = readFile(folder.dir() / "atlas.mca");
    std::uint64_t total = 0;
    for (const auto& [name, bytes] : folder.files())
        total += bytes.size();
    // Members are packed back to back, so blocks are counted over their sum, rounded up: 227832
    // bytes in blocks of 4096 give 56, not one or more blocks per member.
    EXPECT_EQ(headerField(archive, 6), (total + blockSize - 1) / blockSize);
    EXPECT_EQ(headerField(archive, 7), total);
    EXPECT_EQ(headerField(archive, 14), archive.size());

    for (const auto& [name, bytes] : folder.files()) {
        const FilePath member = folder.member(name);
        // The chunk is larger than the largest member, so one read must return a whole member
        // across all its blocks.
        EXPECT_EQ(readWhole(member, filedriver::fmRead, 1 << 20), bytes) << name;
        EXPECT_EQ(readWhole(member, filedriver::fmReadBuffered, 1 << 20), bytes) << name;
        // 999 and 333 divide none of the block sizes, so the pieces drift across block borders,
        // once with buffering and once without.
        EXPECT_EQ(readWhole(member, filedriver::fmReadBuffered, 999), bytes) << name;
        EXPECT_EQ(readWhole(member, filedriver::fmRead, 333), bytes) << name;
        const FileDriver typed(member, filedriver::fmReadBuffered);
        std::string viaTypedReads;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            viaTypedReads.push_back(static_cast<char>(typed.readUbyte()));
        EXPECT_EQ(viaTypedReads, bytes) << name;
        // Past the end of a member a typed read yields 0 instead of running into the bytes of the
        // next member.
        EXPECT_EQ(typed.readUint(), 0u);
    }
}

TEST(VelmArchive, StoredBlocksAreExactlyTheBlockSize)
{
    PackedFolder folder;
    folder.add("a.dat", memberBytes(250, 1));
    folder.add("b.dat", memberBytes(60, 2));
    folder.pack(0, 100);
    const std::string archive = readFile(folder.dir() / "atlas.mca");
    const std::uint32_t table = headerField(archive, 12);
    // 250 + 60 = 310 bytes make three full blocks and one of 10. The third holds the last 50 bytes
    // of a.dat and the first 50 of b.dat.
    ASSERT_EQ(headerField(archive, 6), 4u);
    std::vector<std::uint32_t> sizes;
    // Cutting the text at the table lets headerField index the table entries from 0.
    for (int i = 0; i < 4; ++i)
        sizes.push_back(headerField(archive.substr(table), i));
    EXPECT_THAT(sizes, ElementsAre(100u, 100u, 100u, 10u));
    // Type 0 stores the bytes unchanged, and the data runs to the end of the file, so the rest
    // must equal both members joined.
    EXPECT_EQ(archive.substr(headerField(archive, 13)), memberBytes(250, 1) + memberBytes(60, 2));
}

TEST(VelmArchive, AReadAcrossBlocksReturnsBothInOneCallAndSeeksStayInTheMember)
{
    PackedFolder folder;
    folder.add("first.dat", memberBytes(130, 1));
    folder.add("second.dat", memberBytes(400, 2));
    folder.pack(1, 100);
    const FileDriver member(folder.member("second.dat"), filedriver::fmRead);
    EXPECT_EQ(member.length(), 400);
    // second.dat starts at byte 130 of the packed stream, so offset 50 is byte 180. The 250 bytes
    // read next end at 430 and touch four blocks, numbers 1 to 4.
    EXPECT_EQ(member.seek(50, filedriver::fsBegin), 50);
    std::string piece(250, '\0');
    EXPECT_EQ(member.read(piece.data(), 250), 250u);
    EXPECT_EQ(piece, memberBytes(400, 2).substr(50, 250));
    EXPECT_EQ(member.seek(0, filedriver::fsEnd), 400);
    // A seek outside the member returns -1 and leaves the position alone, which the tell after it
    // confirms.
    EXPECT_EQ(member.seek(1, filedriver::fsCurrent), -1);
    EXPECT_EQ(member.seek(-1, filedriver::fsBegin), -1);
    EXPECT_EQ(member.tell(), 400);
    EXPECT_EQ(member.read(piece.data(), 10), 0u);
    EXPECT_EQ(member.write("x", 1), 0u);
}

TEST(VelmArchive, MembersAreFoundByTheirExactNames)
{
    PackedFolder folder;
    folder.add("Roads.dat", "roads");
    folder.add("rails.dat", "rails");
    folder.add("readme.txt", "text");
    folder.add("pois.dat", "pois");
    folder.pack(1, 4096);
    LogCapture log;
    EXPECT_EQ(readWhole(folder.member("Roads.dat"), filedriver::fmRead, 10), "roads");
    // Member names are case-sensitive, and a missing one already fails in the driver's
    // constructor.
    EXPECT_EQ(failure([&] { FileDriver(folder.member("roads.dat"), filedriver::fmRead); }),
              "Velmora exception: ArchiveCursor: file '" + (folder.dir() / "atlas.mca").string() +
                  "\\roads.dat' not found in archive '" + (folder.dir() / "atlas.mca").string() + "'");

    EXPECT_TRUE(FileOp::isAccessAllowed(folder.member("rails.dat"), false));
    EXPECT_FALSE(FileOp::isAccessAllowed(folder.member("RAILS.dat"), false));
    EXPECT_TRUE(FileOp::isAccessAllowed(folder.archive() + L"\\", true));
    // A missing archive is answered with false here, and with an empty list by findFile below, not
    // with an exception.
    EXPECT_FALSE(FileOp::isAccessAllowed((folder.dir() / "other.mca").wstring() + L"\\rails.dat", false));

    const FilePath inside = folder.archive() + L"\\";
    // Results come in the order the members were packed, not sorted. The pattern "r" lists the
    // same four as "*", even pois.dat, whereas "r*" and "rea" do narrow the list.
    EXPECT_THAT(FileOp::findFile(inside, L"*.dat", false), ElementsAre(L"Roads.dat", L"rails.dat", L"pois.dat"));
    EXPECT_THAT(FileOp::findFile(inside, L"r", false), ElementsAre(L"Roads.dat", L"rails.dat", L"readme.txt", L"pois.dat"));
    EXPECT_THAT(FileOp::findFile(inside, L"r*", false), ElementsAre(L"rails.dat", L"readme.txt"));
    EXPECT_THAT(FileOp::findFile(inside, L"rea", false), ElementsAre(L"readme.txt"));
    EXPECT_THAT(FileOp::findFile(inside, L"*", false), ElementsAre(L"Roads.dat", L"rails.dat", L"readme.txt", L"pois.dat"));
    EXPECT_TRUE(FileOp::findFile((folder.dir() / "other.mca").wstring() + L"\\", L"*", false).empty());
}

TEST(VelmArchive, AnArchiveOfEmptyMembersHasNoBlocks)
{
    PackedFolder folder;
    folder.add("a", "");
    folder.add("b", "");
    folder.pack(1, 4096);
    const std::string archive = readFile(folder.dir() / "atlas.mca");
    EXPECT_EQ(headerField(archive, 6), 0u);
    EXPECT_EQ(headerField(archive, 7), 0u);
    // Without blocks the table takes no space, so table and data start at the same place, the end
    // of the file.
    EXPECT_EQ(headerField(archive, 12), headerField(archive, 13));
    EXPECT_EQ(headerField(archive, 13), archive.size());
    EXPECT_EQ(readWhole(folder.member("b"), filedriver::fmReadBuffered, 10), "");
}

TEST(VelmArchive, PropertiesAreKeptInKeyOrder)
{
    PackedFolder folder;
    folder.add("a", "x");
    // The keys are given out of order on purpose. The name also holds a character beyond 16 bits,
    // which has to survive being stored in 16-bit units.
    const VelmArchive::Properties properties{{L"version", L"1000"}, {L"name", L"Praha \U0001F600"}, {L"", L"empty"}};
    folder.pack(1, 4096, properties);
    EXPECT_EQ(VelmArchive::readAdditionalHeader(folder.archive()), properties);
    const std::string archive = readFile(folder.dir() / "atlas.mca");
    const std::string table = archive.substr(headerField(archive, 11), headerField(archive, 12) - headerField(archive, 11));
    // The explicit lengths are needed because the 16-bit text has zero bytes in it, at which a
    // plain literal would end.
    EXPECT_LT(table.find(std::string("n\0a\0m\0e", 7)), table.find(std::string("v\0e\0r", 5)));
    EXPECT_EQ(table.substr(0, 2), std::string("\0\0", 2));
}

TEST(VelmArchive, RepackingAnOpenArchiveShowsTheNewContent)
{
    PackedFolder folder;
    folder.add("a.dat", memberBytes(5000, 1));
    folder.pack(1, 1000);
    // Stays open across the second pack, so the archive is in use while its file is replaced.
    const FileDriver heldOpen(folder.member("a.dat"), filedriver::fmRead);
    // Decodes the old blocks first; any that were kept past the repack would show up in the
    // comparisons below.
    EXPECT_EQ(readWhole(folder.member("a.dat"), filedriver::fmRead, 5000), memberBytes(5000, 1));

    orbisk::test::writeFile(folder.dir() / "members" / "a.dat", memberBytes(5000, 9));
    folder.pack(1, 1000);
    EXPECT_EQ(readWhole(folder.member("a.dat"), filedriver::fmRead, 5000), memberBytes(5000, 9));
    heldOpen.seek(0, filedriver::fsBegin);
    std::string again(5000, '\0');
    EXPECT_EQ(heldOpen.read(again.data(), 5000), 5000u);
    EXPECT_EQ(again, memberBytes(5000, 9));
}

TEST(VelmArchive, AFailedPackLeavesTheOlderArchiveInPlace)
{
    PackedFolder folder;
    folder.add("a.dat", memberBytes(50000, 1));
    folder.pack(0, 4096);
    const std::string before = readFile(folder.dir() / "atlas.mca");
    {
        // Only paths with ".tmp" in them fail, which is where pack writes before renaming the
        // result into place.
        DiskFaults disk(".tmp");
        // Less than the 50000 stored bytes, so the disk fills up in the middle of the data.
        disk.writeBudget = 20000;
        LogCapture log;
        EXPECT_THAT(failure([&] { folder.pack(0, 4096); }), HasSubstr("can't write file '"));
    }
    {
        DiskFaults disk(".tmp");
        disk.failRename = true;
        LogCapture log;
        EXPECT_THAT(failure([&] { folder.pack(0, 4096); }), HasSubstr("can't write file '"));
    }
    EXPECT_EQ(readFile(folder.dir() / "atlas.mca"), before);
    // Two entries mean that neither failed pack left its temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.dir().path()), {}), 2); // atlas.mca, members
    EXPECT_EQ(readWhole(folder.member("a.dat"), filedriver::fmRead, 1 << 16), memberBytes(50000, 1));
}

TEST(VelmArchive, PackRefusesWhatItCannotWrite)
{
    LogCapture log;
    PackedFolder folder;
    folder.add("a.dat", "a");
    EXPECT_EQ(failure([&] { folder.pack(7, 4096); }), "Velmora exception: compression type not supported");
    EXPECT_EQ(failure([&] { folder.pack(1, 0); }), "Velmora exception: VelmArchive::pack: block size 0 not supported");
    const FilePath missing = (folder.dir() / "missing.dat").wstring();
    EXPECT_THAT(failure([&] { VelmArchive::pack(folder.archive(), {missing}, {}, {}); }), HasSubstr("can't open file"));
    // None of the refused packs may leave an archive, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(folder.dir() / "atlas.mca"));
}

TEST(VelmArchive, MoreBlocksThanTheCacheHoldsReadBackIntact)
{
    PackedFolder folder;
    // At 100 bytes a block this makes 50 blocks more than the cache holds.
    const std::string bytes = memberBytes(100 * (ArchiveManager::kCachedBlocks + 50), 3);
    folder.add("many.bin", bytes);
    folder.pack(1, 100);
    EXPECT_EQ(readWhole(folder.member("many.bin"), filedriver::fmReadBuffered, 4096), bytes);
    // Goes back to block 0 after the whole member was read, when the cache has had to give up
    // blocks.
    const FileDriver member(folder.member("many.bin"), filedriver::fmRead);
    std::string first(100, '\0');
    EXPECT_EQ(member.read(first.data(), 100), 100u);
    EXPECT_EQ(first, bytes.substr(0, 100));
}

TEST(VelmArchive, DecodedBlocksAreKeptOnlyWhileTheFileStaysTheSame)
{
    PackedFolder first;
    first.add("a.dat", memberBytes(3000, 1));
    first.pack(0, 1000);
    PackedFolder second;
    second.add("a.dat", memberBytes(3000, 2));
    // Same names, sizes and block size, stored uncompressed: the two archives differ only in their
    // data, so comparing tables could not tell them apart.
    second.pack(0, 1000);

    EXPECT_EQ(readWhole(first.member("a.dat"), filedriver::fmRead, 500), memberBytes(3000, 1));
    // The same tables over other bytes, put in place while no reader holds the archive open.
    std::filesystem::copy_file(second.dir() / "atlas.mca", first.dir() / "new.mca");
    // Replaced through the file system and not through pack, so the change has to be noticed from
    // the file itself.
    std::filesystem::rename(first.dir() / "new.mca", first.dir() / "atlas.mca");
    EXPECT_EQ(readWhole(first.member("a.dat"), filedriver::fmRead, 500), memberBytes(3000, 2));
}
