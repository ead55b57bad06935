#include "ptolemaios/pixmap_data.h"

#include "ptolemaios/bmp_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ptolemaios {

namespace {

// The part [first, last) of target columns (or rows) that a picture placed at origin with extent
// pixels covers inside a target of the given extent.
struct Span {
    int first;
    int last;
    bool isEmpty() const { return first >= last; }
};

Span clip(std::int64_t origin, std::int64_t extent, int targetExtent)
{
    const std::int64_t first = std::max<std::int64_t>(origin, 0);
    const std::int64_t last = std::min<std::int64_t>(origin + extent, targetExtent);
    return first < last ? Span{static_cast<int>(first), static_cast<int>(last)} : Span{0, 0};
}

// Weighted channel sums of sampled source pixels.
struct Sample {
    std::int64_t red = 0;
    std::int64_t green = 0;
    std::int64_t blue = 0;
    std::int64_t coverage = 0;

    void add(const velm::Colour& colour, std::int64_t weight)
    {
        red += colour.rValue() * weight;
        green += colour.gValue() * weight;
        blue += colour.bValue() * weight;
        coverage += weight;
    }
    velm::Colour mean() const
    {
        return velm::Colour(static_cast<unsigned char>(red / coverage), static_cast<unsigned char>(green / coverage),
                            static_cast<unsigned char>(blue / coverage));
    }
};

// Blends the colour into the target pixel by the opacity, reduced by the share of the sampled
// area that the picture covered.
void blend(velm::Colour& target, const velm::Colour& colour, int opacity, std::int64_t coverage, std::int64_t total)
{
    const int share = static_cast<int>(coverage * 255 / total);
    target = target.mix(colour, opacity * share / 255);
}

// Overlap of [low, high) with the source pixel whose cell is [cell * 64, cell * 64 + 64).
std::int64_t overlap(std::int64_t cell, std::int64_t low, std::int64_t high)
{
    return std::min(high, (cell + 1) * 64) - std::max(low, cell * 64);
}

} // namespace

PixmapData& PixmapData::operator=(const PixmapData&)
{
    m_width = 0;
    m_height = 0;
    m_hotSpot = TmPoint<int>(0, 0);
    m_pixels = nullptr;
    return *this;
}

PixmapData::~PixmapData() = default;

bool PixmapData::isNull() const
{
    return m_pixels == nullptr || m_width <= 0 || m_height <= 0;
}

void PixmapData::setHotSpot(const TmPoint<int>& point)
{
    if (point.x >= 0 && point.x <= m_width && point.y >= 0 && point.y <= m_height)
        m_hotSpot = point;
}

bool PixmapData::isPixelOpaque(const TmPoint<int>& point) const
{
    if (isNull())
        return false;
    const std::int64_t x = static_cast<std::int64_t>(point.x) + m_hotSpot.x;
    const std::int64_t y = static_cast<std::int64_t>(point.y) + m_hotSpot.y;
    if (x < 0 || x >= m_width || y < 0 || y >= m_height)
        return false;
    return !pixel(static_cast<int>(x), static_cast<int>(y)).isEmpty();
}

void PixmapData::copyTo(PixmapData& target, const TmPoint<int>& point, int opacity) const
{
    if (isNull() || target.isNull())
        return;
    const std::int64_t ox = static_cast<std::int64_t>(point.x) - m_hotSpot.x;
    const std::int64_t oy = static_cast<std::int64_t>(point.y) - m_hotSpot.y;
    const Span columns = clip(ox, m_width, target.m_width);
    const Span rows = clip(oy, m_height, target.m_height);
    if (columns.isEmpty() || rows.isEmpty())
        return;
    for (int y = rows.first; y < rows.last; ++y) {
        const velm::Colour* source = &pixel(static_cast<int>(columns.first - ox), static_cast<int>(y - oy));
        velm::Colour* destination = &target.pixel(columns.first, y);
        for (int x = columns.first; x < columns.last; ++x, ++source, ++destination) {
            if (source->isEmpty())
                continue;
            *destination = opacity == 255 ? *source : destination->mix(*source, opacity);
        }
    }
}

void PixmapData::copyTo(PixmapData& target, const TmPoint<int>& point, int opacity, const TmSize<int>& size) const
{
    const int scaledWidth = std::max(size.cx, 1);
    const int scaledHeight = std::max(size.cy, 1);
    if (scaledWidth == m_width && scaledHeight == m_height) {
        copyTo(target, point, opacity);
        return;
    }
    if (isNull() || target.isNull())
        return;
    ScaledPicture(*this, size).copyTo(target, point, opacity);
}

ScaledPicture::ScaledPicture(const PixmapData& source, const TmSize<int>& size)
{
    if (source.isNull())
        return;
    const std::int64_t width = source.width();
    const std::int64_t height = source.height();
    m_width = std::max(size.cx, 1);
    m_height = std::max(size.cy, 1);
    m_hotSpot = TmPoint<int>(
        static_cast<int>(std::llround(static_cast<double>(m_width) * source.hotSpot().x / source.width())),
        static_cast<int>(std::llround(static_cast<double>(m_height) * source.hotSpot().y / source.height())));
    m_colours.assign(static_cast<std::size_t>(m_width) * m_height, velm::Colour());
    m_shares.assign(m_colours.size(), -1);
    // Source rectangles in 1/64 pixel. Every covered source pixel is sampled, so a reduction of
    // any factor stays exact and bounded by the source itself.
    for (std::int64_t j = 0; j < m_height; ++j) {
        const std::int64_t top = j * height * 64 / m_height;
        const std::int64_t bottom = (j + 1) * height * 64 / m_height;
        for (std::int64_t i = 0; i < m_width; ++i) {
            const std::int64_t left = i * width * 64 / m_width;
            const std::int64_t right = (i + 1) * width * 64 / m_width;
            Sample sample;
            for (std::int64_t row = top / 64; row <= (bottom - 1) / 64; ++row) {
                if (row < 0 || row >= height)
                    continue;
                const std::int64_t rowWeight = overlap(row, top, bottom);
                for (std::int64_t column = left / 64; column <= (right - 1) / 64; ++column) {
                    if (column < 0 || column >= width)
                        continue;
                    const velm::Colour& colour = source.pixel(static_cast<int>(column), static_cast<int>(row));
                    if (!colour.isEmpty())
                        sample.add(colour, rowWeight * overlap(column, left, right));
                }
            }
            if (sample.coverage > 0) {
                const std::size_t at = static_cast<std::size_t>(j * m_width + i);
                m_colours[at] = sample.mean();
                m_shares[at] = static_cast<short>(sample.coverage * 255 / ((right - left) * (bottom - top)));
            }
        }
    }
}

void ScaledPicture::copyTo(PixmapData& target, const TmPoint<int>& point, int opacity) const
{
    if (m_colours.empty() || target.isNull())
        return;
    const std::int64_t ox = static_cast<std::int64_t>(point.x) - m_hotSpot.x;
    const std::int64_t oy = static_cast<std::int64_t>(point.y) - m_hotSpot.y;
    const Span columns = clip(ox, m_width, target.width());
    const Span rows = clip(oy, m_height, target.height());
    if (columns.isEmpty() || rows.isEmpty())
        return;
    for (int y = rows.first; y < rows.last; ++y) {
        const std::size_t row = static_cast<std::size_t>((y - oy) * m_width - ox);
        for (int x = columns.first; x < columns.last; ++x) {
            const int share = m_shares[row + x];
            if (share >= 0) {
                velm::Colour& pixel = target.pixel(x, y);
                pixel = pixel.mix(m_colours[row + x], opacity * share / 255);
            }
        }
    }
}

void PixmapData::copyTo(PixmapData& target, const TmPoint<int>& point, int opacity, double angle, bool shadow) const
{
    if (!shadow && std::fabs(angle) < 0.001) {
        copyTo(target, point, opacity);
        return;
    }
    if (isNull() || target.isNull())
        return;
    const std::int64_t s = static_cast<std::int64_t>(std::floor(std::sin(angle) * 64 + 0.5));
    const std::int64_t c = static_cast<std::int64_t>(std::floor(std::cos(angle) * 64 + 0.5));
    std::int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
    for (std::int64_t x : {-static_cast<std::int64_t>(m_hotSpot.x), static_cast<std::int64_t>(m_width) - m_hotSpot.x})
        for (std::int64_t y :
             {-static_cast<std::int64_t>(m_hotSpot.y), static_cast<std::int64_t>(m_height) - m_hotSpot.y}) {
            const std::int64_t turnedX = (x * c - y * s + 32) >> 6;
            const std::int64_t turnedY = (x * s + y * c + 32) >> 6;
            minX = std::min(minX, turnedX);
            maxX = std::max(maxX, turnedX);
            minY = std::min(minY, turnedY);
            maxY = std::max(maxY, turnedY);
        }
    const Span columns = clip(point.x + minX, maxX - minX + 1, target.m_width);
    const Span rows = clip(point.y + minY, maxY - minY + 1, target.m_height);
    if (columns.isEmpty() || rows.isEmpty())
        return;
    // The box centre rounded down: rounding toward zero would shift a box reaching left of the
    // hot spot one pixel off, so a half turn lost the picture's first column and row, and a
    // shadow fell one pixel beside its picture.
    const std::int64_t bx = (minX + maxX) >> 1;
    const std::int64_t by = (minY + maxY) >> 1;
    // The source frame has a border of one empty pixel, so edges fade out bilinearly.
    const std::int64_t frameWidth = (static_cast<std::int64_t>(m_width) + 2) * 64;
    const std::int64_t frameHeight = (static_cast<std::int64_t>(m_height) + 2) * 64;
    const std::int64_t cx = frameWidth / 2;
    const std::int64_t cy = frameHeight / 2;
    for (int y = rows.first; y < rows.last; ++y) {
        const std::int64_t v = y - point.y - by;
        for (int x = columns.first; x < columns.last; ++x) {
            const std::int64_t u = x - point.x - bx;
            const std::int64_t sx = u * c + v * s + cx;
            const std::int64_t sy = v * c - u * s + cy;
            if (sx < 0 || sy < 0 || sx >= frameWidth || sy >= frameHeight)
                continue;
            const std::int64_t ix = sx >> 6, iy = sy >> 6, fx = sx & 63, fy = sy & 63;
            const struct {
                std::int64_t column, row, weight;
            } taps[4] = {{ix - 1, iy - 1, (64 - fx) * (64 - fy)},
                         {ix, iy - 1, fx * (64 - fy)},
                         {ix - 1, iy, (64 - fx) * fy},
                         {ix, iy, fx * fy}};
            Sample sample;
            for (const auto& tap : taps) {
                if (tap.column < 0 || tap.column >= m_width || tap.row < 0 || tap.row >= m_height || tap.weight == 0)
                    continue;
                const velm::Colour& colour = pixel(static_cast<int>(tap.column), static_cast<int>(tap.row));
                if (!colour.isEmpty())
                    sample.add(shadow ? velm::Colour(0, 0, 0) : colour, tap.weight);
            }
            if (sample.coverage > 0)
                blend(target.pixel(x, y), sample.mean(), opacity, sample.coverage, 4096);
        }
    }
}

void PixmapData::copyFrom(const PixmapData& source, int x, int y)
{
    m_hotSpot = TmPoint<int>(0, 0);
    if (isNull() || source.isNull())
        return;
    const Span columns = clip(-static_cast<std::int64_t>(x), source.m_width, m_width);
    const Span rows = clip(-static_cast<std::int64_t>(y), source.m_height, m_height);
    for (int row = rows.first; row < rows.last; ++row)
        std::copy_n(&source.pixel(columns.first + x, row + y), columns.last - columns.first,
                    &pixel(columns.first, row));
}

bool PixmapData::operator==(const PixmapData& other) const
{
    if (m_width != other.m_width || m_height != other.m_height || m_hotSpot != other.m_hotSpot)
        return false;
    if (isNull() || other.isNull())
        return isNull() == other.isNull();
    return std::equal(m_pixels, m_pixels + static_cast<std::int64_t>(m_width) * m_height, other.m_pixels);
}

void PixmapData::dump(const filedriver::FilePath& path) const
{
    const bool hasPixels = !isNull();
    writeBmpFile(path, m_width, m_height, 24, {}, [&](int y, std::uint8_t* row) {
        if (!hasPixels)
            return;
        for (int x = 0; x < m_width; ++x, row += 3) {
            const velm::Colour& colour = pixel(x, y);
            const bool empty = colour.isEmpty();
            row[0] = empty ? 255 : static_cast<std::uint8_t>(colour.bValue());
            row[1] = empty ? 255 : static_cast<std::uint8_t>(colour.gValue());
            row[2] = empty ? 255 : static_cast<std::uint8_t>(colour.rValue());
        }
    });
}

} // namespace ptolemaios
