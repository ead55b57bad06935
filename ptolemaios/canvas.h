#pragma once

// The 32-bit surface a map view draws into: a pixel buffer with a background colour, whose
// storage a concrete canvas provides at the start of every redraw (startDraw) and may hand on
// after it (finishDraw). Pixel pointers taken from a canvas are valid only until the next
// startDraw with another size.

#include "ptolemaios/pixmap_data.h"

namespace ptolemaios {

class ROVENNA_EXPORT Canvas : public PixmapData {
public:
    Canvas() = default;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    ~Canvas() override;

    virtual void startDraw(const TmSize<int>& size) = 0;
    virtual void finishDraw() = 0;

    void setColourBackground(const velm::Colour& colour) { m_background = colour; }
    const velm::Colour& colourBackground() const { return m_background; }
    // Every pixel takes the background colour.
    void erase();

private:
    velm::Colour m_background;
};

} // namespace ptolemaios
