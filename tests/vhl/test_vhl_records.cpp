/*
 * Pins down the history record and its encodings down to single bits. A record is first tested
 * alone, with its default state, packed status and 32-byte image; then come the bit-field helpers,
 * the tables that describe a stored record, and the pair of functions that encodes a record and
 * decodes it through such a table. Many expected bytes are written out by hand, so a layout change
 * shows even when writer and reader change together.
 */
#include "vhl/vhl_element_table.h"
#include "tests/vhl/vhl_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using vhl::VhlData;
using vhl::VhlElementTable;

// Status 255 is four two-bit fields of 3, which is why an input nobody has set reads 3.
TEST(VhlData, ANewRecordKnowsNothing)
{
    const VhlData record;
    EXPECT_EQ(record.status(), 255);
    EXPECT_EQ(static_cast<const gps::GpsData&>(record), gps::GpsData());
    EXPECT_EQ(record.statusField(VhlData::StatusInput2), 3u);
}

TEST(VhlData, StatusFieldsAreTwoBitsEach)
{
    VhlData record;
    record.setStatus(0);
    record.setStatusField(VhlData::StatusInput1, VhlData::StatusOn);
    record.setStatusField(VhlData::StatusInput2, VhlData::StatusUnknown);
    record.setStatusField(VhlData::StatusSpare, 3);
    // Validity sits in the lowest two bits, then the two inputs, then the spare: 1 << 2, 2 << 4
    // and 3 << 6 make 0xE4.
    EXPECT_EQ(record.status(), 0x04 | 0x20 | 0xC0);
    EXPECT_EQ(record.statusField(VhlData::StatusValidity), 0u);
    EXPECT_EQ(record.statusField(VhlData::StatusInput1), 1u);
}

TEST(VhlData, ImageIsThirtyTwoLittleEndianBytes)
{
    VhlData record = vhl_fixtures::record(velm::Date(2024, 5, 1), velm::Time(13, 14, 15), -1, 0x01020304);
    record.setStatus(0x5A);
    unsigned char image[VhlData::kImageSize];
    record.toImage(image);
    // In order: longitude -1, latitude, altitude 120, speed 50, course 90 and two zero bytes; then
    // day, month, year 0x07E8, second, minute, hour and a zero; 0x17 holds the 7 satellites with
    // the fix state, and 0x5A is the status.
    const unsigned char expected[VhlData::kImageSize] = {
        0xFF, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01, 120, 0, 50, 0, 90, 0, 0, 0,
        1,    5,    0xE8, 0x07, 15,   14,   13,   0,    0x17, 0, 0, 0, 0x5A, 0, 0, 0};
    EXPECT_EQ(std::memcmp(image, expected, sizeof image), 0);
    EXPECT_EQ(VhlData::fromImage(image), record);
}

TEST(VhlElementTable, BitFieldsReadFromTheMostSignificantBit)
{
    const unsigned char bytes[] = {0xB5, 0x3C};
    struct Row {
        unsigned first, count, value;
    };
    // Bit 0 is the top bit of the first byte. Row {6, 4} crosses the bytes: 01 ends 0xB5 and 00
    // starts 0x3C, giving 0100, or 4. A count of 0 reads 0.
    for (const Row row : {Row{0, 1, 1}, Row{1, 1, 0}, Row{0, 4, 0xB}, Row{4, 4, 0x5}, Row{6, 4, 0x4}, Row{0, 16, 0xB53C},
                          Row{10, 6, 0x3C}, Row{3, 0, 0}}) {
        EXPECT_EQ(vhl::getBitfieldBits(bytes, row.first, row.count), row.value) << row.first << "," << row.count;
        unsigned char written[2] = {0, 0};
        vhl::setBitfieldBits(written, row.first, row.count, row.value);
        EXPECT_EQ(vhl::getBitfieldBits(written, row.first, row.count), row.value);
    }
}

TEST(VhlElementTable, RecordSizesOfTheKnownTables)
{
    EXPECT_EQ(vhl::vhlDataStructureElementsCount(vhl::elements::systemTable().data()), 14u);
    // The sizes of elements 101 to 104 are bits inside the one-byte group that element 9 opens and
    // 10 closes, so they add no bytes to the record.
    EXPECT_EQ(vhl::vhlDataStructureBytesSize(vhl::elements::systemTable().data()), 25u);
    EXPECT_EQ(vhl::vhlDataStructureBytesSize(vhl::elements::table_1_0().data()), 26u);
    EXPECT_EQ(vhl::vhlDataStructureBytesSize(vhl::elements::table_1_1().data()), 26u);
    for (const VhlElementTable* table :
         {&vhl::elements::systemTable(), &vhl::elements::table_1_0(), &vhl::elements::table_1_1()})
        EXPECT_TRUE(vhl::elementTableValid(*table));
}

TEST(VhlElementTable, TablesThatCannotBeReadSafelyAreRefused)
{
    const auto table = [](std::initializer_list<std::pair<int, int>> entries) {
        VhlElementTable out;
        for (const auto& [type, size] : entries)
            out.push_back({static_cast<std::uint8_t>(type), static_cast<std::int8_t>(size)});
        out.push_back({});
        return out;
    };
    struct Row {
        const char* why;
        VhlElementTable elements;
        bool valid;
    };
    // The sums behind two rows: 6 + 3 bits exceed the 8 of a one-byte group, and 127 + 127 + 2
    // makes 256 bytes, one over the limit.
    const Row rows[] = {
        {"no element", table({}), false},
        {"record size 0", table({{9, 0}, {10, 0}, {77, 0}}), false},
        {"negative size", table({{3, 2}, {50, -3}}), false},
        {"coordinate shorter than its meaning", table({{1, 4}}), false},
        {"speed of one byte", table({{3, 1}}), false},
        {"bits beyond the group", table({{9, 1}, {101, 6}, {102, 3}, {10, 0}}), false},
        {"a value wider than 32 bits", table({{9, 8}, {114, 40}, {10, 0}}), false},
        {"group in a group", table({{9, 2}, {9, 1}, {10, 0}}), false},
        {"end of group with bytes", table({{3, 2}, {10, 4}}), false},
        {"record over 255 bytes", table({{77, 127}, {78, 127}, {79, 2}}), false},
        {"unknown elements are skipped", table({{77, 3}, {3, 2}, {9, 1}, {199, 8}, {10, 0}}), true},
        {"group left open at the end", table({{3, 2}, {9, 1}, {101, 2}}), true},
        {"altitude of four bytes", table({{2, 4}}), true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(vhl::elementTableValid(row.elements), row.valid) << row.why;
    VhlElementTable tooMany(256, {3, 2});
    tooMany.push_back({});
    EXPECT_FALSE(vhl::elementTableValid(tooMany));
}

TEST(VhlElementTable, SystemLayoutKeepsWhatItCanHold)
{
    // 180 degrees west and 90 north, the ends of the coordinate range, at the last second of a
    // day.
    VhlData record = vhl_fixtures::record(velm::Date(2024, 5, 1), velm::Time(23, 59, 59), -648000000, 324000000);
    record.setStatusField(VhlData::StatusInput2, VhlData::StatusOn);
    unsigned char bytes[vhl::elements::kSystemRecordSize];
    vhl::encodeRecord(record, bytes);
    EXPECT_EQ(bytes[24], 0x40 | 0x04);
    EXPECT_EQ(vhl::decodeRecord(vhl::elements::systemTable().data(), bytes), record);

    // Unknown inputs and an unknown fix state are stored as off and not valid.
    record.setStatus(255);
    record.setFixState(gps::GpsData::FixUnknown);
    vhl::encodeRecord(record, bytes);
    const VhlData back = vhl::decodeRecord(vhl::elements::systemTable().data(), bytes);
    EXPECT_EQ(back.status(), 0);
    EXPECT_EQ(back.fixState(), 0u);
}

} // namespace
