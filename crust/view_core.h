#pragma once

// One map view that draws itself: the view geometry, the ordered list of everything that draws
// (a map layer per category, the labels, pictures, overlays), the reload of the entities that lie
// in the view, and the drawing of the whole picture onto a canvas.
//
// A zoom, pan or content change raises the pending level; updateCanvas then at level 3 reloads
// (every shown category's entities loaded for the window, clipped, sorted and fed to the label
// layer) and draws, at level 2 only draws, and at level 1 restores the snapshot taken below the
// first animated accessor and lets only the animated accessors paint over it.

#include "common/rovenna_export.h"
#include "common/item_set.h"
#include "crust/view_tester.h"
#include "magma/mpv_clipper.h"
#include "magma/view_base.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace magma {
class DataProvider;
}

namespace ptolemaios {
class Accessor;
class AccessorHorizon;
class Canvas;
class DrawerCabinet;
class DrawerFarm;
class Eclipse;
class Pixmap;
class PixmapData;
class PoolAccessor;
} // namespace ptolemaios

// Told about every view change that succeeded.
class ROVENNA_EXPORT AMapEvent {
public:
    virtual ~AMapEvent();
    virtual void viewChanged(const convertor::ViewParameters& params) = 0;
};

namespace crust {

class AccessorDynamite;
class AccessorMapLayer;
class FullRetriever;

class ROVENNA_EXPORT ViewCore : public magma::ViewBase {
public:
    ViewCore(magma::DataProvider& provider, ptolemaios::Canvas& canvas, ptolemaios::DrawerCabinet& cabinet);
    ViewCore(const ViewCore&) = delete;
    ViewCore& operator=(const ViewCore&) = delete;
    ~ViewCore() override;

    // Brings the layers in line with the categories; shownIds ("12,7") names the shown ones,
    // null keeps the show flags.
    void synchronise(const char* shownIds);
    // Switches label placement on over the retriever, or off with null.
    void useTextPlacing(FullRetriever* retriever);
    void registerAccessor(ptolemaios::Accessor& accessor);
    void unregisterAccessor(ptolemaios::Accessor& accessor);
    bool updateCanvas();

    bool setView(const TmPoint<int>* centre, int* zoom, double* rotation, double* tilt) override;
    bool pickup() override;

    // The ids of the entities of one meaning under a window point, those drawn on top first;
    // meaning 0 asks for pictures, lines and areas.
    void findAffected(const TmPoint<int>& point, ItemSet<MpvIdsEx, 64>& found, DataMeaning meaning) const;
    void recalculateUserCategory(std::uint16_t category);

    int weight(std::uint16_t category) const;
    void suspend();
    std::string accessorOrderList() const;
    void setAccessorOrderList(const std::string& order);
    void registerMapEvent(AMapEvent* listener) { m_pMapEvent = listener; }

    ptolemaios::Eclipse& drawTool() const { return *m_pDrawTool; }
    ptolemaios::DrawerCabinet& drawerCabinet() const { return m_drawerCabinet; }
    AccessorMapLayer* layer(std::uint16_t category) const;
    AccessorDynamite* dynamite() const { return m_pDynamite.get(); }
    const ptolemaios::Pixmap* snapshot() const { return m_pSnapshot.get(); }

    // The view benchmark: each view of the tester's positions file reloaded, rendered and shown,
    // with the times written to its log.
    void test(ViewTester& tester);

protected:
    // Loads the layers and places the labels anew; without placeLabels the labels placed stay.
    void _processMeat(bool placeLabels = true);
    // With the frame the canvas holds from the view's last draw, an overlay-only draw may bring
    // it up to date through its overlay instead of drawing over the snapshot again.
    struct DrawnFrame {
        const void* pixels = nullptr;
        int width = 0;
        int height = 0;
        bool blink = false;
        // The only animated accessor, which drew over the snapshot; null for none or more.
        const ptolemaios::Accessor* overlay = nullptr;
    };
    void _processDraw(const DrawnFrame* drawn = nullptr);
    // The window rectangle to load for a category of that meaning; the clipper takes it grown by
    // the current farm's widest symbol.
    TmRect<int> _actualScreen(DataMeaning meaning);

private:
    // The picture's geometry in device pixels for the life of the object.
    class DevicePixels {
    public:
        explicit DevicePixels(ViewCore& view) : m_view(view) { m_view.useDevicePixels(true); }
        DevicePixels(const DevicePixels&) = delete;
        DevicePixels& operator=(const DevicePixels&) = delete;
        ~DevicePixels() { m_view.useDevicePixels(false); }

    private:
        ViewCore& m_view;
    };

    // Whether a layer loads now: shown, not left out while dragging, its farm active.
    bool loads(const AccessorMapLayer& layer, ptolemaios::DrawerFarm& farm) const;

    // The picture of the map's own accessors (the horizon and the layers that lead the drawing
    // order), kept from the last drawing so that a pan moves it and draws only what comes into
    // view. Valid while nothing but the centre changed since: the same draw stamp, anchor,
    // size, pixel ratio and drag mode.
    struct PanBase {
        bool valid = false;
        // The accessors after the map's own draw over a copy (m_pBase); else the canvas is it.
        bool separate = false;
        unsigned stamp = 0;
        TmSize<int> size;
        convertor::ViewParameters anchor;
        double ratio = 1.0;
        bool acceleration = false;
        // The projector's shift (device pixels) the picture was drawn with.
        TmSize<int> shift;
    };
    class StripCanvas;

    // How many accessors at the head of the drawing order draw only the map (their picture moves
    // with it): the horizon and the map layers, up to the first other one.
    std::size_t mapAccessorCount() const;
    // Draws the accessors from the first one up to end onto the canvas, taking the snapshot below the
    // first animated one when asked.
    void drawAccessors(std::size_t first, bool& takeSnapshot, std::size_t end);
    // The only animated accessor brings the canvas from the drawn frame up to date by itself;
    // false (nothing drawn) when it cannot.
    bool drawOverlayChanges(const DrawnFrame& drawn);
    const ptolemaios::Accessor* animatedAccessor() const;
    // Notes the picture drawn so far as the pan base (copying it when others draw over it).
    void keepPanBase(bool separate);
    // A pan of the kept picture: moved by whole pixels, with only the strips that came into view
    // loaded and drawn. False (nothing done) when the picture must be drawn in full.
    bool panPicture();
    // How far from its point a picture or a text of the layers shown may change pixels: the
    // farthest a picture reaches (with the pictures it gives way to) and the map texts drawn reach.
    int pictureReach() const;
    // Loads and draws the canvas rectangle alone (grown by the margin inside the canvas, so that
    // strokes and frames across its edge are whole) and copies it into the picture; the labels
    // of its entities that reach into the part that came into view (empty: none) join the kept
    // ones.
    void drawArea(const TmRect<int>& area, int margin, std::size_t accessors, ptolemaios::PixmapData& picture,
                  const TmRect<int>& cameIn);
    // The layers loaded for the whole view again after a pan left them holding a strip only; the
    // labels placed stay.
    void reloadLayers();

    std::unique_ptr<magma::MpvClipper> m_pClipper;
    // Cuts a plan view's lines and areas for their labels where the window (grown by the widest
    // line) cuts them: the drawing cuts them farther out.
    std::unique_ptr<magma::MpvClipper> m_pLabelClipper;
    // The rectangle of that cut for the layer being loaded, in its pixels; none where the drawing
    // cuts there too.
    std::optional<TmRect<int>> m_labelCut;
    magma::DataProvider& m_dataProvider;
    ptolemaios::Canvas& m_canvas;
    std::unique_ptr<ptolemaios::Pixmap> m_pSnapshot;
    ptolemaios::DrawerCabinet& m_drawerCabinet;
    std::unique_ptr<ptolemaios::Eclipse> m_pDrawTool;
    std::unique_ptr<ptolemaios::PoolAccessor> m_pAccessors;
    std::unique_ptr<ptolemaios::AccessorHorizon> m_pHorizon;
    std::unique_ptr<AccessorDynamite> m_pDynamite;
    AMapEvent* m_pMapEvent = nullptr;
    AccessorMapLayer* m_pCurrentLayer = nullptr;
    ptolemaios::DrawerFarm* m_pCurrentFarm = nullptr;
    std::map<std::uint16_t, std::unique_ptr<AccessorMapLayer>> m_layers;
    PanBase m_panBase;
    // What the canvas holds after the last draw (nothing known after other changes).
    DrawnFrame m_drawnFrame;
    // The animated accessors that drew at the last drawAccessors.
    int m_overlaysDrawn = 0;
    std::unique_ptr<ptolemaios::Pixmap> m_pBase;
    std::unique_ptr<StripCanvas> m_pStripCanvas;
    std::unique_ptr<ptolemaios::Eclipse> m_pStripTool;
    // The layers hold the last strip a pan drew, not the whole view.
    bool m_layersPartial = false;
    // While a strip is drawn alone: the rectangle it loads in the window's pixels (else empty),
    // and the window's size.
    TmRect<int> m_strip{0, 0, -1, -1};
    TmSize<int> m_stripWindow;
    // The strip's picture: where its top left pixel lies in the window.
    TmPoint<int> m_stripOrigin;
    // While a strip is drawn alone in a pan: what came into view (see drawArea).
    TmRect<int> m_stripCameIn{0, 0, -1, -1};
};

} // namespace crust
