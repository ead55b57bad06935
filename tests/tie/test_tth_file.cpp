/*
 * Checks the readers of TTH hash table files against small tables built in memory. A test
 * describes its table as a TthLayout, the writer tool turns that into bytes, the fixture stores
 * them, and a reader loads the file and answers find. A lookup packs the key parts into one 64-bit
 * number; its remainder by the slot count picks the slot, its remainder by the check modulus the
 * check an entry must carry. A slot is empty, holds one entry or links to a chain, and worst-case
 * items, matched by their full key, come before it. Later tests damage the bytes or write the
 * items themselves.
 */
#include "tests/common/log_capture.h"
#include "tests/support/file_bytes.h"
#include "tests/tools/tcb_writer.h"
#include "tests/tools/tth_writer.h"
#include "tie_files.h"

#include "tie_driver/codebook/compress_can_huff.h"
#include "tie_driver/tth/tth_file_int.h"
#include "tie_driver/tth/tth_file_string.h"
#include "tie_driver/tth/tth_file_wstring_compress.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using orbisk::test::patched;
using namespace tie_engine;
using orbisk::test::tie::TthLayout;
using testing::ElementsAre;
using testing::HasSubstr;
using Key = std::vector<std::uint32_t>;
using Values = std::vector<unsigned>;

namespace {

// An integer file's layout: key and data column types, slot count and check modulus.
TthLayout integerLayout(const std::vector<std::uint8_t>& keys, const std::vector<std::uint8_t>& data,
                        std::uint32_t slots, std::uint8_t modulus)
{
    TthLayout layout;
    for (const std::uint8_t type : keys)
        layout.keys.push_back({type, "key" + std::to_string(layout.keys.size())});
    for (const std::uint8_t type : data) {
        layout.data.push_back({type, "value" + std::to_string(layout.data.size())});
        // The payload is as long as the data columns together, such as 4 + 1 = 5 bytes for a
        // tth_uint and a tth_uchar.
        layout.payloadSize += orbisk::test::tie::columnWidth(type);
    }
    // Integer columns have a fixed width, so a worst-case item needs no more room than an ordinary
    // one.
    layout.hugePayloadSize = layout.payloadSize;
    layout.slotCount = slots;
    layout.checkModulus = modulus;
    return layout;
}

void add(TthLayout& layout, const Key& key, const Values& values)
{
    // The values are encoded by the data columns already in the layout, so integerLayout has to
    // come before add.
    std::vector<std::uint8_t> types;
    for (const auto& column : layout.data)
        types.push_back(column.type);
    layout.entries.push_back({key, orbisk::test::tie::intPayload(types, values)});
}

// One slot holding a chain with the checks 3, 5, 5, 9 (key 5 has two entries).
TthLayout chainExample()
{
    // With one slot all keys meet in the same chain, and modulus 10 makes the check of a key below
    // 10 the key itself. The entries are added out of order, while the chain is stored by rising
    // check.
    TthLayout layout = integerLayout({tth_uint}, {tth_ushort}, 1, 10);
    add(layout, {9}, {90});
    add(layout, {5}, {50});
    add(layout, {3}, {30});
    add(layout, {5}, {51});
    return layout;
}

class TthFileTest : public testing::Test {
protected:
    std::wstring write(const TthLayout& layout, const std::string& name = "table.tth")
    {
        return m_files.write(name, orbisk::test::tie::tthFileBytes(layout));
    }

    tie_test::FixtureDir m_files;
};

// Exposes the key arithmetic of the reader.
class KeyProbe : public TthFileInt {
public:
    using TthFileInt::TthFileInt;
    using TthFileInt::bigValue;
    using TthFileInt::counterHashValue;
    using TthFileInt::hashValue;
    using TthFileInt::unpackValue;
    // counterHashValue and unpackValue are called without a reader and take the column shifts as
    // an argument; this hands them those of a loaded file.
    const std::vector<InfoShift>& keyColumns() const { return _keyNfo; }
};

} // namespace

TEST_F(TthFileTest, AChainYieldsTheItemsWithTheKeysCheck)
{
    TthFileInt file(write(chainExample()));
    EXPECT_EQ(file.find({5}), (Values{50, 51}));
    EXPECT_EQ(file.find({3}), (Values{30}));
    EXPECT_EQ(file.find({9}), (Values{90}));
    // No item of the chain has the check 4 % 10 = 4.
    EXPECT_EQ(file.find({4}), Values{});
    // A key never stored answers for the stored key that shares its slot and check.
    EXPECT_EQ(file.find({15}), (Values{50, 51}));
}

TEST_F(TthFileTest, DirectAndEmptySlots)
{
    TthLayout layout = integerLayout({tth_uint}, {tth_uint, tth_uchar}, 4, 3);
    // Key 1 goes to slot 1 % 4 = 1 with check 1 % 3 = 1. Each key has its slot to itself, so the
    // entries lie in the slots without a chain.
    add(layout, {1}, {0xFFFFFFFF, 7});
    add(layout, {2}, {22, 0});
    TthFileInt file(write(layout));
    EXPECT_EQ(file.find({1}), (Values{0xFFFFFFFF, 7}));
    EXPECT_EQ(file.find({2}), (Values{22, 0}));
    EXPECT_EQ(file.find({5}), Values{}) << "slot 1 holds check 1, key 5 has check 2";
    // Key 3 has the check 3 % 3 = 0, so an empty slot must not pass for an entry whose check is 0.
    EXPECT_EQ(file.find({3}), Values{}) << "slot 3 is empty";
}

TEST_F(TthFileTest, AChainEndsWhereTheNextBegins)
{
    // Every check is 0, so only the first flags tell the chains and the spare item apart.
    TthLayout layout = integerLayout({tth_uint}, {tth_uchar}, 2, 1);
    // Keys 0 and 1 go to slots 0 and 1 with two entries each. The first flag is the top bit of an
    // item's check byte; without it the chain of key 0 would run on into 3 and 4.
    add(layout, {0}, {1});
    add(layout, {0}, {2});
    add(layout, {1}, {3});
    add(layout, {1}, {4});
    TthFileInt file(write(layout));
    EXPECT_EQ(file.find({0}), (Values{1, 2}));
    EXPECT_EQ(file.find({1}), (Values{3, 4}));
}

TEST_F(TthFileTest, WorstCaseItemsComeFirst)
{
    // Keys {1, 0} and {2, 0} share slot and check: the second becomes a worst-case item.
    TthLayout layout = integerLayout({tth_ushort, tth_ushort}, {tth_uint}, 1, 1);
    // The packed keys are 1 and 2; with one slot and modulus 1 both give slot 0 and check 0, so
    // the slot alone cannot tell them apart.
    add(layout, {1, 0}, {10});
    add(layout, {2, 0}, {20});
    add(layout, {2, 0}, {21});
    TthFileInt file(write(layout));
    EXPECT_EQ(file.find({2, 0}), (Values{20, 21})) << "the direct entry with the same check is not read";
    // The full key is not among the worst-case items, so the lookup goes on to the slot and finds
    // the direct entry.
    EXPECT_EQ(file.find({1, 0}), (Values{10}));
    // A shorter key packs as if padded with zeros but never matches a worst-case item's full key.
    EXPECT_EQ(file.find({2}), (Values{10}));
    EXPECT_EQ(file.find({1}), (Values{10}));
    // A key may have fewer parts than there are columns, but a surplus part is refused, even if it
    // is 0.
    EXPECT_THAT(tie_test::thrownMessage([&] { file.find({1, 0, 0}); }),
                HasSubstr("TthFile::find key of 3 parts for 2 key columns"));
}

TEST_F(TthFileTest, KeyPartsPackByTheirColumnsWidths)
{
    // The second part starts at bit 8, so {0, 1} packs to 0x100, which goes to slot 256 % 5 = 1
    // with check 256 % 7 = 4. {0x100, 0} packs to the same number.
    TthLayout layout = integerLayout({tth_uchar, tth_uchar}, {tth_uchar}, 5, 7);
    add(layout, {0, 1}, {7});
    KeyProbe file(write(layout));
    // A part wider than its column spills into the next part's bits.
    EXPECT_EQ(file.find({0x100, 0}), (Values{7}));

    // Holds no entries, as only its key arithmetic is used. The parts are 16, 24 and 32 bits wide
    // and start at bits 0, 16 and 40, 72 bits in all.
    KeyProbe wide(write(integerLayout({tth_ushort, tth_3uchar, tth_uint}, {tth_uchar}, 1000, 97), "wide.tth"));
    const Key key = {0x1234, 0x56789A, 0xBCDEF012};
    // The last part starts at bit 40: its top byte falls off the 64 bits.
    const std::uint64_t packed = 0xDEF01256789A1234ull;
    EXPECT_EQ(wide.bigValue(key), packed);
    EXPECT_EQ(wide.hashValue(key), packed % 1000);
    EXPECT_EQ(KeyProbe::counterHashValue(97, key, wide.keyColumns()), packed % 97);
    EXPECT_EQ(KeyProbe::unpackValue(wide.bigValue(key), wide.keyColumns()), (Key{0x1234, 0x56789A, 0xDEF012}));
    // 0x10000 needs a 17th bit, which is the lowest bit of the second part, so unpacking yields a
    // 1 there.
    EXPECT_EQ(KeyProbe::unpackValue(wide.bigValue({0x10000, 0, 0}), wide.keyColumns()), (Key{0, 1, 0}));
}

TEST_F(TthFileTest, AsciiFilesPutLongEntriesAmongTheWorstCaseItems)
{
    TthLayout layout;
    layout.keys = {{tth_uint, "id"}};
    layout.data = {{tth_ascii, "number"}, {tth_ascii, "suffix"}};
    layout.len = layout.payloadSize = 4;
    layout.lenHuge = layout.hugePayloadSize = 12;
    // Keys 1 and 4 both fall into slot 1 (4 % 3 = 1) and are told apart by their checks 1 and 4.
    layout.slotCount = 3;
    layout.checkModulus = 5;
    using orbisk::test::tie::asciiPayload;
    layout.entries = {{{1}, asciiPayload({"12", "A"})},
                      {{2}, asciiPayload({"LONGNAME", "X"})},
                      {{2}, asciiPayload({"S", ""})},
                      {{4}, asciiPayload({"7", ""})},
                      {{4}, asciiPayload({"", "B"})}};
    TthFileString file(write(layout));
    EXPECT_EQ(file.find({1}), (std::vector<std::string>{"12", "A"}));
    // LONGNAME alone has 8 characters and cannot fit the 4 bytes of an ordinary payload. The short
    // entry of the same key has to be found with it, since a worst-case match keeps the slot from
    // being read.
    EXPECT_EQ(file.find({2}), (std::vector<std::string>{"LONGNAME", "X", "S", ""}));
    // Empty strings keep their place, so the flat result can be split into entries of two columns.
    EXPECT_EQ(file.find({4}), (std::vector<std::string>{"7", "", "", "B"}));
    EXPECT_EQ(file.getLen(), 4);
    EXPECT_EQ(file.getLenHuge(), 12);
}

TEST_F(TthFileTest, CompressedHouseNumbersDecodeWithTheSheetsCodeBook)
{
    CompressCanHuff codec;
    // The code book has to be loaded before the first encode; the reader below decodes with the
    // same codec.
    codec.init(m_files.write("house_number.tcb",
                             orbisk::test::tie::codeBookBytes(
                                 {4, {{L"1", 2}, {L"2", 3}, {L"a", 4}, {L"b", 4}, {L"", 2}}, 3})),
               false);
    const auto packed = [&](const std::wstring& number) {
        PackedData buffer;
        std::uint32_t bits = 0;
        codec.encode(buffer, number, bits);
        // encode reports the length in bits, and shorten cuts the buffer to it, so the entry's
        // payload carries no spare bytes.
        CompressCanHuff::shorten(buffer, bits);
        return std::string(buffer.bytes().begin(), buffer.bytes().end());
    };
    TthLayout layout;
    layout.keys = {{tth_uint, "street"}, {tth_uchar, "side"}};
    layout.data = {{tth_wstring, "house_number"}};
    layout.len = layout.payloadSize = 2;
    layout.lenHuge = layout.hugePayloadSize = 6;
    layout.slotCount = 7;
    layout.checkModulus = 11;
    // The side is packed from bit 32 on, so {100, 1} becomes 4294967396 and goes to slot 6, while
    // {100, 0} goes to slot 2.
    layout.entries = {{{100, 0}, packed(L"1")}, {{100, 0}, packed(L"2a")}, {{100, 1}, packed(L"21212b")},
                      {{101, 0}, packed(L"12")}};
    TthFileWstringCompress file(write(layout), codec);
    EXPECT_EQ(file.find({100, 0}), (std::vector<std::wstring>{L"1", L"2a"}));
    EXPECT_EQ(file.find({100, 1}), (std::vector<std::wstring>{L"21212b"}));
    EXPECT_EQ(file.find({101, 0}), (std::vector<std::wstring>{L"12"}));
    // Slot 102 % 7 = 4 is used by none of the entries.
    EXPECT_EQ(file.find({102, 0}), std::vector<std::wstring>{});
}

TEST_F(TthFileTest, ColumnDescriptionsAndTheUnloadedReader)
{
    TthFileInt file(write(integerLayout({tth_ushort, tth_uchar}, {tth_uint, tth_uint}, 3, 3)));
    const std::vector<Tth::Info> info = file.info();
    ASSERT_EQ(info.size(), 4u);
    EXPECT_EQ(info[0].name, "key0");
    EXPECT_EQ(info[1].type, tth_uchar);
    EXPECT_TRUE(info[1].key);
    EXPECT_EQ(info[3].name, "value1");
    EXPECT_FALSE(info[3].key);
    EXPECT_EQ(file.find({1, 2}), Values{});

    // An empty path gives a reader without a file, which answers with empty results instead of
    // throwing; load can fill it later.
    TthFileInt unloaded(L"");
    EXPECT_TRUE(unloaded.info().empty());
    EXPECT_EQ(unloaded.find({1}), Values{});
}

TEST_F(TthFileTest, DamagedFilesAreRefusedWithTheirReason)
{
    const std::string good = orbisk::test::tie::tthFileBytes(chainExample());
    // One worst-case item announced at the end of the file, where nothing follows.
    std::string missingWorst = patched(good, 32, {1});
    // Bytes 44 to 47 hold the start of the worst-case area, lowest byte first; here it becomes the
    // file size.
    for (unsigned i = 0; i < 4; ++i)
        missingWorst[44 + i] = static_cast<char>((good.size() >> (8 * i)) & 0xFF);
    // The header takes 48 bytes and each column description 65, so a cut at 48 + 64 leaves the key
    // column one byte short, and 48 + 65 is where the data column starts. An empty message means
    // that the load has to succeed.
    const struct {
        const char* what;
        std::string bytes;
        const char* message;
    } rows[] = {
        {"short header", good.substr(0, 47), "TthFile::TthFile cannot read header block from file '"},
        {"magic", patched(good, 0, {0x35}), "' is not in TTH format"},
        {"short key columns", good.substr(0, 48 + 64), "TthFile::TthFile cannot read key columns header block"},
        {"short data columns", good.substr(0, 48 + 65 + 64), "TthFile::TthFile cannot read data columns header"},
        {"an ASCII column in an integer file", patched(good, 48 + 65, {tth_ascii}),
         "TthFile::TthFile type not supported"},
        {"slot count 0", patched(good, 16, {0, 0, 0, 0}), "has slot count 0 and check modulus 10"},
        {"check modulus 0", patched(good, 15, {0}), "has slot count 1 and check modulus 0"},
        {"slot size", patched(good, 20, {5}), "has item sizes that do not fit its columns"},
        {"chain item size", patched(good, 24, {4}), "has item sizes that do not fit its columns"},
        {"worst-case items beyond the file", patched(good, 32, {1}), ""},
        {"missing worst-case items", missingWorst, "TthSlotItem::read cannot read data"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::wstring path = m_files.write("damaged.tth", row.bytes);
        // Built unloaded, so that load does the reading and the exception leaves a reader that can
        // still be asked.
        TthFileInt file(L"");
        const std::string message = tie_test::thrownMessage([&] { file.load(path); });
        if (*row.message == '\0') {
            EXPECT_EQ(message, "") << "no worst-case area: the count alone means nothing";
            continue;
        }
        EXPECT_THAT(message, HasSubstr(row.message));
        // Key 5 has two entries in the undamaged file, so data kept from a failed load would show
        // up here.
        EXPECT_EQ(file.find({5}), Values{}) << "a failed load leaves the reader unloaded";
    }
}

TEST_F(TthFileTest, LookupsStayInsideTheFile)
{
    std::string bytes = orbisk::test::tie::tthFileBytes(chainExample());
    // A longest chain far beyond the file: the chain is read from what the file holds.
    bytes[28] = bytes[29] = bytes[30] = bytes[31] = '\xFF';
    TthFileInt huge(m_files.write("huge.tth", bytes));
    EXPECT_EQ(huge.find({5}), (Values{50, 51}));
    EXPECT_EQ(huge.find({9}), (Values{90}));

    // Slots beyond the end of a cut file fail their lookup; the reader stays usable.
    TthLayout layout = integerLayout({tth_uint}, {tth_uint}, 4, 1);
    add(layout, {0}, {1});
    add(layout, {3}, {4});
    const std::string whole = orbisk::test::tie::tthFileBytes(layout);
    // Keeps the header, two column descriptions and the first two of four slots, each 5 bytes: a
    // check byte and a 4-byte value. Loading still succeeds; only key 3, in slot 3, reaches past
    // the end.
    TthFileInt cut(m_files.write("cut.tth", whole.substr(0, 48 + 130 + 2 * 5)));
    LogCapture log;
    EXPECT_THAT(tie_test::thrownMessage([&] { cut.find({3}); }), HasSubstr("TthSlotItem::read cannot read data"));
    EXPECT_THAT(log.text(), HasSubstr("Exception thrown: ..\\..\\tie_driver\\tth\\src\\tth_slot_item("));
    EXPECT_EQ(cut.find({0}), (Values{1}));
}

TEST_F(TthFileTest, ItemWritersLayEntriesOutAsTheReaderExpects)
{
    const std::string expected = orbisk::test::tie::tthFileBytes(chainExample());
    // The slot area follows the header and two column descriptions, at byte 178. Its one slot
    // takes 4 bytes, enough for a link, so the chain starts at 182.
    const std::size_t slotArea = 48 + 2 * 65;
    const std::size_t chainArea = slotArea + 4;
    const std::wstring path = m_files.path("written.tth");
    {
        TieFile out(path, TieFile::create);
        // Header and column descriptions are copied from the expected bytes; the item writers have
        // to produce the rest.
        out.write(expected.data(), slotArea, 1);
        const TthParserInt parser;
        const std::vector<Tth::Info> data = {{"value0", tth_ushort, false}};
        TthSlotItem<unsigned, TthParserInt> slot;
        // The top bit marks the slot as a link, and the remaining bits, 0, point to the start of
        // the chain area.
        slot._link = 0x80000000u;
        slot.writeTo(data, 4, out, slotArea, parser);
        // 0x83 is check 3 with the first flag 0x80. The last item is the spare one that ends the
        // chain area. The table has one data column, so the surplus 99 must not be written, and
        // the empty payload must still fill its bytes.
        const std::pair<std::uint8_t, Values> items[] = {{0x83, {30}}, {5, {50}}, {5, {51, 99}}, {9, {90}}, {0x80, {}}};
        for (std::size_t i = 0; i < std::size(items); ++i) {
            TthChainItem<unsigned, TthParserInt> item;
            item._flags = items[i].first;
            item._payload = items[i].second;
            item.writeTo(data, 3, out, chainArea + 3 * i, parser);
        }
        // A check byte and a tth_ushort need 1 + 2 = 3 bytes.
        EXPECT_THAT(tie_test::thrownMessage([&] { TthChainItem<unsigned, TthParserInt>().write(data, 2, out, parser); }),
                    HasSubstr("TthChainItem::write item size 2 is below 3"));
    }
    // Read only after the block above has closed the file, so that everything written is on disk.
    EXPECT_EQ(orbisk::test::readFile(std::filesystem::path(path)), expected);
}
