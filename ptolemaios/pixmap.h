#pragma once

// A picture that owns its pixels (allocated by init, freed on destruction), with drawing,
// tinting and resizing of its own. Pixmap::m_default is the process-wide 8 × 8 picture shown
// where a picture is missing.
//
// Built-in picture arrays: unsigned words width, height, hot spot x, hot spot y, then
// width × height pixel values as velm::Colour::setValue takes them, 0 for a transparent pixel.

#include "ptolemaios/pixmap_data.h"

#include <memory>

namespace ptolemaios {

class ROVENNA_EXPORT Pixmap : public PixmapData {
public:
    static const Pixmap m_default;

    Pixmap() = default;
    // The pixels are copied when given, else all empty.
    explicit Pixmap(const TmSize<int>& size, const velm::Colour* pixels = nullptr);
    explicit Pixmap(const unsigned* array);
    // A copy whose dark pixels run from black up to the tint at luminance level (0 to 255) and
    // whose light pixels run from the tint up to white.
    Pixmap(const PixmapData& source, const velm::Colour& tint, int level);
    // Gives an empty picture, as copying a view does.
    Pixmap(const Pixmap&) : PixmapData() {}
    Pixmap& operator=(const Pixmap& source) { return *this = static_cast<const PixmapData&>(source); }
    // Takes the source's size, hot spot and pixels.
    Pixmap& operator=(const PixmapData& source);
    ~Pixmap() override;

    // A new buffer when the pixel count changes; every pixel becomes empty, the hot spot stays.
    virtual void init(const TmSize<int>& size);
    virtual void frameRect(const velm::Colour& colour);
    virtual void frameEllipse(const velm::Colour& colour);
    virtual void fillRect(const velm::Colour& colour);
    // The pixels whose centres lie inside the ellipse inscribed in the picture.
    virtual void fillEllipse(const velm::Colour& colour);
    // The top-left part of the old pixels survives, the colour fills the rest; the hot spot stays.
    virtual void resize(const TmSize<int>& size, const velm::Colour& colour);
    virtual void clear();
    virtual void null();

    // Storage of pixels, given back with std::free.
    struct PixelsRelease {
        void operator()(velm::Colour* pixels) const;
    };
    using PixelBuffer = std::unique_ptr<velm::Colour[], PixelsRelease>;

private:
    bool isInsideEllipse(int x, int y) const;
    void adopt(PixelBuffer buffer, const TmSize<int>& size);

    PixelBuffer m_buffer;
};

} // namespace ptolemaios
