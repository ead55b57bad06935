#pragma once

// The map content that all windows of one map view draw from: the map engine's content holder
// with the window list, the status-bar coordinate converter, the coordinate systems, the full
// retriever that loads label texts, the vehicle tracks, and the "/MPV" settings.
//
// It turns the engine's redraw requests into redraws of its windows. block(true) from no block
// blocks every window and holds them; each block(false) undoes one, and the last performs what
// the content changes asked for (synchronise the windows' layers, raise their redraw levels,
// move or zoom the active window to show an area, show or hide the compass) once, then releases
// the windows, which repaint. process() does the same at once when nothing is blocked.

#include "plugins/mapview/chartpane_export.h"
#include "plugins/mapview/mpv_types.h"

#include "bss/block_state.h"
#include "ptolemaios/meat_holder.h"

#include <memory>
#include <string>

namespace beacon {
class Doc;
}
namespace convertor {
class ConversionSet;
class Coordinator;
} // namespace convertor
namespace crust {
class FullRetriever;
}
namespace magma {
class ViewBase;
}
namespace ptolemaios {
class TourList;
}

class ViewList;

class CHARTPANE_EXPORT MpvMeatHolder : public magma::MeatHolder {
public:
    static constexpr int DefaultPanningArea = 10;
    static constexpr int DefaultZoomDivider = 1;
    static constexpr int DefaultActionSquare = 4;
    static constexpr double DefaultScaleMeter = 0.1;
    static constexpr double DefaultScalePixel = 341.0;

    explicit MpvMeatHolder(const AtlasComposer& atlas);
    ~MpvMeatHolder() override;

    // Reads the "/MPV" settings (and "/UFO/flash_highlights"); missing keys take the defaults.
    void loadSfs(beacon::Doc* settings);

    void block(bool on) override;
    void process() override;
    // 33 blocks and 32 releases every window; other states are not for the map windows.
    void setBlockState(BlockState state);
    // The view-adapt request of the content for the active window (16) or all windows (32).
    void adaptView(mapview::BlockFilter filter);
    // Every window takes the redraw status into its view.
    void synchroniseViews();

    ViewList& viewList() const { return *m_pViewList; }
    convertor::Coordinator& coordinatorStatus() const { return *m_pCoordinator; }
    convertor::ConversionSet& conversionSet() const { return *m_pConversionSet; }
    crust::FullRetriever& retriever() const { return *m_pRetriever; }
    ptolemaios::TourList& tourList() const { return *m_pTourList; }

    int panningArea() const { return m_panningArea; }
    void setPanningArea(int percent) { m_panningArea = percent; }
    int zoomDivider() const { return m_zoomDivider; }
    // A divider below 1 would divide by zero: it counts as 1.
    void setZoomDivider(int divider) { m_zoomDivider = divider < 1 ? 1 : divider; }
    int actionSquare() const { return m_actionSquare; }
    void setActionSquare(int pixels) { m_actionSquare = pixels; }
    double scaleMeter() const { return m_scaleMeter; }
    void setScaleMeter(double metres) { m_scaleMeter = metres; }
    double scalePixel() const { return m_scalePixel; }
    void setScalePixel(double pixels) { m_scalePixel = pixels; }
    bool statusCoord() const { return m_statusCoord; }
    void setStatusCoord(bool on) { m_statusCoord = on; }
    bool viewCompass() const { return m_viewCompass; }
    void setViewCompass(bool on) { m_viewCompass = on; }
    const std::string& projection() const { return m_projection; }
    void setProjection(const std::string& name) { m_projection = name; }
    const std::string& coordinate() const { return m_coordinate; }
    void setCoordinate(const std::string& name) { m_coordinate = name; }
    const std::wstring& scheme() const { return m_scheme; }
    void setScheme(const std::wstring& scheme) { m_scheme = scheme; }

    // The earth boundary narrowed by the boundary of the projection setting's coordinate system
    // (the whole earth when the set has no such system), and by the area of the open sheets with
    // a margin around it, so that the whole map is the map and not the whole earth.
    TmRect<int> projectionBoundary() const;
    // The recipe the map windows draw with: the projection setting's, unless it does not keep
    // ground metres and shapes true over the open sheets (a world projection far from the
    // equator); then a plane flattened at the sheets' middle latitude, in which the zoom and the
    // scale bar count ground metres both ways. Empty when the set has no such system.
    std::string viewRecipe() const;
    // Where a view shows the whole map: the open sheets' area in the middle of its window, as
    // large as fits at the view's rotation and tilt (the projection's boundary when no sheet
    // describes an area). False while the view has no window size or the area has no place in
    // its projection.
    bool wholeMap(const magma::ViewBase& view, TmPoint<int>& centre, int& zoom) const;

private:
    // The area of the open sheets that describe one; the empty rectangle when none does.
    TmRect<int> sheetsArea() const;
    // The pending redraw of the windows; called with every window blocked.
    void perform();

    const AtlasComposer& m_atlas;
    std::unique_ptr<convertor::Coordinator> m_pCoordinator;
    std::unique_ptr<convertor::ConversionSet> m_pConversionSet;
    std::unique_ptr<crust::FullRetriever> m_pRetriever;
    std::unique_ptr<ptolemaios::TourList> m_pTourList;
    std::unique_ptr<ViewList> m_pViewList;
    int m_panningArea = DefaultPanningArea;
    int m_zoomDivider = DefaultZoomDivider;
    int m_actionSquare = DefaultActionSquare;
    double m_scaleMeter = DefaultScaleMeter;
    double m_scalePixel = DefaultScalePixel;
    bool m_statusCoord = true;
    bool m_viewCompass = true;
    std::string m_projection;
    std::string m_coordinate;
    std::wstring m_scheme;
};
