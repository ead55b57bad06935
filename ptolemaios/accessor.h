#pragma once

// Everything a map view draws is an accessor: a layer with a name, an identifier and a show flag,
// asked to draw itself into the view's drawing tool at each canvas update.
//
// Identifier scheme:
//   bits 0 to 7   the drawing order, ascending (equal bytes in order of registration);
//                 255 marks an animated accessor, drawn again over the view's snapshot at the
//                 overlay-only level, while the others draw from the full draw level on;
//   bits 8 to 11  0x100 marks an accessor left out while the user drags the view, 0x200 one
//                 drawn all the same.

#include "common/rovenna_export.h"

#include <cstdint>

namespace magma {
class ViewBase;
}

namespace ptolemaios {

class Eclipse;

class ROVENNA_EXPORT Accessor {
public:
    static constexpr unsigned kOrderMask = 0xFF;
    static constexpr unsigned kAnimated = 0xFF;
    static constexpr unsigned kDragMask = 0xF00;
    static constexpr unsigned kLeftOutWhileDragging = 0x100;
    static constexpr unsigned kDrawnWhileDragging = 0x200;
    // Identifiers of the overlays.
    static constexpr unsigned kOverlay = 0x2E0;
    static constexpr unsigned kArrows = 0x1E0;
    static constexpr unsigned kTour = 0x2FF;

    // The name is cut to 63 characters.
    Accessor(const char* name, unsigned identifier);
    Accessor(const Accessor&) = default;
    Accessor& operator=(const Accessor&) = default;
    virtual ~Accessor();

    virtual void setShow(bool show) { m_show = show; }
    // Whether the accessor may draw now: shown, a canvas with pixels, and the view's pending
    // level high enough for its kind. Every accessor asks this first.
    virtual bool draw(Eclipse& eclipse, const magma::ViewBase& view) const;
    // An animated accessor over a canvas that holds the picture of its last draw, over the same
    // snapshot: the picture of now, by writing only what changed since. False, with nothing
    // drawn, when it cannot (the view then puts the snapshot back and asks it to draw).
    virtual bool drawChanges(Eclipse& eclipse, const magma::ViewBase& view) const;

    unsigned flags() const { return m_identifier; }
    const char* name() const { return m_name; }
    bool show() const { return m_show; }
    bool isAnimated() const { return (m_identifier & kOrderMask) == kAnimated; }
    bool isLeftOutWhileDragging() const { return (m_identifier & kDragMask) == kLeftOutWhileDragging; }

protected:
    // For derived classes that set the fields themselves.
    Accessor() = default;

    unsigned m_identifier = 0;
    char m_name[64] = {};
    bool m_show = true;
};

} // namespace ptolemaios
