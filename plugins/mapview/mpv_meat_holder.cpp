/*
 * Turns content changes into redraws of the map windows and derives the area, recipe and boundary
 * they draw with. Both block() and process() block every window and lead to perform(), which
 * brings the windows up to date and releases them; a shared depth counter lets nested callers
 * cause one redraw. sheetsArea() feeds viewRecipe(), wholeMap() and projectionBoundary(), which
 * treat a rectangle with crossed sides as "no sheets". The coordinate systems must be loaded by
 * loadSfs() before the recipe and boundary can follow the projection setting. Geographic
 * coordinates are integers, 3600000 to the degree.
 */
#include "plugins/mapview/mpv_meat_holder.h"

#include "plugins/mapview/view_core_qt.h"
#include "plugins/mapview/view_list.h"

#include "beacon/doc.h"
#include "beacon/r_operator.h"
#include "common/convertor/conversion_set.h"
#include "common/convertor/coordinator.h"
#include "common/convertor/planar_projector.h"
#include "common/convertor/screen_projector.h"
#include "common/number.h"
#include "common/transcoder.h"
#include "crust/full_retriever.h"
#include "magma/view_base.h"
#include "ptolemaios/album.h"
#include "ptolemaios/tour.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>

using namespace mapview;

MpvMeatHolder::MpvMeatHolder(const AtlasComposer& atlas)
    : magma::MeatHolder(atlas), m_atlas(atlas), m_pCoordinator(std::make_unique<convertor::Coordinator>()),
      m_pConversionSet(std::make_unique<convertor::ConversionSet>()),
      m_pRetriever(std::make_unique<crust::FullRetriever>()),
      m_pTourList(std::make_unique<ptolemaios::TourList>(getAlbum())), m_pViewList(std::make_unique<ViewList>())
{
    m_pCoordinator->setCalculateMode(convertor::CalculateTextForm, convertor::TextFormLong);
}

MpvMeatHolder::~MpvMeatHolder()
{
    // The windows go first and the rest follows in reverse order of construction. The tour list
    // was built on the album of the base class, so it has to be gone before the base destructor
    // runs.
    m_pViewList.reset();
    m_pTourList.reset();
    m_pRetriever.reset();
    m_pConversionSet.reset();
    m_pCoordinator.reset();
}

void MpvMeatHolder::loadSfs(beacon::Doc* settings)
{
    if (!settings)
        return;
    const beacon::XPathNode root = settings->implementation();
    // The coordinate systems are read before the other settings because the set's default id
    // serves as the fallback for both the projection and the coordinate keys below.
    m_pConversionSet->read(&root);
    const beacon::ROperator op(settings, nullptr);
    const auto nothrow = std::nothrow;
    m_panningArea = op.read(L"/MPV/panning_area", DefaultPanningArea, nothrow);
    setZoomDivider(op.read(L"/MPV/zoom_divider", DefaultZoomDivider, nothrow));
    m_actionSquare = op.read(L"/MPV/action_square", DefaultActionSquare, nothrow);
    m_scaleMeter = op.read(L"/MPV/scale_meter", DefaultScaleMeter, nothrow);
    m_scalePixel = op.read(L"/MPV/scale_pixel", DefaultScalePixel, nothrow);
    m_statusCoord = velm::WNumber::toBool(op.read(L"/MPV/status_coord", std::wstring(L"yes"), nothrow));
    m_viewCompass = velm::WNumber::toBool(op.read(L"/MPV/view_compass", std::wstring(L"yes"), nothrow));
    const std::wstring defaultSystem = velm::Transcoder::unicode(m_pConversionSet->defaultId());
    m_projection = velm::Transcoder::codepage(op.read(L"/MPV/projection", defaultSystem, nothrow));
    m_coordinate = velm::Transcoder::codepage(op.read(L"/MPV/coordinate", defaultSystem, nothrow));
    m_scheme = op.read(L"/MPV/album_scheme", std::wstring(ptolemaios::Album::m_defaultScheme), nothrow);
    setFlashHighlights(velm::WNumber::toBool(op.read(L"/UFO/flash_highlights", std::wstring(L"yes"), nothrow)));
    getAlbum().setScheme(op.read(L"/MPV/album_scheme", std::wstring(L"ta"), nothrow));
    // A name the set does not know leaves the coordinator with the recipe and boundary it already
    // had.
    if (const convertor::OneConversion* system = m_pConversionSet->find(m_coordinate)) {
        m_pCoordinator->setCalculateRecipe(system->recipe().c_str());
        m_pCoordinator->setBoundary(system->boundary());
    }
}

void MpvMeatHolder::block(bool on)
{
    // Only the outermost call blocks the windows. For block(true), block(true), block(false),
    // block(false) the depth runs 1, 2, 1, 0, and perform() runs once, at the end. A block(false)
    // without a partner keeps the depth at 0 and simply performs, with the windows blocked first
    // as perform() requires.
    if (m_blockDepth == 0)
        setBlockState(33);
    if (on)
        ++m_blockDepth;
    else if (m_blockDepth > 0)
        --m_blockDepth;
    if (m_blockDepth > 0)
        return;
    perform();
}

void MpvMeatHolder::process()
{
    // Nothing is lost by returning here: the block(false) that brings the depth back to 0 performs
    // the pending work.
    if (m_blockDepth > 0)
        return;
    setBlockState(33);
    perform();
}

void MpvMeatHolder::perform()
{
    _setBlinking(_isBlinkingCategory());
    synchroniseViews();
    // A border of one point (a highlighted point of interest) is somewhere to go too: only a
    // border that holds nothing is no request.
    const bool somewhere = adaptBorder().center() != TmPoint<int>::invalid();
    // The first request that succeeds ends the chain, so at most one of the three takes effect,
    // and only then does the active window adapt.
    if (somewhere && (adaptZoomDown() || adaptZoomUp() || adaptMove()))
        adaptView(FilterActive);
    if (adaptCompass())
        adaptView(FilterAll);
    // The status goes before the windows repaint: a repaint must not see it again.
    _clearStatus();
    // Released last, so that the windows repaint with synchronised layers and their final
    // position.
    setBlockState(32);
}

void MpvMeatHolder::setBlockState(BlockState state)
{
    // Bits 0x60 must read 0x20 for a state to concern these windows, and bit 0 then says block or
    // release: 33 is 0x21, 32 is 0x20.
    if ((state & 0x60) != 0x20)
        return;
    for (ViewCoreQt* view : m_pViewList->views())
        view->blockDraw((state & 1) != 0);
}

void MpvMeatHolder::adaptView(BlockFilter filter)
{
    if (filter == FilterActive) {
        if (ViewCoreQt* view = m_pViewList->current())
            view->adaptView();
    } else if (filter == FilterAll) {
        for (ViewCoreQt* view : m_pViewList->views())
            view->adaptView();
    }
}

void MpvMeatHolder::synchroniseViews()
{
    for (ViewCoreQt* view : m_pViewList->views())
        view->synchroniseView();
}

TmRect<int> MpvMeatHolder::sheetsArea() const
{
    // Sheets that describe no area leave it as it is.
    TmRect<int> sheets;
    // The union relies on the starting rectangle being inverted: the first valid sheet then
    // replaces all four sides, and if none comes the crossed sides tell callers that there is no
    // area.
    for (const AtlasComposer::Sheet& sheet : m_atlas.mapSheets(AtlasComposer::SheetOpen)) {
        const TmRect<int>& b = sheet.boundary;
        if (b.x0 > b.x1 || b.y0 > b.y1)
            continue;
        sheets = TmRect<int>(std::min(sheets.x0, b.x0), std::min(sheets.y0, b.y0), std::max(sheets.x1, b.x1),
                             std::max(sheets.y1, b.y1));
    }
    return sheets;
}

namespace {

// Whether a projection's units are ground metres, the same both ways, at a place: a hundredth of
// a degree east and north of it must come out as long as on the ground, within a per cent.
bool keepsMetresAt(const std::string& recipe, const TmPoint<int>& place)
{
    convertor::PlanarProjector projector;
    projector.setCalculateRecipe(recipe.c_str());
    if (projector.status() != convertor::StatusProjection)
        return false;
    constexpr int kStep = 36000; // a hundredth of a degree
    constexpr double kRadius = 6380935.276, kRadian = 0.017453292519943295;
    const double north = kRadius * kStep / 3600000.0 * kRadian;
    // A degree of longitude shrinks with the cosine of the latitude. North is about 1113.7 m for
    // the step; at 60 degrees east is only about 556.8 m. A Mercator projection in metres doubles
    // lengths there, so both ratios come out near 2 and the test fails.
    const double east = north * std::cos(place.y / 3600000.0 * kRadian);
    TmPoint<int> o = place, e(place.x + kStep, place.y), n(place.x, place.y + kStep);
    for (TmPoint<int>* p : {&o, &e, &n}) {
        projector.projectF(*p);
        if (*p == TmPoint<int>::invalid())
            return false;
    }
    // Lengths are taken with hypot, so a projection that turns the axes at this place can still
    // pass.
    const double eastward = std::hypot(double(e.x) - o.x, double(e.y) - o.y);
    const double northward = std::hypot(double(n.x) - o.x, double(n.y) - o.y);
    return std::abs(eastward / east - 1) < 0.01 && std::abs(northward / north - 1) < 0.01;
}

} // namespace

std::string MpvMeatHolder::viewRecipe() const
{
    const convertor::OneConversion* system = m_pConversionSet->find(m_projection);
    if (!system)
        return std::string();
    const TmRect<int> sheets = sheetsArea();
    if (sheets.x0 > sheets.x1 || sheets.y0 > sheets.y1)
        return system->recipe();
    const TmPoint<int> middle(int((std::int64_t(sheets.x0) + sheets.x1) / 2), int((std::int64_t(sheets.y0) + sheets.y1) / 2));
    if (keepsMetresAt(system->recipe(), middle))
        return system->recipe();
    char recipe[64];
    // Half the sum of the two latitudes, in degrees: sheets from 180000000 to 187200000 (50 to 52
    // degrees) give 367200000 / 7200000 = 51, hence "[Flatten(51.000000)]".
    std::snprintf(recipe, sizeof recipe, "[%s(%lf)]", "Flatten", (double(sheets.y0) + sheets.y1) / 7200000.0);
    return recipe;
}

bool MpvMeatHolder::wholeMap(const magma::ViewBase& view, TmPoint<int>& centre, int& zoom) const
{
    const TmSize<int>& window = view.screenSize();
    if (window.cx <= 0 || window.cy <= 0)
        return false;
    TmRect<int> area = sheetsArea();
    if (area.x0 > area.x1 || area.y0 > area.y1)
        area = view.mapBoundary();
    const convertor::ViewParameters& now = view.currView();
    // The fit uses the view's present rotation and tilt, so showing the whole map does not turn
    // it. The outputs are written only on success.
    const convertor::ViewParameters whole = view.screenProjector().generateParameters(area, now.m_rotation, now.m_tilt);
    if (whole.centre() == TmPoint<int>::invalid())
        return false;
    centre = whole.centre();
    zoom = whole.m_zoom;
    return true;
}

TmRect<int> MpvMeatHolder::projectionBoundary() const
{
    TmRect<int> boundary = convertor::g_earthBoundary;
    if (const convertor::OneConversion* system = m_pConversionSet->find(m_projection)) {
        const TmRect<int>& b = system->boundary();
        boundary = TmRect<int>(std::max(boundary.x0, b.x0), std::max(boundary.y0, b.y0), std::min(boundary.x1, b.x1),
                               std::min(boundary.y1, b.y1));
    }
    const TmRect<int> sheets = sheetsArea();
    if (sheets.x0 > sheets.x1 || sheets.y0 > sheets.y1)
        return boundary;
    // An eighth of the area on every side, and at least a minute of arc: room to pan past the edge.
    const std::int64_t marginX = std::max<std::int64_t>((std::int64_t(sheets.x1) - sheets.x0) / 8, 60000);
    const std::int64_t marginY = std::max<std::int64_t>((std::int64_t(sheets.y1) - sheets.y0) / 8, 60000);
    const TmRect<int> narrowed(int(std::max<std::int64_t>(boundary.x0, sheets.x0 - marginX)),
                               int(std::max<std::int64_t>(boundary.y0, sheets.y0 - marginY)),
                               int(std::min<std::int64_t>(boundary.x1, sheets.x1 + marginX)),
                               int(std::min<std::int64_t>(boundary.y1, sheets.y1 + marginY)));
    // Sheets wholly outside the coordinate system's area: keep the system's.
    return narrowed.x0 < narrowed.x1 && narrowed.y0 < narrowed.y1 ? narrowed : boundary;
}
