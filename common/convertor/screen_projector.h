#pragma once

// Earth ↔ planar ↔ screen: the projection of one map view, shared by the map view, its drawers
// and routing so that all of them put a point on the same pixel.
//
// Earth to planar is the recipe of the planar projector this class extends ("[Null()]" keeps
// earth units, "Flatten" gives metres). Planar to screen is chosen here, once:
//   - Scale: one pixel spans zoom / 1000 planar units at the view centre, so a larger zoom shows
//     more of the map and zoom 1000 shows one planar unit per pixel.
//   - Rotation r (radians): the map turns clockwise on the screen by r (geometry::Rotation), so
//     the screen's up direction is the bearing -r.
//   - Tilt t (0 to 80°): the ground plane leans away from the viewer about the centre row, seen
//     by a pinhole camera at a distance of 4 × the window height from the centre, looking at the
//     centre. The centre row keeps the flat scale; rows above it show farther (smaller) ground,
//     rows below nearer (larger). At 80° the horizon stays above the window. With t = 0 the
//     projection is exactly the flat one; with t > 0 the projector reports perspective.
//   - Screen pixels have their origin at the top-left corner, y downwards; the view centre is at
//     (width / 2, height / 2) in floating point. Results are rounded half up.
// A ground point behind the camera (or a screen point above the horizon) has no image: single
// points become the invalid point; point arrays drop such icons, cut lines to their first visible
// run and clip areas against the near plane, so callers read the count afterwards.
//
// generateParameters fits a rectangle so that all of it is visible: in a tilted view the fit is
// made for the narrower, nearer bottom half, so the rectangle fits with room to spare above.

#include "common/basis_export.h"
#include "common/convertor/planar_projector.h"
#include "common/geometry/rotation.h"
#include "common/tm_size.h"

namespace convertor {

struct BASIS_EXPORT ViewParameters {
    int m_centreX = 2147483647;
    int m_centreY = 2147483647;
    int m_zoom = 1000;
    double m_rotation = 0.0;
    double m_tilt = 0.0;

    TmPoint<int> centre() const { return TmPoint<int>(m_centreX, m_centreY); }
    bool operator==(const ViewParameters& o) const
    {
        return m_centreX == o.m_centreX && m_centreY == o.m_centreY && m_zoom == o.m_zoom &&
               m_rotation == o.m_rotation && m_tilt == o.m_tilt;
    }
};

class BASIS_EXPORT ScreenProjector : public PlanarProjector {
public:
    static constexpr double kMaxTilt = 1.3962634015954636; // 80 degrees

    ScreenProjector() = default;

    // All later conversions use this window and these parameters; a zoom below 1 counts as 1 and
    // a tilt is held within 0 to 80°. With a pixel ratio the window counts device pixels, that
    // many to a pixel of the zoom: a picture drawn for a scaled screen shows the same ground.
    void reset(const TmSize<int>& window, const ViewParameters& params, double pixelRatio = 1.0);
    const ViewParameters& parameters() const { return m_params; }
    // Moves the whole picture by whole pixels: every screen point is its projection less the
    // shift (kept until the next reset). Moving the picture instead of re-centring keeps every
    // pixel where a full projection of the moved view puts it, so a picture drawn before the move
    // and one drawn after it join exactly.
    void setShift(const TmSize<int>& shift) { m_shift = shift; }
    const TmSize<int>& shift() const { return m_shift; }
    const TmSize<int>& window() const { return m_window; }
    bool perspective() const { return m_tilt > 0.0; }

    // The centre and zoom that show the earth rectangle whole in the window.
    ViewParameters generateParameters(const TmRect<int>& earth, double rotation, double tilt) const;
    // The centre that shows the earth point at the pixel with that zoom, rotation and tilt.
    ViewParameters generateParameters(const TmPoint<int>& earth, const TmPoint<int>& pixel, int zoom, double rotation,
                                      double tilt) const;
    // The pixels that a width of `width` pixels at the centre row takes at row y: horizontally
    // and vertically (the vertical one also foreshortened by the tilt). (width, width) when flat.
    TmSize<int> bendSize(int y, int width) const;

    // Earth to screen and back.
    void projectF(TmPoint<int>& point) override;
    void projectB(TmPoint<int>& point) override;
    void projectF(geometry::PointArray& points, DataMeaning meaning) override;
    void projectB(geometry::PointArray& points, DataMeaning meaning) override;

    void projectEarthPlanar(TmPoint<int>& point) const;
    void projectPlanarEarth(TmPoint<int>& point) const;
    void projectPlanarScreen(TmPoint<int>& point) const;
    void projectScreenPlanar(TmPoint<int>& point) const;

private:
    // The view geometry without the centre: a planar offset from the centre to a pixel and back.
    struct Frame {
        double halfW = 0, halfH = 0, scale = 1, distance = 1, sinT = 0, cosT = 1;
        geometry::Rotation rotation;
        Frame() = default;
        Frame(const TmSize<int>& window, int zoom, double rotation, double tilt, double pixelRatio = 1.0);
        // Ground (u, v) in centre-row pixels, v forward; false behind the near plane.
        bool toPixel(double dx, double dy, double& sx, double& sy) const;
        bool toOffset(double sx, double sy, double& dx, double& dy) const;
        double nearV() const;
    };

    static double heldTilt(double tilt);
    // Screen of one earth point already made planar; false without an image.
    bool planarToScreen(TmPoint<int>& point) const;
    void cutToVisible(geometry::PointArray& points, DataMeaning meaning) const;

    TmSize<int> m_window{1, 1};
    ViewParameters m_params;
    TmPoint<int> m_planarCentre{0, 0};
    TmSize<int> m_shift{0, 0};
    double m_centreX = 0, m_centreY = 0;
    double m_tilt = 0;
    Frame m_frame;
};

} // namespace convertor
