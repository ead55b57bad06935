#pragma once

// The geometry of one map view and the receivers of loaded entities.
//
// EntityProcessor: what the data provider hands entities to (start, pickup per entity, finish)
// and whose projector converts their points. ViewBase: the window size, the view parameters
// and zoom limits, the screen projector, the screen's outline on the earth, the pending work of
// the next canvas update, and the tracer of thick segments. Scroller and ViewDriver tie scroll
// bars and sliders to the view. Shape: the area to load on both sides of a projector. DataSet:
// the models wanted of one category. Tracer: the outline of one thick segment, flat or tilted.

#include "common/rovenna_export.h"
#include "common/convertor/screen_projector.h"
#include "common/geometry/border.h"
#include "common/geometry/point_array.h"
#include "common/geometry/vector_find_c.h"
#include "common/runner.h"
#include "common/tm_size.h"
#include "magma/mpv_entities.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

namespace magma {

class ROVENNA_EXPORT EntityProcessor {
public:
    EntityProcessor() = default;
    EntityProcessor(const EntityProcessor&) = delete;
    EntityProcessor& operator=(const EntityProcessor&) = delete;
    virtual ~EntityProcessor();

    virtual void start() {}
    virtual void finish() {}
    // Takes the entity now in cache(); false ends the delivery of the current provider.
    virtual bool pickup() = 0;
    virtual convertor::PlanarProjector& projector() const { return *m_pProjector; }

    MpvData& cache() { return m_cache; }

protected:
    MpvData m_cache;
    convertor::PlanarProjector* m_pProjector = nullptr;
};

enum ProcessMapData : int { ProcessNone = 0, ProcessOverlays = 1, ProcessDraw = 2, ProcessMeat = 3 };

enum ConvertCoordMode : int {
    ScreenToPlanar = 1,
    PlanarToScreen = 2,
    EarthToPlanar = 3,
    PlanarToEarth = 4,
    EarthToScreen = 5,
    ScreenToEarth = 6
};

class ViewBase;

class ROVENNA_EXPORT Scroller {
public:
    enum MovePolicy : int {
        SmallForward = 0x11,
        SmallBackward = 0x12,
        MediumForward = 0x21,
        MediumBackward = 0x22,
        LargeForward = 0x31,
        LargeBackward = 0x32
    };

    explicit Scroller(ViewBase& view) : m_view(view) {}
    virtual ~Scroller();

    void reset(int position, int minimum, int maximum, int page);
    int amount(MovePolicy policy) const;
    int position() const { return m_position; }
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    int page() const { return m_page; }

protected:
    void _move(int position, bool acceleration);
    void _move(MovePolicy policy, bool acceleration);
    // A derived widget takes over the new range here.
    virtual void _reset() {}

    ViewBase& m_view;
    int m_position = 0;
    int m_minimum = 0;
    int m_maximum = 0;
    int m_page = 0;

private:
    int clamped(int position) const;
};

class ROVENNA_EXPORT ViewDriver {
public:
    ViewDriver(ViewBase& view, Scroller* horizontal, Scroller* vertical, Scroller* zoom, Scroller* tilt);
    virtual ~ViewDriver();

    void reset(const convertor::ViewParameters& params);
    void processScrollers();

private:
    ViewBase& m_view;
    Scroller* m_pHorizontal;
    Scroller* m_pVertical;
    Scroller* m_pZoom;
    Scroller* m_pTilt;
    int m_centreX = 2147483647;
    int m_centreY = 2147483647;
    int m_zoom = 1000;
    double m_rotation = 0;
    double m_tilt = 0;
    double m_sin = 0;
    double m_cos = 1;
};

class ROVENNA_EXPORT Tracer {
public:
    struct CapData {
        TmPoint<int> m_first;
        TmPoint<int> m_second;
        TmSize<int> m_direction;
        TmSize<int> m_bend;
        int m_length2 = 1;
    };

    Tracer() = default;
    Tracer(const Tracer&) = default;
    Tracer& operator=(const Tracer&) = default;

    void resetScreener(const convertor::ScreenProjector* screener) { m_pScreener = screener; }
    // points[0] the start, points[1] the end, in pixels. False for a segment of no length, or
    // one thinner than a pixel at both ends; the drawer then skips it.
    bool setSegment(const TmPoint<int>* points, int width);
    TmSize<int> bendSize(int y, int width) const;
    CapData capStart() const;
    CapData capEnd() const;
    const TmPoint<int>* segmentPoints() const { return m_corners.data(); }
    void segmentPoints(TmPoint<int>* out) const;
    bool is2D() const { return m_pScreener == nullptr; }
    int segmentMaxWidth() const { return m_maxWidth; }

private:
    const convertor::ScreenProjector* m_pScreener = nullptr;
    TmPoint<int> m_start;
    TmPoint<int> m_end;
    TmSize<int> m_delta;
    TmSize<int> m_startBend;
    TmSize<int> m_endBend;
    int m_length2 = 1;
    int m_maxWidth = 0;
    std::array<TmPoint<int>, 4> m_corners;
};

class ROVENNA_EXPORT ViewBase : public EntityProcessor {
public:
    static constexpr double DoNotRotate = 2.2250738585072014e-308;
    static constexpr double PredictRotation = 1.7976931348623157e+308;

    ViewBase();
    ~ViewBase() override;

    // A null argument keeps that value. False only while the window size is unknown.
    virtual bool setView(const TmPoint<int>* centre, int* zoom, double* rotation, double* tilt);
    bool resize(int width, int height);
    bool changeWinView(int left, int top, int right, int bottom);
    // Keeps a moving earth position inside a window rectangle; true when the view changed.
    bool predictView(const TmPoint<int>& position, const TmRect<int>& keepIn, double rotation);
    void setMapProjection(const char* recipe, const TmRect<int>& boundary);
    const char* calculateRecipe() const { return m_pScreenProjector->calculateRecipe().c_str(); }
    const TmRect<int>& mapBoundary() const { return m_pScreenProjector->boundary(); }
    int requiredZoom(const TmRect<int>& rect) const;

    void convertCoord(TmPoint<int>& point, ConvertCoordMode mode) const;
    TmPoint<int>& convertCoord(TmPoint<int>& out, const TmPoint<int>& in, ConvertCoordMode mode) const;

    void setScrollers(Scroller* horizontal, Scroller* vertical, Scroller* zoom, Scroller* tilt);
    void processScrollers(bool acceleration);
    void useDrawAcceleration(bool acceleration);
    bool drawAcceleration() const { return m_drawAcceleration; }
    void forceProcess(ProcessMapData level);
    void setMinZoom(int zoom) { m_minZoom = zoom > 1 ? zoom : 1; }
    // Device pixels to a window pixel of the picture the view draws (a scaled screen's 2): the
    // picture is drawn at the device's pixels, with sizes and positions in window pixels.
    void setPixelRatio(double ratio);
    double pixelRatio() const { return m_pixelRatio; }

    const geometry::VectorFindC& geographicShape() const { return m_geoShape; }
    const TmSize<int>& screenSize() const { return m_screenSize; }
    const Tracer& tracer() const { return *m_pTracer; }
    convertor::ScreenProjector& screenProjector() const { return *m_pScreenProjector; }
    const convertor::ViewParameters& currView() const { return m_params; }
    const convertor::ViewParameters& prevView() const { return m_prevParams; }
    int minZoom() const { return m_minZoom; }
    int maxZoom() const { return m_maxZoom; }
    int processMode() const { return m_processLevel; }
    // A change of centre alone in a plan view moves the picture by whole pixels: the projection
    // keeps the view where the move began (its anchor) and shifts it by that many window pixels.
    // Any other change of view starts a new anchor.
    const convertor::ViewParameters& anchorView() const { return m_anchor; }
    const TmSize<int>& pixelShift() const { return m_shift; }
    // Counts the requests to draw the picture anew (forceProcess at the draw level or above);
    // a move of the picture alone leaves it: what was drawn before the move is still the map.
    unsigned drawStamp() const { return m_drawStamp; }

protected:
    // While the picture is drawn, the screen size and the projector count device pixels; back in
    // window pixels afterwards, where the mouse and every caller work.
    void useDevicePixels(bool use);
    // A window pixel as a device pixel of the picture.
    TmPoint<int> devicePoint(const TmPoint<int>& point) const;

    int m_processLevel = ProcessNone;
    int m_minZoom = 1000;
    int m_maxZoom = 1000;
    TmSize<int> m_screenSize;
    convertor::ViewParameters m_params;
    convertor::ViewParameters m_prevParams;
    TmPoint<int> m_lastPredicted;
    geometry::VectorFindC m_geoShape;
    bool m_drawAcceleration = false;
    double m_pixelRatio = 1.0;
    bool m_devicePixels = false;
    TmSize<int> m_windowSize;
    std::unique_ptr<convertor::ScreenProjector> m_pScreenProjector;
    std::unique_ptr<ViewDriver> m_pDriver;
    std::unique_ptr<Tracer> m_pTracer;
    convertor::ViewParameters m_anchor;
    TmSize<int> m_shift{0, 0};
    unsigned m_drawStamp = 0;

    // Resets the projector to the anchor with the shift, in the pixels currently in use.
    void resetProjector();

private:
    void updateScreener();
    void rebuildShape();
    bool validSize() const { return m_screenSize.cx > 0 && m_screenSize.cy > 0; }
    // A pan moves the shift by the pixels between the old and the new centre.
    bool apply(const convertor::ViewParameters& params, bool pan = false);

    std::array<TmPoint<int>, 16> m_geoPoints;
};

class ROVENNA_EXPORT Shape {
public:
    enum InitMode : int { LatlonSide = 0, PlanarSide = 1 };

    Shape(convertor::PlanarProjector& projector, velm::Runner* runner);
    Shape(const Shape& other);
    Shape& operator=(const Shape& other);
    ~Shape();

    void init(InitMode mode, const geometry::VectorC& outline);
    void init(InitMode mode, int left, int top, int right, int bottom);

    bool useZone() const { return m_useZone; }
    const geometry::Border& planarBorder() const { return *m_pPlanarBorder; }
    const geometry::Border& latlonBorder() const { return *m_pLatlonBorder; }
    const geometry::VectorFindC& planarZone() const { return *m_pPlanarZone; }
    const geometry::VectorFindC& latlonZone() const { return *m_pLatlonZone; }
    velm::Runner* runner() const { return m_pRunner; }

private:
    void pointFinders();
    TmRect<int> envelope(const TmRect<int>& rect, bool forward) const;

    convertor::PlanarProjector& m_projector;
    std::unique_ptr<geometry::Border> m_pPlanarBorder;
    std::unique_ptr<geometry::Border> m_pLatlonBorder;
    std::unique_ptr<geometry::VectorFindC> m_pPlanarZone;
    std::unique_ptr<geometry::VectorFindC> m_pLatlonZone;
    velm::Runner* m_pRunner;
    bool m_useZone = false;
    geometry::PointArray m_planarPoints;
    geometry::PointArray m_latlonPoints;
};

class ROVENNA_EXPORT DataSet {
public:
    DataSet() { m_models.set(); }
    explicit DataSet(std::uint16_t category) : m_idCategory(category) { m_models.set(); }
    // An empty list wants every model; a model above 255 throws std::out_of_range.
    DataSet(std::uint16_t category, const std::vector<std::uint16_t>& models);

    std::uint16_t idCategory() const { return m_idCategory; }
    bool has(unsigned model) const { return model < 256 && m_models.test(model); }
    std::bitset<256>& models() { return m_models; }

private:
    std::bitset<256> m_models;
    std::uint16_t m_idCategory = 0;
};

} // namespace magma
