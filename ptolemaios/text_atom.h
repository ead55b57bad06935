#pragma once

// One line of text laid out with a face of the font pool (direction, alignment, margins, fixed
// or proportional advance, kerning) and painted into a 32-bit picture with anti-aliased coverage,
// optionally outlined first. Each layout is painted at most once: painting moves the glyphs.
//
// Text effect word: bits 0-7 fixed advance in 1/64 of the font size (0 proportional), 8-15
// outline radius (1/64 pixel), 16 underline, 17 strikeout, 24-25 horizontal alignment (1 left,
// 2 center, 3 right), 26-27 vertical alignment (1 top, 2 middle, 3 bottom), 28-30 surround
// (1 none, 2 box, 3 outline, 4 bubble3D).

#include "common/rovenna_export.h"
#include "common/colour.h"
#include "common/item_set.h"
#include "common/tm_point.h"
#include "common/tm_rect.h"
#include "common/tm_size.h"
#include "ptolemaios/pixmap.h"

#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

namespace ptolemaios {

class PoolFont;
struct TurnedGlyph;

struct GlyphData {
    // The font the glyph comes from: the text's, or the one that has a character it lacks.
    unsigned font = 0xFFFFFFFFu;
    unsigned index = 0;
    // The pool's outline, at the pen's origin (see GlyphArray::generation); null when the pool
    // no longer has the font.
    FT_Glyph glyph = nullptr;
    // Where the layout put the glyph along the baseline (1/64 pixel).
    int pen = 0;
};

class ROVENNA_EXPORT GlyphArray : public ItemSet<GlyphData, 128> {
public:
    GlyphArray() = default;
    GlyphArray(const GlyphArray&) = delete;
    GlyphArray& operator=(const GlyphArray&) = delete;

    unsigned fontId = 0xFFFFFFFFu;
    // The pool's glyph generation the outlines were taken in: the pool frees them when it drops
    // its glyphs.
    unsigned long generation = 0;
    TmPoint<int> origin{2147483647, 2147483647};
    TmPoint<int> end{2147483647, 2147483647};
    TmPoint<int> top{2147483647, 2147483647};
    int hMargin = 0;
    int vMargin = 0;
    int outline = 0;
    int sinNeg = 0;
    int cos = 0x10000;
    // The origin before it was cut to whole pixels (1/64 pixel): turned texts are drawn from it,
    // so that the pieces of a label along a curve stand where they were placed.
    TmPoint<int> origin6b{0, 0};
};

class ROVENNA_EXPORT TextAtom {
public:
    enum Surround { SurroundNone = 1, SurroundBox = 2, SurroundOutline = 3, SurroundBubble3D = 4 };

    // Fields of the effect word, for those who read or set it by parts.
    static constexpr int EffectUnderline = 0x10000;
    static constexpr int EffectStrikeout = 0x20000;
    static constexpr int EffectHorizontal = 0x3000000;
    static constexpr int EffectVertical = 0xC000000;
    static constexpr int EffectSurround = 0x70000000;
    static constexpr int surroundBits(Surround surround) { return static_cast<int>(surround) << 28; }

    TextAtom() = default;
    TextAtom(const TextAtom&) = delete;
    TextAtom& operator=(const TextAtom&) = delete;
    virtual ~TextAtom();

    void setPool(PoolFont* pool) { m_pool = pool; }
    PoolFont* pool() const { return m_pool; }

    // Lays the text out; answers origin, end and top corners of its box (consecutive points).
    const TmPoint<int>* loadText(unsigned font, const std::wstring& text, const TmPoint<int>& point, int effect,
                                 const TmSize<int>* direction = nullptr);
    // Which of an outlined text's layers a drawing paints: both, the outline alone or the
    // letters alone (a text of several pieces paints every piece's outline first).
    enum Layers { BothLayers = 3, OutlineLayer = 1, LettersLayer = 2 };
    // With a clip (target pixels, right and bottom edges excluded) only the glyphs that may reach
    // it are rendered, and only its pixels painted, as without it.
    void drawText(PixmapData& target, const velm::Colour& textColour, const velm::Colour& outlineColour,
                  Layers layers = BothLayers, const TmRect<int>* clip = nullptr);
    // The underline's ends; answers its thickness in 1/64 pixel.
    int calculateUnderline(TmPoint<int> out[2]);
    int weight() const { return 8 * m_glyphs.capacity() + 84; }
    // How many glyph images any text atom has rendered (for measuring the font pool's caches).
    static long glyphsRendered();
    void suspend() { m_glyphs.clear(true); }

private:
    void drawUpright(PixmapData& target, int dx, int dy, const velm::Colour& colour, const TmRect<int>* clip);
    // Takes the outlines from the pool again when it dropped them since the layout.
    void holdGlyphs();

    PoolFont* m_pool = nullptr;
    GlyphArray m_glyphs;
    // The images of the text being painted, held across its outline and body passes.
    std::vector<const TurnedGlyph*> m_turned;
    std::vector<FT_Vector> m_moves;
};

// A picture holding texts drawn with the font pool.
class ROVENNA_EXPORT PixmapText : public Pixmap {
public:
    PixmapText();
    PixmapText(const PixmapText& other);
    PixmapText& operator=(const PixmapText& other);
    ~PixmapText() override;

    void setAlbum(PoolFont* pool);
    void selectFont(const wchar_t* face, const wchar_t* style, int size);
    unsigned font() const { return m_font; }
    void setTextColour(const velm::Colour& colour) { m_textColour = colour; }
    void setFillColour(const velm::Colour& colour) { m_fillColour = colour; }
    const velm::Colour& textColour() const { return m_textColour; }
    const velm::Colour& fillColour() const { return m_fillColour; }

    // Rows split at "\n"; text mode (flags >> 28 & 7) 2 empties the picture first and grows it
    // to hold every row on the fill colour.
    void drawText(const wchar_t* text, const TmPoint<int>& point, int flags);

private:
    TextAtom m_atom;
    PoolFont* m_pool = nullptr;
    unsigned m_font = 0xFFFFFFFFu;
    velm::Colour m_textColour;
    velm::Colour m_fillColour;
};

} // namespace ptolemaios
