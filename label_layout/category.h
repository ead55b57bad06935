#pragma once

// The label style through which label placement measures and draws text. The placement knows no
// fonts: the map's label drawer implements this, and tests give it fixed advances.

#include "common/rovenna_export.h"
#include "common/tm_point.h"
#include "common/tm_rect.h"

#include <string>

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

    virtual void startDraw(const TmRect<int>& scene) = 0;
    // Draws the text along the straight piece from begin to end.
    virtual void textDraw(const std::wstring& text, const TmPoint<int>& begin, const TmPoint<int>& end) = 0;
    virtual void stopDraw() = 0;
};

} // namespace laytext
