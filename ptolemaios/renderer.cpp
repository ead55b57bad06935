#include "ptolemaios/renderer.h"

#include "common/log_file.h"
#include "ptolemaios/bmp_file.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

namespace ptolemaios {

namespace {

// The colour times weight / 255, channel by channel; the empty colour counts as black.
velm::Colour scaled(const velm::Colour& colour, int weight)
{
    auto channel = [weight](unsigned c) { return static_cast<unsigned char>(c * static_cast<unsigned>(weight) / 255); };
    const velm::Colour result(channel(colour.rValue()), channel(colour.gValue()), channel(colour.bValue()));
    return result.setBlink(colour.isBlink());
}

// Channel-wise sum of two weighted colours (each channel at most 255 since the weights sum so).
velm::Colour sum(const velm::Colour& a, const velm::Colour& b)
{
    auto channel = [](unsigned x, unsigned y) { return static_cast<unsigned char>(std::min(x + y, 255u)); };
    const velm::Colour result(channel(a.rValue(), b.rValue()), channel(a.gValue(), b.gValue()),
                              channel(a.bValue(), b.bValue()));
    return result.setBlink(a.isBlink() || b.isBlink());
}

// The flag combinations that share one model code's composition weight.
constexpr int kFlagSets[] = {0, Renderer::kStyle, Renderer::kFrame, Renderer::kFrame | Renderer::kStyle};

// Layer bytes eight at a time, in memory order.
std::uint64_t loadWord(const std::uint8_t* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

void storeWord(std::uint8_t* p, std::uint64_t word)
{
    std::memcpy(p, &word, sizeof word);
}

// Sixteen layer bytes as one vector, and 0xFF in each byte that is 0.
using Bytes = std::uint8_t __attribute__((vector_size(16)));

Bytes loadBytes(const std::uint8_t* p)
{
    Bytes bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    return bytes;
}

void storeBytes(std::uint8_t* p, Bytes bytes)
{
    std::memcpy(p, &bytes, sizeof bytes);
}

Bytes uncovered(Bytes bytes)
{
    return reinterpret_cast<Bytes>(bytes == 0);
}

// Whether the 32 layer bytes from p are all 0.
bool emptyBlock(const std::uint8_t* p)
{
    return (loadWord(p) | loadWord(p + 8) | loadWord(p + 16) | loadWord(p + 24)) == 0;
}

// 0x80 in each byte of the word that is 0, nothing elsewhere (no carry crosses a byte).
std::uint64_t zeroBytes(std::uint64_t word)
{
    constexpr std::uint64_t low = 0x7F7F7F7F7F7F7F7FULL;
    return ~(((word & low) + low) | word) & ~low;
}

int highestBit(int value)
{
    int bit = 0;
    while (value >>= 1)
        ++bit;
    return bit;
}

} // namespace

Renderer::~Renderer() = default;

void Renderer::resize(const TmSize<int>& size)
{
    const TmSize<int> wanted(std::max(size.cx, 0), std::max(size.cy, 0));
    // The buffer is clear outside the playground, so it serves any size it holds: a pan draws
    // strips of two sizes by turns, and a new cleared buffer for each cost it more than the
    // drawing of a narrow one.
    if (wanted == m_size || (m_pixels && wanted.cx > 0 && wanted.cy > 0 &&
                             static_cast<std::size_t>(wanted.cx) * static_cast<std::size_t>(wanted.cy) <= m_capacity)) {
        TmRect<int> region;
        if (playground(region))
            clearRegion(region);
        if (wanted != m_size) {
            m_size = wanted;
            m_spans.resize(static_cast<std::size_t>(wanted.cy));
            forgetSpans();
        }
    } else {
        m_pixels.reset();
        m_spans.clear();
        m_capacity = 0;
        m_size = wanted;
        if (wanted.cx > 0 && wanted.cy > 0) {
            try {
                m_capacity = static_cast<std::size_t>(wanted.cx) * static_cast<std::size_t>(wanted.cy);
                m_pixels = std::make_unique<std::uint8_t[]>(m_capacity);
                m_spans.resize(static_cast<std::size_t>(wanted.cy));
                forgetSpans();
            } catch (const std::bad_alloc&) {
                // Without a layer every drawing is a no-op; the map shows what else it can.
                g_log.error(false, L"Renderer: no memory for a layer of %d x %d", wanted.cx, wanted.cy);
                m_pixels.reset();
                m_spans.clear();
                m_capacity = 0;
                m_size = TmSize<int>(0, 0);
            }
        }
    }
    m_playgroundEmpty = true;
}

int Renderer::weight() const
{
    return m_size.cx * m_size.cy + 4140;
}

std::uint8_t* Renderer::pels(int x, int y)
{
    if (!m_pixels || y < 0 || y >= m_size.cy)
        return nullptr;
    return m_pixels.get() + static_cast<std::size_t>(y) * m_size.cx + std::clamp(x, 0, m_size.cx);
}

void Renderer::enlargePlayground(const TmRect<int>& rect)
{
    if (rect == geometry::Border::m_null)
        return;
    enlargeBounds(rect);
    touch(rect);
}

void Renderer::enlargeBounds(const TmRect<int>& rect)
{
    if (rect == geometry::Border::m_null)
        return;
    if (m_playgroundEmpty)
        m_playground.clear();
    m_playground.enlarge(rect);
    m_playgroundEmpty = false;
}

void Renderer::touch(const TmRect<int>& rect)
{
    if (!m_pixels)
        return;
    const int x0 = std::max(std::min(rect.x0, rect.x1), 0);
    const int x1 = static_cast<int>(std::min<std::int64_t>(std::int64_t(std::max(rect.x0, rect.x1)) + 1, m_size.cx));
    const int y0 = std::max(std::min(rect.y0, rect.y1), 0);
    const int y1 = std::min(std::max(rect.y0, rect.y1), m_size.cy - 1);
    if (x0 >= x1)
        return;
    for (int y = y0; y <= y1; ++y)
        touch(y, x0, x1);
}

Renderer::Span Renderer::spanIn(int y, const TmRect<int>& region) const
{
    const Span& span = m_spans[static_cast<std::size_t>(y)];
    return Span{std::max(span.first, region.x0), std::min(span.last, region.x1)};
}

void Renderer::cleared(int y, const TmRect<int>& region)
{
    Span& span = m_spans[static_cast<std::size_t>(y)];
    if (span.first >= region.x0 && span.last <= region.x1)
        span = Span{m_size.cx, 0};
}

void Renderer::forgetSpans()
{
    std::fill(m_spans.begin(), m_spans.end(), Span{m_size.cx, 0});
}

void Renderer::enlargePlayground(int n)
{
    if (m_playgroundEmpty)
        return;
    const TmRect<int>& r = m_playground.rect();
    m_playground = TmRect<int>(tm_arithmetic::subtract(r.x0, n), tm_arithmetic::subtract(r.y0, n),
                               tm_arithmetic::add(r.x1, n), tm_arithmetic::add(r.y1, n));
}

bool Renderer::playground(TmRect<int>& rect) const
{
    if (m_playgroundEmpty || !m_pixels)
        return false;
    const TmRect<int>& touched = m_playground.rect();
    rect.x0 = static_cast<int>(std::max<std::int64_t>(static_cast<std::int64_t>(touched.x0) - 1, 0));
    rect.y0 = static_cast<int>(std::max<std::int64_t>(static_cast<std::int64_t>(touched.y0) - 1, 0));
    rect.x1 = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(touched.x1) + 1, m_size.cx));
    rect.y1 = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(touched.y1) + 1, m_size.cy));
    return rect.x0 < rect.x1 && rect.y0 < rect.y1;
}

void Renderer::clearRegion(const TmRect<int>& region)
{
    for (int y = region.y0; y < region.y1; ++y) {
        const Span span = spanIn(y, region);
        if (span.first < span.last)
            std::memset(pels(span.first, y), 0, static_cast<std::size_t>(span.last - span.first));
        cleared(y, region);
    }
}

void Renderer::framise()
{
    TmRect<int> region;
    if (!playground(region))
        return;
    // A covered pixel is an edge of a run, by columns or by rows, exactly when one of its four
    // neighbours inside the region is uncovered; the frame flag keeps a pixel covered, so one pass
    // by rows marks both directions. Only the rows' spans hold covered pixels; within them eight
    // pixels at a time, and words with nothing covered are passed over.
    const std::ptrdiff_t stride = m_size.cx;
    const int last = region.x1 - 1;
    for (int y = region.y0; y < region.y1; ++y) {
        const Span span = spanIn(y, region);
        if (span.first >= span.last)
            continue;
        std::uint8_t* row = m_pixels.get() + y * stride;
        const std::uint8_t* up = y > region.y0 ? row - stride : nullptr;
        const std::uint8_t* down = y + 1 < region.y1 ? row + stride : nullptr;
        const auto one = [&](int x) {
            if (row[x] != 0 && ((up && up[x] == 0) || (down && down[x] == 0) || (x > region.x0 && row[x - 1] == 0) ||
                                (x < last && row[x + 1] == 0)))
                row[x] |= kFrame;
        };
        int x = span.first;
        // The words read a neighbour on each side, inside the region.
        if (x == region.x0)
            one(x++);
        const int wordsEnd = std::min(span.last, last);
        // Sixteen pixels at a time where the layer is covered: a comparison marks every uncovered
        // byte at once.
        while (x + 16 <= wordsEnd) {
            if (x + 32 <= wordsEnd && emptyBlock(row + x)) {
                x += 32;
                continue;
            }
            const Bytes here = loadBytes(row + x);
            Bytes open = uncovered(loadBytes(row + x - 1)) | uncovered(loadBytes(row + x + 1));
            if (up)
                open |= uncovered(loadBytes(up + x));
            if (down)
                open |= uncovered(loadBytes(down + x));
            storeBytes(row + x, here | (open & ~uncovered(here) & kFrame));
            x += 16;
        }
        for (; x + 8 <= wordsEnd; x += 8) {
            // Only covered pixels are marked: an empty block of 32 is passed over whole.
            if (x + 32 <= wordsEnd && emptyBlock(row + x)) {
                x += 24;
                continue;
            }
            const std::uint64_t here = loadWord(row + x);
            if (here == 0)
                continue;
            std::uint64_t open = zeroBytes(loadWord(row + x - 1)) | zeroBytes(loadWord(row + x + 1));
            if (up)
                open |= zeroBytes(loadWord(up + x));
            if (down)
                open |= zeroBytes(loadWord(down + x));
            storeWord(row + x, here | (open & ~zeroBytes(here)));
        }
        for (; x < span.last; ++x)
            one(x);
    }
}

int Renderer::models(const RendererTable& table)
{
    const int described = table.models();
    const int limit = m_mode == dmArea ? kAreaModels : kLineModels;
    if (described > limit && !m_warnedModels) {
        m_warnedModels = true;
        g_log.warning(false, L"Renderer: %d drawer models, the layer tells only %d apart; the rest share the last",
                      described, limit);
    }
    return std::min(described, limit);
}

void Renderer::buildOpaque(const RendererTable& table)
{
    std::fill(std::begin(m_colours), std::end(m_colours), velm::Colour());
    const int n = models(table);
    auto set = [&](int value, int model) {
        m_colours[value] = table.colour(model, RendererTable::slotFill);
        m_colours[value | kFrame] = m_colours[value | kFrame | kStyle] = table.colour(model, RendererTable::slotFrame);
        m_colours[value | kStyle] = table.colour(model, RendererTable::slotStyle);
    };
    if (m_mode == dmLine) {
        for (int i = 1; i <= n; ++i)
            set(i, i - 1);
    } else if (m_mode == dmArea) {
        for (int i = 1; i < (1 << n); ++i)
            set(i, highestBit(i));
    }
}

void Renderer::buildWithOpacity(const RendererTable& table, int opacity)
{
    std::fill(std::begin(m_colours), std::end(m_colours), velm::Colour(0, 0, 0));
    std::fill(std::begin(m_alphas), std::end(m_alphas), 255);
    const int n = models(table);
    if (m_mode == dmLine) {
        for (int i = 1; i <= n; ++i) {
            m_colours[i] = scaled(table.colour(i - 1, RendererTable::slotFill), opacity);
            m_colours[i | kFrame] = m_colours[i | kFrame | kStyle] =
                scaled(table.colour(i - 1, RendererTable::slotFrame), opacity);
            m_colours[i | kStyle] = scaled(table.colour(i - 1, RendererTable::slotStyle), opacity);
            for (int flags : kFlagSets)
                m_alphas[i | flags] = 255 - opacity;
        }
    } else if (m_mode == dmArea) {
        // The topmost model is seen at the opacity, each model beneath through what the ones
        // above let through, and the canvas keeps the rest.
        int weights[kAreaModels];
        int rests[kAreaModels];
        weights[0] = opacity;
        rests[0] = 255 - opacity;
        for (int k = 1; k < kAreaModels; ++k) {
            weights[k] = (weights[k - 1] * (255 - opacity) + 127) / 255;
            rests[k] = rests[k - 1] - weights[k];
        }
        for (int i = 1; i < (1 << n); ++i) {
            velm::Colour fill(0, 0, 0), frame(0, 0, 0), style(0, 0, 0);
            int j = 0;
            for (int model = n - 1; model >= 0; --model) {
                if (!(i & (1 << model)))
                    continue;
                fill = sum(fill, scaled(table.colour(model, RendererTable::slotFill), weights[j]));
                frame = sum(frame, scaled(table.colour(model, RendererTable::slotFrame), weights[j]));
                style = sum(style, scaled(table.colour(model, RendererTable::slotStyle), weights[j]));
                ++j;
            }
            m_colours[i] = fill;
            m_colours[i | kFrame] = m_colours[i | kFrame | kStyle] = frame;
            m_colours[i | kStyle] = style;
            for (int flags : kFlagSets)
                m_alphas[i | flags] = rests[j - 1];
        }
    }
}

void Renderer::copyTo(PixmapData& target, const RendererTable& table, int opacity)
{
    TmRect<int> region;
    if (!playground(region))
        return;
    opacity = std::clamp(opacity, 0, 255);
    const bool opaque = opacity == 255;
    if (opaque)
        buildOpaque(table);
    else
        buildWithOpacity(table, opacity);
    const bool draw = (m_mode == dmLine || m_mode == dmArea) && !target.isNull();
    const int lastColumn = std::min(region.x1, target.width());
    const int lastRow = std::min(region.y1, target.height());
    // One pixel: composed, then cleared.
    const auto compose = [&](std::uint8_t* layer, velm::Colour* canvas, int x) {
        const std::uint8_t value = layer[x];
        if (value == 0)
            return;
        if (!opaque)
            canvas[x] = canvas[x].premix(m_colours[value], m_alphas[value]);
        else if (!m_colours[value].isEmpty())
            canvas[x] = m_colours[value];
        layer[x] = 0;
    };
#ifndef NDEBUG
    checkSpans(region);
#endif
    for (int y = region.y0; y < region.y1; ++y) {
        const Span span = spanIn(y, region);
        if (span.first >= span.last) {
            cleared(y, region);
            continue;
        }
        std::uint8_t* layer = pels(span.first, y);
        const int width = span.last - span.first;
        int done = 0;
        if (draw && y < lastRow && span.first < lastColumn) {
            velm::Colour* canvas = &target.pixel(span.first, y);
            const int count = std::min(span.last, lastColumn) - span.first;
            // Uncovered pixels leave the canvas and the layer as they are: 32 at a time where a
            // whole block is empty, then a word at a time.
            for (; done + 32 <= count; done += 32) {
                if (emptyBlock(layer + done))
                    continue;
                for (int word = done; word < done + 32; word += 8) {
                    const std::uint64_t bytes = loadWord(layer + word);
                    if (bytes == 0)
                        continue;
                    if (opaque) {
                        // Inside a run the eight pixels share one value and so one colour.
                        // Elsewhere uncovered pixels and models without a colour (empty, as is
                        // value 0's) keep the canvas: a choice per pixel, not a branch.
                        if (bytes == (bytes & 0xFF) * 0x0101010101010101ULL) {
                            if (const velm::Colour colour = m_colours[bytes & 0xFF]; !colour.isEmpty())
                                std::fill_n(canvas + word, 8, colour);
                        } else {
                            for (int x = word; x < word + 8; ++x) {
                                const velm::Colour colour = m_colours[layer[x]];
                                canvas[x] = colour.isEmpty() ? canvas[x] : colour;
                            }
                        }
                        storeWord(layer + word, 0);
                    } else {
                        for (int x = word; x < word + 8; ++x)
                            compose(layer, canvas, x);
                    }
                }
            }
            for (; done + 8 <= count; done += 8)
                if (loadWord(layer + done) != 0)
                    for (int x = done; x < done + 8; ++x)
                        compose(layer, canvas, x);
            for (; done < count; ++done)
                compose(layer, canvas, done);
        }
        std::memset(layer + done, 0, static_cast<std::size_t>(width - done));
        cleared(y, region);
    }
    m_playgroundEmpty = true;
}

#ifndef NDEBUG
void Renderer::checkSpans(const TmRect<int>& region) const
{
    // Drawing that sets a pixel without noting it would leave it for a later category.
    thread_local std::vector<std::uint8_t> zeros;
    zeros.resize(std::max<std::size_t>(zeros.size(), static_cast<std::size_t>(m_size.cx)));
    for (int y = region.y0; y < region.y1; ++y) {
        const std::uint8_t* row = m_pixels.get() + static_cast<std::size_t>(y) * m_size.cx;
        const Span span = spanIn(y, region);
        const auto blank = [&](int from, int to) {
            return to <= from || std::memcmp(row + from, zeros.data(), static_cast<std::size_t>(to - from)) == 0;
        };
        assert(span.first >= span.last ? blank(region.x0, region.x1)
                                       : blank(region.x0, span.first) && blank(span.last, region.x1));
    }
}
#endif

void Renderer::dump(const filedriver::FilePath& path) const
{
    std::vector<std::uint32_t> palette(256);
    for (std::uint32_t i = 0; i < 256; ++i)
        palette[i] = i | (i << 8) | (i << 16);
    const bool line = m_mode == dmLine;
    writeBmpFile(path, m_size.cx, m_size.cy, 8, palette, [&](int y, std::uint8_t* row) {
        const std::uint8_t* layer = m_pixels.get() + static_cast<std::size_t>(y) * m_size.cx;
        for (int x = 0; x < m_size.cx; ++x)
            row[x] = layer[x] == 0 ? 255 : static_cast<std::uint8_t>(line ? layer[x] * 4 : layer[x]);
    });
}

} // namespace ptolemaios
