#include "ptolemaios/text_atom.h"

#include "common/exception.h"
#include "common/tokenizer.h"
#include "common/transcoder.h"
#include "common/velm_math.h"
#include "ptolemaios/pool_font.h"
#include "ptolemaios/properties.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <list>
#include <vector>

#include FT_CACHE_H
#include FT_STROKER_H

namespace ptolemaios {

namespace {

// length × factor / 65536 with the factor in 16.16.
int scale16(int length, int factor)
{
    return static_cast<int>((static_cast<std::int64_t>(length) * factor) >> 16);
}

// Blends 8-bit coverage whose first row lies on target row (height - top), clipped to the
// target and to the clip when there is one. Rows are pitch bytes apart; FreeType's pitch may
// exceed the width or be negative.
void blend(PixmapData& target, int left, int top, int width, int rows, int pitch, const unsigned char* buffer,
           const velm::Colour& colour, const TmRect<int>* clip)
{
    if (!buffer)
        return;
    const int firstRow = target.height() - top;
    const unsigned char* rowStart = pitch >= 0 ? buffer : buffer - static_cast<std::ptrdiff_t>(pitch) * (rows - 1);
    const TmRect<int> within =
        clip ? TmRect<int>(std::max(clip->x0, 0), std::max(clip->y0, 0), std::min(clip->x1, target.width()),
                           std::min(clip->y1, target.height()))
             : TmRect<int>(0, 0, target.width(), target.height());
    const int x0 = std::max(0, within.x0 - left);
    const int x1 = std::min(width, within.x1 - left);
    for (int r = std::max(0, within.y0 - firstRow); r < rows && firstRow + r < within.y1; ++r) {
        const unsigned char* row = rowStart + static_cast<std::ptrdiff_t>(r) * pitch;
        velm::Colour* pixels = &target.pixel(0, firstRow + r) + left;
        // Without a branch the loop goes several pixels at a time; uncovered pixels keep their
        // colour and its flags.
        for (int c = x0; c < x1; ++c) {
            const velm::Colour mixed = pixels[c].mix(colour, row[c]);
            pixels[c] = row[c] != 0 ? mixed : pixels[c];
        }
    }
}

std::atomic<long> g_glyphsRendered{0};

// A copy of the pool's outline put at pen along the baseline; null on failure.
FT_Glyph copyAtPen(FT_Glyph glyph, int pen)
{
    FT_Glyph copy = nullptr;
    if (FT_Glyph_Copy(glyph, &copy) != 0)
        return nullptr;
    FT_Vector move{pen, 0};
    FT_Glyph_Transform(copy, nullptr, &move);
    return copy;
}

// The glyph's anti-aliased image where its outline lies; empty when FreeType gives no grey image.
GlyphBitmap rasterise(FT_Glyph glyph)
{
    ++g_glyphsRendered;
    GlyphBitmap result;
    FT_Glyph image = glyph;
    if (FT_Glyph_To_Bitmap(&image, FT_RENDER_MODE_NORMAL, nullptr, 0) != 0)
        return result;
    const auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(image);
    const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.buffer) {
        result.left = bitmapGlyph->left;
        result.top = bitmapGlyph->top;
        result.width = static_cast<int>(bitmap.width);
        result.rows = static_cast<int>(bitmap.rows);
        result.coverage.resize(static_cast<std::size_t>(result.width) * result.rows);
        const unsigned char* start =
            bitmap.pitch >= 0 ? bitmap.buffer : bitmap.buffer - bitmap.pitch * (result.rows - 1);
        for (int r = 0; r < result.rows; ++r)
            std::copy_n(start + static_cast<std::ptrdiff_t>(r) * bitmap.pitch, result.width,
                        result.coverage.data() + static_cast<std::ptrdiff_t>(r) * result.width);
    }
    if (image != glyph)
        FT_Done_Glyph(image);
    return result;
}

// Blends an image rendered at a sub-pixel phase, moved by whole pixels.
void blend(PixmapData& target, const GlyphBitmap& image, int dx, int dy, const velm::Colour& colour,
           const TmRect<int>* clip)
{
    blend(target, image.left + dx, image.top + dy, image.width, image.rows, image.width, image.coverage.data(), colour,
          clip);
}

// Whether a glyph put at pen along the baseline and moved by (dx, dy) (1/64 pixel, FreeType's y-up placement in a
// target of that height), turned first by the matrix when there is one, surely paints no pixel of the clip: its points'
// box turned, widened by the outline radius and a pixel for the coverage of the pixels its edges cross.
bool missesClip(FT_Glyph glyph, FT_Pos pen, const FT_Matrix* matrix, FT_Pos dx, FT_Pos dy, int radius, int height,
                const TmRect<int>& clip)
{
    if (glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;
    FT_BBox box;
    FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_UNSCALED, &box);
    box.xMin += pen;
    box.xMax += pen;
    if (matrix) {
        FT_Vector corners[4] = {{box.xMin, box.yMin}, {box.xMax, box.yMin}, {box.xMin, box.yMax}, {box.xMax, box.yMax}};
        box = FT_BBox{LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
        for (FT_Vector& corner : corners) {
            FT_Vector_Transform(&corner, matrix);
            box.xMin = std::min(box.xMin, corner.x);
            box.yMin = std::min(box.yMin, corner.y);
            box.xMax = std::max(box.xMax, corner.x);
            box.yMax = std::max(box.yMax, corner.y);
        }
    }
    const FT_Pos reach = static_cast<FT_Pos>(radius) + 64;
    const long left = (box.xMin + dx - reach) >> 6;
    const long right = (box.xMax + dx + reach + 63) >> 6;
    const long top = height - ((box.yMax + dy + reach + 63) >> 6);
    const long bottom = height - ((box.yMin + dy - reach) >> 6);
    return right <= clip.x0 || left >= clip.x1 || bottom <= clip.y0 || top >= clip.y1;
}

} // namespace

TextAtom::~TextAtom() = default;

long TextAtom::glyphsRendered()
{
    return g_glyphsRendered.load();
}

const TmPoint<int>* TextAtom::loadText(unsigned font, const std::wstring& text, const TmPoint<int>& point, int effect,
                                       const TmSize<int>* direction)
{
    GlyphArray& g = m_glyphs;
    g.clear(false);
    g.fontId = font;
    g.generation = m_pool ? m_pool->glyphGeneration() : 0;
    const FontFace face = m_pool ? m_pool->currentFace(font) : FontFace();
    if (!face.face || !face.charmapCache || !face.imageCache)
        VELM_THROW(velm::exception("TextAtom::loadText - can't retrieve font from the cache."));

    const int surround = (effect >> 28) & 7;
    const bool boxed = surround == SurroundBox || surround == SurroundBubble3D;
    g.hMargin = boxed ? 192 : 0;
    g.vMargin = boxed ? 64 : 0;
    g.outline = surround == SurroundOutline ? (effect >> 8) & 0xFF : 0;
    const int fixed = (effect & 0xFF) * face.size;

    if (direction && direction->cy != 0) {
        const std::int64_t w = direction->cx;
        const std::int64_t h = direction->cy;
        const auto len = static_cast<std::int64_t>(velm::sqrtInt64(static_cast<std::uint64_t>(w * w + h * h)));
        auto divRound = [](std::int64_t a, std::int64_t b) { return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b); };
        g.sinNeg = static_cast<int>(-divRound(0x10000 * h, len));
        g.cos = static_cast<int>(divRound(0x10000 * w, len));
    } else {
        g.sinNeg = 0;
        g.cos = 0x10000;
    }
    const bool kerning = fixed == 0 && FT_HAS_KERNING(face.face);

    const std::wstring shaped = velm::Transcoder::arabize(text);

    int pen = 0;
    FT_UInt previous = 0;
    bool previousOwn = false;
    // The face of the font last asked for a character the text's face lacks.
    unsigned otherFont = PoolFont::kNoFont;
    FontFace other;
    const auto indexIn = [](const FontFace& in, unsigned character) {
        return FTC_CMapCache_Lookup(in.charmapCache, in.faceId, in.charmapIndex, static_cast<FT_UInt32>(character));
    };
    for (wchar_t ch : shaped) {
        const FontFace* from = &face;
        unsigned glyphFont = g.fontId;
        FT_UInt index = indexIn(face, static_cast<unsigned>(ch));
        const bool own = index != 0;
        if (!own) {
            const unsigned found = m_pool->fontForCharacter(g.fontId, static_cast<unsigned>(ch));
            if (found != g.fontId) {
                if (found != otherFont) {
                    other = m_pool->currentFace(found);
                    otherFont = found;
                }
                if (other.face && (index = indexIn(other, static_cast<unsigned>(ch))) != 0) {
                    from = &other;
                    glyphFont = found;
                }
            }
        }
        if (index == 0)
            index = indexIn(face, 32);
        const FT_Glyph cached = m_pool->glyph(*from, index);
        if (!cached)
            VELM_THROW(velm::exception("TextAtom::loadText - can't get glyph."));
        GlyphData data;
        data.font = glyphFont;
        data.index = index;
        data.glyph = cached;
        g.append(data);
        const int advance = static_cast<int>(cached->advance.x >> 10);
        int x = pen;
        if (fixed != 0) {
            x = pen + fixed / 2 - static_cast<int>(cached->advance.x >> 11);
        } else if (kerning && own && previousOwn) {
            FT_Vector delta{};
            if (FT_Get_Kerning(face.face, previous, index, FT_KERNING_UNFITTED, &delta) == 0)
                x += static_cast<int>(delta.x);
        }
        g[g.count() - 1].pen = x;
        pen = fixed != 0 ? pen + fixed : x + advance;
        previous = index;
        previousOwn = own;
    }

    // A glyph taken late may have made the pool drop the earlier ones.
    holdGlyphs();

    const int width = pen + 2 * g.hMargin;
    const int height = 2 * g.vMargin + face.yMax - face.yMin;
    int ox = point.x * 64;
    int oy = point.y * 64;
    const int vertical = (effect >> 26) & 3;
    const int horizontal = (effect >> 24) & 3;
    if (vertical == 1) {
        ox += scale16(height, g.sinNeg);
        oy += scale16(height, g.cos);
    } else if (vertical == 2) {
        ox += scale16(height, g.sinNeg) >> 1;
        oy += scale16(height, g.cos) >> 1;
    }
    if (horizontal == 2) {
        ox -= scale16(width, g.cos) >> 1;
        oy += scale16(width, g.sinNeg) >> 1;
    } else if (horizontal == 3) {
        ox -= scale16(width, g.cos);
        oy += scale16(width, g.sinNeg);
    }
    g.origin = TmPoint<int>(ox >> 6, oy >> 6);
    g.origin6b = TmPoint<int>(ox, oy);
    g.end = TmPoint<int>((ox + scale16(width, g.cos)) >> 6, (oy - scale16(width, g.sinNeg)) >> 6);
    g.top = TmPoint<int>((ox - scale16(height, g.sinNeg)) >> 6, (oy - scale16(height, g.cos)) >> 6);
    return &g.origin;
}

void TextAtom::drawText(PixmapData& target, const velm::Colour& textColour, const velm::Colour& outlineColour,
                        Layers layers, const TmRect<int>* clip)
{
    GlyphArray& g = m_glyphs;
    if (g.count() == 0 || target.isNull())
        return;
    holdGlyphs();
    const FontFace face = m_pool ? m_pool->currentFace(g.fontId) : FontFace();
    const int rise = g.vMargin - face.yMin;
    FT_Matrix matrix{g.cos, -g.sinNeg, g.sinNeg, g.cos};
    FT_Vector offset;
    offset.x = static_cast<FT_Pos>(scale16(g.hMargin, g.cos) - scale16(rise, g.sinNeg) + g.origin.x * 64);
    offset.y =
        static_cast<FT_Pos>(scale16(rise, g.cos) + scale16(g.hMargin, g.sinNeg) + (target.height() - g.origin.y) * 64);
    if (g.sinNeg == 0 && g.cos == 0x10000 && g.outline == 0) {
        if (layers & LettersLayer)
            drawUpright(target, static_cast<int>(offset.x), static_cast<int>(offset.y), textColour, clip);
        return;
    }
    if (g.sinNeg != 0 || g.cos != 0x10000) {
        offset.x += g.origin6b.x - g.origin.x * 64;
        offset.y -= g.origin6b.y - g.origin.y * 64;
    }
    // As upright glyphs, turned and outlined ones are rendered once at the phase of the placement
    // and moved by whole pixels, so a view drawn again at the same scale strokes nothing. The
    // stroker halves sums of points towards zero, which moves with the glyph only while no point
    // changes sign: images are rendered far from the origin and serve glyphs whose points all lie
    // on the positive side; the others are rendered where they are.
    constexpr FT_Pos kFar = 16384 * 64;
    m_pool->trimTurned();
    const FT_Vector phase{(offset.x & 63) + kFar, (offset.y & 63) + kFar};
    const FT_Vector shift{offset.x - phase.x, offset.y - phase.y};
    const bool outlined = g.outline != 0 && face.library;
    FT_Stroker stroker = nullptr;
    if (outlined && FT_Stroker_New(face.library, &stroker) == 0)
        FT_Stroker_Set(stroker, g.outline, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
    const auto render = [&](FT_Glyph glyph) {
        TurnedGlyph images;
        if (stroker) {
            FT_Glyph stroked = glyph;
            if (FT_Glyph_Stroke(&stroked, stroker, 0) == 0) {
                images.outline = rasterise(stroked);
                FT_Done_Glyph(stroked);
            }
        }
        images.body = rasterise(glyph);
        return images;
    };
    std::list<TurnedGlyph> own;
    std::vector<const TurnedGlyph*>& images = m_turned;
    images.assign(static_cast<std::size_t>(g.count()), nullptr);
    std::vector<FT_Vector>& moves = m_moves;
    moves.assign(static_cast<std::size_t>(g.count()), shift);
    for (int i = 0; i < g.count(); ++i) {
        // A glyph away from the clip is neither rendered nor painted.
        if (!g[i].glyph ||
            (clip && missesClip(g[i].glyph, g[i].pen, &matrix, offset.x, offset.y, g.outline, target.height(), *clip)))
            continue;
        TurnedKey key{g[i].font,
                      g[i].index,
                      g[i].pen,
                      g.cos,
                      g.sinNeg,
                      g.outline,
                      static_cast<int>(phase.x),
                      static_cast<int>(phase.y)};
        const TurnedGlyph* kept = m_pool->findTurned(key);
        bool far = kept && kept->xMin + shift.x >= 0 && kept->yMin + shift.y >= 0;
        FT_Glyph copy = kept ? nullptr : copyAtPen(g[i].glyph, g[i].pen);
        if (copy) {
            FT_Glyph_Transform(copy, &matrix, &phase);
            FT_BBox box;
            FT_Glyph_Get_CBox(copy, FT_GLYPH_BBOX_UNSCALED, &box);
            far = box.xMin + shift.x >= 0 && box.yMin + shift.y >= 0;
            if (far) {
                TurnedGlyph fresh = render(copy);
                fresh.xMin = box.xMin;
                fresh.yMin = box.yMin;
                // Without a stroker outlines are missing this time only.
                if (!outlined || stroker)
                    kept = m_pool->keepTurned(key, std::move(fresh));
                else
                    kept = &own.emplace_back(std::move(fresh));
            }
            FT_Done_Glyph(copy);
        }
        if (far && kept) {
            images[i] = kept;
            continue;
        }
        // Rendered where it is drawn, kept for that very placement: a view drawn again as it was
        // (labels cut by the window's edge) strokes nothing.
        moves[i] = FT_Vector{0, 0};
        key.phaseX = static_cast<int>(offset.x);
        key.phaseY = static_cast<int>(offset.y);
        key.inPlace = true;
        kept = m_pool->findTurned(key);
        if (!kept && (copy = copyAtPen(g[i].glyph, g[i].pen)) != nullptr) {
            FT_Glyph_Transform(copy, &matrix, &offset);
            TurnedGlyph fresh = render(copy);
            FT_Done_Glyph(copy);
            kept =
                !outlined || stroker ? m_pool->keepTurned(key, std::move(fresh)) : &own.emplace_back(std::move(fresh));
        }
        images[i] = kept;
    }
    if (stroker) {
        FT_Stroker_Done(stroker);
        for (int i = 0; i < g.count() && (layers & OutlineLayer); ++i)
            if (images[i])
                blend(target, images[i]->outline, static_cast<int>(moves[i].x >> 6), static_cast<int>(moves[i].y >> 6),
                      outlineColour, clip);
    }
    for (int i = 0; i < g.count() && (layers & LettersLayer); ++i)
        if (images[i])
            blend(target, images[i]->body, static_cast<int>(moves[i].x >> 6), static_cast<int>(moves[i].y >> 6),
                  textColour, clip);
}

// Upright text moves its glyphs only: a glyph image depends on the sub-pixel phase of its
// position alone, so images rendered once are placed again at whole pixels, exactly as
// rendering the moved outline would give.
void TextAtom::drawUpright(PixmapData& target, int dx, int dy, const velm::Colour& colour, const TmRect<int>* clip)
{
    GlyphArray& g = m_glyphs;
    for (int i = 0; i < g.count(); ++i) {
        if (!g[i].glyph || (clip && missesClip(g[i].glyph, g[i].pen, nullptr, dx, dy, 0, target.height(), *clip)))
            continue;
        const int tx = g[i].pen + dx;
        const int ty = dy;
        const std::uint64_t key = (static_cast<std::uint64_t>(g[i].font) << 40) |
                                  (static_cast<std::uint64_t>(g[i].index & 0xFFFFFFF) << 12) |
                                  static_cast<std::uint64_t>(((tx & 63) << 6) | (ty & 63));
        const GlyphBitmap* image = m_pool->findBitmap(key);
        if (!image) {
            FT_Glyph copy = nullptr;
            if (FT_Glyph_Copy(g[i].glyph, &copy) != 0)
                continue;
            FT_Vector phase{tx & 63, ty & 63};
            FT_Glyph_Transform(copy, nullptr, &phase);
            GlyphBitmap fresh = rasterise(copy);
            FT_Done_Glyph(copy);
            image = m_pool->keepBitmap(key, std::move(fresh));
        }
        blend(target, *image, tx >> 6, ty >> 6, colour, clip);
    }
}

void TextAtom::holdGlyphs()
{
    GlyphArray& g = m_glyphs;
    // Taking a glyph may make the pool drop its glyphs again (a full table): then once more.
    for (int attempt = 0; m_pool && g.generation != m_pool->glyphGeneration(); ++attempt) {
        g.generation = m_pool->glyphGeneration();
        for (int i = 0; i < g.count(); ++i) {
            const FontFace face = attempt < 4 ? m_pool->currentFace(g[i].font) : FontFace();
            g[i].glyph = face.face ? m_pool->glyph(face, g[i].index) : nullptr;
        }
    }
}

int TextAtom::calculateUnderline(TmPoint<int> out[2])
{
    const GlyphArray& g = m_glyphs;
    const FontFace face = m_pool ? m_pool->currentFace(g.fontId) : FontFace();
    if (!face.face || face.face->height == 0) {
        out[0] = g.origin;
        out[1] = g.end;
        return 0;
    }
    const FT_Long u = face.face->height;
    const FT_Long h64 = face.face->size->metrics.height;
    const int p = static_cast<int>(FT_MulDiv(face.face->underline_position, h64, u));
    const int t = static_cast<int>(FT_MulDiv(face.face->underline_thickness, h64, u));
    const TmPoint<int> shift(static_cast<int>((static_cast<std::int64_t>(p) * g.sinNeg) >> 22),
                             static_cast<int>((static_cast<std::int64_t>(p) * g.cos) >> 22));
    out[0] = TmPoint<int>(g.origin.x + shift.x, g.origin.y + shift.y);
    out[1] = TmPoint<int>(g.end.x + shift.x, g.end.y + shift.y);
    return t;
}

PixmapText::PixmapText() : m_textColour(Properties::DefaultColourText), m_fillColour(Properties::DefaultColourFrame) {}

PixmapText::PixmapText(const PixmapText& other) : Pixmap()
{
    *this = other;
}

PixmapText& PixmapText::operator=(const PixmapText& other)
{
    if (this == &other)
        return *this;
    Pixmap::operator=(static_cast<const PixmapData&>(other));
    setAlbum(other.m_pool);
    m_font = other.m_font;
    m_textColour = other.m_textColour;
    m_fillColour = other.m_fillColour;
    return *this;
}

PixmapText::~PixmapText() = default;

void PixmapText::setAlbum(PoolFont* pool)
{
    m_pool = pool;
    m_atom.setPool(pool);
}

void PixmapText::selectFont(const wchar_t* face, const wchar_t* style, int size)
{
    m_font = m_pool ? m_pool->idFont(face, style, size) : PoolFont::kNoFont;
}

void PixmapText::drawText(const wchar_t* text, const TmPoint<int>& point, int flags)
{
    if (!text || !*text || !m_pool || m_font == PoolFont::kNoFont)
        return;
    const int mode = (flags >> 28) & 7;
    if (mode == 2)
        null();
    TmPoint<int> at = point;
    for (const std::wstring& row : velm::WTokenizer(text, L"\n", true)) {
        const TmPoint<int>* corners = m_atom.loadText(m_font, row, at, flags);
        const TmPoint<int>& end = corners[1];
        if (isNull()) {
            init(TmSize<int>(end.x, end.y));
            if (mode == 2)
                fillRect(m_fillColour);
        } else if (mode == 2 && (end.x > width() || end.y > height())) {
            resize(TmSize<int>(std::max(end.x, width()), std::max(end.y, height())), m_fillColour);
        }
        m_atom.drawText(*this, m_textColour, m_fillColour);
        at.y += corners[0].y - corners[2].y - (mode == 2 ? 4 : 0);
    }
}

} // namespace ptolemaios
