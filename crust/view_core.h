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

#include <cstdint>
#include <map>
#include <memory>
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
    void _processMeat();
    void _processDraw();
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

    std::unique_ptr<magma::MpvClipper> m_pClipper;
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
};

} // namespace crust
