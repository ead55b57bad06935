/*
 * Stands between the map view's operator and the windows: it owns the holder of the shared layers,
 * tours, search and window list, and passes requests on to them. Questions and changes about the
 * view go to the active window and answer false, an empty picture or a size of -1 when there is
 * none. Changed documents go first to the shared parts and then to the windows, which build on
 * them. Tour calls change the shared tour list and, apart from the creation of a tour, ask for a
 * redraw of the moving layer.
 */
#include "plugins/mapview/data_core_qt.h"

#include "plugins/mapview/mpv_meat_holder.h"
#include "plugins/mapview/mpv_operator.h"
#include "plugins/mapview/picture_bag.h"
#include "plugins/mapview/view_core_qt.h"
#include "plugins/mapview/view_list.h"
#include "plugins/mapview/widget_view.h"

#include "atlas/atlas_composer.h"
#include "beacon/doc.h"
#include "bss/an_application.h"
#include "common/convertor/conversion_set.h"
#include "common/exception.h"
#include "common/filedriver/file_path.h"
#include "common/unit_convertor.h"
#include "common/velm_math.h"
#include "crust/full_retriever.h"
#include "crust/view_core.h"
#include "kanagom/tube.h"
#include "magma/category_set.h"
#include "magma/data_provider.h"
#include "magma/find_processor.h"
#include "ptolemaios/drawer.h"
#include "ptolemaios/tour.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <cmath>

using namespace mapview;

namespace {

// One for the process, kept until the library goes: its cursors outlive every window.
PictureBag& sharedBag()
{
    // Made on the first call and deliberately not deleted, so no destructor runs for it at exit
    // while a cursor may still be in use.
    static PictureBag* bag = new PictureBag;
    return *bag;
}

} // namespace

namespace {

// Runs in the constructor's initialiser list, so a missing atlas throws before the holder is
// built. The code after it relies on this and uses the atlas without another check.
const AtlasComposer& atlasOf(const bss::AnApplication& application)
{
    if (!application.atlasComposer())
        VELM_THROW(velm::exception("DataCoreQt - the map view needs an atlas"));
    return *application.atlasComposer();
}

} // namespace

DataCoreQt::DataCoreQt(bss::AnApplication& application, MpvOperator& owner)
    : m_application(application), m_owner(owner), m_pMeatHolder(std::make_unique<MpvMeatHolder>(atlasOf(application)))
{
    // The tube receives addresses of objects inside the holder; the destructor must take them back
    // before the holder goes. Without a tube the map view works on without these two effectors.
    if (kanagom::tube* tube = application.tube()) {
        tube->registerEffector(&m_pMeatHolder->effectorMeat());
        tube->registerEffector(&m_pMeatHolder->effectorFind());
    }
    const filedriver::FilePath images(application.atlasComposer()->item(L"images") + L"orbisk");
    sharedBag().load(QString::fromStdWString(images.completeDirectoryName()));
}

// The order matters: first the tube lets go of the effectors, then the windows are deleted, and
// the holder goes last because the windows were built with a reference to it.
DataCoreQt::~DataCoreQt()
{
    if (kanagom::tube* tube = m_application.tube()) {
        tube->releaseEffector(&m_pMeatHolder->effectorMeat());
        tube->releaseEffector(&m_pMeatHolder->effectorFind());
    }
    // A window leaves the list while it is deleted, with the frame the workspace gave it.
    for (ViewCoreQt* view : m_pMeatHolder->viewList().views())
        delete view->windowFrame();
    m_pMeatHolder.reset();
}

const PictureBag& DataCoreQt::pictureBag() { return sharedBag(); }

// Suspends the retriever and leaves windows and layers alone; xmlDocumentsChanged hands it the
// base again when it configures it.
void DataCoreQt::tieBaseShutDown() { m_pMeatHolder->retriever().suspend(); }

void DataCoreQt::xmlDocumentsChanged(bool acmChanged, bool sfsChanged, beacon::Doc* mapDoc)
{
    MpvMeatHolder& mh = *m_pMeatHolder;
    const AtlasComposer& atlas = *m_application.atlasComposer();
    if (sfsChanged && m_application.sfsDoc())
        mh.loadSfs(m_application.sfsDoc());
    // Either document flag leads to a full configuration of the shared parts, but without a map
    // document there is nothing to configure from and they stay as they are.
    if ((sfsChanged || acmChanged) && mapDoc) {
        const beacon::XPathNode root = mapDoc->implementation();
        mh.getCategorySet().configure(atlas, root, false);
        mh.getMeat().configure(atlas, false);
        mh.getCabinet().configure(atlas, root, false);
        mh.retriever().configure(atlas, m_application.base(), m_application.dbsConfig());
    }
    // Comes after the configuration, so that the search gets the boundary that belongs to the map
    // just set up.
    mh.getFind().setMapBoundary(mh.projectionBoundary());
    // Windows get a null settings document when the settings did not change, while the map
    // document is passed on in each case.
    beacon::Doc* settings = sfsChanged ? m_application.sfsDoc() : nullptr;
    for (ViewCoreQt* view : mh.viewList().views())
        view->xmlDocumentsChanged(settings, mapDoc);
}

ViewCoreQt* DataCoreQt::createView(beacon::Doc* mapDoc, QMdiArea* workspace)
{
    // The new window receives both documents right away, as the last change was announced before
    // it existed.
    auto* view = new ViewCoreQt(m_owner, *m_pMeatHolder, *m_application.unitsConvertor(), nullptr);
    view->xmlDocumentsChanged(m_application.sfsDoc(), mapDoc);
    if (workspace) {
        QMdiSubWindow* frame = workspace->addSubWindow(view);
        // Closing the frame deletes it together with the view inside. Without a workspace the view
        // has no parent and is not shown, so placing it is left to the caller.
        frame->setAttribute(Qt::WA_DeleteOnClose);
        view->show();
    }
    return view;
}

// Closes the active window; with none active nothing happens.
void DataCoreQt::destroyView()
{
    if (ViewCoreQt* view = active())
        view->closeWindow();
}

void DataCoreQt::activateView(const QWidget* view)
{
    ViewList& list = m_pMeatHolder->viewList();
    if (list.isEmpty())
        return;
    list.activate(view);
    // The window asked for need not be in the list, so there may still be no current one. If there
    // is, its mouse operation is announced, since each window keeps its own mode.
    if (ViewCoreQt* current = list.current())
        m_owner.emitCursorMode(current->widgetView()->operationMode());
}

ViewCoreQt* DataCoreQt::active() const { return m_pMeatHolder->viewList().current(); }

// A null pointer means that the caller does not want that value. When no window is active the
// result is false and the targets stay untouched, so callers must set their own defaults.
bool DataCoreQt::viewParam(TmPoint<int>* centre, int* zoom, int* rotation) const
{
    const ViewCoreQt* view = active();
    if (!view)
        return false;
    const convertor::ViewParameters& p = view->viewCore().currView();
    if (centre)
        *centre = p.centre();
    if (zoom)
        *zoom = p.m_zoom;
    if (rotation)
        *rotation = ViewCoreQt::degrees(p.m_rotation);
    return true;
}

// The type is compared exactly, case included; an unknown one gives (-1, -1), just as a missing
// window does.
QSize DataCoreQt::viewSize(const QString& type) const
{
    const ViewCoreQt* view = active();
    if (!view)
        return QSize(-1, -1);
    const TmSize<int>& size = view->viewCore().screenSize();
    if (type == QLatin1String("pixel"))
        return QSize(size.cx, size.cy);
    if (type == QLatin1String("meter")) {
        const int zoom = view->viewCore().currView().m_zoom;
        // The zoom is in thousandths of a metre per pixel: 800 pixels at zoom 50000 are 800 *
        // 50000 / 1000 = 40000 m.
        return QSize(velm::mulDiv(size.cx, zoom, 1000), velm::mulDiv(size.cy, zoom, 1000));
    }
    return QSize(-1, -1);
}

QPixmap DataCoreQt::viewPixmap(const QSize* size) const
{
    const ViewCoreQt* view = active();
    return view ? view->widgetView()->captureMap(size) : QPixmap();
}

bool DataCoreQt::viewTest(const TmPoint<int>& point) const
{
    const ViewCoreQt* view = active();
    return view && view->viewTest(point);
}

bool DataCoreQt::viewTest(const std::vector<TmPoint<int>>& points, bool testAllPoints) const
{
    const ViewCoreQt* view = active();
    return view && view->viewTest(points, testAllPoints);
}

// Like the other forms of adaptView and touchView, it reports whether there was an active window
// to ask, not whether the picture changed.
bool DataCoreQt::adaptView(const TmPoint<int>& centre, int zoom, int rotation)
{
    ViewCoreQt* view = active();
    if (!view)
        return false;
    view->adaptView(centre, zoom, rotation);
    return true;
}

bool DataCoreQt::adaptView(const TmRect<int>& rectangle, bool canZoomIn)
{
    ViewCoreQt* view = active();
    if (!view)
        return false;
    view->adaptView(rectangle, canZoomIn);
    return true;
}

bool DataCoreQt::adaptView(const TmPoint<int>& position, int percent, bool centered, bool fixed)
{
    ViewCoreQt* view = active();
    if (!view)
        return false;
    view->adaptView(position, percent, centered, fixed);
    return true;
}

bool DataCoreQt::touchView(TouchViewMode mode)
{
    ViewCoreQt* view = active();
    if (!view)
        return false;
    view->touchView(mode);
    return true;
}

void DataCoreQt::setMouseMode(MouseActionMode action, MouseOperationMode operation, const QString& requester)
{
    ViewList& list = m_pMeatHolder->viewList();
    // A change of the operation alone concerns the active window. Requests with an action, with
    // OperationKeep or without a current window go through the whole list instead.
    if (action == ActionNone && operation != OperationKeep && list.current()) {
        list.current()->requestMouseMode(ActionNone, operation, requester);
        return;
    }
    // The first window that refuses ends the round: those before it have already taken the
    // request, those after it are not asked.
    for (ViewCoreQt* view : list.views())
        if (!view->requestMouseMode(action, operation, requester))
            break;
}

// No redraw is asked for here; the calls that move the tour or set its parameters do that.
void DataCoreQt::tourCreate(unsigned code) { m_pMeatHolder->tourList().addTour(code, 1); }

void DataCoreQt::tourDelete(unsigned code)
{
    // The tours are a layer over the kept map picture: only that layer is drawn again (a new
    // vehicle's tour is made anew, so a fleet's start deleted hundreds of them).
    m_pMeatHolder->tourList().deleteTour(code);
    // The layer is marked first and process then acts on the mark, an order the other tour calls
    // keep too.
    m_pMeatHolder->setDrawMotion();
    m_pMeatHolder->process();
}

bool DataCoreQt::tourExists(unsigned code) const { return m_pMeatHolder->tourList()[code] != nullptr; }

void DataCoreQt::tourMovePosition(unsigned code, const ptolemaios::Position& position)
{
    // The single form carries the mark in its last field and is drawn as an ordinary position.
    m_pMeatHolder->tourList().appendPosition(code, position.point, position.value, static_cast<unsigned short>(position.type),
                                             ptolemaios::ptOrdinary);
    m_pMeatHolder->setDrawMotion();
    m_pMeatHolder->process();
}

// Each position keeps its own type here, unlike in the single form, and the whole batch costs one
// redraw instead of one per point.
void DataCoreQt::tourMovePosition(unsigned code, const std::vector<ptolemaios::Position>& positions)
{
    m_pMeatHolder->tourList().appendPositions(code, positions);
    m_pMeatHolder->setDrawMotion();
    m_pMeatHolder->process();
}

void DataCoreQt::tourSetParam(unsigned code, const QString& name, const QString& value)
{
    // The name is narrowed to Latin-1, so parameter names must stay within it; the value goes on
    // as wide text and may hold other characters.
    m_pMeatHolder->tourList().setParam(code, name.toLatin1().constData(), value.toStdWString());
    m_pMeatHolder->setDrawMotion();
    m_pMeatHolder->process();
}
