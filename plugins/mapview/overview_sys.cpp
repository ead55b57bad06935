/*
 * Ties a small map panel to the map windows in both directions. OverviewSys::init obtains the
 * shared content by emitting cbkSynchroniseData and builds the panel only once it has it, so the
 * later entry points test the panel pointer first. Changes of documents, window size or panel
 * choices lead to OverviewSuite::refit, which derives centre and zoom from the active window or
 * from the whole map. In the other direction, a press on WidgetOverview picks an outline, moves
 * shift it and the release emits adaptView with the new centre. The panel's choices are written to
 * the settings document as they are made, and readSettings loads them again.
 */
#include "plugins/mapview/overview_sys.h"

#include "plugins/mapview/accessor_overview.h"
#include "plugins/mapview/mpv_meat_holder.h"
#include "plugins/mapview/shape_holder.h"
#include "plugins/mapview/view_core_qt.h"
#include "plugins/mapview/view_list.h"
#include "plugins/mapview/widget_scale.h"

#include "beacon/r_operator.h"
#include "beacon/rwb_operator.h"
#include "bss/an_application.h"
#include "common/convertor/conversion_set.h"
#include "common/transcoder.h"
#include "common/velm_math.h"
#include "crust/view_core.h"
#include "widgets/qex_layer_browser.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <new>
#include <optional>
#include <string>

using namespace mapview;

namespace {

// The largest int. A finished drag passes it as zoom and rotation because it carries only a new
// centre, and refit starts its zoom from it until wholeMap or the ratio supplies one.
constexpr int kUnchanged = 2147483647;

// Keeps a block of the widget for the life of the guard.
class DrawBlock {
public:
    // Guards can overlap on one widget: xmlDocumentsChanged holds one while refit takes another.
    // Copying is deleted because a copy would release a block it never took.
    explicit DrawBlock(WidgetMap& widget) : m_widget(widget) { m_widget.blockDraw(true); }
    ~DrawBlock() { m_widget.blockDraw(false); }
    DrawBlock(const DrawBlock&) = delete;
    DrawBlock& operator=(const DrawBlock&) = delete;

private:
    WidgetMap& m_widget;
};

// The categories the overview draws: the user's choice of layers; without one, every layer, as
// the map windows draw them (a fixed list of category numbers means other layers in another atlas,
// and left the sea out).
std::optional<std::string> readShowList(beacon::Doc* settings)
{
    const beacon::ROperator op(settings, nullptr);
    // A stored but empty list comes back as an empty string, not as nullopt. Callers rely on the
    // difference: nullopt becomes a null pointer for synchronise, an empty list does not.
    if (!settings || !op.pathExist(L"/MPV/showlist"))
        return std::nullopt;
    return velm::Transcoder::codepage(op.read(L"/MPV/showlist", std::wstring(), std::nothrow));
}

} // namespace

// --- the subsystem ---

OverviewSys::OverviewSys(bss::AnApplication& application) : bss::ASubsystem(application) {}

OverviewSys::~OverviewSys()
{
    // Disconnecting first keeps the panel's destroyed signal from calling pimMainClosed on an
    // object that is itself being destroyed. The panel, with its view, goes before m_pOverlay,
    // which as a member is destroyed only after this body.
    if (m_pSuite) {
        disconnect(m_pSuite, nullptr, this, nullptr);
        delete m_pSuite;
    }
}

void OverviewSys::init()
{
    bss::ASubsystem::init();
    beacon::Doc* map = mapDoc();
    if (!map)
        return;
    beacon::ROperator op(map, nullptr);
    if (!op.setPath(L"/grinder", std::nothrow))
        return;
    // The answer arrives through the reference argument, so the slot must be connected directly.
    // If nobody answers, the pointer stays null and no panel is made; the panel's constructor
    // dereferences it.
    emit cbkSynchroniseData(m_pMeatHolder);
    if (!m_pMeatHolder)
        return;
    m_pOverlay = std::make_unique<AccessorOverview>(m_pMeatHolder->viewList());
    m_pSuite = new OverviewSuite(*this);
    // The panel has no parent and is passed on through newInputDialog below, so it may be deleted
    // elsewhere. This connection then clears m_pSuite.
    connect(m_pSuite, &QObject::destroyed, this, &OverviewSys::pimMainClosed);
    m_pSuite->overview()->view().registerAccessor(*m_pOverlay);
    setProjectionAndCategories();
    emit newInputDialog(QStringLiteral("mpvOver"), tr("Overview"), QStringLiteral("OVERVIEWDLG"), m_pSuite);
}

void OverviewSys::free()
{
    // The accessor is registered with the panel's own view. If the panel has already gone, so has
    // that view, and there is nothing to unregister from.
    if (m_pSuite && m_pOverlay)
        m_pSuite->overview()->view().unregisterAccessor(*m_pOverlay);
    bss::ASubsystem::free();
}

void OverviewSys::dependencies(QStringList& first, QStringList& second)
{
    bss::ASubsystem::dependencies(first, second);
    // init needs the content holder that MPVSYS hands out through its cbkSynchroniseData slot.
    first << QStringLiteral("MPVSYS");
}

void OverviewSys::setProjectionAndCategories()
{
    if (!m_pSuite || !m_pMeatHolder)
        return;
    WidgetOverview& widget = *m_pSuite->overview();
    crust::ViewCore& view = widget.view();
    // An empty recipe leaves the view's projection as it is.
    if (const std::string recipe = m_pMeatHolder->viewRecipe(); !recipe.empty())
        view.setMapProjection(recipe.c_str(), m_pMeatHolder->projectionBoundary());
    const std::optional<std::string> shown = readShowList(sfsDoc());
    view.synchronise(shown ? shown->c_str() : nullptr);
    // The widget may still have no extent, so the view is given at least one pixel each way.
    view.resize(std::max(widget.width(), 1), std::max(widget.height(), 1));
}

void OverviewSys::xmlDocumentsChanged(bool acmChanged, bool sfsChanged, bool mapChanged)
{
    if (!m_pSuite)
        return;
    if (sfsChanged && sfsDoc())
        m_pSuite->readSettings();
    if ((acmChanged || mapChanged) && mapDoc()) {
        // Held across both steps so that the map is not drawn with the new projection and the old
        // centre and zoom.
        DrawBlock block(*m_pSuite->overview());
        setProjectionAndCategories();
        m_pSuite->refit();
    }
}

void OverviewSys::setBlockState(BlockState state)
{
    // Bit 0x40 decides whether the state concerns the overview at all, and bit 1 whether to block
    // or release. So 0x41 blocks drawing, 0x40 releases it, and 0x01 is ignored.
    if (!m_pSuite || !(state & 0x40))
        return;
    m_pSuite->overview()->blockDraw((state & 1) != 0);
}

void OverviewSys::synchroniseOverview()
{
    if (m_pSuite)
        m_pSuite->refit();
}

void OverviewSys::pimMainClosed(QObject* pObject)
{
    // QObject emits destroyed from its own destructor, when the panel part is already gone, so the
    // pointer is only compared and never used as a panel.
    if (pObject == m_pSuite)
        m_pSuite = nullptr;
}

// --- the overview map ---

WidgetOverview::WidgetOverview(OverviewSys& sys, MpvMeatHolder& meatHolder, QWidget* parent)
    : WidgetMap(meatHolder, parent), m_sys(sys)
{
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The map is shown once the panel has fitted it.
    blockDraw(false);
}

void WidgetOverview::doAfterResizeView()
{
    // While the panel is being constructed, suite() is still null, because init assigns it only
    // after the constructor returns. A resize in that time is therefore skipped.
    if (auto* suite = m_sys.suite())
        suite->refit();
}

void WidgetOverview::mousePressEvent(QMouseEvent* event)
{
    if (m_mouseBlock || event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    TmPoint<int> earth(at.x(), at.y());
    view().convertCoord(earth, magma::ScreenToEarth);
    const int zoom = view().currView().m_zoom;
    ViewCoreQt* picked = AccessorOverview::pick(meatHolder().viewList(), earth, zoom);
    if (!picked)
        return;
    m_pPicked = picked;
    DrawBlock block(*this);
    ShapeHolder& shape = shapeHolder();
    const std::vector<TmPoint<int>> outline = AccessorOverview::outline(*picked, zoom);
    // An outline of one point has no area to drag, so a circle stands in: its centre is the point
    // and its second point lies 6 pixels to the right. A centre at screen (100, 80) gives (106,
    // 80).
    if (outline.size() == 1) {
        shape.setKind(ShapeHolder::Circle);
        shape.addPoint(CoordinateEarth, outline[0]);
        TmPoint<int> side = outline[0];
        view().convertCoord(side, magma::EarthToScreen);
        shape.addPoint(CoordinateScreen, TmPoint<int>(side.x + 6, side.y));
    } else {
        shape.setKind(ShapeHolder::Polygon);
        for (const TmPoint<int>& p : outline)
            shape.addPoint(CoordinateEarth, p);
    }
    // The pixel from which the next move measures its shift.
    m_last = TmPoint<int>(at.x(), at.y());
}

void WidgetOverview::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() == Qt::NoButton || !m_pPicked || shapeHolder().kind() == ShapeHolder::None)
        return;
    DrawBlock block(*this);
    ShapeHolder& shape = shapeHolder();
    // The limits are those mouse positions at which the outline touches an edge. With a width of
    // 300, the last x at 120 and bounds from 100 to 150, x may run from 20 to 270; a mouse at 290
    // is taken as 270, which puts the right side at 300. An outline wider than the overview would
    // turn the limits round, which std::clamp does not allow, so the inner max pins it to the
    // lower one.
    const TmRect<int> r = shape.bounds(CoordinateScreen);
    const QPoint at = event->position().toPoint();
    // The outline stays inside the overview.
    const int x = std::clamp(at.x(), m_last.x - r.x0, std::max(m_last.x - r.x0, m_last.x + width() - r.x1));
    const int y = std::clamp(at.y(), m_last.y - r.y0, std::max(m_last.y - r.y0, m_last.y + height() - r.y1));
    // The shape is shifted in planar units, so both pixels are converted first and their
    // difference is taken afterwards.
    TmPoint<int> from = m_last, to(x, y);
    view().convertCoord(from, magma::ScreenToPlanar);
    view().convertCoord(to, magma::ScreenToPlanar);
    shape.translate(TmPoint<int>(to.x - from.x, to.y - from.y));
    // The limited position is kept, not the mouse's own. After the mouse has run past an edge, the
    // outline waits until the mouse is back at the point where it was grabbed.
    m_last = TmPoint<int>(x, y);
}

void WidgetOverview::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_mouseBlock || shapeHolder().kind() == ShapeHolder::None)
        return;
    DrawBlock block(*this);
    ShapeHolder& shape = shapeHolder();
    if (m_pPicked && shape.count() >= 2) {
        const TmPoint<int> a = shape.point(0, CoordinateScreen), b = shape.point(1, CoordinateScreen);
        if (velm::pythagorasNorm(a.x - b.x, a.y - b.y) > 2) {
            // The map view moves its active window: make sure that is the one dragged, even
            // where focus does not reach the workspace (another top-level window is active).
            m_pPicked->setFocus();
            meatHolder().viewList().activate(m_pPicked);
            emit m_sys.adaptView(shape.center(CoordinateEarth), kUnchanged, kUnchanged);
        }
    }
    // Ends the drag whether or not a window was moved: the None kind makes further move and
    // release events return early.
    shape.setKind(ShapeHolder::None);
    m_pPicked = nullptr;
}

// --- the panel ---

OverviewSuite::OverviewSuite(OverviewSys& sys) : QWidget(nullptr), m_sys(sys)
{
    m_pGrid = new QGridLayout(this);
    m_pGrid->setContentsMargins(2, 2, 2, 2);
    m_pGrid->setSpacing(2);
    m_pFrame = new QFrame(this);
    m_pFrame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    m_pFrameLayout = new QVBoxLayout(m_pFrame);
    m_pFrameLayout->setContentsMargins(1, 1, 1, 1);
    m_pFrameLayout->setSpacing(6);
    // Needs the content holder, so the panel may be created only after init has received it.
    m_pOverview = new WidgetOverview(sys, *sys.meatHolder(), m_pFrame);
    m_pOverview->setAttribute(Qt::WA_NoSystemBackground);
    m_pFrameLayout->addWidget(m_pOverview);
    m_pGrid->addWidget(m_pFrame, 0, 0, 1, 4);

    m_pScale = new WidgetScale(*sys.app().unitsConvertor(), this);
    m_pScale->setMinimumSize(40, style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    m_pGrid->addWidget(m_pScale, 1, 0, 1, 3);
    m_pAllViews = new QCheckBox(tr("Show all Views"), this);
    m_pGrid->addWidget(m_pAllViews, 1, 3);
    m_pCaption = new QLabel(tr("       View : Overview"), this);
    m_pCaption->setAlignment(Qt::AlignCenter);
    m_pGrid->addWidget(m_pCaption, 2, 0, 1, 3);
    m_pWholeMap = new QCheckBox(tr("Show entire Map"), this);
    m_pGrid->addWidget(m_pWholeMap, 2, 3);
    m_pRatioView = new QSpinBox(this);
    m_pRatioView->setRange(1, 100);
    m_pRatioView->setEnabled(false);
    m_pGrid->addWidget(m_pRatioView, 3, 0);
    m_pColon = new QLabel(QStringLiteral(":"), this);
    m_pColon->setAlignment(Qt::AlignCenter);
    m_pGrid->addWidget(m_pColon, 3, 1);
    m_pRatioOver = new QSpinBox(this);
    m_pRatioOver->setRange(1, 100);
    m_pRatioOver->setEnabled(false);
    m_pGrid->addWidget(m_pRatioOver, 3, 2);
    m_pLayers = new QPushButton(tr("Select layers"), this);
    m_pGrid->addWidget(m_pLayers, 3, 3);

    resize(minimumSizeHint().expandedTo(QSize(300, 300)));
    // Runs once all the controls and the scale exist, since it sets them, and before the
    // connections below, so that loading does not count as a choice of the user.
    readSettings();
    connect(m_pWholeMap, &QCheckBox::toggled, this, &OverviewSuite::setWholeMap);
    connect(m_pAllViews, &QCheckBox::toggled, this, &OverviewSuite::setAllViews);
    connect(m_pLayers, &QPushButton::clicked, this, &OverviewSuite::checkModels);
    connect(m_pRatioView, &QSpinBox::valueChanged, this, &OverviewSuite::setRatioView);
    connect(m_pRatioOver, &QSpinBox::valueChanged, this, &OverviewSuite::setRatioOver);
}

OverviewSuite::~OverviewSuite() = default;

void OverviewSuite::readSettings()
{
    const beacon::ROperator op(m_sys.sfsDoc(), nullptr);
    m_wholeMap = op.read(L"/MPV/whole_map", 1, std::nothrow) != 0;
    m_allViews = op.read(L"/MPV/all_views", 1, std::nothrow) != 0;
    // A ratio of 0 would give no zoom at all.
    m_ratioView = std::clamp(op.read(L"/MPV/ratio_view", 1, std::nothrow), 1, 100);
    m_ratioOver = std::clamp(op.read(L"/MPV/ratio_over", 4, std::nothrow), 1, 100);
    // With such a ratio the overview's zoom value is not above that of the active window, as refit
    // computes it, so picking and dragging are switched off. The default 1 : 4 leaves them on.
    m_pOverview->setMouseBlock(m_ratioView >= m_ratioOver);
    // Otherwise setting the controls would call the slots below, which write each value back to
    // the settings and refit the map in between, with only some of the values shown.
    for (QWidget* w : {static_cast<QWidget*>(m_pWholeMap), static_cast<QWidget*>(m_pAllViews),
                       static_cast<QWidget*>(m_pRatioView), static_cast<QWidget*>(m_pRatioOver)})
        w->blockSignals(true);
    m_pWholeMap->setChecked(m_wholeMap);
    m_pAllViews->setChecked(m_allViews);
    m_pRatioView->setValue(m_ratioView);
    m_pRatioOver->setValue(m_ratioOver);
    m_pRatioView->setEnabled(!m_wholeMap);
    m_pRatioOver->setEnabled(!m_wholeMap);
    for (QWidget* w : {static_cast<QWidget*>(m_pWholeMap), static_cast<QWidget*>(m_pAllViews),
                       static_cast<QWidget*>(m_pRatioView), static_cast<QWidget*>(m_pRatioOver)})
        w->blockSignals(false);
    m_pScale->update(overviewZoom());
}

int OverviewSuite::overviewZoom() const { return m_pOverview->view().currView().m_zoom; }

void OverviewSuite::refit()
{
    MpvMeatHolder* mh = m_sys.meatHolder();
    if (!mh)
        return;
    {
        DrawBlock block(*m_pOverview);
        crust::ViewCore& view = m_pOverview->view();
        ViewCoreQt* active = mh->viewList().current();
        TmPoint<int> centre;
        int zoom = kUnchanged;
        // Without an active window there is nothing to apply the ratio to, so the whole map is
        // shown even when that choice is off.
        if (!active || m_wholeMap) {
            // The whole map in the middle of the overview, as the main view shows it.
            if (mh->wholeMap(view, centre, zoom))
                view.setView(&centre, &zoom, nullptr, nullptr);
            else
                view.setView(nullptr, &zoom, nullptr, nullptr);
        } else {
            const convertor::ViewParameters& p = active->viewCore().currView();
            centre = p.centre();
            // A window zoom of 5000 at the ratio 1 : 4 gives 5000 * 4 / 1 = 20000. The divisor
            // cannot be 0, because readSettings and setRatioView keep it at 1 or more.
            zoom = velm::mulDiv(p.m_zoom, m_ratioOver, m_ratioView);
            view.setView(&centre, &zoom, nullptr, nullptr);
        }
        view.forceProcess(magma::ProcessDraw);
    }
    // Read back from the view after the guard's scope has ended, so the scale shows the zoom the
    // view really holds.
    m_pScale->update(overviewZoom());
}

void OverviewSuite::write(const wchar_t* key, int value)
{
    beacon::RWBOperator op(m_sys.sfsDoc(), nullptr);
    op.write(key, value, std::nothrow);
}

void OverviewSuite::setWholeMap(bool bOn)
{
    m_wholeMap = bOn;
    // The ratio is used only when following the active window, so its boxes are locked while the
    // whole map is shown.
    m_pRatioView->setEnabled(!bOn);
    m_pRatioOver->setEnabled(!bOn);
    write(L"/MPV/whole_map", bOn ? 1 : 0);
    refit();
}

void OverviewSuite::setAllViews(bool bOn)
{
    m_allViews = bOn;
    write(L"/MPV/all_views", bOn ? 1 : 0);
    refit();
}

void OverviewSuite::setRatioView(int value)
{
    m_ratioView = std::clamp(value, 1, 100);
    write(L"/MPV/ratio_view", m_ratioView);
    refit();
    // The block depends on both ratios, so setRatioView and setRatioOver each work it out again,
    // just as readSettings does.
    m_pOverview->setMouseBlock(m_ratioView >= m_ratioOver);
}

void OverviewSuite::setRatioOver(int value)
{
    m_ratioOver = std::clamp(value, 1, 100);
    write(L"/MPV/ratio_over", m_ratioOver);
    refit();
    m_pOverview->setMouseBlock(m_ratioView >= m_ratioOver);
}

void OverviewSuite::checkModels()
{
    beacon::Doc* map = m_sys.mapDoc();
    if (!map)
        return;
    const std::optional<std::string> shown = readShowList(m_sys.sfsDoc());
    // The selector receives the address of this string and the choice is read from it after exec,
    // so it is declared before the selector and outlives it. It is empty both without a setting
    // and with an empty one, which is why shown is tested below.
    std::string ids = shown.value_or(std::string());
    QExLayerSelector selector(this);
    selector.init(map, &ids);
    // Without a choice of the user's the overview draws every layer: the dialog says so.
    if (!shown)
        selector.m_layerBrowser->setChecked(selector.m_layerBrowser->unchecked());
    // Cancelling leaves both the stored list and the drawn layers as they were.
    if (selector.exec() != QDialog::Accepted)
        return;
    beacon::RWBOperator rw(m_sys.sfsDoc(), nullptr);
    rw.write(L"/MPV/showlist", velm::Transcoder::unicode(ids), std::nothrow);
    // Only the categories change here, so centre and zoom are kept and no refit is needed.
    DrawBlock block(*m_pOverview);
    m_pOverview->view().synchronise(ids.c_str());
}
