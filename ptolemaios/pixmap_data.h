#pragma once

// A view of a 32-bit picture with a hot spot: width × height velm::Colour pixels row by row from
// the top, not owned by the view. The empty colour marks a transparent pixel; every copy passes
// over it. Drawing a picture at a point puts its hot spot there.
//
// Copying a view gives an empty view: pixels are never shared by copying.

#include "common/rovenna_export.h"
#include "common/colour.h"
#include "common/filedriver/file_path.h"
#include "common/tm_point.h"
#include "common/tm_size.h"

#include <vector>

namespace ptolemaios {

class ROVENNA_EXPORT PixmapData {
public:
    PixmapData() = default;
    PixmapData(const PixmapData&) {}
    PixmapData& operator=(const PixmapData&);
    virtual ~PixmapData();

    int width() const { return m_width; }
    int height() const { return m_height; }
    TmSize<int> size() const { return TmSize<int>(m_width, m_height); }
    const TmPoint<int>& hotSpot() const { return m_hotSpot; }
    velm::Colour* pixels() { return m_pixels; }
    const velm::Colour* pixels() const { return m_pixels; }
    velm::Colour& pixel(int x, int y) { return m_pixels[x + y * m_width]; }
    const velm::Colour& pixel(int x, int y) const { return m_pixels[x + y * m_width]; }

    // No pixels to draw: width × height is 0 or there is no buffer.
    bool isNull() const;

    // Taken only when 0 <= x <= width and 0 <= y <= height; otherwise the hot spot stays.
    void setHotSpot(const TmPoint<int>& point);
    // The point is relative to the hot spot; false outside the pixels and for an empty pixel.
    bool isPixelOpaque(const TmPoint<int>& point) const;

    // Draws the picture into the target with its hot spot on the point, clipped to the target:
    // non-empty pixels replace the target's, or are blended into them by the opacity (255 is the
    // plain copy).
    void copyTo(PixmapData& target, const TmPoint<int>& point) const { copyTo(target, point, 255); }
    void copyTo(PixmapData& target, const TmPoint<int>& point, int opacity) const;
    // Scaled to the size with area sampling.
    void copyTo(PixmapData& target, const TmPoint<int>& point, int opacity, const TmSize<int>& size) const;
    // Rotated by the angle (radians) about the hot spot with bilinear sampling, or its black
    // silhouette blended by coverage.
    void copyTo(PixmapData& target, const TmPoint<int>& point, int opacity, double angle, bool shadow) const;

    // Fills this picture from the source, whose pixel (x, y) lands on this picture's (0, 0);
    // clipped to both, empty source pixels included. The hot spot becomes (0, 0).
    void copyFrom(const PixmapData& source, int x, int y);

    bool operator==(const PixmapData& other) const;
    bool operator!=(const PixmapData& other) const { return !(*this == other); }

    // Writes the picture as a 24-bit bitmap file (empty pixels white); failures are logged only.
    void dump(const filedriver::FilePath& path) const;

protected:
    // Points the view at another buffer (the owner keeps it alive).
    void setView(int width, int height, velm::Colour* pixels)
    {
        m_width = width;
        m_height = height;
        m_pixels = pixels;
    }

    int m_width = 0;
    int m_height = 0;
    TmPoint<int> m_hotSpot{0, 0};
    velm::Colour* m_pixels = nullptr;
};

// A picture brought to another size by area sampling, once: per pixel the mean colour of the
// source pixels it covers and the share of its area they cover, ready to blend anywhere.
class ROVENNA_EXPORT ScaledPicture {
public:
    // Sizes below one pixel count as one.
    ScaledPicture(const PixmapData& source, const TmSize<int>& size);

    TmSize<int> size() const { return TmSize<int>(m_width, m_height); }
    // As the scaled copy of the source: its scaled hot spot on the point, clipped to the target.
    void copyTo(PixmapData& target, const TmPoint<int>& point, int opacity) const;

private:
    int m_width = 0;
    int m_height = 0;
    TmPoint<int> m_hotSpot{0, 0};
    std::vector<velm::Colour> m_colours;
    // 0 to 255, or -1 where no source pixel was sampled.
    std::vector<short> m_shares;
};

} // namespace ptolemaios
