#pragma once

// The overlays a map view draws over its map: the compass rose in the lower left corner, the
// logo in the lower right corner, the horizon band of a tilted view and a graticule of meridians
// and parallels.

#include "ptolemaios/accessor.h"
#include "ptolemaios/pixmap_vect.h"

namespace ptolemaios {

// A compass rose that turns with the view: the north arm red, the others grey, each arm with a
// light and a dark half lit from the same side of the screen whatever the rotation, on a white
// disc. The rose is rendered again only when the rotation moved by kRedrawAngle or more.
class ROVENNA_EXPORT AccessorCompass : public Accessor {
public:
    static constexpr double kRedrawAngle = 0.005;
    static constexpr int kRoseSize = 55;
    static constexpr int kShimSize = 60;

    AccessorCompass();
    AccessorCompass(const AccessorCompass&) = delete;
    AccessorCompass& operator=(const AccessorCompass&) = delete;
    ~AccessorCompass() override;

    bool draw(Eclipse& eclipse, const magma::ViewBase& view) const override;

    // The angle (radians) at which the rose was last rendered; +infinity before the first draw.
    double renderedAngle() const { return m_lastAngle; }
    const PixmapVect& rose() const { return m_rose; }

private:
    void _renderRose(double angle) const;
    void _renderShim() const;

    mutable double m_lastAngle;
    mutable PixmapVect m_rose;
    mutable PixmapVect m_shim;
};

// A picture drawn with its bottom right corner 10 pixels from the canvas's right and bottom edges.
class ROVENNA_EXPORT AccessorLogo : public Accessor {
public:
    // The opacity runs from 0 to 255 (opaque).
    AccessorLogo(const PixmapData& picture, int opacity);
    AccessorLogo(const AccessorLogo& other);
    AccessorLogo& operator=(const AccessorLogo& other);
    ~AccessorLogo() override;

    // False also for an empty picture.
    bool draw(Eclipse& eclipse, const magma::ViewBase& view) const override;

    const Pixmap& logo() const { return m_logo; }
    int opacity() const { return m_opacity; }

    // This system's own mark: a globe with an orbit about it.
    static Pixmap orbiskMark();

private:
    Pixmap m_logo;
    int m_opacity;
};

// The sky above a tilted view: a solid band of the horizon colour over the top 1/32 of the
// canvas, fading into the map down to 1/12 of its height. Nothing in a flat view.
class ROVENNA_EXPORT AccessorHorizon : public Accessor {
public:
    AccessorHorizon();
    ~AccessorHorizon() override;

    void setColour(const velm::Colour& colour) { m_colour = colour; }
    const velm::Colour& colour() const { return m_colour; }

    bool draw(Eclipse& eclipse, const magma::ViewBase& view) const override;

private:
    velm::Colour m_colour{0, 0, 0};
};

// Meridians and parallels at a round step (1′ to 10°) chosen so that neighbouring lines lie about
// the minimal pitch apart on the screen; drawn only from zoom zoomThreshold × 1000 on.
class ROVENNA_EXPORT AccessorGrid : public Accessor {
public:
    static constexpr int zoomThreshold = 7;

    AccessorGrid() : AccessorGrid(200, 120) {}
    AccessorGrid(int pitch, int opacity);
    ~AccessorGrid() override;

    int minimalPitch() const { return m_pitch; }
    void setMinimalPitch(int pitch) { m_pitch = pitch; }
    int gridOpacity() const { return m_opacity; }
    void setGridOpacity(int opacity);

    bool draw(Eclipse& eclipse, const magma::ViewBase& view) const override;

    // The step of the lines (earth units) for an earth distance that the pitch covers.
    static int gridStep(long long distance);

private:
    int m_pitch;
    int m_opacity;
};

} // namespace ptolemaios
