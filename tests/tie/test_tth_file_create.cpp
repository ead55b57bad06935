// The lookup-table writer: a small file byte for byte, large and crowded files read back through
// the engine's reader, its refusals, and what a failed or dropped write leaves on the disk.

#include "common/exception.h"
#include "tests/common/disk_faults.h"
#include "tests/support/test_support.h"
#include "tie_driver/tth/tth_file_create.h"
#include "tie_driver/tth/tth_file_int.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace tie_engine;
using testing::ElementsAre;
using testing::HasSubstr;
using Key = std::vector<std::uint32_t>;
using Values = std::vector<unsigned>;

namespace {

// Pointer to the static helper that builds a column description, so the layouts below read as
// name, type and key flag. True puts a column into the key, false into the stored value.
constexpr auto column = &TthFileCreate::column;

// The lookup files of an import: map identifier to row and row to map identifier.
const std::vector<Tth::Info> kMapToRow{column("CATEGORY", tth_uchar, true), column("PLOT", tth_ushort, true),
                                       column("MEAT", tth_ushort, true), column("UNILABEL", tth_3uchar, false)};
// The key is the row together with the category, 24 + 8 = 32 bits, so a lookup has to supply both.
// The other two columns come back as the value.
const std::vector<Tth::Info> kRowToMap{column("UNILABEL", tth_3uchar, true), column("CATEGORY", tth_uchar, true),
                                       column("PLOT", tth_ushort, false), column("MEAT", tth_ushort, false)};

// Takes ints because a constant such as 0xFF does not fit a signed char, and a braced list refuses
// a narrowing conversion. The cast keeps the low eight bits.
std::string bytes(std::initializer_list<int> list)
{
    std::string out;
    for (const int b : list)
        out += static_cast<char>(b);
    return out;
}

// One column record is 65 bytes: the type number, then the name filled up with zeros. The area
// offsets in the file header depend on this size. The resize would cut a name longer than 64
// characters.
std::string columnBytes(int type, const std::string& name)
{
    std::string out(1, static_cast<char>(type));
    out += name;
    out.resize(65, '\0');
    return out;
}

// A set, because directory iteration has no fixed order. Comparing the whole set shows a missing
// target as well as a leftover temporary.
std::set<std::string> folderNames(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Returns a fixed text when nothing is thrown, so a refusal that does not happen shows up as a
// failed substring match. Only velm::exception is caught; another type leaves the helper and fails
// the test. Objects local to the action are already destroyed when the text comes back, so a
// caller can inspect the disk afterwards.
std::string failure(const std::function<void()>& action)
{
    try {
        action();
    } catch (const velm::exception& ex) {
        return ex.what();
    }
    return "no failure";
}

} // namespace

TEST(TthFileCreate, WritesASmallFileByteForByte)
{
    // Three slots. Keys 1 and 4 share slot 1, which the largest modulus, 126, tells apart; key 1
    // has two entries, key 2 has slot 2 alone, slot 0 stays empty.
    orbisk::test::TempDir dir;
    const std::wstring path = (dir / "small.tth").wstring();
    {
        TthFileIntCreate writer(path, {column("k0", tth_uchar, true), column("k1", tth_ushort, true),
                                       column("v", tth_ushort, false)},
                                3);
        // Key 1 is announced twice because it gets two values below: the writer refuses a key's
        // write once there have been more writes than announcements.
        for (const Key& key : {Key{1, 0}, Key{4, 0}, Key{2, 0}, Key{1, 0}})
            writer.key(key);
        // The two values of key 1 arrive with other keys between them, yet they must end up side
        // by side in the chain and in writing order, 0x1111 before 0x4444.
        writer.write({1, 0}, {0x1111});
        writer.write({4, 0}, {0x2222});
        writer.write({2, 0}, {0x3333});
        writer.write({1, 0}, {0x4444});
        writer.complete();
    }
    // The offsets add up: 48 header bytes and 3 * 65 column bytes put the slots at 243, three
    // slots of 4 bytes end at 255, and four chain items of 3 bytes end at 267, stored as 11, 1
    // because 267 = 256 + 11.
    const std::string header = bytes({0x34, 0x32, 0x42, 0x42, 0, 0, 0, 0, 0, 0, 0, 0, // magic, reserved
                                      2, 1, 0, 126,                                  // columns, modulus
                                      3, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0,             // slots, sizes
                                      3, 0, 0, 0, 0, 0, 0, 0,                         // longest, no worst
                                      243, 0, 0, 0, 255, 0, 0, 0, 11, 1, 0, 0});     // area offsets
    const std::string columns = columnBytes(2, "k0") + columnBytes(4, "k1") + columnBytes(4, "v");
    // Four 0xFF bytes mark slot 0 as empty. Bit 7 in the first byte of slot 1 says that the rest
    // is a chain position, here 0. Slot 2 holds its single entry directly: check 2, the value
    // 0x3333 and a filler byte.
    const std::string slots = bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0, 2, 0x33, 0x33, 0});
    // Chain of slot 1 by check: key 1's entries (check 1) as written, key 4 (check 4); the end item.
    const std::string chain = bytes({0x81, 0x11, 0x11, 1, 0x44, 0x44, 4, 0x22, 0x22, 0x80, 0, 0});
    // Bit 7 of a check byte marks the first item of a chain, which is why key 1's first item
    // starts with 0x81. The closing 0x80 item ends the last chain in the same way.
    EXPECT_EQ(orbisk::test::readFile(dir / "small.tth"), header + columns + slots + chain);

    // The slot is the key modulo 3 and the check is the key modulo 126. Keys 7 and 10 therefore
    // reach slot 1 with checks 7 and 10, while its chain holds checks 1 and 4.
    TthFileInt reader(path);
    EXPECT_THAT(reader.find({1, 0}), ElementsAre(0x1111u, 0x4444u));
    EXPECT_THAT(reader.find({4, 0}), ElementsAre(0x2222u));
    EXPECT_THAT(reader.find({2, 0}), ElementsAre(0x3333u));
    EXPECT_TRUE(reader.find({7, 0}).empty()) << "slot 1 with a check it does not hold";
    EXPECT_TRUE(reader.find({10, 0}).empty()) << "another absent key of slot 1";
    EXPECT_TRUE(reader.find({3, 0}).empty()) << "the empty slot";
    EXPECT_EQ(folderNames(dir.path()), std::set<std::string>{"small.tth"}) << "no temporary left beside it";
}

TEST(TthFileCreate, ImportLookupFilesOfAHundredThousandObjectsReadBackEveryKey)
{
    orbisk::test::TempDir dir;
    const std::wstring m2d = (dir / "tie_2_m2d.tth").wstring(), d2m = (dir / "tie_2_d2m.tth").wstring();
    // Objects spread over plots as a plot division gives them: about 125 per plot.
    constexpr std::uint32_t kCount = 100000;
    std::vector<Key> ids;
    // 7919 and 800 share no factor, so each run of 800 rows visits 800 different plots, and n /
    // 800 rises by one for the next run; no triple repeats. For n = 1 the plot is 1023 + 719 =
    // 1742. The largest product, 99999 * 7919, still fits 32 bits.
    for (std::uint32_t n = 0; n < kCount; ++n)
        ids.push_back({255, 1023 + (n * 7919) % 800, n / 800});
    {
        TthFileIntCreate mapToRow(m2d, kMapToRow, kCount), rowToMap(d2m, kRowToMap, kCount);
        // Two passes over the same rows, because key() is refused after the first write: the
        // announcements must be finished before any value is stored.
        for (std::uint32_t n = 0; n < kCount; ++n) {
            mapToRow.key(ids[n]);
            rowToMap.key({n, ids[n][0]});
        }
        for (std::uint32_t n = 0; n < kCount; ++n) {
            mapToRow.write(ids[n], {n});
            rowToMap.write({n, ids[n][0]}, {ids[n][1], ids[n][2]});
        }
        mapToRow.complete();
        rowToMap.complete();
        EXPECT_EQ(mapToRow.header().slotCount, 100003u) << "the smallest prime not below the count";
    }
    for (const std::filesystem::path& file : {dir / "tie_2_m2d.tth", dir / "tie_2_d2m.tth"}) {
        // Byte 15 is the check modulus, the 126 of the small file above. Its value depends on the
        // keys, so only its range is tested.
        const std::string head = orbisk::test::readFile(file).substr(0, 16);
        EXPECT_EQ(head.substr(0, 4), bytes({0x34, 0x32, 0x42, 0x42}));
        const auto modulus = static_cast<unsigned char>(head[15]);
        EXPECT_TRUE(modulus >= 3 && modulus <= 126) << modulus;
    }
    TthFileInt mapToRow(m2d), rowToMap(d2m);
    int misses = 0;
    // Misses are counted and tested once, so a broken table gives one failed expectation instead
    // of up to 200,000.
    for (std::uint32_t n = 0; n < kCount; ++n) {
        misses += mapToRow.find(ids[n]) == Values{n} ? 0 : 1;
        misses += rowToMap.find({n, 255}) == Values{ids[n][1], ids[n][2]} ? 0 : 1;
    }
    EXPECT_EQ(misses, 0);
    // Plots start at 1023, so plot 5 is absent. Rows end at kCount - 1, so row kCount is the first
    // one missing.
    EXPECT_TRUE(mapToRow.find({255, 5, 60000}).empty());
    EXPECT_TRUE(rowToMap.find({kCount, 255}).empty());
}

TEST(TthFileCreate, ASlotOfHundredAndThirtyKeysSendsTheClashesToTheWorstItems)
{
    orbisk::test::TempDir dir;
    const std::wstring path = (dir / "crowded.tth").wstring();
    // 131 slots: every multiple of 131 falls into slot 0, and no modulus up to 126 separates 130
    // keys.
    Key keys;
    // The keys run from 131 to 17030. Dividing by 131 gives each its own value from 1 to 130, so
    // an answer taken from another key would be noticed.
    for (std::uint32_t k = 0; k < 130; ++k)
        keys.push_back(131 * k + 131);
    TthFileCreate::Header header;
    {
        TthFileIntCreate writer(path, {column("ID", tth_uint, true), column("VALUE", tth_3uchar, false)}, 130);
        for (const std::uint32_t key : keys)
            writer.key({key});
        for (const std::uint32_t key : keys)
            writer.write({key}, {key / 131});
        writer.complete();
        header = writer.header();
    }
    EXPECT_EQ(header.slotCount, 131u);
    // A modulus of at most 126 gives at most 126 different checks, so among 130 keys in one slot
    // at least 4 must clash.
    EXPECT_GE(header.worstCount, 4u);
    EXPECT_GE(header.checkModulus, 3);
    // A key sits either in the chain or among the worst items, so the two counts add up to the
    // number of keys.
    EXPECT_EQ(header.longestChain + header.worstCount, 130u);
    // The worst items are the file's tail: the key, then the value; the slot's first key is none.
    const std::string file = orbisk::test::readFile(dir / "crowded.tth");
    // A worst item takes 7 bytes, 4 for the key and 3 for the value. This has to be an ASSERT,
    // because substr below throws when it starts beyond the end of the file.
    ASSERT_EQ(file.size(), header.worstArea + 7u * header.worstCount);
    for (std::uint32_t i = 0; i < header.worstCount; ++i)
        EXPECT_NE(file.substr(header.worstArea + 7 * i, 4), bytes({131, 0, 0, 0}));

    TthFileInt reader(path);
    for (const std::uint32_t key : keys)
        EXPECT_EQ(reader.find({key}), Values{key / 131}) << key;
    EXPECT_TRUE(reader.find({131 * 200 + 1}).empty()) << "an empty slot";
}

TEST(TthFileCreate, SmallAndEmptyTables)
{
    orbisk::test::TempDir dir;
    // 2 is the smallest prime, so the three expectations end in the same slot count. The rounds
    // share one file name; the reader goes out of scope before the next writer replaces the file.
    for (const std::uint32_t expected : {0u, 1u, 2u}) {
        const std::wstring path = (dir / "empty.tth").wstring();
        TthFileIntCreate writer(path, kMapToRow, expected);
        writer.complete();
        EXPECT_EQ(writer.header().slotCount, 2u) << expected;
        // Completed without a record, the table answers every lookup with nothing.
        TthFileInt reader(path);
        EXPECT_TRUE(reader.find({1, 2, 3}).empty());
    }
    // 4294967291 is the largest prime below 2^32 and so its own answer. From 4294967292 upwards no
    // 32-bit prime is left to return.
    EXPECT_EQ(TthFileCreate::closestGreaterPrime(4294967291u), 4294967291u);
    EXPECT_THAT(failure([] { TthFileCreate::closestGreaterPrime(4294967292u); }),
                HasSubstr("TthFileCreate::closestGreatherPrime too big file!"));
}

TEST(TthFileCreate, RefusesCallsAndKeysThatWouldGiveAWrongFile)
{
    orbisk::test::TempDir dir;
    const std::wstring path = (dir / "refused.tth").wstring();
    using Action = std::function<void(TthFileIntCreate&)>;
    // In each case the last call is the one that must throw; an earlier refusal would carry
    // another text and miss the expected message. Two announcements allow two writes, so the third
    // is refused, and 1u << 24 is one more than 24 bits can hold.
    const struct {
        const char* what;
        Action action;
        const char* message;
    } cases[] = {
        {"a key of two parts for three columns", [](auto& w) { w.key({1, 2}); }, "size of _keyNfo"},
        {"a plot above 16 bits", [](auto& w) { w.key({1, 65536, 0}); }, "part 65536 too wide for column 'PLOT'"},
        {"a category above 8 bits", [](auto& w) { w.key({256, 0, 0}); }, "too wide for column 'CATEGORY'"},
        {"a key after the first write",
         [](auto& w) {
             w.key({1, 1, 1});
             w.write({1, 1, 1}, {1});
             w.key({1, 1, 2});
         },
         "TthFileCreate::key cannot call key() now"},
        {"a write of a key never announced",
         [](auto& w) {
             w.key({1, 1, 1});
             w.write({1, 1, 2}, {1});
         },
         "unseen key() in write() call"},
        {"more writes than announced",
         [](auto& w) {
             for (int i = 0; i < 2; ++i)
                 w.key({1, 1, 1});
             for (int i = 0; i < 3; ++i)
                 w.write({1, 1, 1}, {1});
         },
         "write() called more times than key()?"},
        {"a row above 24 bits",
         [](auto& w) {
             w.key({1, 1, 1});
             w.write({1, 1, 1}, {1u << 24});
         },
         "TthFile::payloadWrite tth_3uchar exceeds"},
        {"a write after complete",
         [](auto& w) {
             w.complete();
             w.write({1, 1, 1}, {1});
         },
         "TthFileCreate::write cannot call write() now"},
        {"complete twice",
         [](auto& w) {
             w.complete();
             w.complete();
         },
         "TthFileCreate::complete cannot call complete() now"},
    };
    for (const auto& c : cases) {
        TthFileIntCreate writer(path, kMapToRow, 10);
        EXPECT_THAT(failure([&] { c.action(writer); }), HasSubstr(c.message)) << c.what;
    }
    EXPECT_THAT(failure([&] { TthFileIntCreate(path, {column("NAME", tth_ascii, false)}, 1); }),
                HasSubstr("TthFileCreate::completeFileHdr type not supported"));
    // The key columns need 32 + 32 + 8 = 72 bits, more than the 64 a key may have, so the
    // constructor itself refuses.
    EXPECT_THAT(failure([&] {
                    TthFileIntCreate(path, {column("A", tth_uint, true), column("B", tth_uint, true),
                                            column("C", tth_uchar, true)},
                                     1);
                }),
                HasSubstr("exceed 64"));
}

TEST(TthFileCreate, AFileReplacesItsTargetOnlyWhenComplete)
{
    orbisk::test::TempDir dir;
    const auto target = dir / "tie_2_m2d.tth";
    orbisk::test::writeFile(target, "previous table");
    {
        // Goes out of scope with one of 100 announced values written and no complete(). The
        // unfinished work must vanish without touching the target.
        TthFileIntCreate dropped(target.wstring(), kMapToRow, 100);
        for (std::uint32_t n = 0; n < 100; ++n)
            dropped.key({1, 1, n});
        dropped.write({1, 1, 0}, {0});
    }
    EXPECT_EQ(orbisk::test::readFile(target), "previous table");
    EXPECT_EQ(folderNames(dir.path()), std::set<std::string>{"tie_2_m2d.tth"});

    // A full disk: every write goes through the file (no mapping with faults injected), fails, and
    // the previous table stays.
    for (const long long budget : {0ll, 300ll, 700ll}) {
        DiskFaults faults(dir.path().filename().string());
        faults.writeBudget = budget;
        // The writer lives inside the action, so the exception destroys it before the folder is
        // examined, and a failure in the constructor is caught just like one in complete().
        const std::string message = failure([&] {
            TthFileIntCreate writer(target.wstring(), kMapToRow, 100);
            for (std::uint32_t n = 0; n < 100; ++n)
                writer.key({1, 1, n});
            for (std::uint32_t n = 0; n < 100; ++n)
                writer.write({1, 1, n}, {n});
            writer.complete();
        });
        EXPECT_THAT(message, HasSubstr("TthFileCreate")) << budget;
        EXPECT_EQ(orbisk::test::readFile(target), "previous table") << budget;
        EXPECT_EQ(folderNames(dir.path()), std::set<std::string>{"tie_2_m2d.tth"}) << budget;
    }
}

TEST(TthFileCreate, WritingThroughTheFileGivesTheSameBytesAsThroughAMapping)
{
    orbisk::test::TempDir dir;
    // 37 and 2999 share no factor, so the first 2999 rows have distinct first parts. Row 2999
    // returns to 0, but with category 2 where row 0 has category 0, so the 3000 keys are distinct.
    const auto writeTable = [&](const std::string& name) {
        TthFileIntCreate writer((dir / name).wstring(), kRowToMap, 3000);
        for (std::uint32_t n = 0; n < 3000; ++n)
            writer.key({n * 37 % 2999, n % 3});
        for (std::uint32_t n = 0; n < 3000; ++n)
            writer.write({n * 37 % 2999, n % 3}, {n, n / 2});
        writer.complete();
    };
    writeTable("mapped.tth");
    {
        DiskFaults faults("unmapped"); // refuses every mapping, fails nothing
        writeTable("unmapped.tth");
    }
    const std::string mapped = orbisk::test::readFile(dir / "mapped.tth");
    // Keeps the comparison below from passing on two nearly empty files: 3000 entries of a check
    // byte and 4 value bytes already fill 15,000 bytes.
    EXPECT_GT(mapped.size(), 3000u * 5);
    EXPECT_EQ(orbisk::test::readFile(dir / "unmapped.tth"), mapped);
}
