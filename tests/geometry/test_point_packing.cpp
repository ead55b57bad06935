/*
 * Checks that points packed into 2 to 8 bytes come back unchanged, that their bytes keep a fixed
 * order, and what becomes of coordinates too wide for a form. One table pairs each size with its
 * writer and reader member functions. The tests drive it through two helpers, one packing into a
 * buffer with guard bytes, the other unpacking into a point.
 */
#include "common/str_point_reader.h"
#include "common/str_point_writer.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Each coordinate gets half of the bits, so low and high are the limits of a signed number of
// bytes * 4 bits: 3 bytes leave 12 bits, -2048 to 2047.
struct Form {
    int bytes;
    int low, high;
    const unsigned char* (StrPointWriter::*write)(unsigned char*) const;
    const TmPoint<int>& (StrPointReader::*read)(const void*);
};

// Later tests pick rows by position (index 1 is the 3-byte form), so inserting or reordering rows
// means renumbering them there.
const Form kForms[] = {
    {2, -128, 127, &StrPointWriter::writeTo16bit, &StrPointReader::readFrom16bit},
    {3, -2048, 2047, &StrPointWriter::writeTo24bit, &StrPointReader::readFrom24bit},
    {4, -32768, 32767, &StrPointWriter::writeTo32bit, &StrPointReader::readFrom32bit},
    {5, -524288, 524287, &StrPointWriter::writeTo40bit, &StrPointReader::readFrom40bit},
    {6, -8388608, 8388607, &StrPointWriter::writeTo48bit, &StrPointReader::readFrom48bit},
    {7, -134217728, 134217727, &StrPointWriter::writeTo56bit, &StrPointReader::readFrom56bit},
    {8, INT_MIN, INT_MAX, &StrPointWriter::writeTo64bit, &StrPointReader::readFrom64bit},
};

Bytes written(const Form& form, const TmPoint<int>& point)
{
    Bytes out(form.bytes + 2, 0xAA);
    StrPointWriter writer(point);
    // The writer returns the start of the packed bytes, not the position after them.
    EXPECT_EQ((writer.*form.write)(out.data() + 1), out.data() + 1);
    // Nothing outside the form's bytes is touched.
    EXPECT_EQ(out.front(), 0xAA);
    EXPECT_EQ(out.back(), 0xAA);
    return Bytes(out.begin() + 1, out.end() - 1);
}

TmPoint<int> read(const Form& form, const Bytes& bytes)
{
    // At an odd address, since packed points need no alignment.
    Bytes buffer(bytes.size() + 1);
    std::copy(bytes.begin(), bytes.end(), buffer.begin() + 1);
    StrPointReader reader;
    // The member function returns a reference; returning by value copies the point before the
    // local reader is destroyed.
    return (reader.*form.read)(buffer.data() + 1);
}

TEST(PointPacking, EveryFormGivesBackItsWholeRange)
{
    for (const Form& form : kForms) {
        for (const TmPoint<int>& p : {TmPoint<int>(form.low, form.high), TmPoint<int>(form.high, form.low),
                                      TmPoint<int>(0, 0), TmPoint<int>(-1, 1), TmPoint<int>(form.low / 3, form.high / 7),
                                      TmPoint<int>(form.high, form.high), TmPoint<int>(form.low, form.low)})
            EXPECT_EQ(read(form, written(form, p)), p) << form.bytes << " bytes: " << p.x << "," << p.y;
    }
}

TEST(PointPacking, ByteLayoutOfEachForm)
{
    struct Row {
        int form;
        TmPoint<int> point;
        Bytes bytes;
    };
    // Whole-byte coordinates are little-endian, x first. In the 3, 5 and 7 byte forms the middle
    // byte is shared, x's lowest four bits on top: 0x7A3 and -0x5C (0xFA4 in 12 bits) give 7A,
    // then 3 and 4 as 34, then FA.
    const Row rows[] = {
        {0, TmPoint<int>(-2, 5), {0xFE, 0x05}},
        {1, TmPoint<int>(-1, 1), {0xFF, 0xF1, 0x00}},
        {1, TmPoint<int>(0x7A3, -0x5C), {0x7A, 0x34, 0xFA}},
        {2, TmPoint<int>(-2, 0x1234), {0xFE, 0xFF, 0x34, 0x12}},
        {3, TmPoint<int>(0x12345, -3), {0x34, 0x12, 0x5D, 0xFF, 0xFF}},
        {4, TmPoint<int>(0x123456, -2), {0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF}},
        {5, TmPoint<int>(19088743, -2), {0x56, 0x34, 0x12, 0x7E, 0xFF, 0xFF, 0xFF}},
        {6, TmPoint<int>(-2, 0x12345678), {0xFE, 0xFF, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(written(kForms[row.form], row.point), row.bytes) << kForms[row.form].bytes << " bytes";
        EXPECT_EQ(read(kForms[row.form], row.bytes), row.point) << kForms[row.form].bytes << " bytes";
    }
}

TEST(PointPacking, OutOfRangeBitsAreDroppedAndTheTopBitSignExtends)
{
    // In 12 bits 2048 is 0x800, whose top bit makes it -2048, and -2049 keeps only 0x7FF, which is
    // 2047.
    EXPECT_EQ(read(kForms[1], written(kForms[1], TmPoint<int>(2048, -2049))), TmPoint<int>(-2048, 2047));
    EXPECT_EQ(read(kForms[0], written(kForms[0], TmPoint<int>(128, 255))), TmPoint<int>(-128, -1));
    EXPECT_EQ(read(kForms[5], written(kForms[5], TmPoint<int>(134217728, -134217729))),
              TmPoint<int>(-134217728, 134217727));
}

TEST(PointPacking, ReaderAndWriterHoldAPoint)
{
    EXPECT_EQ(StrPointReader(), TmPoint<int>::invalid());
    EXPECT_EQ(StrPointWriter(), TmPoint<int>::invalid());
    StrPointWriter writer;
    writer = TmPoint<int>(3, 4);
    const TmPoint<int>& held = writer;
    EXPECT_EQ(held, TmPoint<int>(3, 4));
}

} // namespace
