#include "ptolemaios/pixmap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include <sys/mman.h>

namespace ptolemaios {

namespace {

std::int64_t pixelCount(const TmSize<int>& size)
{
    return size.cx > 0 && size.cy > 0 ? static_cast<std::int64_t>(size.cx) * size.cy : 0;
}

// An orange ball with a darker rim.
// clang-format off
const unsigned kDefaultPicture[] = {
    8, 8, 4, 4,
    0x000000, 0x000000, 0xCE5810, 0xCE5810, 0xCE5810, 0xCE5810, 0x000000, 0x000000,
    0x000000, 0xCE5810, 0xF07226, 0xF07226, 0xE86312, 0xD65B10, 0xCE5810, 0x000000,
    0xCE5810, 0xF07226, 0xF6AF84, 0xF49C66, 0xF07226, 0xE86312, 0xD65B10, 0xCE5810,
    0xCE5810, 0xF07226, 0xF49C66, 0xF07226, 0xF07226, 0xE86312, 0xD65B10, 0xCE5810,
    0xCE5810, 0xE86312, 0xF07226, 0xF07226, 0xE86312, 0xE86312, 0xD65B10, 0xCE5810,
    0xCE5810, 0xD65B10, 0xE86312, 0xE86312, 0xE86312, 0xD65B10, 0xD65B10, 0xCE5810,
    0x000000, 0xCE5810, 0xD65B10, 0xD65B10, 0xD65B10, 0xD65B10, 0xCE5810, 0x000000,
    0x000000, 0x000000, 0xCE5810, 0xCE5810, 0xCE5810, 0xCE5810, 0x000000, 0x000000,
};
// clang-format on

// One channel of a tinted pixel of luminance y (0 to 65280) against the tint channel t.
int tintChannel(int y, int t, int level)
{
    const int light = level * 256;
    if (y < light)
        return y * t / light;
    return 255 - (65536 - y) * (255 - t) / ((256 - level) * 256);
}

// Storage for count pixels of the colour, each written once. A picture of a window's size lies
// on huge pages where the system gives them: its first touch would otherwise fault on each of its
// small pages, and where faults are dear (in a virtual machine) that costs more than the drawing.
Pixmap::PixelBuffer newPixels(std::int64_t count, const velm::Colour& colour)
{
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(velm::Colour);
    void* storage = nullptr;
    if (bytes >= kHugePage) {
        const std::size_t whole = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        storage = std::aligned_alloc(kHugePage, whole);
        if (storage)
            ::madvise(storage, whole, MADV_HUGEPAGE);
    } else {
        storage = std::malloc(bytes);
    }
    if (!storage)
        throw std::bad_alloc();
    auto* pixels = static_cast<velm::Colour*>(storage);
    std::uninitialized_fill_n(pixels, count, colour);
    return Pixmap::PixelBuffer(pixels);
}

} // namespace

void Pixmap::PixelsRelease::operator()(velm::Colour* pixels) const
{
    std::free(pixels);
}

const Pixmap Pixmap::m_default(kDefaultPicture);

Pixmap::Pixmap(const TmSize<int>& size, const velm::Colour* pixels)
{
    init(size);
    if (pixels && m_pixels)
        std::copy_n(pixels, pixelCount(size), m_pixels);
}

Pixmap::Pixmap(const unsigned* array)
{
    const TmSize<int> size(static_cast<int>(array[0]), static_cast<int>(array[1]));
    init(size);
    setHotSpot(TmPoint<int>(static_cast<int>(array[2]), static_cast<int>(array[3])));
    const unsigned* values = array + 4;
    for (std::int64_t i = 0; i < pixelCount(size); ++i)
        if (values[i] != 0)
            m_pixels[i].setValue(values[i]);
}

Pixmap::Pixmap(const PixmapData& source, const velm::Colour& tint, int level)
{
    if (tint.isEmpty() || tint.value() == (velm::Colour::kEmpty | velm::Colour::kBlink) || source.isNull()) {
        *this = source;
        return;
    }
    level = std::clamp(level, 0, 255);
    init(source.size());
    setHotSpot(source.hotSpot());
    const int tr = static_cast<int>(tint.rValue()), tg = static_cast<int>(tint.gValue()),
              tb = static_cast<int>(tint.bValue());
    const velm::Colour* from = source.pixels();
    for (std::int64_t i = 0; i < pixelCount(size()); ++i) {
        if (from[i].isEmpty())
            continue;
        const int y = 77 * static_cast<int>(from[i].rValue()) + 151 * static_cast<int>(from[i].gValue()) +
                      28 * static_cast<int>(from[i].bValue());
        m_pixels[i] = velm::Colour(static_cast<unsigned char>(tintChannel(y, tr, level)),
                                   static_cast<unsigned char>(tintChannel(y, tg, level)),
                                   static_cast<unsigned char>(tintChannel(y, tb, level)))
                          .setBlink(tint.isBlink());
    }
}

Pixmap& Pixmap::operator=(const PixmapData& source)
{
    if (&source == this)
        return *this;
    init(source.size());
    setHotSpot(source.hotSpot());
    if (m_pixels && source.pixels())
        std::copy_n(source.pixels(), pixelCount(size()), m_pixels);
    return *this;
}

Pixmap::~Pixmap() = default;

void Pixmap::adopt(PixelBuffer buffer, const TmSize<int>& size)
{
    m_buffer = std::move(buffer);
    setView(size.cx, size.cy, m_buffer.get());
}

void Pixmap::init(const TmSize<int>& size)
{
    const std::int64_t count = pixelCount(size);
    if (count != pixelCount(this->size()) || (count > 0 && !m_buffer)) {
        // New pixels are made empty as they are made.
        adopt(count > 0 ? newPixels(count, velm::Colour()) : nullptr, size);
        return;
    }
    setView(size.cx, size.cy, m_buffer.get());
    clear();
}

void Pixmap::frameRect(const velm::Colour& colour)
{
    if (isNull())
        return;
    for (int x = 0; x < m_width; ++x) {
        pixel(x, 0) = colour;
        pixel(x, m_height - 1) = colour;
    }
    for (int y = 0; y < m_height; ++y) {
        pixel(0, y) = colour;
        pixel(m_width - 1, y) = colour;
    }
}

bool Pixmap::isInsideEllipse(int x, int y) const
{
    const double dy = (2.0 * y + 1 - m_height) / m_height;
    const double dx = (2.0 * x + 1 - m_width) / m_width;
    return dy * dy + dx * dx < 1;
}

void Pixmap::frameEllipse(const velm::Colour& colour)
{
    if (isNull())
        return;
    // The first inside pixel of each row (by columns) or column (by rows), and its mirror
    // through the centre.
    auto outline = [&](int lines, int length, bool byColumns) {
        for (int line = 0; line < lines; ++line)
            for (int along = 0; along < length; ++along) {
                const int x = byColumns ? line : along;
                const int y = byColumns ? along : line;
                if (isInsideEllipse(x, y)) {
                    pixel(x, y) = colour;
                    pixel(m_width - 1 - x, m_height - 1 - y) = colour;
                    break;
                }
            }
    };
    outline(m_height, m_width, false);
    outline(m_width, m_height, true);
}

void Pixmap::fillRect(const velm::Colour& colour)
{
    if (m_buffer)
        std::fill_n(m_buffer.get(), pixelCount(size()), colour);
}

void Pixmap::fillEllipse(const velm::Colour& colour)
{
    if (isNull())
        return;
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x)
            if (isInsideEllipse(x, y))
                pixel(x, y) = colour;
}

void Pixmap::resize(const TmSize<int>& size, const velm::Colour& colour)
{
    const std::int64_t count = pixelCount(size);
    if (count <= 0)
        return;
    PixelBuffer buffer = newPixels(count, colour);
    if (!isNull()) {
        const int keptWidth = std::min(size.cx, m_width);
        for (int y = 0; y < std::min(size.cy, m_height); ++y)
            std::copy_n(&pixel(0, y), keptWidth, &buffer[static_cast<std::int64_t>(y) * size.cx]);
    }
    adopt(std::move(buffer), size);
}

void Pixmap::clear()
{
    fillRect(velm::Colour());
}

void Pixmap::null()
{
    init(TmSize<int>(0, 0));
}

} // namespace ptolemaios
