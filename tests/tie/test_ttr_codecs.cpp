// The column codecs of packed tables, one column at a time: the bytes each kind keeps in the
// record, the limits of the fixed texts, the older variable texts, and the compressed stream.

#include "throw_check.h"
#include "ttr_fixture.h"

#include "common/filedriver/file_driver.h"
#include "tests/support/test_support.h"
#include "tie_base/cursor.h"
#include "tie_driver/ttr/col_ttr_common_var.h"
#include "tie_driver/ttr/helpers_ttr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace tie;
using namespace tie_test;
using tie_engine::colTTR;
using tie_engine::colTTRCommonVar;
using tie_engine::ttrColumnHeader;
using tie_engine::ttrVarValues;

namespace {

// The record number the unique column reads; nothing else of a cursor is used.
class RecordAt : public tie_engine::cursor {
public:
    explicit RecordAt(std::uint32_t record) : m_record(record) {}
    tie_engine::relation* rel() const override { return nullptr; }
    void getRecord() override {}
    void setRecord() override {}
    void deleteRecord() override {}
    void appendRecord() override {}
    void firstRecord(const std::vector<const predicate*>&) override {}
    bool isValid() const override { return false; }
    void nextRecord() override {}
    void lastRecord() override {}
    std::uint32_t currentRecord() const override { return m_record; }

private:
    std::uint32_t m_record;
};

ttrColumnHeader header(std::uint32_t type, std::uint32_t size, std::uint32_t flags = 0)
{
    ttrColumnHeader column;
    column.type = type;
    column.size = size;
    column.offset = 1;
    column.flags = flags;
    column.name = "C";
    return column;
}

// One codec over a record buffer and a variable-area file.
class Codec : public ::testing::Test {
protected:
    std::unique_ptr<colTTR> make(const ttrColumnHeader& column)
    {
        std::unique_ptr<colTTR> codec = colTTR::factory(column, owner, common, values);
        if (codec) {
            codec->bindIn(&input);
            codec->bindOut(&output);
        }
        return codec;
    }

    // Writes the input through the codec and reads it back into the output.
    void roundTrip(colTTR& codec)
    {
        std::uint32_t offset = 0;
        codec.getValue(variable, offset);
        codec.compose(record.data());
        codec.parse(record.data());
        codec.setValue(variable, 0);
    }

    RecordAt owner{7};
    colTTRCommonVar common;
    ttrVarValues values;
    atom input;
    atom output;
    std::vector<std::uint8_t> record = std::vector<std::uint8_t>(64, 0);
    filedriver::FileDriver variable{filedriver::FilePath(), filedriver::fmTemporary};
};

TEST_F(Codec, ThreeByteIntegersKeepTheirSign)
{
    record[1] = record[2] = record[3] = record[4] = 0xFF;
    std::unique_ptr<colTTR> signedCodec = make(header(15, 3));
    signedCodec->parse(record.data());
    signedCodec->setValue(variable, 0);
    EXPECT_EQ(output, atom(-1, _3char));
    std::unique_ptr<colTTR> unsignedCodec = make(header(16, 3));
    unsignedCodec->parse(record.data());
    unsignedCodec->setValue(variable, 0);
    EXPECT_EQ(output, atom(16777215, _3uchar));

    input = atom(0x7ABCDE, _3uchar);
    roundTrip(*unsignedCodec);
    EXPECT_EQ(std::vector<std::uint8_t>(record.begin() + 1, record.begin() + 5),
              (std::vector<std::uint8_t>{0xDE, 0xBC, 0x7A, 0xFF}))
        << "three bytes, the one behind untouched";
    EXPECT_EQ(make(header(0, 4)), nullptr);
    EXPECT_EQ(make(header(17, 4)), nullptr);
}

TEST_F(Codec, FixedTextsHoldWhatTheirFieldHolds)
{
    std::unique_ptr<colTTR> text = make(header(_string, 10));
    input = atom(std::string("0123456789"));
    roundTrip(*text);
    EXPECT_EQ(output, input) << "a text that fills the field has no terminator";
    input = atom(std::string("01234567890"));
    EXPECT_EQ(failure([&] { roundTrip(*text); }).first, "colTTRstring::getValue value exceeding (11 >= 11)");

    // Nine UTF-16 units fit a field of 20 bytes: the tenth is the terminator's.
    std::unique_ptr<colTTR> wide = make(header(14, 20));
    input = atom(std::wstring(L"abcdefg😀"));
    roundTrip(*wide);
    EXPECT_EQ(output, input);
    input = atom(std::wstring(L"abcdefgh😀"));
    EXPECT_EQ(failure([&] { roundTrip(*wide); }).first, "colTTRwstringInd::getValue value exceeding (10 >= 10)");

    // The older wide text takes 16-bit units as they are, one character each.
    std::unique_ptr<colTTR> units = make(header(_wstring, 8));
    input = atom(std::wstring(L"abcd"));
    roundTrip(*units);
    EXPECT_EQ(output, input);
    input = atom(std::wstring(L"abcde"));
    EXPECT_EQ(failure([&] { roundTrip(*units); }).first, "colTTRwstring::getValue value exceeding (5 >= 5)");
}

TEST_F(Codec, TheImplicitRowNumberIsTheOwnersRecord)
{
    for (const auto& [type, expected] : std::vector<std::pair<std::uint32_t, aType>>{{_uint, _uint},
                                                                                     {_ushort, _ushort},
                                                                                     {_uchar, _uchar},
                                                                                     {16, _3uchar},
                                                                                     {_3uchar, _3uchar},
                                                                                     {_int, _notype}}) {
        std::unique_ptr<colTTR> row = make(header(type, 0, ttrColumnHeader::flagUnique));
        row->parse(record.data());
        row->setValue(variable, 0);
        EXPECT_EQ(output.type(), expected);
        EXPECT_EQ(output.getInt(), 7);
    }
    std::unique_ptr<colTTR> row = make(header(_uint, 0, ttrColumnHeader::flagUnique));
    input = atom(8, _uint);
    EXPECT_EQ(failure([&] { roundTrip(*row); }).first,
              "colTTRuniq::getValue supported input value (8) differs from implicit row number (7)");
}

// Older files keep texts in byte runs of the variable area; the record holds where and how long.
TEST_F(Codec, OlderVariableTextsLiveInTheirOwnRuns)
{
    const struct {
        std::uint32_t type;
        atom value;
        std::size_t bytes;
    } cases[] = {
        {_string, atom(std::string("Plzeň")), 6},
        {_wstring, atom(std::wstring(L"Brno")), 8},
        {14, atom(std::wstring(L"𝄞 Zürich")), 18},
    };
    std::uint32_t offset = 0;
    for (const auto& c : cases) {
        std::unique_ptr<colTTR> codec = make(header(c.type, 6, ttrColumnHeader::flagVariable));
        input = c.value;
        const std::uint32_t start = offset;
        codec->getValue(variable, offset);
        EXPECT_EQ(offset - start, c.bytes);
        codec->compose(record.data());
        EXPECT_EQ(le32At(std::string(record.begin(), record.end()), 1), start);
        codec->parse(record.data());
        codec->setValue(variable, 0);
        EXPECT_EQ(output, c.value);
    }
    std::unique_ptr<colTTR> codec = make(header(_string, 6, ttrColumnHeader::flagVariable));
    input = atom(std::string(65536, 'x'));
    EXPECT_EQ(failure([&] { codec->getValue(variable, offset); }).first,
              "colTTRstringVar::getValue length of variable string exceeds 'unsigned short' limit");
    // A run beyond the end of the file.
    record[1] = record[2] = record[3] = 0x7F;
    codec->parse(record.data());
    EXPECT_EQ(failure([&] { codec->setValue(variable, 0); }).first, "colTTRstringVar::setValue cannot parse");
}

// The shared stream refuses a record that would overflow its bit addresses or the room left in
// the file, and the next record then goes on from where the last one written ended.
TEST_F(Codec, ARefusedRecordLeavesTheStreamAsItWas)
{
    TtrTables tables(std::filesystem::temp_directory_path(), false);
    ttrColumnHeader text = header(14, 6, ttrColumnHeader::flagCompressed);
    text.name = "T";
    common.init(tables.driver, "", {text});
    values.assign(common.numOfCols(), L"ab");
    std::vector<std::uint8_t> area;
    std::uint32_t address = 0xFFFFFFF0;
    EXPECT_EQ(failure([&] { common.compose(values, record.data(), area, address, 1000); }).first,
              "colTTRCommonVar::compose addon overflow");
    address = 0;
    EXPECT_EQ(failure([&] { common.compose(values, record.data(), area, address, 7); }).first,
              "colTTRCommonVar::compose variable area exceeds 7 bytes");
    EXPECT_TRUE(area.empty());
    EXPECT_EQ(common.compose(values, record.data(), area, address, 8), 8u);
    EXPECT_EQ(area.size(), 8u);
    EXPECT_EQ(address, 64u);
    EXPECT_EQ(le32At(std::string(record.begin(), record.end()), 0), 0u);
}

} // namespace
