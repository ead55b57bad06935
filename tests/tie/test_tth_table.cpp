/*
 * Exercises two index structures on disk. TthTable maps a small integer key to no value, one or
 * several: a main entry holds the value itself or, when flagged, the start of a chain of values.
 * TthOffset turns pairs of a first index and an offset into consecutive numbers and back. Tables
 * come from a test layout writer and offset files from TthOffsetCreate, which takes its data()
 * calls in index order and then finalize(). Damaged files are made by patching or cutting good
 * bytes; some are refused on opening, others at the lookup that meets the damage.
 */
#include "tests/support/file_bytes.h"
#include "tests/tools/tth_writer.h"
#include "tie_files.h"

#include "tie_driver/tth/tth_offset.h"
#include "tie_driver/tth/tth_offset_create.h"
#include "tie_driver/tth/tth_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using orbisk::test::patched;
using namespace tie_engine;
using orbisk::test::tie::packedEntries;
using orbisk::test::tie::TthTableLayout;
using testing::HasSubstr;
using Values = std::vector<std::uint32_t>;

namespace {

class TthTableTest : public testing::Test {
protected:
    // Calls without a name reuse one file, so a test that needs two tables open together has to
    // name them itself.
    std::wstring write(const TthTableLayout& layout, const std::string& name = "tie3md.tth")
    {
        return m_files.write(name, orbisk::test::tie::tthTableBytes(layout));
    }
    std::string bytesOf(const std::wstring& path) const { return orbisk::test::readFile(std::filesystem::path(path)); }

    tie_test::FixtureDir m_files;
};

} // namespace

TEST_F(TthTableTest, EntriesArePackedInPairs)
{
    // 12 bits: two whole bytes, then a byte of two nibbles (even entry low, odd entry high).
    EXPECT_EQ(packedEntries(12, {0x123, 0x456}), "\x23\x56\x41");
    EXPECT_EQ(packedEntries(16, {0x1234, 0x5678}), "\x34\x12\x78\x56");
    // A pair takes 5 bytes here: the low 16 bits of each entry, then one byte with the top nibble
    // A of the even entry below the top nibble 1 of the odd one.
    EXPECT_EQ(packedEntries(20, {0xABCDE, 0x12345}), "\xDE\xBC\x45\x23\x1A");

    for (const unsigned bits : {4u, 12u, 16u, 20u, 28u, 32u}) {
        SCOPED_TRACE(bits);
        // Shifting a 32-bit 1 by 32 is undefined, so the full width needs its own case.
        const std::uint32_t top = bits == 32 ? 0xFFFFFFFF : (1u << bits) - 1;
        // Key 1 has its value list cleared below, and its 0 equals the table's null value, so
        // findOne answers 0 while find answers nothing. The largest value sets all bits of an
        // entry and must come back whole, not be taken for a chain flag.
        const Values stored = {top, 0, 1, top - 1, 0x5A5A5A5A & top};
        TthTableLayout layout;
        layout.mainBits = static_cast<std::uint8_t>(bits);
        layout.nullValue = 0;
        for (const std::uint32_t value : stored)
            layout.values.push_back({value});
        layout.values[1].clear();
        TthTable table(write(layout));
        for (std::uint32_t key = 0; key < stored.size(); ++key) {
            EXPECT_EQ(table.findOne(key), stored[key]);
            EXPECT_EQ(table.find(key), key == 1 ? Values{} : Values{stored[key]});
        }
    }
}

TEST_F(TthTableTest, EntryWritersReplaceOneEntryOfAPair)
{
    // Three bytes hold exactly one pair of 12-bit entries.
    const std::wstring path = m_files.write("pairs.bin", std::string(3, '\0'));
    {
        TieFile file(path, TieFile::readWrite);
        TTMainSlot slot(12, 0, 2);
        // Both entries have a nibble in the third byte, so each write must keep the half that
        // belongs to its neighbour. The odd entry goes first, and the bytes still match the packed
        // pair 0x123, 0x456.
        slot.write(file, 1, 0x456, false);
        slot.write(file, 0, 0x123, false);
        EXPECT_THAT(tie_test::thrownMessage([&] { slot.write(file, 0, 0x1000, false); }),
                    HasSubstr("TTSlotBase::write value 4096 exceeds 12 bits"));
        // The flag takes the top bit of the entry and leaves 11 for the value, so 0x800, which
        // fits a plain 12-bit entry, is refused here.
        TTChainFlagSlot flagged(12, 0, 2, 2);
        EXPECT_THAT(tie_test::thrownMessage([&] { flagged.write(file, 0, 0x800, true); }),
                    HasSubstr("TTSlotBase::write value 2048 exceeds 11 bits"));
    }
    EXPECT_EQ(bytesOf(path), "\x23\x56\x41");
    {
        TieFile file(path, TieFile::readWrite);
        TTMainFlagSlot slot(12, 0, 2);
        slot.write(file, 1, 0x12, true);
        slot.readFromIdx(file, 1);
        EXPECT_TRUE(slot.isFlagged());
        EXPECT_EQ(slot.entryValue(), 0x12u);
    }
    // Entry 1 is now 0x812, the value 0x12 with the flag 0x800. Its low byte is the second byte,
    // and its nibble 8 joins the nibble 1 of entry 0 in the third, so entry 0 still reads 0x123.
    EXPECT_EQ(bytesOf(path), "\x23\x12\x81");
}

TEST_F(TthTableTest, KeysWithSeveralValuesReadTheirChain)
{
    TthTableLayout layout;
    // With one bit used as the flag, main entries keep 11 bits and chain entries 19. The null
    // value 0x7FF is the largest a main entry can hold, while 0x7FFFE fits only in the chain.
    layout.mainBits = 12;
    layout.chainBits = 20;
    layout.nullValue = 0x7FF;
    layout.values = {{7}, {100, 200, 300}, {}, {0x7FFFE, 5}, {9}};
    TthTable table(write(layout));
    EXPECT_EQ(table.find(0), (Values{7}));
    EXPECT_EQ(table.find(1), (Values{100, 200, 300}));
    EXPECT_EQ(table.find(2), Values{});
    EXPECT_EQ(table.find(3), (Values{0x7FFFE, 5}));
    // The table has keys 0 to 4. A key beyond them is answered like one without values, not with
    // an exception.
    EXPECT_EQ(table.find(5), Values{});
    EXPECT_EQ(table.findOne(1), 100u) << "a list answers its first value, not where it starts";
    EXPECT_EQ(table.findOne(2), 0x7FFu);
    EXPECT_EQ(table.findOne(5), 0x7FFu);
    EXPECT_EQ(table.nullData(), 0x7FFu);
}

TEST_F(TthTableTest, AChainStartingAtAnOddEntryEndsInsideItsBlock)
{
    // Chains of 3 at entries 0 and 3: the block of 3 / 2 + 1 pairs read for the second holds
    // entries 2 to 5, and the flagged entry after it lies beyond.
    TthTableLayout layout;
    layout.mainBits = 16;
    layout.chainBits = 16;
    layout.nullValue = 0;
    // Entry 3 is the odd half of the pair 2 and 3, so the block for key 1 begins with the last
    // value of key 0, which the lookup has to skip.
    layout.values = {{1, 2, 3}, {4, 5, 6}};
    layout.magicInstance = 321;
    TthTable table(write(layout));
    EXPECT_EQ(table.find(1), (Values{4, 5, 6}));
    EXPECT_EQ(table.find(0), (Values{1, 2, 3}));
    EXPECT_EQ(table.magicInstance(), 321u);
}

TEST_F(TthTableTest, DamagedTablesAreRefused)
{
    TthTableLayout layout;
    layout.mainBits = 12;
    layout.chainBits = 12;
    layout.values = {{1, 2}, {3}};
    // The header takes 34 bytes, with the main width at byte 12, the chain width at byte 25 and
    // the longest chain at bytes 30 to 33. The main entries follow at byte 34.
    const std::string good = orbisk::test::tie::tthTableBytes(layout);
    const struct {
        const char* what;
        std::string bytes;
        const char* message;
    } rows[] = {
        {"short header", good.substr(0, 33), "TthTable::TthTable cannot read header block from file '"},
        {"magic", patched(good, 0, {0xD4}), "TthOffset::TthTable file '"},
        {"main entries of 0 bits", patched(good, 12, {0}), "has entries of 0 bits"},
        {"main entries of 13 bits", patched(good, 12, {13}), "has entries of 13 bits"},
        {"chain entries of 33 bits", patched(good, 25, {33}), "has entries of 33 bits"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::wstring path = m_files.write("damaged.tth", row.bytes);
        EXPECT_THAT(tie_test::thrownMessage([&] { TthTable table(path); }), HasSubstr(row.message));
    }
    // The file's path stands between the two fixed parts of this message, so the ending is matched
    // separately from the beginning in the rows above.
    EXPECT_THAT(tie_test::thrownMessage([&] { TthTable table(m_files.write("x", patched(good, 0, {0xD4}))); }),
                HasSubstr("' is not in TTH table format"));

    // A longest chain beyond the file, a chain index beyond the chain area, a cut main area.
    std::string huge = good;
    huge[30] = huge[31] = huge[32] = huge[33] = '\xFF';
    // The stored longest chain is now 0xFFFFFFFF, far more than the file holds. The lookup must
    // still return the two values of key 0 instead of relying on that number.
    TthTable big(m_files.write("huge.tth", huge));
    EXPECT_EQ(big.find(0), (Values{1, 2}));
    // The patched byte is the low part of key 0's main entry and moves its chain start from 0 to
    // 5, while the chain area has 3 entries. The table still opens, and key 1, whose value is in
    // the main area, is not affected.
    TthTable stray(m_files.write("stray.tth", patched(good, 34, {0x05})));
    EXPECT_THAT(tie_test::thrownMessage([&] { stray.find(0); }),
                HasSubstr("TTSlotBase::readFromIdx entry index exceeds (5>=3)"));
    EXPECT_EQ(stray.find(1), (Values{3}));
    // 35 bytes leave one byte of main area after the header, but a 12-bit pair needs three. The
    // constructor accepts this, and the lookup reports it.
    TthTable cut(m_files.write("cut.tth", good.substr(0, 35)));
    EXPECT_THAT(tie_test::thrownMessage([&] { cut.find(1); }), HasSubstr("TTSlotBase::readFromIdx cannot read from file"));
}

TEST(TthOffset, TheWorkedExampleBothWays)
{
    tie_test::FixtureDir files;
    const std::wstring path = files.path("tie3.ofs");
    std::uint32_t instance = 0;
    {
        // 10 is the lowest first index. Each data() call describes the next index by its first
        // offset and its number of offsets: 10 owns 5 to 7, 11 owns none and 12 owns 100 to 103.
        TthOffsetCreate create(path, 10);
        create.data(5, 3);
        create.data(0, 0);
        create.data(100, 4);
        create.finalize();
        instance = create.magicInstance();
    }
    EXPECT_LE(instance, 32767u);
    // A record holds the first offset and the running total of numbers given out, 3, 3 and 7. The
    // length is passed explicitly because the text contains zero bytes. The four dots stand for
    // the instance number, which is filled in from the writer.
    std::string expected("\xD4\xEC\x42\x42....\x0A\0\0\0\x03\0\0\0\x14\0\0\0"
                         "\x05\0\0\0\x03\0\0\0"
                         "\0\0\0\0\x03\0\0\0"
                         "\x64\0\0\0\x07\0\0\0",
                         44);
    for (unsigned i = 0; i < 4; ++i)
        expected[4 + i] = static_cast<char>((instance >> (8 * i)) & 0xFF);
    EXPECT_EQ(orbisk::test::readFile(std::filesystem::path(path)), expected);

    TthOffset offsets;
    EXPECT_EQ(offsets.init(path), instance);
    // The compact number is the total before the index plus the distance from its first offset:
    // {12, 101} gives 3 + (101 - 100) = 4.
    const std::pair<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> rows[] = {
        {{10, 5}, 0}, {{10, 6}, 1}, {{10, 7}, 2}, {{12, 100}, 3}, {{12, 101}, 4}, {{12, 103}, 6}};
    for (const auto& [pair, compact] : rows) {
        EXPECT_EQ(offsets.pair2Compact(pair), compact);
        EXPECT_EQ(offsets.compact2Pair(compact), pair);
    }
    // Compact numbers run from 0 to 6, so 7 is the first one refused. Index 10 ends before offset
    // 5 + 3 = 8, and offset 4 lies below 100, where index 12 starts.
    const std::pair<std::function<void()>, const char*> failures[] = {
        {[&] { offsets.compact2Pair(7); }, "TthOffset::compact2Pair compacted value exceeds (7>=7)"},
        {[&] { offsets.pair2Compact({9, 0}); }, "TthOffset::pair2Compact first index exceeds (9<10)"},
        {[&] { offsets.pair2Compact({13, 0}); }, "TthOffset::pair2Compact first index exceeds (3>=4)"},
        // First index 11 owns no offsets; offsets outside a run would answer another pair's number.
        {[&] { offsets.pair2Compact({11, 0}); }, "TthOffset::pair2Compact offset exceeds (0>=0)"},
        {[&] { offsets.pair2Compact({10, 8}); }, "TthOffset::pair2Compact offset exceeds (8>=8)"},
        {[&] { offsets.pair2Compact({12, 4}); }, "TthOffset::pair2Compact offset exceeds (4<100)"},
    };
    for (const auto& [action, message] : failures)
        EXPECT_THAT(tie_test::thrownMessage(action), HasSubstr(message));

    // After free() the total is 0, so even compact number 0 is refused instead of being answered
    // from the old data.
    offsets.free();
    EXPECT_THAT(tie_test::thrownMessage([&] { offsets.compact2Pair(0); }), HasSubstr("exceeds (0>=0)"));
}

TEST(TthOffset, EmptyAndDamagedFiles)
{
    tie_test::FixtureDir files;
    const std::wstring empty = files.path("empty.ofs");
    // Finalized without any data() call, the file must still load and then refuse both directions
    // of the lookup.
    TthOffsetCreate(empty, 4).finalize();
    TthOffset offsets;
    offsets.init(empty);
    EXPECT_THAT(tie_test::thrownMessage([&] { offsets.compact2Pair(0); }),
                HasSubstr("TthOffset::compact2Pair compacted value exceeds (0>=0)"));
    EXPECT_THAT(tie_test::thrownMessage([&] { offsets.pair2Compact({4, 0}); }), HasSubstr("first index exceeds"));

    // The record count is 0x7FFFFFFF at 8 bytes each, while the last row supplies 12 bytes of
    // data, so init has to fail on the missing data.
    const std::string header("\xD4\xEC\x42\x42\x01\0\0\0\0\0\0\0\xFF\xFF\xFF\x7F\x14\0\0\0", 20);
    const std::pair<std::string, const char*> rows[] = {
        {header.substr(0, 19), "TthOffset::init cannot read header block from file '"},
        {"X" + header.substr(1), "' is not in TTH offset format"},
        {header + std::string(12, '\0'), "TthOffset::init cannot read data from file '"},
    };
    // One offsets object goes through every init here, so each failure must also clear whatever an
    // earlier call had set.
    for (const auto& [bytes, message] : rows) {
        const std::wstring path = files.write("damaged.ofs", bytes);
        EXPECT_THAT(tie_test::thrownMessage([&] { offsets.init(path); }), HasSubstr(message));
        EXPECT_THAT(tie_test::thrownMessage([&] { offsets.compact2Pair(0); }), HasSubstr("exceeds"))
            << "a failed init leaves nothing loaded";
    }
}
