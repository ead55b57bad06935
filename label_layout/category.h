#pragma once

// The label style through which label placement measures and draws text. The placement knows no
// fonts: the map's label drawer implements this, and tests give it fixed advances.

#include "common/rovenna_export.h"
#include "common/tm_point.h"
#include "common/tm_rect.h"

#include <string>
#include <vector>

namespace laytext {

class ROVENNA_EXPORT category {
public:
    virtual ~category();

    // Metrics in 1/64 pixel.
    virtual unsigned height6b() const = 0;
    virtual unsigned width6b(const std::wstring& text) const = 0;
    virtual unsigned width6b(wchar_t c) const = 0;
    // Distance of house-number labels from their line and from its ends.
    virtual unsigned shiftLabel6b() const = 0;
    // Free margins left and right of a horizontal label, and above and below any label.
    virtual unsigned horzBordDist6b() const = 0;
    virtual unsigned vertBordDist6b() const = 0;

    virtual bool canShrink() const = 0;
    // One step smaller.
    virtual void shrink() = 0;
    // A new, independent copy that the caller owns.
    virtual category* createNewCopy() const = 0;
    virtual int preference() const = 0;
    // Where a point's name stands against its icon, as the style aligns its texts: horizontally
    // 1 after the icon (the text's left end at it), 2 centred on it, 3 before it; vertically 1
    // below it (the text's top at it), 2 level with it, 3 above it.
    virtual int horizontalAlignment() const { return 2; }
    virtual int verticalAlignment() const { return 2; }

    // The change to the advance of `left` when `right` follows it: the pieces of a label along a
    // line are laid with it, as the text of each piece is drawn.
    virtual int kerning6b(wchar_t left, wchar_t right) const { return 0; }
    // Each character's advance with the kerning to the next one (never below 0), by which the
    // placement lays a label's pieces along a line; a style may keep them per text.
    virtual void advances6b(const std::wstring& text, std::vector<int>& widths) const;

    virtual void startDraw(const TmRect<int>& scene) = 0;
    // Draws the text along the straight piece from begin to end.
    virtual void textDraw(const std::wstring& text, const TmPoint<int>& begin, const TmPoint<int>& end) = 0;
    // A label of several pieces draws the halos of all its pieces before their letters, so that
    // no piece's halo cuts into the letters of the piece before it. A style without halos draws
    // the piece whole with its letters.
    enum Layer { Halo, Letters };
    virtual void textLayerDraw(const std::wstring& text, const TmPoint<int>& begin, const TmPoint<int>& end,
                               Layer layer)
    {
        if (layer == Letters)
            textDraw(text, begin, end);
    }
    virtual void stopDraw() = 0;
};

} // namespace laytext
