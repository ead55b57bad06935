#include "magma/mef_writer.h"

#include "common/exception.h"
#include "common/filedriver/file_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace magma {

namespace {

constexpr int kMaxLineStep = 32766;
// The largest difference each width from 2 to 6 takes.
constexpr long long kStepLimit[] = {0, 0, 126, 2046, 32766, 524286, 8388606};

long long floorDiv(long long v, long long d)
{
    return v >= 0 ? v / d : -((-v + d - 1) / d);
}

long long roundShift(long long v, int shift)
{
    return shift == 0 ? v : (v + (1ll << (shift - 1))) >> shift;
}

void put16(std::vector<std::uint8_t>& out, unsigned v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void putPoint(std::vector<std::uint8_t>& out, int width, const TmPoint<int>& point)
{
    std::uint8_t bytes[8];
    encodePoint(width, point, bytes);
    out.insert(out.end(), bytes, bytes + width);
}

// A shape in stored values: the first point relative to the origin, the rest as steps.
struct Packed {
    std::size_t source = 0;
    std::uint8_t lead = 0;
    std::vector<TmPoint<int>> values;
    int b = 0;
};

// The members of a plot of that kind and first-point width, in file order.
std::vector<PlotInfoMember> memberTable(DataMeaning kind, int a)
{
    std::vector<PlotInfoMember> table;
    if (kind == dmIcon) {
        table.emplace_back(0, a, 0, 0);
    } else if (kind == dmLine) {
        for (int b : {2, 3})
            for (int c : {1, 2, 3})
                table.emplace_back(0, a, b, c);
        for (int b = 2; b <= std::min(a, 4); ++b)
            table.emplace_back(0, a, b, 0);
    } else {
        for (int b : {2, 3})
            for (int c : {2, 3})
                table.emplace_back(0, a, b, c);
        for (int b = 2; b <= std::min(a, 6); ++b)
            table.emplace_back(0, a, b, 0);
    }
    return table;
}

int memberOf(const std::vector<PlotInfoMember>& table, DataMeaning kind, const Packed& shape)
{
    const int points = static_cast<int>(shape.values.size());
    const bool fixed = shape.b <= 3 && (kind == dmLine ? points >= 2 && points <= 4 : points >= 3 && points <= 4);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const PlotInfoMember& m = table[i];
        if (kind == dmIcon || (fixed ? m.m_b == shape.b && m.m_c == points - 1 : m.variable() && m.m_b == shape.b))
            return static_cast<int>(i);
    }
    VELM_THROW(velm::exception("illegal relative coordinate difference"));
}

} // namespace

MefWriter::~MefWriter() = default;

MefWriter::MefWriter(DataMeaning kind, int depth, int resolution)
    : m_kind(kind), m_resolution(resolution), m_shift(shiftFor(resolution))
{
    if (kind != dmIcon && kind != dmLine && kind != dmArea)
        VELM_THROW(velm::exception("sheet files hold icons, lines or areas, not kind %d", int(kind)));
    if (depth < 1 || depth > 15)
        VELM_THROW(velm::exception("unsupported plot tree depth %d", depth));
    m_plots.resize((std::size_t(1) << depth) - 1);
}

int MefWriter::shiftFor(int resolution)
{
    if (resolution == 0)
        return 5;
    int shift = 0;
    long long r = std::llabs(static_cast<long long>(resolution)) / 2;
    while (r >= 1000 && shift < 15) {
        r /= 2;
        ++shift;
    }
    return shift;
}

TmPoint<int> MefWriter::quantise(const TmPoint<int>& point, const TmPoint<int>& origin, int shift)
{
    const long long vx = roundShift(static_cast<long long>(point.x) - origin.x, shift);
    const long long vy = roundShift(static_cast<long long>(point.y) - origin.y, shift);
    return TmPoint<int>(static_cast<int>(origin.x + (vx << shift)), static_cast<int>(origin.y + (vy << shift)));
}

MefWriter::Plot& MefWriter::plotAt(int plot)
{
    if (plot < 0 || plot >= plotCount())
        VELM_THROW(velm::exception("plot %d outside the sheet's %d plots", plot, plotCount()));
    return m_plots[static_cast<std::size_t>(plot)];
}

void MefWriter::setFloor(int plot, int floor)
{
    plotAt(plot).floor = floor;
}

void MefWriter::addIcon(int plot, std::uint8_t model, const TmPoint<int>& point)
{
    if (m_kind != dmIcon)
        VELM_THROW(velm::exception("an icon cannot go into a sheet of kind %d", int(m_kind)));
    plotAt(plot).entities.push_back(Entity{model, {point}});
}

void MefWriter::addShape(int plot, std::uint8_t model, std::uint8_t flags, const TmPoint<int>* points, int count)
{
    if (m_kind == dmIcon)
        VELM_THROW(velm::exception("a shape cannot go into a sheet of icons"));
    if (count <= 0 || !points)
        return;
    const auto lead = static_cast<std::uint8_t>((model & 31) | (((flags >> 1) & 7) << 5));
    plotAt(plot).entities.push_back(Entity{lead, std::vector<TmPoint<int>>(points, points + count)});
}

std::vector<std::uint8_t> MefWriter::packPlot(const Plot& plot, TmRect<int>& mapRect, std::vector<int>& indexes) const
{
    mapRect = TmRect<int>();
    for (const Entity& entity : plot.entities)
        for (const TmPoint<int>& p : entity.points)
            mapRect = TmRect<int>(std::min(mapRect.x0, p.x), std::min(mapRect.y0, p.y), std::max(mapRect.x1, p.x),
                                  std::max(mapRect.y1, p.y));
    // The origin is stored in 16 bits of 32768 units: beyond the earth's range it cannot be.
    const long long originX = floorDiv(static_cast<long long>(mapRect.x0) + mapRect.x1 + 32768, 65536);
    const long long originY = floorDiv(static_cast<long long>(mapRect.y0) + mapRect.y1 + 32768, 65536);
    if (std::max(std::llabs(originX), std::llabs(originY)) > 32767)
        VELM_THROW(velm::exception("plot centre (%lld, %lld) outside the map's range", originX * kOriginUnit,
                                   originY * kOriginUnit));
    const TmPoint<int> origin(static_cast<int>(originX * kOriginUnit), static_cast<int>(originY * kOriginUnit));
    const long long edge = std::max({std::llabs(static_cast<long long>(mapRect.x0) - origin.x),
                                     std::llabs(static_cast<long long>(mapRect.x1) - origin.x),
                                     std::llabs(static_cast<long long>(mapRect.y0) - origin.y),
                                     std::llabs(static_cast<long long>(mapRect.y1) - origin.y)});
    int a = 3;
    for (long long u = (edge >> m_shift) / 16; u >= 64; u /= 16)
        ++a;
    if (a > 7)
        VELM_THROW(velm::exception("unexpected absolute coordinate width %d", a));

    std::vector<Packed> shapes;
    shapes.reserve(plot.entities.size());
    for (std::size_t source = 0; source < plot.entities.size(); ++source) {
        const Entity& entity = plot.entities[source];
        Packed shape;
        shape.source = source;
        shape.lead = entity.lead;
        std::vector<TmPoint<int>> stored;
        stored.reserve(entity.points.size());
        for (const TmPoint<int>& p : entity.points) {
            const TmPoint<int> v(static_cast<int>(roundShift(static_cast<long long>(p.x) - origin.x, m_shift)),
                                 static_cast<int>(roundShift(static_cast<long long>(p.y) - origin.y, m_shift)));
            if (stored.empty() || stored.back() != v)
                stored.push_back(v);
        }
        if (m_kind == dmArea && stored.size() > 1 && stored.back() == stored.front())
            stored.pop_back();
        if (m_kind == dmLine && stored.size() == 1) {
            if (m_resolution != 0)
                continue;
            stored.push_back(stored.front());
        }
        if (m_kind == dmArea && stored.size() < 3)
            continue;
        shape.values.push_back(stored.front());
        long long largest = 0;
        for (std::size_t k = 1; k < stored.size(); ++k) {
            const long long dx = static_cast<long long>(stored[k].x) - stored[k - 1].x;
            const long long dy = static_cast<long long>(stored[k].y) - stored[k - 1].y;
            const long long step = std::max(std::llabs(dx), std::llabs(dy));
            // Long line steps are cut into equal pieces so that lines keep widths up to 4.
            const long long pieces =
                m_kind == dmLine && step > kMaxLineStep ? (step + kMaxLineStep - 1) / kMaxLineStep : 1;
            long long doneX = 0, doneY = 0;
            for (long long i = 1; i <= pieces; ++i) {
                const long long toX = dx * i / pieces, toY = dy * i / pieces;
                shape.values.emplace_back(static_cast<int>(toX - doneX), static_cast<int>(toY - doneY));
                largest = std::max({largest, std::llabs(toX - doneX), std::llabs(toY - doneY)});
                doneX = toX;
                doneY = toY;
            }
        }
        if (shape.values.size() > static_cast<std::size_t>(kMaxPoints))
            VELM_THROW(velm::exception("too much vertices in shape"));
        if (m_kind != dmIcon) {
            shape.b = 2;
            while (shape.b <= 6 && largest > kStepLimit[shape.b])
                ++shape.b;
            if (shape.b > 6)
                VELM_THROW(velm::exception("unexpected relative coordinate difference"));
            // A plot's first points are never narrower than its widest step.
            a = std::max(a, shape.b);
        }
        shapes.push_back(std::move(shape));
    }
    if (shapes.size() > 65535)
        VELM_THROW(velm::exception("too many entities in one plot (%u)", unsigned(shapes.size())));

    std::vector<PlotInfoMember> table = memberTable(m_kind, a);
    std::vector<std::vector<const Packed*>> byMember(table.size());
    for (const Packed& shape : shapes) {
        const int m = memberOf(table, m_kind, shape);
        byMember[static_cast<std::size_t>(m)].push_back(&shape);
    }
    std::vector<std::uint8_t> out;
    int used = 0;
    for (std::size_t m = 0; m < table.size(); ++m)
        used += byMember[m].empty() ? 0 : 1;
    put16(out, static_cast<unsigned>(static_cast<std::uint16_t>(origin.x / kOriginUnit)));
    put16(out, static_cast<unsigned>(static_cast<std::uint16_t>(origin.y / kOriginUnit)));
    out.push_back(static_cast<std::uint8_t>((m_shift << 4) | used));
    for (std::size_t m = 0; m < table.size(); ++m) {
        if (byMember[m].empty())
            continue;
        put16(out, static_cast<unsigned>(byMember[m].size()));
        out.push_back(table[m].widths());
    }
    indexes.assign(plot.entities.size(), -1);
    int entityIndex = 0;
    for (std::size_t m = 0; m < table.size(); ++m) {
        const PlotInfoMember& member = table[m];
        for (const Packed* shape : byMember[m]) {
            indexes[shape->source] = entityIndex++;
            out.push_back(shape->lead);
            if (member.variable())
                put16(out, static_cast<unsigned>(shape->values.size()));
            if (!fitsWidth(a, shape->values.front()))
                VELM_THROW(velm::exception("unexpected absolute coordinate width %d", a));
            putPoint(out, a, shape->values.front());
            for (std::size_t k = 1; k < shape->values.size(); ++k)
                putPoint(out, member.m_b, shape->values[k]);
        }
    }
    return out;
}

bool MefWriter::beginPlot(int plot)
{
    if (m_open)
        endPlot();
    if (plot < 0 || plot >= plotCount() || plot <= m_current)
        return false;
    if (!m_streamed)
        // A file of its own in the temporary folder, gone when closed.
        m_streamed = std::make_unique<filedriver::FileDriver>(filedriver::FilePath(L"mef"), filedriver::fmTemporary);
    m_current = plot;
    m_open = true;
    return true;
}

bool MefWriter::addEntity(std::uint8_t model, std::uint8_t flags, const TmPoint<int>* points, int count)
{
    if (!m_open || count <= 0 || !points)
        return false;
    if (m_kind == dmIcon)
        addIcon(m_current, model, points[0]);
    else
        addShape(m_current, model, flags, points, count);
    return true;
}

void MefWriter::endPlot(std::vector<int>* entityIndex)
{
    if (!m_open)
        return;
    m_open = false;
    Plot& plot = m_plots[static_cast<std::size_t>(m_current)];
    if (plot.entities.empty())
        return;
    const std::vector<std::uint8_t> bytes = packPlot(plot, plot.packedRect, plot.packedIndexes);
    if (m_streamed->write(bytes.data(), static_cast<unsigned>(bytes.size())) != bytes.size())
        VELM_THROW(velm::exception("can't keep the data of plot %d", m_current));
    plot.packedSize = bytes.size();
    plot.entities.clear();
    plot.entities.shrink_to_fit();
    if (entityIndex)
        *entityIndex = plot.packedIndexes;
}

bool MefWriter::hasData() const
{
    for (const Plot& plot : m_plots)
        if (plot.packedSize > 0 || !plot.entities.empty())
            return true;
    return false;
}

void MefWriter::write(const filedriver::FilePath& path, std::vector<std::vector<int>>* entityIndex)
{
    if (m_open)
        endPlot();
    BlockPlotEx index;
    std::vector<std::vector<std::uint8_t>> data(m_plots.size());
    std::vector<std::size_t> sizes(m_plots.size(), 0);
    std::vector<std::vector<int>> indexes(m_plots.size());
    for (std::size_t i = 0; i < m_plots.size(); ++i) {
        BlockPlotMember& entry = index.member(static_cast<int>(i));
        TmRect<int> mapRect;
        if (m_plots[i].packedSize > 0) {
            sizes[i] = m_plots[i].packedSize;
            mapRect = m_plots[i].packedRect;
            indexes[i] = m_plots[i].packedIndexes;
        } else if (!m_plots[i].entities.empty()) {
            data[i] = packPlot(m_plots[i], mapRect, indexes[i]);
            sizes[i] = data[i].size();
        } else {
            continue;
        }
        if (mapRect.x0 <= mapRect.x1) {
            entry.setRect(mapRect);
            // A plot on one grid line still covers a width, or parents would pass over it.
            entry.m_rect.x1 = std::max(entry.m_rect.x1, entry.m_rect.x0 + 1);
            entry.m_rect.y1 = std::max(entry.m_rect.y1, entry.m_rect.y0 + 1);
        }
        // A floor the index word cannot hold leaves the plot without data; its area still counts.
        if (m_plots[i].floor < 0 || m_plots[i].floor > 14) {
            sizes[i] = 0;
            indexes[i].assign(indexes[i].size(), -1);
        }
    }

    BlockFileEx directory;
    directory.m_header.m_kind = static_cast<std::uint8_t>(m_kind);
    const int sections = m_extra.empty() ? 2 : 3;
    std::uint64_t at = BlockFileHeader::kSize + std::uint64_t(sections) * BlockFileMember::kMinSize;
    directory.add("PLOT", static_cast<std::uint32_t>(at));
    at += 2;
    for (std::size_t i = 0; i < m_plots.size(); ++i) {
        at += sizes[i] == 0 ? BlockPlotMember::kMinSize : 13;
    }
    if (!m_extra.empty()) {
        directory.add("EXTRA", static_cast<std::uint32_t>(at));
        at += 2 + m_extra.size();
    }
    directory.add("ENTITY", static_cast<std::uint32_t>(at));
    for (std::size_t i = 0; i < m_plots.size(); ++i) {
        if (sizes[i] == 0)
            continue;
        if (at >= (1u << 28))
            VELM_THROW(velm::exception("sheet file '%ls' would exceed 256 MiB", path.c_str()));
        index.member(static_cast<int>(i)).setPlot(m_plots[i].floor, static_cast<std::uint32_t>(at));
        at += sizes[i];
    }
    // Once the plots with data are marked: a parent's rectangle keeps its own entities' extent.
    index.fillParents();

    filedriver::FileDriver file(path, filedriver::fmWriteBuffered);
    directory.write(file);
    index.write(file);
    if (!m_extra.empty()) {
        file.writeUshort(1);
        file.write(m_extra.data(), static_cast<unsigned>(m_extra.size()));
    }
    // Streamed plots lie in their file in plot order, each after those before it.
    std::vector<std::uint8_t> buffer;
    if (m_streamed)
        m_streamed->seek(0, filedriver::fsBegin);
    for (std::size_t i = 0; i < m_plots.size(); ++i) {
        const std::vector<std::uint8_t>* bytes = &data[i];
        if (m_plots[i].packedSize > 0) {
            buffer.resize(m_plots[i].packedSize);
            if (m_streamed->read(buffer.data(), static_cast<unsigned>(buffer.size())) != buffer.size())
                VELM_THROW(velm::exception("can't read the kept data of plot %d", int(i)));
            bytes = &buffer;
        }
        if (sizes[i] > 0 && file.write(bytes->data(), static_cast<unsigned>(bytes->size())) != bytes->size())
            VELM_THROW(velm::exception("can't write sheet file '%ls'", path.c_str()));
    }
    if (!file.close())
        VELM_THROW(velm::exception("can't write sheet file '%ls'", path.c_str()));
    if (entityIndex)
        *entityIndex = std::move(indexes);
}

} // namespace magma
