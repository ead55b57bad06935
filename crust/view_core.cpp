#include "crust/view_core.h"
#include "magma/category_set.h"

#include "common/exception.h"
#include "common/filedriver/file_driver.h"
#include "common/geometry/vector_find_c.h"
#include "crust/accessor_dynamite.h"
#include "crust/accessor_map_layer.h"
#include "crust/full_retriever.h"
#include "crust/strip_canvas.h"
#include "magma/data_provider.h"
#include "ptolemaios/canvas.h"
#include "ptolemaios/drawer.h"
#include "ptolemaios/eclipse.h"
#include "ptolemaios/overlays.h"
#include "ptolemaios/pixmap.h"
#include "ptolemaios/pools.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <set>
#include <utility>
#include <vector>

AMapEvent::~AMapEvent() = default;

namespace crust {

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    // Whole milliseconds, as a tick count gives them.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return static_cast<double>(ms.count()) / 1000.0;
}

bool writeLine(const filedriver::FileDriver& log, const std::string& text)
{
    return log.writeString(text, "\r\n");
}

std::string format(const char* pattern, double value)
{
    char text[128];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// How far beyond a plan view's window its lines and areas are cut: a line or an area's edge is
// drawn from the rounded point where it is cut, off its course as far as its next point; cut this
// far out, that does not reach the pixels inside, and a window moved and drawn again beside shows
// what one drawing of it shows.
constexpr int kCutGuard = 256;

} // namespace

ViewCore::ViewCore(magma::DataProvider& provider, ptolemaios::Canvas& canvas, ptolemaios::DrawerCabinet& cabinet)
    : m_pClipper(std::make_unique<magma::MpvClipper>()), m_pLabelClipper(std::make_unique<magma::MpvClipper>()),
      m_dataProvider(provider), m_canvas(canvas), m_drawerCabinet(cabinet),
      m_pDrawTool(std::make_unique<ptolemaios::Eclipse>(cabinet.album(), canvas, *m_pTracer)),
      m_pAccessors(std::make_unique<ptolemaios::PoolAccessor>()),
      m_pHorizon(std::make_unique<ptolemaios::AccessorHorizon>()), m_pStripCanvas(std::make_unique<StripCanvas>()),
      m_pStripTool(std::make_unique<ptolemaios::Eclipse>(cabinet.album(), *m_pStripCanvas, *m_pTracer))
{
    m_pAccessors->registerAccessor(*m_pHorizon);
}

ViewCore::~ViewCore()
{
    m_pAccessors->unregisterAccessor(*m_pHorizon);
    for (auto& [id, layer] : m_layers)
        m_pAccessors->unregisterAccessor(*layer);
    if (m_pDynamite)
        m_pAccessors->unregisterAccessor(*m_pDynamite);
    m_layers.clear();
}

AccessorMapLayer* ViewCore::layer(std::uint16_t category) const
{
    const auto found = m_layers.find(category);
    return found == m_layers.end() ? nullptr : found->second.get();
}

void ViewCore::synchronise(const char* shownIds)
{
    const magma::CategorySet& categories = m_dataProvider.categorySet();
    for (const std::uint16_t id : m_drawerCabinet.ordering()) {
        if (m_layers.count(id))
            continue;
        const DataMeaning meaning = categories.meaning(id);
        auto layer =
            std::make_unique<AccessorMapLayer>(m_drawerCabinet, id, meaning, meaning != dmLine && meaning != dmArea);
        m_pAccessors->registerAccessor(*layer);
        m_layers.emplace(id, std::move(layer));
    }
    for (auto it = m_layers.begin(); it != m_layers.end();) {
        if (categories.category(it->first)) {
            ++it;
            continue;
        }
        m_pAccessors->unregisterAccessor(*it->second);
        it = m_layers.erase(it);
    }
    if (shownIds) {
        std::set<unsigned long> shown;
        for (const char* p = shownIds; *p;) {
            char* end = nullptr;
            const unsigned long id = std::strtoul(p, &end, 10);
            if (end != p)
                shown.insert(id);
            p = end != p ? end : p + 1;
            if (*p == ',')
                ++p;
        }
        for (auto& [id, layer] : m_layers)
            layer->setShow(shown.count(id) > 0);
    }
    if (m_pDynamite)
        m_pDynamite->suspend();
    forceProcess(magma::ProcessMeat);
}

void ViewCore::useTextPlacing(FullRetriever* retriever)
{
    // A pan keeps the labels of the picture it moves: other labels, or none, draw in full.
    if (!retriever != !m_pDynamite)
        m_panBase.valid = false;
    if (retriever) {
        if (m_pDynamite)
            return;
        m_pDynamite = std::make_unique<AccessorDynamite>(*retriever);
        m_pDynamite->setDynamiteMode(m_pTracer->is2D() ? AccessorDynamite::Flat : AccessorDynamite::Tilted);
        m_pAccessors->registerAccessor(*m_pDynamite);
    } else if (m_pDynamite) {
        m_pAccessors->unregisterAccessor(*m_pDynamite);
        m_pDynamite.reset();
    }
}

void ViewCore::registerAccessor(ptolemaios::Accessor& accessor)
{
    m_pAccessors->registerAccessor(accessor);
    forceProcess(magma::ProcessMeat);
}

void ViewCore::unregisterAccessor(ptolemaios::Accessor& accessor)
{
    m_pAccessors->unregisterAccessor(accessor);
    forceProcess(magma::ProcessMeat);
}

bool ViewCore::updateCanvas()
{
    DevicePixels device(*this);
    // Known again only once this update has drawn.
    const DrawnFrame drawn = std::exchange(m_drawnFrame, DrawnFrame());
    switch (m_processLevel) {
    case magma::ProcessOverlays:
        _processDraw(&drawn);
        break;
    case magma::ProcessDraw:
        if (m_layersPartial)
            _processMeat(false);
        _processDraw();
        break;
    case magma::ProcessMeat:
        if (panPicture())
            break;
        _processMeat();
        _processDraw();
        break;
    default:
        break;
    }
    m_processLevel = magma::ProcessNone;
    return true;
}

bool ViewCore::setView(const TmPoint<int>* centre, int* zoom, double* rotation, double* tilt)
{
    if (!magma::ViewBase::setView(centre, zoom, rotation, tilt))
        return false;
    if (m_pDynamite)
        m_pDynamite->setDynamiteMode(m_pTracer->is2D() ? AccessorDynamite::Flat : AccessorDynamite::Tilted);
    if (m_pMapEvent)
        m_pMapEvent->viewChanged(m_params);
    return true;
}

bool ViewCore::pickup()
{
    if (m_pClipper->copyClipped(m_cache) && m_pCurrentLayer) {
        // A strip's layers hold its own pixels.
        const magma::MpvData& clipped = m_pClipper->core();
        if (m_strip.x0 <= m_strip.x1)
            for (int i = 0; clipped.points && i < clipped.count; ++i)
                if (clipped.points[i] != TmPoint<int>::invalid())
                    clipped.points[i] =
                        TmPoint<int>(clipped.points[i].x - m_stripOrigin.x, clipped.points[i].y - m_stripOrigin.y);
        m_pCurrentLayer->addEntity(clipped, false);
    }
    return true;
}

TmRect<int> ViewCore::_actualScreen(DataMeaning meaning)
{
    int margin = m_pCurrentFarm ? m_pCurrentFarm->maxActiveDimension() : 0;
    // A strip drawn alone cuts its entities where the whole window cuts them, in the window's
    // pixels, so that they are drawn from the same points; it loads only its own part.
    const bool strip = m_strip.x0 <= m_strip.x1;
    const int width = strip ? m_stripWindow.cx : m_screenSize.cx;
    const int height = strip ? m_stripWindow.cy : m_screenSize.cy;
    TmRect<int> rect(0, 0, width, height);
    if (!m_pTracer->is2D()) {
        switch (meaning) {
        case dmText: {
            const int band = width < 400 ? width : width < 600 ? 400 : 2 * width / 3;
            rect = TmRect<int>((width - band) / 2, height / 4, width - (width - band) / 2, height);
            break;
        }
        case dmIcon:
            rect = TmRect<int>(0, height / 20, width, height);
            break;
        case dmLine:
            margin = m_pTracer->bendSize(height, margin).cx;
            break;
        default:
            break;
        }
    }
    m_pClipper->setClipping(rect, margin);
    // A plan view cuts lines and areas so far out that the cut changes no pixel in the window,
    // and a moved window keeps what it drew (see panPicture); their labels follow them only as
    // far as the window.
    m_labelCut.reset();
    if (m_pTracer->is2D() && (meaning == dmLine || meaning == dmArea)) {
        // In the layer's pixels: a strip's are its own.
        const TmPoint<int> origin = strip ? m_stripOrigin : TmPoint<int>(0, 0);
        m_labelCut = TmRect<int>(rect.x0 - margin - origin.x, rect.y0 - margin - origin.y, rect.x1 + margin - origin.x,
                                 rect.y1 + margin - origin.y);
        m_pClipper->setClipping(rect, margin + kCutGuard);
    }
    return strip ? m_strip : rect;
}

bool ViewCore::loads(const AccessorMapLayer& layer, ptolemaios::DrawerFarm& farm) const
{
    if (!layer.show() || (m_drawAcceleration && layer.isLeftOutWhileDragging()))
        return false;
    // While the view drags, the farms load in their quick mode.
    return farm.activate(m_drawAcceleration ? dsVisible : dsLoaded);
}

void ViewCore::_processMeat(bool placeLabels)
{
    m_layersPartial = false;
    magma::Shape shape(projector(), nullptr);
    m_drawerCabinet.setZoom(m_params.m_zoom);
    m_drawerCabinet.setPixelRatio(m_pixelRatio);
    m_pCurrentFarm = nullptr;
    // A strip drawn alone in a pan adds the labels of its entities that reach into what came into
    // view, which hold the strip's own pixels, to the scene the pan kept (see drawArea).
    const bool strip = m_strip.x0 <= m_strip.x1;
    TmRect<int> textRect = _actualScreen(dmText);
    AccessorDynamite* const labels = placeLabels ? m_pDynamite.get() : nullptr;
    if (strip)
        textRect = TmRect<int>(m_stripCameIn.x0 - m_stripOrigin.x, m_stripCameIn.y0 - m_stripOrigin.y,
                               m_stripCameIn.x1 - m_stripOrigin.x, m_stripCameIn.y1 - m_stripOrigin.y);
    else if (labels)
        labels->initScene(textRect);

    // The user's own layers (user categories and imported data sets), then the map's.
    struct Loaded {
        ptolemaios::DrawerFarm* farm;
        AccessorMapLayer* layer;
        // Where the labels' cut lies, when the drawing cuts farther out.
        std::optional<TmRect<int>> labelCut;
    };
    std::vector<Loaded> loaded[2];
    // Most layers load the same rectangle: its outline on the earth is found once.
    std::optional<TmRect<int>> shaped;
    for (const auto& [id, category] : m_dataProvider.categorySet().categories()) {
        ptolemaios::DrawerFarm* farm = m_drawerCabinet[id];
        AccessorMapLayer* layer = this->layer(id);
        if (!farm || !layer)
            continue;
        layer->clear(false);
        if (!loads(*layer, *farm))
            continue;
        m_pCurrentFarm = farm;
        m_pCurrentLayer = layer;
        const TmRect<int> rect = _actualScreen(layer->meaning());
        if (!shaped || !(*shaped == rect)) {
            shape.init(magma::Shape::PlanarSide, rect.x0, rect.y0, rect.x1, rect.y1);
            shaped = rect;
        }
        m_dataProvider.loadMeatShape(*this, m_params.m_zoom, shape, farm->dataSet());
        layer->sort();
        // Crowded pictures of the map give way to each other in the plan view; the user's own
        // objects are all shown.
        if (layer->meaning() == dmIcon && m_pTracer->is2D() && id < magma::CategorySet::firstUser())
            layer->giveWay();
        if (layer->size() > 0)
            loaded[m_dataProvider.categorySet().isUsers(id) ? 0 : 1].push_back({farm, layer, m_labelCut});
    }
    m_pCurrentLayer = nullptr;
    m_pCurrentFarm = nullptr;
    if (!labels)
        return;
    // The user's own layers place their labels first: the user put them on the map to see them,
    // so a name of the map's gives way to them, never the other way round. Within each group every
    // drawn icon is taken before the first label is placed, so that no name covers a picture of
    // its group, whichever category or model it comes from.
    // Entities cut for their labels, kept while their labels are placed.
    std::deque<std::pair<magma::MpvData, std::vector<TmPoint<int>>>> held;
    for (const auto& group : loaded) {
        for (const auto& [farm, layer, cut] : group)
            if (layer->meaning() == dmIcon)
                for (int i = 0; i < layer->size(); ++i)
                    labels->reserveIcon(*farm, (*layer)[i]);
        for (const auto& [farm, layer, cut] : group) {
            if (cut)
                m_pLabelClipper->setClipping(cut->x0, cut->y0, cut->x1, cut->y1);
            // Runs of one model, from the last entity to the first.
            int model = -1;
            bool accepted = false;
            for (int i = layer->size() - 1; i >= 0; --i) {
                const magma::MpvData& entity = (*layer)[i];
                if (entity.ids.m_model != model) {
                    if (accepted)
                        labels->pave();
                    held.clear();
                    model = entity.ids.m_model;
                    accepted = labels->initModel(*farm, static_cast<unsigned short>(model));
                }
                if (!accepted)
                    continue;
                const magma::MpvData* labelled = &entity;
                if (cut) {
                    if (!m_pLabelClipper->copyClipped(entity))
                        continue;
                    // The labels hold the entity until they are paved.
                    auto& [record, points] = held.emplace_back(
                        m_pLabelClipper->core(),
                        std::vector<TmPoint<int>>(m_pLabelClipper->points(),
                                                  m_pLabelClipper->points() + m_pLabelClipper->size()));
                    record.points = points.data();
                    record.count = static_cast<int>(points.size());
                    labelled = &record;
                }
                if (geometry::VectorFindC(labelled->points, static_cast<unsigned>(labelled->count))
                        .hasIntersect(textRect))
                    labels->addEntity(*labelled);
            }
            if (accepted)
                labels->pave();
            held.clear();
        }
    }
}

void ViewCore::_processDraw(const DrawnFrame* drawn)
{
    m_drawnFrame = DrawnFrame();
    m_canvas.setColourBackground(m_drawerCabinet.colourBackground());
    m_pHorizon->setColour(m_drawerCabinet.colourHorizon());
    m_drawerCabinet.setZoom(m_params.m_zoom);
    m_drawerCabinet.setPixelRatio(m_pixelRatio);

    const TmSize<int> window = m_screenSize;
    if (m_pAccessors->animatedCount() > 0) {
        if (!m_pSnapshot)
            m_pSnapshot = std::make_unique<ptolemaios::Pixmap>(window);
        else if (m_pSnapshot->width() * m_pSnapshot->height() != window.cx * window.cy)
            m_pSnapshot->resize(window, velm::Colour());
    } else {
        m_pSnapshot.reset();
    }

    m_canvas.startDraw(window);
    // A drawing below the draw level restores the snapshot: the kept map picture stays only
    // where it is a picture of its own.
    if (m_processLevel >= magma::ProcessDraw || !m_panBase.separate)
        m_panBase.valid = false;
    if (m_canvas.width() > 0 && m_canvas.height() > 0 && m_canvas.pixels()) {
        // The snapshot is copied whole only while it has the canvas's size.
        const std::size_t bytes = static_cast<std::size_t>(m_canvas.width()) *
                                  static_cast<std::size_t>(m_canvas.height()) * sizeof(velm::Colour);
        const bool snapshotFits = m_pSnapshot && m_pSnapshot->width() == m_canvas.width() &&
                                  m_pSnapshot->height() == m_canvas.height() && m_pSnapshot->pixels();
        bool takeSnapshot = false;
        m_pDrawTool->setPatternOrigin(TmPoint<int>(m_pScreenProjector->shift().cx, m_pScreenProjector->shift().cy));
        m_overlaysDrawn = 0;
        if (m_processLevel < magma::ProcessDraw && snapshotFits) {
            m_pDrawTool->init(false);
            // Copying the whole snapshot back for each frame of a moving fleet took most of its paint.
            if (drawn && drawOverlayChanges(*drawn)) {
                m_overlaysDrawn = 1;
            } else {
                std::memcpy(m_pDrawTool->pixels(), m_pSnapshot->pixels(), bytes);
                drawAccessors(0, takeSnapshot, m_pAccessors->accessors().size());
            }
        } else {
            m_pDrawTool->init(true);
            takeSnapshot = snapshotFits;
            if (m_processLevel >= magma::ProcessDraw) {
                // The texts drawn now tell how far a pan redraws beside its edges; the strips of
                // the pans that follow add theirs.
                for (const auto& [id, layer] : m_layers)
                    layer->forgetTextReach();
                const std::size_t map = mapAccessorCount();
                drawAccessors(0, takeSnapshot, map);
                keepPanBase(map < m_pAccessors->accessors().size());
                drawAccessors(map, takeSnapshot, m_pAccessors->accessors().size());
            } else {
                drawAccessors(0, takeSnapshot, m_pAccessors->accessors().size());
            }
        }
        // The one animated accessor drew over the snapshot: the canvas holds its picture.
        if (snapshotFits && m_pAccessors->animatedCount() == 1 && m_overlaysDrawn == 1)
            m_drawnFrame = DrawnFrame{m_pDrawTool->pixels(), m_canvas.width(), m_canvas.height(),
                                      m_pDrawTool->blinkState(), animatedAccessor()};
    }
    m_canvas.finishDraw();
}

const ptolemaios::Accessor* ViewCore::animatedAccessor() const
{
    for (const ptolemaios::Accessor* accessor : m_pAccessors->accessors())
        if (accessor->isAnimated())
            return accessor;
    return nullptr;
}

bool ViewCore::drawOverlayChanges(const DrawnFrame& drawn)
{
    const ptolemaios::Accessor* overlay = animatedAccessor();
    // Blinking swaps the canvas's pixels behind the frame's back.
    if (!overlay || overlay != drawn.overlay || m_pAccessors->animatedCount() != 1 ||
        drawn.pixels != m_pDrawTool->pixels() || drawn.width != m_canvas.width() ||
        drawn.height != m_canvas.height() || drawn.blink != m_pDrawTool->blinkState() ||
        (m_drawAcceleration && overlay->isLeftOutWhileDragging()))
        return false;
    return overlay->drawChanges(*m_pDrawTool, *this);
}

std::size_t ViewCore::mapAccessorCount() const
{
    std::size_t count = 0;
    // The labels stay where they are on the map as well.
    for (const ptolemaios::Accessor* accessor : m_pAccessors->accessors()) {
        if (accessor->isAnimated() || (accessor != m_pHorizon.get() && accessor != m_pDynamite.get() &&
                                       !dynamic_cast<const AccessorMapLayer*>(accessor)))
            break;
        ++count;
    }
    return count;
}

void ViewCore::drawAccessors(std::size_t first, bool& takeSnapshot, std::size_t end)
{
    const std::size_t bytes =
        static_cast<std::size_t>(m_canvas.width()) * static_cast<std::size_t>(m_canvas.height()) * sizeof(velm::Colour);
    std::size_t index = 0;
    for (const ptolemaios::Accessor* accessor : m_pAccessors->accessors()) {
        if (index >= end)
            break;
        if (index++ < first || (m_drawAcceleration && accessor->isLeftOutWhileDragging()))
            continue;
        if (takeSnapshot && accessor->isAnimated()) {
            std::memcpy(m_pSnapshot->pixels(), m_pDrawTool->pixels(), bytes);
            takeSnapshot = false;
        }
        if (accessor->draw(*m_pDrawTool, *this) && accessor->isAnimated())
            ++m_overlaysDrawn;
    }
}

void ViewCore::reloadLayers()
{
    DevicePixels device(*this);
    _processMeat(false);
}

void ViewCore::findAffected(const TmPoint<int>& point, ItemSet<MpvIdsEx, 64>& found, DataMeaning meaning) const
{
    // After a pan the layers hold the strip drawn last: the whole view is loaded again first.
    if (m_layersPartial)
        const_cast<ViewCore*>(this)->reloadLayers();
    if (meaning == dmNone) {
        for (const DataMeaning each : {dmIcon, dmLine, dmArea})
            findAffected(point, found, each);
        return;
    }
    // The layers hold the picture's points, in device pixels; pictures are measured as this view
    // draws them, whichever view drew last.
    const TmPoint<int> drawn = devicePoint(point);
    m_drawerCabinet.setZoom(m_params.m_zoom);
    m_drawerCabinet.setPixelRatio(m_pixelRatio);
    const std::vector<std::uint16_t>& order = m_drawerCabinet.ordering();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const AccessorMapLayer* layer = this->layer(*it);
        if (layer && layer->meaning() == meaning)
            layer->findAffected(drawn, found);
    }
}

void ViewCore::recalculateUserCategory(std::uint16_t category)
{
    if (m_dataProvider.categorySet().origin(category) != magma::doUser)
        return;
    AccessorMapLayer* layer = this->layer(category);
    ptolemaios::DrawerFarm* farm = m_drawerCabinet[category];
    if (!layer)
        return;
    DevicePixels device(*this);
    m_drawerCabinet.setPixelRatio(m_pixelRatio);
    m_pCurrentFarm = farm;
    m_pCurrentLayer = layer;
    layer->clear(false);
    if (farm && layer->show() && !(m_drawAcceleration && layer->isLeftOutWhileDragging()) && farm->activate(dsLoaded)) {
        magma::Shape shape(projector(), nullptr);
        const TmRect<int> rect = _actualScreen(layer->meaning());
        shape.init(magma::Shape::PlanarSide, rect.x0, rect.y0, rect.x1, rect.y1);
        m_dataProvider.loadMeatShape(*this, m_params.m_zoom, shape, farm->dataSet());
    }
    m_pCurrentLayer = nullptr;
    m_pCurrentFarm = nullptr;
}

int ViewCore::weight(std::uint16_t category) const
{
    if (category != 0) {
        const AccessorMapLayer* layer = this->layer(category);
        return layer ? static_cast<int>(layer->weight()) : 0;
    }
    std::size_t total = 0;
    for (const auto& [id, layer] : m_layers)
        total += layer->weight();
    return static_cast<int>(total) + (m_pDynamite ? m_pDynamite->weight() : 0);
}

void ViewCore::suspend()
{
    // The labels are dropped: the next pan draws in full.
    m_panBase.valid = false;
    for (auto& [id, layer] : m_layers)
        layer->pack();
    if (m_pDynamite)
        m_pDynamite->suspend();
}

std::string ViewCore::accessorOrderList() const
{
    return m_pAccessors->orderList();
}

void ViewCore::setAccessorOrderList(const std::string& order)
{
    m_pAccessors->setOrderList(order);
    forceProcess(magma::ProcessDraw);
}

void ViewCore::test(ViewTester& tester)
{
    const convertor::ViewParameters kept = m_params;
    try {
        filedriver::FileDriver input(tester.testPath(), filedriver::fmReadBuffered);
        filedriver::FileDriver log(tester.logPath(), filedriver::fmWriteBuffered);
        double totalLoad = 0;
        double totalRender = 0;
        double totalShow = 0;
        ViewTester::Position position;
        // "\r\n" ends a line; a lone "\n" does too.
        while (ViewTester::readPosition(input.readString("\r\n"), position)) {
            writeLine(log, ViewTester::positionText(position));
            int zoom = static_cast<int>(std::floor(position.zoom * 1000 + 0.5));
            const TmPoint<int> point(static_cast<int>(std::floor(position.longitude * 3600000 + 0.5)),
                                     static_cast<int>(std::floor(position.latitude * 3600000 + 0.5)));
            double tilt = position.tilt * kDegree;
            setView(nullptr, &zoom, nullptr, &tilt);
            const TmPoint<int> keep(m_screenSize.cx / 2,
                                    static_cast<int>(std::floor((tilt * 0.25 + 0.5) * m_screenSize.cy + 0.5)));
            predictView(point, TmRect<int>(keep.x, keep.y, keep.x, keep.y), position.azimuth * kDegree);

            DevicePixels device(*this);
            auto start = std::chrono::steady_clock::now();
            _processMeat();
            const double load = secondsSince(start);
            start = std::chrono::steady_clock::now();
            _processDraw();
            const double render = secondsSince(start);
            start = std::chrono::steady_clock::now();
            m_processLevel = magma::ProcessNone;
            tester.redraw();
            const double show = secondsSince(start);
            writeLine(log, format("  load map data      : %6.3lf", load));
            writeLine(log, format("  render loaded data : %6.3lf", render));
            writeLine(log, format("  show rendered data : %6.3lf", show));
            totalLoad += load;
            totalRender += render;
            totalShow += show;
        }
        writeLine(log, "-----------------------------");
        writeLine(log, format("all views loading    : %6.3lf", totalLoad));
        writeLine(log, format("all views rendering  : %6.3lf", totalRender));
        writeLine(log, format("all views showing    : %6.3lf", totalShow));
        log.close();
        TmPoint<int> centre = kept.centre();
        int zoom = kept.m_zoom;
        double rotation = kept.m_rotation;
        double tilt = kept.m_tilt;
        setView(&centre, &zoom, &rotation, &tilt);
    } catch (const velm::exception& caught) {
        VELM_REPORT_CAUGHT("velm::exception", caught);
    }
}

} // namespace crust
