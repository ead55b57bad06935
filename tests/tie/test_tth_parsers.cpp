/*
 * Checks the code that turns column values into payload bytes and back, with one parser each for
 * integers, 7-bit text and compressed wide text. A typical test writes values into a byte area,
 * reads them back, and looks at the bytes to see where the write stopped. The text parsers are
 * built with two sizes, for normal and for huge payloads: values too long for the first are
 * refused by the plain write and must go through the huge calls. The last test covers how the
 * normal size is chosen from a histogram.
 */
#include "tests/tools/tcb_writer.h"
#include "tests/tools/tth_writer.h"
#include "tie_files.h"

#include "tie_driver/codebook/compress_can_huff.h"
#include "tie_driver/tth/tth_parser_int.h"
#include "tie_driver/tth/tth_parser_string.h"
#include "tie_driver/tth/tth_parser_wstring_compress.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace tie_engine;
using testing::HasSubstr;

namespace {

// Names follow the position, c0, c1 and so on. The key flag stays false because these columns
// describe a payload.
std::vector<Tth::Info> dataColumns(std::initializer_list<tthColType> types)
{
    std::vector<Tth::Info> columns;
    for (const tthColType type : types)
        columns.push_back({"c" + std::to_string(columns.size()), type, false});
    return columns;
}

// The count must not exceed the size of the area; nothing here checks it, and a larger one would
// read past the end.
std::string bytes(const std::vector<std::uint8_t>& area, std::size_t count)
{
    return std::string(area.begin(), area.begin() + static_cast<std::ptrdiff_t>(count));
}

} // namespace

TEST(TthParsers, EachAcceptsItsOwnColumnTypes)
{
    const TthParserInt integers;
    // Types 0, 5 and 11 belong to none of the three parsers and each of the others to exactly one,
    // so the loop tests refusals as well as matches.
    for (unsigned type = 0; type <= 11; ++type) {
        const auto t = static_cast<tthColType>(type);
        const bool integer = (type >= 1 && type <= 4) || (type >= 6 && type <= 8);
        EXPECT_EQ(integers.isTypeSupported(t), integer) << type;
        EXPECT_EQ(TthParserString::staticIsTypeSupported(t), type == 9) << type;
        EXPECT_EQ(TthParserWstringCompress::staticIsTypeSupported(t), type == 10) << type;
    }
}

TEST(TthParsers, IntegersKeepTheirWidthsAndLimits)
{
    const TthParserInt parser;
    // Each row gives the largest value a type accepts; one more must be refused. Signed types stop
    // at their positive half, 0x7F for tth_char. tth_uint has no refusal to test, since its
    // largest value plus one wraps to 0.
    const struct {
        tthColType type;
        std::uint32_t largest;
        const char* refused;
    } rows[] = {
        {tth_char, 0x7F, "TthFile::payloadWrite tth_char exceeds"},
        {tth_uchar, 0xFF, "TthFile::payloadWrite tth_uchar exceeds"},
        {tth_short, 0x7FFF, "TthFile::payloadWrite tth_short exceeds"},
        {tth_ushort, 0xFFFF, "TthFile::payloadWrite tth_ushort exceeds"},
        {tth_3uchar, 0xFFFFFF, "TthFile::payloadWrite tth_3uchar exceeds"},
        {tth_int, 0x7FFFFFFF, "TthFile::payloadWrite tth_int exceeds"},
        {tth_uint, 0xFFFFFFFF, nullptr},
    };
    for (const auto& row : rows) {
        const auto columns = dataColumns({row.type});
        std::vector<std::uint8_t> area(4, 0);
        parser.payloadWrite(columns, {row.largest}, area.data());
        EXPECT_EQ(parser.payloadRead(columns, area.data()), std::vector<unsigned>{row.largest});
        if (row.refused) {
            EXPECT_THAT(tie_test::thrownMessage([&] { parser.payloadWrite(columns, {row.largest + 1}, area.data()); }),
                        HasSubstr(row.refused));
        }
    }

    // Widths 1, 3 (low 16 bits, then bits 16 to 23), 2 and 4, little-endian.
    const auto columns = dataColumns({tth_uchar, tth_3uchar, tth_ushort, tth_uint});
    EXPECT_EQ(parser.payloadSize(columns), 10u);
    std::vector<std::uint8_t> area(10, 0);
    const std::vector<unsigned> values = {0xAB, 0x123456, 0xBEEF, 0x01020304};
    parser.payloadWriteHuge(columns, values, area.data());
    // Compared with the test writer and then with a literal, so a mistake shared by the parser and
    // the helper would still show. 0x123456 is stored as 56 34 12.
    EXPECT_EQ(bytes(area, 10), orbisk::test::tie::intPayload({2, 6, 4, 8}, values));
    EXPECT_EQ(bytes(area, 10), std::string("\xAB\x56\x34\x12\xEF\xBE\x04\x03\x02\x01", 10));
    EXPECT_EQ(parser.payloadReadHuge(columns, area.data()), values);
    EXPECT_FALSE(parser.isHuge(values));

    // A stored signed byte with bit 7 set reads back zero-extended.
    const std::uint8_t stored = 0xFF;
    // The byte is set by hand because the write refuses 255 for this type. The answer is 255 and
    // not the sign-extended 0xFFFFFFFF.
    EXPECT_EQ(parser.payloadRead(dataColumns({tth_char}), &stored), std::vector<unsigned>{255});
}

TEST(TthParsers, AsciiValuesEndWithBitSevenAndFitTheirArea)
{
    const auto columns = dataColumns({tth_ascii, tth_ascii, tth_ascii});
    const std::vector<std::string> values = {"AB", "", "C"};
    // The normal size is 6 bytes and the huge size 8. B (0x42) closes its value as 0xC2, the empty
    // value is a lone 0x80 and C (0x43) becomes 0xC3, 4 bytes in total. The write zeroes the rest
    // of the 6 and leaves the last two at 0xEE.
    const TthParserString roomy(6, 8);
    std::vector<std::uint8_t> area(8, 0xEE);
    roomy.payloadWrite(columns, values, area.data());
    EXPECT_EQ(bytes(area, 8), std::string("\x41\xC2\x80\xC3\0\0\xEE\xEE", 8));
    EXPECT_EQ(bytes(area, 4), orbisk::test::tie::asciiPayload(values));
    EXPECT_EQ(roomy.payloadRead(columns, area.data()), values);
    EXPECT_FALSE(roomy.isHuge(values));

    // With 3 bytes they need 4: huge, and the write refuses before touching the area.
    const TthParserString tight(3, 4);
    EXPECT_TRUE(tight.isHuge(values));
    std::vector<std::uint8_t> untouched(4, 0xEE);
    EXPECT_THAT(tie_test::thrownMessage([&] { tight.payloadWrite(columns, values, untouched.data()); }),
                HasSubstr("TthParserString::payloadWrite tth_ascii exceeds limit"));
    EXPECT_EQ(untouched, std::vector<std::uint8_t>(4, 0xEE));
    // The 4 bytes fill the huge size exactly, so the same values that the plain write refused now
    // fit.
    tight.payloadWriteHuge(columns, values, untouched.data());
    EXPECT_EQ(tight.payloadReadHuge(columns, untouched.data()), values);

    // A byte with bit 7 set would end its value early and shift the others.
    const std::vector<std::string> eightBit = {"Z\xC3\xBCrich", "", "C"};
    EXPECT_THAT(tie_test::thrownMessage([&] { roomy.payloadWriteHuge(columns, eightBit, area.data()); }),
                HasSubstr("TthParserString::payloadWrite tth_ascii value is not 7-bit"));

    // A value with no closing byte inside the area is damage, not a longer value.
    const std::vector<std::uint8_t> unended = {'A', 'B', 'C'};
    // The vector is exactly as long as the parser's normal size, so the read has to stop at that
    // limit or it would leave the buffer.
    EXPECT_THAT(tie_test::thrownMessage([&] { tight.payloadRead(dataColumns({tth_ascii}), unended.data()); }),
                HasSubstr("TthParserString::payloadRead tth_ascii value runs past the payload"));
}

TEST(TthParsers, CompressedWideStringsShareOneBitStream)
{
    tie_test::FixtureDir files;
    CompressCanHuff codec;
    codec.init(files.write("house_number.tcb",
                           orbisk::test::tie::codeBookBytes(
                               {4, {{L"1", 2}, {L"2", 3}, {L"a", 4}, {L"/", 4}, {L"", 2}}, 9})),
               false);
    const auto columns = dataColumns({tth_wstring, tth_wstring});
    // With the code lengths given above, the characters take 2 + 3 + 4 and 3 + 4 + 2 bits, 18 in
    // total, well inside the 32 bits of the normal area.
    const std::vector<std::wstring> values = {L"12a", L"2/1"};
    const TthParserWstringCompress parser(4, 8, codec);
    std::vector<std::uint8_t> area(8, 0xEE);
    parser.payloadWrite(columns, values, area.data());
    EXPECT_EQ(parser.payloadRead(columns, area.data()), values);
    EXPECT_EQ(area[4], 0xEE) << "the write stays inside the normal area";

    // The characters alone need 14 + 16 = 30 bits, less than the 32 available, yet the values
    // count as huge: the size test must include more than the characters' own codes.
    const std::vector<std::wstring> longer = {L"1212a", L"2/1/2"};
    EXPECT_TRUE(parser.isHuge(longer));
    std::vector<std::uint8_t> untouched(4, 0xEE);
    EXPECT_THAT(tie_test::thrownMessage([&] { parser.payloadWrite(columns, longer, untouched.data()); }),
                HasSubstr("TthParserWstringCompress::payloadWrite tth_wstring exceeds limit"));
    EXPECT_EQ(untouched, std::vector<std::uint8_t>(4, 0xEE));
    parser.payloadWriteHuge(columns, longer, area.data());
    EXPECT_EQ(parser.payloadReadHuge(columns, area.data()), longer);
}

TEST(TthParsers, PayloadLengthAdviceWeighsSlotsAgainstWorstCaseItems)
{
    tie_test::FixtureDir files;
    CompressCanHuff codec;
    const std::vector<Tth::Info> ascii = {{"k", tth_uint, true}, {"v", tth_ascii, false}};
    const std::vector<Tth::Info> wide = {{"k", tth_uint, true}, {"v", tth_wstring, false}};
    // The listed costs fit 4 bytes per entry plus the last histogram index times the entries from
    // the threshold upwards. For {10, 0, 5} that is 60 + 2 * 15 = 90 at threshold 0 and 60 + 2 * 5
    // = 70 at 1 and 2. A histogram with one bin, or none, leaves threshold 0.
    const struct {
        std::vector<std::uint32_t> histogram;
        std::uint16_t advice;
    } rows[] = {
        {{10, 0, 5}, 2},      // costs 90, 70, 70: the larger threshold wins a tie
        {{0, 0, 100, 1}, 3},  // costs 707, 707, 707, 407
        {{7}, 0},
        {{}, 0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(TthParserString::adviceThreshold(ascii, row.histogram), row.advice);
        EXPECT_EQ(TthParserWstringCompress::adviceThreshold(wide, row.histogram, codec), row.advice);
    }
    // Each function refuses the text type of the other. The integer key column is no obstacle, as
    // the accepted layouts have one too.
    EXPECT_THAT(tie_test::thrownMessage([&] { TthParserString::adviceThreshold(wide, {1}); }),
                HasSubstr("TthParserString::adviceThreshold type not supported"));
    EXPECT_THAT(tie_test::thrownMessage([&] { TthParserWstringCompress::adviceThreshold(ascii, {1}, codec); }),
                HasSubstr("TthParserWstringCompress::adviceThreshold type not supported"));
}
