// The sheet file layout read from files built byte by byte: header, directory, index, plots,
// every point width, record kinds, and files that are cut short or lie about themselves.

#include "magma/mef_block.h"
#include "magma/mef_pool.h"
#include "magma/mef_sheet.h"
#include "magma/mpv_entities.h"
#include "tests/common/log_capture.h"
#include "tests/magma/sheet_bytes.h"

#include <gtest/gtest.h>

using magma_test::Bytes;
using magma_test::singlePlotSheet;
using magma_test::writeSheet;

namespace {

filedriver::FilePath wide(const std::filesystem::path& path)
{
    return filedriver::FilePath(path.wstring());
}

// Two icons in one plot: origin (32768, 65536), shift 5, one member of width 3.
Bytes goldenIcons()
{
    Bytes plot;
    plot.i16(1).i16(2).u8(0x51);           // origin / 32768, shift 5 and one member
    plot.u16(2).u8(0x03);                  // two records, a = 3, b = 0, c = 0
    // Width 3 packs two 12-bit numbers: the first byte and the high half of the second give x, the
    // third byte and the low half of the second give y. So 00 AD FF is x = 0x00A = 10 and y =
    // 0xFFD = -3.
    plot.u8(7).raw({0x00, 0xAD, 0xFF});    // model 7, (10, -3)
    plot.u8(0xE5).raw({0x80, 0x0F, 0x7F}); // model 229, (-2048, 2047)
    return singlePlotSheet(2, plot);
}

std::vector<magma::MefRecord> readRecords(const std::filesystem::path& path, DataMeaning* kind = nullptr)
{
    std::vector<magma::MefRecord> records;
    magma::MefSheet sheet;
    // The result is ignored on purpose of use: a file that does not open must simply yield no
    // records, which the tests with damaged files count on.
    sheet.open(wide(path));
    if (kind)
        *kind = sheet.kind();
    magma::MefPool pool;
    magma::MefDriver& driver = pool.addDriver(1, 2, 4096);
    // Reading takes place between begin and end on the same driver, and the records are copied
    // out, so they outlive the sheet and the pool.
    driver.begin();
    sheet.forEachEntity(driver, 0, [&](int, const magma::MefRecord& record) { records.push_back(record); });
    driver.end();
    return records;
}

} // namespace

TEST(MefFormat, GoldenIconSheetReadsBackByteForByte)
{
    orbisk::test::TempDir dir;
    const Bytes golden = goldenIcons();
    const auto path = writeSheet(dir, "icons.mef", golden);
    // 45 bytes come before the plot, 5 are the plot head, 3 the member head, and 8 the two records
    // of one model byte and three point bytes each.
    ASSERT_EQ(golden.size(), 45u + 5 + 3 + 8);

    magma::MefSheet sheet;
    ASSERT_TRUE(sheet.open(wide(path)));
    EXPECT_EQ(sheet.kind(), dmIcon);
    EXPECT_EQ(sheet.directory().find("ENTITY").m_offset, 45u);
    EXPECT_FALSE(sheet.directory().contains("EXTRA"));
    EXPECT_EQ(sheet.index().floorMask(), 1u);
    EXPECT_EQ(sheet.index().member(0).mapRect().x0, -40000);
    EXPECT_EQ(sheet.index().member(0).mapRect().y1, 140000);

    magma::MefPool pool;
    magma::MpvEntities entities;
    // The category 7 and sheet 3 passed here are stamped into the ids; plot and entity numbers
    // come from the position in the file.
    ASSERT_EQ(sheet.readAll(pool, 7, 3, entities), 2);
    const magma::MpvData& first = entities[0];
    EXPECT_EQ(first.ids, MpvIds(7, 3, 0, 0));
    EXPECT_EQ(first.ids.m_model, 7);
    // A stored value is shifted and added to the origin: 32768 + 320 = 33088 and 65536 - 96 =
    // 65440.
    EXPECT_EQ(first.points[0], TmPoint<int>(32768 + (10 << 5), 65536 - (3 << 5)));
    const magma::MpvData& second = entities[1];
    EXPECT_EQ(second.ids.m_model, 229);
    EXPECT_EQ(second.ids.m_flags, 24) << "icons carry 8, and 16 in a leaf plot";
    EXPECT_EQ(second.points[0], TmPoint<int>(32768 - (2048 << 5), 65536 + (2047 << 5)));

    // The block records write back the bytes they read.
    const auto copy = dir / "copy.mef";
    {
        // The inner scope ends the writer before the copy is read back.
        filedriver::FileDriver out(wide(copy), filedriver::fmWrite);
        sheet.directory().write(out);
        sheet.index().write(out);
        ASSERT_TRUE(out.close());
    }
    // Only the first 45 bytes are compared, because the directory and the index are written here
    // but no plot.
    EXPECT_EQ(orbisk::test::readFile(copy), golden.text().substr(0, 45));
}

TEST(MefFormat, EveryPointWidthKeepsItsEdgeValues)
{
    // A coordinate gets four bits for each byte of width: width 3 has 12 bits, from -2048 to 2047,
    // and width 7 has 28.
    const struct {
        int width;
        int low;
        int high;
    } widths[] = {{2, -128, 127},       {3, -2048, 2047},       {4, -32768, 32767},
                  {5, -524288, 524287}, {6, -8388608, 8388607}, {7, -0x8000000, 0x7FFFFFF}};
    for (const auto& w : widths) {
        SCOPED_TRACE(w.width);
        const magma::PointDecoder decode = magma::pointDecoder(w.width);
        ASSERT_NE(decode, nullptr);
        // Opposite extremes in x and y, in both orders, reveal swapped coordinates or a sign that
        // leaks into the neighbour sharing a byte.
        for (const TmPoint<int> p : {TmPoint<int>(w.low, w.high), TmPoint<int>(w.high, w.low), TmPoint<int>(-1, 1)}) {
            ASSERT_TRUE(magma::fitsWidth(w.width, p));
            std::uint8_t bytes[8] = {};
            magma::encodePoint(w.width, p, bytes);
            TmPoint<int> back(0, 0);
            decode(bytes, back);
            EXPECT_EQ(back, p);
        }
        // One step past either end must be rejected, in x as well as in y.
        EXPECT_FALSE(magma::fitsWidth(w.width, TmPoint<int>(w.high + 1, 0)));
        EXPECT_FALSE(magma::fitsWidth(w.width, TmPoint<int>(0, w.low - 1)));
    }
    // Widths outside 2 to 7 have no decoder, so the pointer has to be checked before it is called.
    for (int width : {0, 1, 8})
        EXPECT_EQ(magma::pointDecoder(width), nullptr);
}

TEST(MefFormat, IndexEntriesAreNineOrThirteenBytesAndFloorFifteenIsAbsent)
{
    orbisk::test::TempDir dir;
    const auto path = dir / "index.bin";
    magma::BlockPlotMember absent, present, fifteen;
    present.setRect(TmRect<int>(-1, 0, 40000, 40001));
    // The floor goes into the top 4 bits of the word and the offset into the 28 below. Floor 15
    // counts as no plot, whatever offset comes with it.
    present.setPlot(14, 0x0ABCDEF);
    fifteen.setPlot(15, 100);
    EXPECT_FALSE(fifteen.present());
    {
        filedriver::FileDriver out(wide(path), filedriver::fmWrite);
        absent.write(out);
        // An absent entry is 8 bytes of rectangle and one floor byte. A present one adds a 4-byte
        // offset, so the position moves from 9 to 22, and then by only 9 again to 31.
        EXPECT_EQ(out.tell(), 9);
        present.write(out);
        EXPECT_EQ(out.tell(), 22);
        fifteen.write(out);
        EXPECT_EQ(out.tell(), 31);
        ASSERT_TRUE(out.close());
    }
    filedriver::FileDriver in(wide(path), filedriver::fmRead);
    magma::BlockPlotMember a, b, c;
    // The entries differ in length and must be read in the order written; && guarantees that
    // order.
    ASSERT_TRUE(a.read(in) && b.read(in) && c.read(in));
    EXPECT_EQ(a.m_word, magma::kAbsentPlot);
    EXPECT_TRUE(a.emptyRect());
    EXPECT_EQ(b.m_word, (14u << 28) | 0x0ABCDEF);
    // Rectangles are stored in steps of 20000: -1 goes down to -1, 40000 is exactly 2, and 40001
    // goes up to 3.
    EXPECT_EQ(b.m_rect, TmRect<int>(-1, 0, 2, 3)) << "rounded outward";
    EXPECT_EQ(c.m_word, magma::kAbsentPlot);
}

TEST(MefFormat, PlotSizesRunToTheNextLargerOffsetOrTheFileEnd)
{
    orbisk::test::TempDir dir;
    Bytes index;
    index.u16(4);
    index.raw({0, 0, 0, 0, 1, 0, 1, 0}).u8(0).u32(100);
    index.raw({0, 0, 0, 0, 1, 0, 1, 0}).u8(3).u32(100);
    index.raw({0, 0, 0, 0, 1, 0, 1, 0}).u8(255);
    index.raw({0, 0, 0, 0, 1, 0, 1, 0}).u8(14).u32(150);
    // The index itself takes 50 bytes; the padding puts the file end at 200, which gives the last
    // plot 200 - 150 = 50 bytes.
    index.data.resize(200, 0);
    const auto path = writeSheet(dir, "index.bin", index);
    filedriver::FileDriver in(wide(path), filedriver::fmRead);
    magma::BlockPlotEx plots;
    ASSERT_TRUE(plots.read(in));
    EXPECT_EQ(plots.floorMask(), (1u << 0) | (1u << 3) | (1u << 14));
    // Plots 0 and 1 share offset 100, and both run to 150. Measuring to the next entry instead of
    // the next larger offset would give plot 0 a size of 0.
    const struct {
        int plot;
        std::uint32_t offset;
        std::uint32_t size;
    } expected[] = {{0, 100, 50}, {1, 100, 50}, {2, 0, 0}, {3, 150, 50}};
    for (const auto& e : expected) {
        // Starting at 1 shows that the size of the absent plot 2 is really set to 0.
        std::uint32_t offset = 1, size = 1;
        ASSERT_TRUE(plots.plotRange(e.plot, offset, size));
        EXPECT_EQ(size, e.size) << e.plot;
        if (e.size) {
            EXPECT_EQ(offset, e.offset) << e.plot;
        }
    }
    std::uint32_t offset = 0, size = 0;
    // A number beyond the four entries answers false, unlike an absent plot, which answers true
    // with size 0.
    EXPECT_FALSE(plots.plotRange(4, offset, size));

    // The first read moved the position, and the same bytes are now read again as a root.
    in.seek(0, filedriver::fsBegin);
    magma::BlockPlotEx root;
    ASSERT_TRUE(root.readRoot(in));
    EXPECT_EQ(root.count(), 1);
    EXPECT_EQ(root.floorMask(), 0u);
    root.setRoot(TmRect<int>(-20001, 0, 20000, 1));
    EXPECT_EQ(root.member(0).m_rect, TmRect<int>(-2, 0, 1, 1));
    EXPECT_FALSE(root.member(0).present());
    EXPECT_FALSE(root.member(2).present());
    // The count was 1 after readRoot and is 3 once member(2) has been asked for, so this check
    // must stay after that access.
    EXPECT_EQ(root.count(), 3);
}

TEST(MefFormat, ShapeRecordsDecodeTypeBytesCountsAndClosing)
{
    using s = TmPoint<int>;
    orbisk::test::TempDir dir;
    // Lines: a fixed member (a 3, b 2, c 2) and a variable one (a 3, b 2).
    Bytes lines;
    lines.i16(0).i16(0).u8(0x02);
    // Here a = 3 is the width of the first point, b = 2 that of the steps after it, and c = 2 the
    // number of steps, which makes three points. With c = 0, as in the next member, each record
    // carries its own count, and that one includes the first point.
    lines.u16(1).u8(3 | (2 << 3) | (2 << 6));
    lines.u16(1).u8(3 | (2 << 3));
    // Each step adds to the point before it: (1, 2), then (2, 3), then (2 - 1, 3 + 127) = (1,
    // 130).
    lines.u8(0xE5).raw({0x00, 0x12, 0x00}).raw({1, 1, 0xFF, 0x7F});  // (1, 2) then +(1, 1), +(-1, 127)
    lines.u8(0x03).u16(2).raw({0xFF, 0xF0, 0x00}).raw({0x80, 0x80}); // (-1, 0) then +(-128, -128)
    DataMeaning kind = dmNone;
    const auto records = readRecords(writeSheet(dir, "lines.mef", singlePlotSheet(3, lines)), &kind);
    EXPECT_EQ(kind, dmLine);
    ASSERT_EQ(records.size(), 2u);
    // The type byte 0xE5 is split into model 5 and flags 0x0E here, while an icon takes the whole
    // byte as model 229.
    EXPECT_EQ(records[0].m_model, 5);
    EXPECT_EQ(records[0].m_flags, 0x0E | 16);
    EXPECT_EQ(records[0].m_points, (std::vector<TmPoint<int>>{s(1, 2), s(2, 3), s(1, 130)}));
    // Record numbers run on across members, so the only record of the second member is 1, not 0.
    EXPECT_EQ(records[1].m_index, 1);
    EXPECT_EQ(records[1].m_model, 3);
    EXPECT_EQ(records[1].m_points, (std::vector<TmPoint<int>>{s(-1, 0), s(-129, -128)}));

    // Areas: a triangle is closed; an outline whose last point is its first stays as stored.
    Bytes areas;
    areas.i16(0).i16(0).u8(0x01);
    areas.u16(2).u8(3 | (2 << 3) | (2 << 6));
    areas.u8(0).raw({0, 0, 0}).raw({10, 0, 0, 10});
    // 0xF6 is -10, which leads from (10, 0) back to (0, 0). The outline is closed already and gets
    // no extra point, unlike the triangle above.
    areas.u8(1).raw({0, 0, 0}).raw({10, 0, 0xF6, 0});
    const auto closed = readRecords(writeSheet(dir, "areas.mef", singlePlotSheet(4, areas)));
    ASSERT_EQ(closed.size(), 2u);
    EXPECT_EQ(closed[0].m_points, (std::vector<TmPoint<int>>{s(0, 0), s(10, 0), s(10, 10), s(0, 0)}));
    EXPECT_EQ(closed[1].m_points, (std::vector<TmPoint<int>>{s(0, 0), s(10, 0), s(0, 0)}));

    // Seeking an entity passes over whole members and variable records.
    magma::MefPool pool;
    magma::MefDriver& driver = pool.driver(0);
    // The plot starts at byte 45, behind the same leading part as in the icon sheet, and is as
    // long as the bytes built above.
    ASSERT_TRUE(driver.load(0, 0, 45, static_cast<std::uint32_t>(lines.size()), wide(dir / "lines.mef")));
    ASSERT_TRUE(driver.seekRecord(1));
    magma::MefRecord record;
    ASSERT_TRUE(driver.nextRecord(dmLine, record));
    EXPECT_EQ(record.m_index, 1);
    EXPECT_EQ(record.m_points.size(), 2u);
    EXPECT_FALSE(driver.seekRecord(2));
    // The earlier seeks and reads moved the position, so counting both records by skipping has to
    // start over.
    driver.rewind();
    EXPECT_TRUE(driver.skipRecord());
    EXPECT_TRUE(driver.skipRecord());
    EXPECT_FALSE(driver.skipRecord());
}

TEST(MefFormat, DamagedFilesGiveNoEntitiesAndALogLine)
{
    orbisk::test::TempDir dir;
    const Bytes golden = goldenIcons();
    const auto plotWith = [](std::initializer_list<unsigned> head, std::initializer_list<unsigned> records) {
        Bytes plot;
        plot.raw(head).raw(records);
        return plot;
    };
    Bytes hugeIndex;
    // Promises 65535 index entries and ends right after that number.
    hugeIndex.u32(5).u8(2).u8(2).name("PLOT").u32(30).name("ENTITY").u32(31).u16(65535);
    Bytes offsetIntoIndex = golden;
    // Byte 41 is the low byte of the plot's offset. Changing 45 to 30 makes the plot start where
    // the index does.
    offsetIntoIndex.data[41] = 30;
    Bytes textKind = golden;
    // Byte 4 holds the kind of the sheet.
    textKind.data[4] = 1;
    Bytes sectionPastEnd = golden;
    // Byte 17 is the high byte of the first section's offset, which moves it far beyond the 61
    // bytes of the file.
    sectionPastEnd.data[17] = 0x7F;
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"point count 0", singlePlotSheet(3, plotWith({0, 0, 0, 0, 0x01, 1, 0, 3 | (2 << 3)}, {0, 0, 0, 0, 0, 0}))},
        {"width 1", singlePlotSheet(2, plotWith({0, 0, 0, 0, 0x01, 1, 0, 1}, {0, 0}))},
        {"width 0 after a shape",
         singlePlotSheet(3, plotWith({0, 0, 0, 0, 0x01, 1, 0, 3 | (0 << 3) | (1 << 6)}, {0, 0, 0, 0}))},
        {"ten members", singlePlotSheet(2, plotWith({0, 0, 0, 0, 0x0A}, {}))},
        {"records past the plot", singlePlotSheet(2, plotWith({0, 0, 0, 0, 0x01, 0xFF, 0xFF, 3}, {0, 0, 0, 0}))},
        {"index larger than the file", hugeIndex},
        {"plot inside the index", offsetIntoIndex},
        {"a kind of texts", textKind},
        {"section past the end", sectionPastEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so a log line from an earlier one cannot satisfy the check.
        LogCapture log;
        EXPECT_TRUE(readRecords(writeSheet(dir, "bad.mef", c.bytes)).empty());
        EXPECT_FALSE(log.text().empty());
    }

    // Every cut and every flipped bit of a valid file ends in entities or nothing, never a crash.
    for (std::size_t length = 0; length < golden.size(); ++length) {
        Bytes cut = golden;
        cut.data.resize(length);
        // Even a file lacking only its last byte gives nothing, not the first icon alone: a plot
        // is taken whole or not at all.
        EXPECT_TRUE(readRecords(writeSheet(dir, "cut.mef", cut)).empty()) << length;
    }
    for (std::size_t bit = 0; bit < golden.size() * 8; ++bit) {
        Bytes flipped = golden;
        flipped.data[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        // A flipped bit may merely alter a coordinate or a model and leave the file readable, so
        // only the upper bound of two records is fixed.
        EXPECT_LE(readRecords(writeSheet(dir, "flip.mef", flipped)).size(), 2u) << bit;
    }
}
