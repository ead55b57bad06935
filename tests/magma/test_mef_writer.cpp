// Sheets written by MefWriter read back to the entities put in, rounded to the coordinate shift.

#include "common/exception.h"
#include "magma/mef_pool.h"
#include "magma/mef_sheet.h"
#include "magma/mef_writer.h"
#include "tests/magma/entity_fixture.h"
#include "tests/magma/sheet_expect.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace {

using P = TmPoint<int>;
using Shape = std::tuple<int, int, std::vector<P>>; // model, flags, points

filedriver::FilePath wide(const std::filesystem::path& path)
{
    return filedriver::FilePath(path.wstring());
}

// Every entity of the sheet with the points the file holds, and each plot's origin and shift.
struct ReadBack {
    std::vector<Shape> shapes;
    std::vector<int> plots;
    std::vector<magma::PlotInfoEx> infos;
    magma::MefSheet sheet;
};

ReadBack readBack(const std::filesystem::path& path)
{
    ReadBack back;
    EXPECT_TRUE(back.sheet.open(wide(path)));
    magma::MefPool pool;
    magma::MefDriver& driver = pool.driver(0);
    back.sheet.forEachEntity(driver, 0, [&](int plot, const magma::MefRecord& record) {
        back.shapes.emplace_back(record.m_model, record.m_flags & 0x0E, record.m_points);
        back.plots.push_back(plot);
        back.infos.push_back(driver.info());
    });
    return back;
}

// Shapes of every member: short and long, narrow and wide steps, far from the origin.
std::vector<std::vector<P>> sampleShapes(DataMeaning kind, int count)
{
    std::vector<std::vector<P>> shapes;
    unsigned state = static_cast<unsigned>(kind);
    const auto next = [&](int range) {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 8) % static_cast<unsigned>(2 * range + 1)) - range;
    };
    for (int i = 0; i < count; ++i) {
        const int points = 3 + i % 7;
        // Lines never take steps that the writer would cut.
        const int step = i % 4 == 0 ? 3000 : i % 4 == 1 ? 60000 : i % 4 == 2 || kind == dmLine ? 900000 : 20000000;
        P at(next(150000000), next(150000000));
        std::vector<P> shape{at};
        for (int k = 1; k < points; ++k) {
            at = P(at.x + 64 * (k + 1) + next(step), at.y + next(step));
            shape.push_back(at);
        }
        shapes.push_back(shape);
    }
    return shapes;
}

} // namespace

TEST(MefWriter, IconsLinesAndAreasReadBackRoundedToTheShift)
{
    orbisk::test::TempDir dir;
    for (const DataMeaning kind : {dmIcon, dmLine, dmArea}) {
        SCOPED_TRACE(int(kind));
        magma::MefWriter writer(kind, 3, 0);
        EXPECT_EQ(writer.shift(), 5);
        std::vector<std::pair<int, Shape>> written;
        const auto shapes = sampleShapes(kind, 120);
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            const int plot = static_cast<int>(i % 7);
            const int model = static_cast<int>(i % 32);
            const int flags = static_cast<int>((i % 8) << 1);
            if (kind == dmIcon)
                writer.addIcon(plot, static_cast<std::uint8_t>(200 + i % 50), shapes[i].front());
            else
                writer.addShape(plot, static_cast<std::uint8_t>(model), static_cast<std::uint8_t>(flags),
                                shapes[i].data(), static_cast<int>(shapes[i].size()));
            written.emplace_back(plot, kind == dmIcon ? Shape(200 + int(i % 50), 8, {shapes[i].front()})
                                                      : Shape(model, flags, shapes[i]));
        }
        const auto path = dir / "sheet.mef";
        writer.write(wide(path));
        ReadBack back = readBack(path);
        EXPECT_EQ(back.sheet.kind(), kind);
        EXPECT_EQ(back.sheet.index().count(), 7);
        ASSERT_EQ(back.shapes.size(), written.size());

        // Records are grouped by member, so compare as sets, each in the plot it was put in.
        std::vector<std::pair<int, Shape>> want, got;
        std::vector<magma::PlotInfoEx> infoOfPlot(7);
        for (std::size_t k = 0; k < back.shapes.size(); ++k) {
            infoOfPlot[static_cast<std::size_t>(back.plots[k])] = back.infos[k];
            got.emplace_back(back.plots[k], back.shapes[k]);
        }
        for (auto& [plot, shape] : written) {
            auto& points = std::get<2>(shape);
            points = magma_test::expectedPoints(kind, points, infoOfPlot[static_cast<std::size_t>(plot)]);
            want.emplace_back(plot, shape);
        }
        const auto order = [](const std::pair<int, Shape>& a, const std::pair<int, Shape>& b) {
            const auto key = [](const std::pair<int, Shape>& e) {
                std::vector<long long> k{e.first, std::get<0>(e.second), std::get<1>(e.second)};
                for (const P& p : std::get<2>(e.second))
                    k.insert(k.end(), {p.x, p.y});
                return k;
            };
            return key(a) < key(b);
        };
        std::sort(want.begin(), want.end(), order);
        std::sort(got.begin(), got.end(), order);
        EXPECT_EQ(got, want);
        for (const magma::PlotInfoEx& info : back.infos) {
            EXPECT_LE(info.count(), magma::kMaxMembers);
            EXPECT_EQ(info.m_header.m_originX % magma::kOriginUnit, 0);
        }
    }
}

TEST(MefWriter, PlotsKeepFloorsRectanglesAndExtraData)
{
    orbisk::test::TempDir dir;
    magma::MefWriter writer(dmIcon, 2, 0);
    writer.addIcon(1, 1, P(-100000, -100000));
    writer.addIcon(2, 2, P(300000, 500000));
    writer.setFloor(1, 3);
    writer.setFloor(2, 15);
    writer.setExtra({4, 0, 0xAB, 0xCD});
    const auto path = dir / "floors.mef";
    writer.write(wide(path));
    ReadBack back = readBack(path);
    const magma::BlockPlotEx& index = back.sheet.index();
    EXPECT_EQ(index.floorMask(), 1u << 3);
    EXPECT_FALSE(index.member(0).present());
    EXPECT_TRUE(index.member(1).present());
    EXPECT_FALSE(index.member(2).present()) << "floor 15 cannot be stored";
    EXPECT_EQ(index.member(1).floor(), 3);
    // The root covers both children, the absent one too.
    EXPECT_EQ(index.member(0).m_rect, TmRect<int>(-5, -5, 16, 26));
    EXPECT_EQ(back.sheet.extra(), (std::vector<std::uint8_t>{1, 0, 4, 0, 0xAB, 0xCD}));
    ASSERT_EQ(back.shapes.size(), 1u);
    EXPECT_EQ(back.plots[0], 1);
}

TEST(MefWriter, ShapesArePackedAsTheFormatRequires)
{
    orbisk::test::TempDir dir;
    const auto path = dir / "shapes.mef";
    {
        // A line step longer than width 4 takes is cut into equal steps; one point is doubled
        // at resolution 0.
        magma::MefWriter writer(dmLine, 1, 0);
        const P longLine[] = {P(0, 0), P(5000000, -3000000)};
        writer.addShape(0, 1, 0, longLine, 2);
        const P single[] = {P(7, 7), P(8, 8)};
        writer.addShape(0, 2, 0, single, 2);
        writer.write(wide(path));
        ReadBack back = readBack(path);
        ASSERT_EQ(back.shapes.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            const auto& points = std::get<2>(back.shapes[i]);
            if (std::get<0>(back.shapes[i]) == 2) {
                EXPECT_EQ(points.size(), 2u);
                EXPECT_EQ(points[0], points[1]);
                continue;
            }
            ASSERT_EQ(points.size(), 6u);
            EXPECT_EQ(points.back(), P(5000000, -3000000));
            for (std::size_t k = 1; k < points.size(); ++k)
                EXPECT_LE(std::abs(points[k].x - points[k - 1].x), 32766 << 5);
        }
        for (const magma::PlotInfoMember& member : back.infos[0].m_members)
            EXPECT_LE(member.m_b, 4);
    }
    {
        // With a resolution, a line of one point and an area of two are left out.
        magma::MefWriter lines(dmLine, 1, 64000);
        EXPECT_EQ(lines.shift(), 6);
        const P dot[] = {P(1, 1), P(2, 2)};
        lines.addShape(0, 0, 0, dot, 2);
        lines.write(wide(path));
        EXPECT_TRUE(readBack(path).shapes.empty());
        magma::MefWriter areas(dmArea, 1, 0);
        const P flat[] = {P(0, 0), P(1000, 0), P(0, 0)};
        areas.addShape(0, 0, 0, flat, 3);
        areas.write(wide(path));
        EXPECT_TRUE(readBack(path).shapes.empty());
    }
    {
        magma::MefWriter writer(dmArea, 1, 0);
        std::vector<P> many;
        for (int i = 0; i < 65536; ++i)
            many.emplace_back(i * 64, (i % 2) * 64);
        writer.addShape(0, 0, 0, many.data(), static_cast<int>(many.size()));
        try {
            writer.write(wide(path));
            ADD_FAILURE() << "a shape of 65536 points was written";
        } catch (const velm::exception& ex) {
            EXPECT_NE(std::string(ex.what()).find("too much vertices in shape"), std::string::npos);
        }
        // A plot whose centre lies beyond what 16 bits of origin hold is refused, not wrapped.
        magma::MefWriter far(dmIcon, 1, 0);
        far.addIcon(0, 0, P(2147483000, 0));
        EXPECT_THROW(far.write(wide(path)), velm::exception);
    }
    const struct {
        int resolution;
        int shift;
    } shifts[] = {{0, 5}, {1, 0}, {1999, 0}, {2000, 1}, {64000, 6}, {2000000000, 15}};
    for (const auto& s : shifts)
        EXPECT_EQ(magma::MefWriter::shiftFor(s.resolution), s.shift) << s.resolution;
}

namespace {

// The icons a loader over the sheet gives for a view of the rectangle (map units).
std::vector<P> iconsInView(const std::filesystem::path& path, const TmRect<int>& view)
{
    entity_fixture::Recorder recorder;
    magma::EntityProcessor* processor = &recorder;
    magma::MefPool pool;
    magma::EntityLoader loader(processor, 9, 1, pool.driver(9), wide(path), TmRect<int>());
    magma::Shape shape(recorder.m_projector, nullptr);
    shape.init(magma::Shape::LatlonSide, view.x0, view.y0, view.x1, view.y1);
    loader.get(0, shape, magma::DataSet(9));
    std::vector<P> found;
    for (const auto& points : recorder.points)
        found.insert(found.end(), points.begin(), points.end());
    return found;
}

} // namespace

TEST(MefWriter, AParentPlotKeepsTheExtentOfItsOwnEntities)
{
    orbisk::test::TempDir dir;
    magma::MefWriter writer(dmIcon, 2, 0);
    writer.addIcon(0, 1, P(900000, 900000));
    writer.addIcon(1, 2, P(10016, 10016));
    writer.addIcon(2, 3, P(40032, 20000));
    const auto path = dir / "parent.mef";
    writer.write(wide(path));
    magma::MefSheet sheet;
    ASSERT_TRUE(sheet.open(wide(path)));
    EXPECT_EQ(sheet.index().member(0).m_rect, TmRect<int>(0, 0, 46, 46)) << "its own icon and its children's";
    EXPECT_EQ(iconsInView(path, TmRect<int>(880000, 880000, 920000, 920000)), std::vector<P>{P(900000, 900000)});
}

// The writer departs from what the layout alone would give in three places, each for a reader
// that would otherwise lose or misread entities.
TEST(MefWriter, DepartsFromTheLayoutWhereReadersNeedIt)
{
    orbisk::test::TempDir dir;
    const auto path = dir / "departures.mef";
    {
        // An icon on a grid line of the plot rectangles: its rectangle (2, 2, 2, 2) would be empty,
        // so parents and views would pass over it; it covers one unit instead.
        magma::MefWriter writer(dmIcon, 2, 0);
        writer.addIcon(2, 1, P(40000, 40000));
        writer.addIcon(1, 1, P(-300000, -300000));
        writer.write(wide(path));
        magma::MefSheet sheet;
        ASSERT_TRUE(sheet.open(wide(path)));
        EXPECT_EQ(sheet.index().member(2).m_rect, TmRect<int>(2, 2, 3, 3));
        EXPECT_EQ(iconsInView(path, TmRect<int>(39000, 39000, 41000, 41000)), std::vector<P>{P(40000, 40000)});
    }
    {
        // First points 3 bytes wide would do for the extent (all within 1023 steps of 32 from the
        // origin), but the step between the two takes 4 bytes: the first point takes 4 as well.
        magma::MefWriter writer(dmLine, 1, 0);
        const P line[] = {P(-32752, 0), P(32752, 0)};
        writer.addShape(0, 1, 0, line, 2);
        writer.write(wide(path));
        ReadBack back = readBack(path);
        ASSERT_EQ(back.shapes.size(), 1u);
        for (const magma::PlotInfoMember& member : back.infos[0].m_members)
            EXPECT_EQ(member.m_a, 4) << "b " << member.m_b;
        EXPECT_EQ(std::get<2>(back.shapes[0]), (std::vector<P>{P(-32736, 0), P(32768, 0)}));
    }
    {
        // A line step of 32766 units of 32 fits width 4; one of 32767 is cut into two steps.
        magma::MefWriter writer(dmLine, 1, 0);
        const P fits[] = {P(0, 0), P(32766 * 32, 0)};
        const P cut[] = {P(0, 64), P(32767 * 32, 64)};
        writer.addShape(0, 1, 0, fits, 2);
        writer.addShape(0, 2, 0, cut, 2);
        writer.write(wide(path));
        ReadBack back = readBack(path);
        ASSERT_EQ(back.shapes.size(), 2u);
        for (const Shape& shape : back.shapes)
            EXPECT_EQ(std::get<2>(shape).size(), std::get<0>(shape) == 1 ? 2u : 3u) << std::get<0>(shape);
        for (const magma::PlotInfoMember& member : back.infos[0].m_members)
            EXPECT_LE(member.m_b, 4);
    }
}

// A sheet streamed plot by plot is the sheet written whole from the same entities, byte for byte.
TEST(MefWriter, AStreamedSheetIsTheSheetWrittenWhole)
{
    orbisk::test::TempDir dir;
    for (const DataMeaning kind : {dmIcon, dmLine, dmArea}) {
        magma::MefWriter whole(kind, 3, 0), streamed(kind, 3, 0);
        const std::vector<std::vector<P>> shapes = sampleShapes(kind, 40);
        EXPECT_FALSE(streamed.hasData());
        for (const int plot : {0, 3, 5, 6}) {
            ASSERT_TRUE(streamed.beginPlot(plot));
            for (std::size_t i = 0; i < shapes.size(); ++i) {
                if (static_cast<int>(i % 7) != plot)
                    continue;
                const std::vector<P>& points = kind == dmIcon ? std::vector<P>{shapes[i][0]} : shapes[i];
                if (kind == dmIcon)
                    whole.addIcon(plot, static_cast<std::uint8_t>(i), points[0]);
                else
                    whole.addShape(plot, static_cast<std::uint8_t>(i % 32), 2, points.data(), static_cast<int>(points.size()));
                EXPECT_TRUE(streamed.addEntity(static_cast<std::uint8_t>(kind == dmIcon ? i : i % 32), 2, points.data(),
                                               static_cast<int>(points.size())));
            }
            std::vector<int> indexes;
            streamed.endPlot(&indexes);
            EXPECT_FALSE(indexes.empty());
        }
        // Plots come in ascending order, each once.
        EXPECT_FALSE(streamed.beginPlot(4));
        EXPECT_FALSE(streamed.addEntity(1, 0, shapes[0].data(), 1));
        EXPECT_TRUE(streamed.hasData());
        whole.write(wide(dir / "whole.mef"));
        streamed.write(wide(dir / "streamed.mef"));
        EXPECT_EQ(orbisk::test::readFile(dir / "streamed.mef"), orbisk::test::readFile(dir / "whole.mef")) << kind;
    }
}
