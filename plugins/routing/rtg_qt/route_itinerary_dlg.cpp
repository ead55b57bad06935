/*
 * A tab that turns one computed route into a tree of itinerary rows and lets the user highlight it
 * on the map, close its roads, copy it or print it. showRouteDescription feeds the tree:
 * RouteSource answers questions about the route and ItineraryRows makes the rows from the answers.
 * Later actions find the route again through m_routeId, where 0 means that the tab holds none, and
 * map selected rows back to stages and edges with ItineraryRows::edgeRange. The tab's destruction
 * also deletes its route from the subsystem.
 */
#include "rtg_qt/route_itinerary_dlg.h"

#include "rtg_qt/route_itinerary_rows.h"
#include "rtg_qt/routing_subsystem.h"
#include "rtg_qt/routing_subsystem_internal.h"

#include "rtg/profile_rtg_closed_edges.h"
#include "rtg/route.h"
#include "rtg/route_edge_info.h"
#include "rtg/route_position.h"

#include "bss/an_application.h"
#include "bss/circuit.h"
#include "bss/profile_highlights_ufo.h"
#include "common/data_version.h"
#include "common/exception.h"
#include "common/log_file.h"
#include "kanagom/highlights_profile.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object_loose.h"
#include "profiles/profile_templates.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <cmath>

namespace rtg_qt {

namespace {

using Col = ItineraryRows::Column;

// The computed route as the itinerary reads it; the route is looked up on every question, so a
// route deleted meanwhile reads as empty.
class RouteSource : public ItinerarySource {
public:
    // Keeps a reference to the subsystem and the bare id, so the subsystem has to outlive the
    // source; the route itself need not.
    RouteSource(RoutingSubsystem& subsystem, unsigned routeId) : m_subsystem(subsystem), m_routeId(routeId) {}

    unsigned stageCount() override
    {
        rtg::Route* r = route();
        return r ? r->routeStagesCount() : 0;
    }
    unsigned edgeCount(unsigned stage) override
    {
        const std::vector<routing::JoinedEdge>* edges = stageEdges(stage);
        return edges ? static_cast<unsigned>(edges->size()) : 0;
    }
    // Gathers what the rows need about one edge. A missing route or an index past the end gives a
    // default Edge; an edge without a RouteEdgeInfo still gives its map, length and time.
    Edge edge(unsigned stage, unsigned index) override
    {
        Edge result;
        rtg::Route* r = route();
        const std::vector<routing::JoinedEdge>* edges = stageEdges(stage);
        if (!r || !edges || index >= edges->size())
            return result;
        const routing::JoinedEdge& joined = (*edges)[index];
        // A joined edge is a run of engine edges; the first one decides the map. An empty run
        // leaves the map at its default, since front() needs an element.
        if (!joined.empty())
            result.map = joined.front().m_sheet;
        result.metres = joined.meters();
        result.milliseconds = joined.miliseconds();
        const rtg::RouteEdge handle(r, stage, index);
        rtg::RouteEdgeInfo* info = r->routeEdgeInfo(handle);
        if (!info)
            return result;
        result.flags = info->flags().value();
        result.settlement = info->edgeSettlementName();
        result.number = info->edgeRoadNumber();
        result.name = info->edgeRoadName();
        result.type = info->edgeRoadType();
        // fillManoeuvre runs before manoeuvre() is read, and its result tells the rows whether a
        // manoeuvre was decided.
        result.manoeuvreDecided = info->fillManoeuvre(handle);
        const rtg::Manoeuvre& manoeuvre = info->manoeuvre();
        result.manoeuvreType = manoeuvre.m_type;
        result.manoeuvreParameter = manoeuvre.m_parameter;
        result.manoeuvreSignificance = manoeuvre.m_significance;
        return result;
    }
    unsigned distanceFromStart(unsigned stage, unsigned index) override
    {
        rtg::Route* r = route();
        return r ? rtg::RoutePosition(r, stage, index, 0).distanceFromStart() : 0;
    }
    unsigned timeFromStart(unsigned stage, unsigned index) override
    {
        rtg::Route* r = route();
        return r ? rtg::RoutePosition(r, stage, index, 0).timeFromStart() : 0;
    }
    unsigned routeLength() override
    {
        rtg::Route* r = route();
        return r ? r->length() : 0;
    }
    unsigned routeTime() override
    {
        rtg::Route* r = route();
        return r ? r->time() : 0;
    }

private:
    rtg::Route* route() const { return m_subsystem.route(m_routeId); }
    // Null for a deleted route as well as for a stage out of range; the range is checked before
    // routeStage is called with it.
    const std::vector<routing::JoinedEdge>* stageEdges(unsigned stage) const
    {
        rtg::Route* r = route();
        return r && stage < r->routeStagesCount() ? r->routeStage(stage).edges() : nullptr;
    }

    RoutingSubsystem& m_subsystem;
    unsigned m_routeId;
};

// The parent owns the button. The fixed policy and the maximum of 20 by 18 pixels keep the row of
// buttons narrow, so the label beside them takes the remaining width.
QPushButton* toolButton(QWidget* parent, const char* name, const char* icon, const QString& tip)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(QIcon(QLatin1String(icon)));
    button->setToolTip(tip);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setMaximumSize(20, 18);
    return button;
}

// Looks the text up in the plain context "RouteItineraryDlg". The class's own tr() uses the class
// name with its namespace, so swapping one for the other makes a lookup miss its translation.
QString formTr(const char* text)
{
    return QCoreApplication::translate("RouteItineraryDlg", text);
}

// One line of a printed cell. A tab (the indent of a sub-row) becomes four blanks: the
// painter's own tab stops scale with the printer's resolution into a wide gap.
QString cellText(const QString& text)
{
    QString line = text;
    return line.replace(QLatin1Char('\t'), QStringLiteral("    "));
}

// Width in the painter's own units, so the painter must already have the printing font.
// QRect::right() is left + width - 1, hence the + 1: a box from 0 to 99 is 100 wide.
int cellWidth(QPainter& painter, const QString& text)
{
    const QRect box = painter.boundingRect(QRect(0, 0, 0, 0), Qt::TextSingleLine | Qt::TextDontClip, cellText(text));
    return box.right() - box.left() + 1;
}

// The rectangle only gives the top left corner: with TextDontClip the text runs past its zero
// size. The caller has to leave enough room, which is what cellWidth is for.
void drawCell(QPainter& painter, int x, int y, const QString& text)
{
    painter.drawText(QRect(x, y, 0, 0), Qt::TextSingleLine | Qt::TextDontClip, cellText(text));
}

} // namespace

RouteItineraryDlg::RouteItineraryDlg(RoutingSubsystem& subsystem, QWidget* parent) : QWidget(parent), m_subsystem(subsystem)
{
    setObjectName(QStringLiteral("RouteItineraryDlg"));
    resize(480, 240);
    setWindowTitle(formTr("Routing result"));
    setWindowIcon(QApplication::windowIcon());
    auto* vbox = new QVBoxLayout(this);
    vbox->setObjectName(QStringLiteral("vboxLayout"));
    vbox->setSpacing(0);
    vbox->setContentsMargins(4, 4, 4, 4);
    auto* hbox = new QHBoxLayout();
    hbox->setObjectName(QStringLiteral("hboxLayout"));
    hbox->setSpacing(0);
    hbox->setContentsMargins(0, 0, 0, 0);
    m_pRouteInfoTextLabel = new QLabel(this);
    m_pRouteInfoTextLabel->setObjectName(QStringLiteral("m_pRouteInfoTextLabel"));
    m_pRouteInfoTextLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    hbox->addWidget(m_pRouteInfoTextLabel);
    m_pMapToolButton =
        toolButton(this, "m_pMapToolButton", ":/pics/buttonoutputmap.png", formTr("Show route on map"));
    m_pClearMapToolButton =
        toolButton(this, "m_pClearMapToolButton", ":/pics/buttonoutdelete.png", formTr("Hide route on map"));
    m_pCopyToClipboardToolButton = toolButton(this, "m_pCopyToClipboardToolButton", ":/pics/buttonoutputclipboard.png",
                                              formTr("Copy route description to clipboard"));
    m_pPrintToolButton =
        toolButton(this, "m_pPrintToolButton", ":/pics/buttonoutputprinter.png", formTr("Print route description"));
    m_pCloseTabToolButton =
        toolButton(this, "m_pCloseTabToolButton", ":/pics/buttonoutputclose.png", formTr("Close this route tab"));
    for (QPushButton* button : {m_pMapToolButton, m_pClearMapToolButton, m_pCopyToClipboardToolButton,
                                m_pPrintToolButton, m_pCloseTabToolButton})
        hbox->addWidget(button);
    vbox->addLayout(hbox);

    QTreeWidget* tree = m_pRouteItineraryTreeWidget = new QTreeWidget(this);
    tree->setObjectName(QStringLiteral("m_pRouteItineraryTreeWidget"));
    tree->setColumnCount(ItineraryRows::ColumnCount);
    // The labels have to follow the order of ItineraryRows::Column, because the rows, printing and
    // the closing of roads address cells by those values.
    tree->setHeaderLabels({tr("Town"), tr("Number"), tr("Name"), tr("Type"), tr("Comment"), tr("Length"),
                           tr("Distance"), tr("Time"), tr("Total time"), tr("Instruction"),
                           QStringLiteral("From-To")});
    tree->setColumnHidden(ItineraryRows::ColFromTo, true);
    // Rows must stay in the order of travel: the running distances and times, the copied text and
    // the printed pages depend on it. The header is therefore not clickable either.
    tree->setSortingEnabled(false);
    tree->header()->setSectionsClickable(false);
    tree->header()->setSortIndicatorShown(false);
    tree->header()->setSectionResizeMode(QHeaderView::Interactive);
    // Makes the tree emit customContextMenuRequested, connected below, instead of handling the
    // right click itself.
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    vbox->addWidget(tree);

    // Made after the tree, which it works on. The formatter captures this and asks the subsystem
    // at every call, so rows built after a change of units come out in the new ones; existing rows
    // keep their text.
    m_rows = std::make_unique<ItineraryRows>(
        *tree, [this](double metres) { return QString::fromStdWString(m_subsystem.formatDistance(metres, 2)); },
        subsystem.consumptionUrban(), subsystem.consumptionExtraUrban());

    // Without this circuit the tab still works through its own buttons; it is just not wired to
    // the objects outside.
    if (app::Circuit* circuit = subsystem.app().wires().value(QStringLiteral("ROUTING-CIR")))
        circuit->connectExternalObject(QStringLiteral("RTGSYS-OUTPUTTAB"), this);
    connect(m_pMapToolButton, &QPushButton::clicked, this, &RouteItineraryDlg::showRouteOnMap);
    connect(m_pClearMapToolButton, &QPushButton::clicked, this, &RouteItineraryDlg::hideRouteOnMap);
    connect(m_pCopyToClipboardToolButton, &QPushButton::clicked, this,
            qOverload<>(&RouteItineraryDlg::copyRouteDescription));
    // The overload without arguments, which first asks for a printer; the one taking a QPrinter
    // does the drawing.
    connect(m_pPrintToolButton, &QPushButton::clicked, this, qOverload<>(&RouteItineraryDlg::printRouteDescription));
    connect(m_pCloseTabToolButton, &QPushButton::clicked, this, &RouteItineraryDlg::close);
    connect(tree, &QTreeWidget::customContextMenuRequested, this, &RouteItineraryDlg::showContextMenu);
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) { activateDefaultAction(item); });
}

// Announces the end of the route by id and by name while the subsystem still has it, and only then
// removes the highlight and deletes the route.
RouteItineraryDlg::~RouteItineraryDlg()
{
    m_pRouteItineraryTreeWidget->clear();
    if (m_routeId != 0) {
        emit routeDeleted(m_routeId);
        emit routeDeleted(m_routeName);
    }
    // The two block states bracket the deletion. Both handlers below swallow the exception, so the
    // second state is sent even when the deletion fails, and no exception from it leaves the
    // destructor.
    emit setBlockState(33);
    try {
        eraseSelectionHighlight();
        m_subsystem.deleteRoute(m_routeId);
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
    m_routeId = 0;
    emit setBlockState(32);
}

// A fresh source for the held route, owned by the caller. Null when the tab holds no route or the
// subsystem no longer knows it.
std::unique_ptr<ItinerarySource> RouteItineraryDlg::routeSource() const
{
    if (m_routeId == 0 || !m_subsystem.route(m_routeId))
        return nullptr;
    return std::make_unique<RouteSource>(m_subsystem, m_routeId);
}

// Fills the tab with a route and returns true only when the build ran to its end. An unknown id
// changes nothing; a cancelled build leaves the tab without a route.
bool RouteItineraryDlg::showRouteDescription(unsigned routeID, const QString& name,
                                             routing::ARouting::OptimizationMode mode, bool withProgress)
{
    rtg::Route* route = m_subsystem.route(routeID);
    if (!route)
        return false;
    // Remembered because m_routeId is zeroed during the build; it decides afterwards whether the
    // route is new to this tab.
    const unsigned heldId = m_routeId;
    QTreeWidget* tree = m_pRouteItineraryTreeWidget;
    tree->setUpdatesEnabled(false);
    // Showing the same route again, as after a change of units, must not report it as deleted.
    if (routeID != m_routeId && m_routeId != 0) {
        emit routeDeleted(m_routeId);
        emit routeDeleted(m_routeName);
    }
    tree->clear();
    // While this is 0 the slots that compare or test the id do nothing, so events handled during
    // the build cannot act on a half-filled tree. m_routeName is left alone: unitsSystemChanged
    // passes that very string as name.
    m_routeId = 0;
    m_pRouteInfoTextLabel->setText(name + QStringLiteral(" (") + RoutingSubsystem::optimizationModeName(mode) + ')');

    // Without progress nothing can cancel the build. The dialog pointer is tested on each call
    // because it may be null.
    const auto cancelled = [&] {
        return withProgress && m_subsystem.progressDlg() && m_subsystem.progressDlg()->wasCanceled();
    };
    // The build processes events: the tab may be closed meanwhile, and then nothing of it is touched.
    const QPointer<RouteItineraryDlg> alive(this);
    // Called by the build to ask whether to continue. A negative edge advances the progress bar by
    // one step and handles events; other edges handle events at every tenth, so 0, 10 and 20 do
    // and 11 does not. Without progress no events are handled here.
    const auto goOn = [&](int edge) {
        if (cancelled())
            return false;
        if (!withProgress)
            return true;
        if (edge < 0) {
            if (QProgressDialog* progress = m_subsystem.progressDlg())
                progress->setValue(progress->value() + 1);
            QCoreApplication::processEvents();
        } else if (edge % 10 == 0) {
            QCoreApplication::processEvents();
        }
        // The order matters: cancelled() reads m_subsystem through this, so it may run only once
        // the tab is known to be alive.
        return !alive.isNull() && !cancelled();
    };
    // Built from routeID and not through routeSource(), which would return null while m_routeId is
    // 0.
    RouteSource source(m_subsystem, routeID);
    const bool built = m_rows->build(source, goOn);
    if (!alive)
        return false;
    // Painting is switched on before the cancel test, so that a cancelled tab is not left frozen.
    tree->setUpdatesEnabled(true);
    if (!built || cancelled())
        return false;
    m_routeId = routeID;
    m_routeName = name;
    m_mode = mode;
    // newRoute goes out only for a route the tab did not hold before. A rebuild of route 7 in the
    // tab of route 7 stays silent, just as it sent no routeDeleted above.
    if (routeID != heldId) {
        emit newRoute(name, mode, route->length(), route->time(), m_rows->litres(), routeID);
        emit newRoute(name);
    }
    m_rows->completeAll(&source);
    // After completeAll, so that the widths take in the text it adds.
    for (int c = 0; c < tree->columnCount(); ++c)
        tree->resizeColumnToContents(c);
    return true;
}

// Returns false when there is no route. bAllowViewChange counts only for showing; hiding ignores
// it.
bool RouteItineraryDlg::highlightRouteOnMap(bool bShow, bool bAllowViewChange)
{
    rtg::Route* route = m_routeId ? m_subsystem.route(m_routeId) : nullptr;
    if (!route)
        return false;
    if (!bShow)
        return route->unhighlight();
    return route->highlight(tr("Routing").toStdWString(), m_routeName.toStdWString(), L"wholeRoute", bAllowViewChange);
}

// Takes the place of QWidget::close for callers of this class: the tab is destroyed, not hidden.
// Deletion waits for the event loop because the call may come from the tab's own button, whose
// signal is still being delivered.
void RouteItineraryDlg::close()
{
    deleteLater();
}

// Lengths sit in the rows as finished text, so a change of units needs a rebuild. Without progress
// it neither handles events nor can be cancelled.
void RouteItineraryDlg::unitsSystemChanged()
{
    if (m_routeId)
        showRouteDescription(m_routeId, m_routeName, m_mode, false);
}

// The test against 0 keeps a tab without a route from answering to id 0.
void RouteItineraryDlg::deleteRoute(uint routeID)
{
    if (routeID == m_routeId && m_routeId != 0)
        deleteLater();
}

void RouteItineraryDlg::showRouteOnMap()
{
    highlightRouteOnMap(true, true);
}

void RouteItineraryDlg::hideRouteOnMap()
{
    highlightRouteOnMap(false, true);
}

void RouteItineraryDlg::highlightRouteOnMap(uint routeID, bool bHighlight)
{
    if (routeID == m_routeId && m_routeId != 0)
        highlightRouteOnMap(bHighlight, true);
}

// Answers only for the route of this name; otherwise the vector stays as it was, not even cleared.
// Points are appended edge by edge in route order, without dropping repeated ones, and edges
// without an info are left out.
void RouteItineraryDlg::routeCoordinates(const QString& routeName, vector<Point32bit>& coordinates)
{
    rtg::Route* route = m_routeId ? m_subsystem.route(m_routeId) : nullptr;
    if (!route || routeName != m_routeName)
        return;
    coordinates.clear();
    for (unsigned s = 0; s < route->routeStagesCount(); ++s) {
        const std::vector<routing::JoinedEdge>& edges = *route->routeStage(s).edges();
        for (unsigned w = 0; w < edges.size(); ++w)
            if (rtg::RouteEdgeInfo* info = route->routeEdgeInfo(rtg::RouteEdge(route, s, w))) {
                const geometry::Vector& line = info->coordinates();
                for (unsigned k = 0; k < line.count(); ++k)
                    coordinates.push_back(line[k]);
            }
    }
}

void RouteItineraryDlg::showContextMenu(const QPoint& position)
{
    // For a scrolling widget such as the tree, Qt gives the position in viewport coordinates, so
    // the viewport and not the tree goes with it.
    internal::execActionListMenu(m_subsystem.app(), QStringLiteral("RTGCTX"), m_pRouteItineraryTreeWidget->viewport(), position);
}

void RouteItineraryDlg::activateDefaultAction(QTreeWidgetItem*)
{
    internal::activateActionListDefault(m_subsystem.app(), QStringLiteral("RTGCTX"));
}

// Actions on the rows

QList<QTreeWidgetItem*> RouteItineraryDlg::uniqueSelectedItems() const
{
    // Leaves out a row when its parent or a higher ancestor is selected too. With a town row and
    // one of its sub-rows selected only the town row remains, so the same edges are not handled
    // twice.
    const QList<QTreeWidgetItem*> selected = m_pRouteItineraryTreeWidget->selectedItems();
    QList<QTreeWidgetItem*> unique;
    for (QTreeWidgetItem* item : selected) {
        bool ancestorSelected = false;
        for (QTreeWidgetItem* up = item->parent(); up && !ancestorSelected; up = up->parent())
            ancestorSelected = up->isSelected();
        if (!ancestorSelected)
            unique << item;
    }
    return unique;
}

// Forgets the id even when the profile is missing or of another type; the cast then gives null and
// nothing is erased.
void RouteItineraryDlg::eraseSelectionHighlight()
{
    if (m_selectionHighlightId == 0)
        return;
    if (auto* highlights = dynamic_cast<bss::ProfileHighlightsUFO*>(m_subsystem.highlightsProfile()))
        highlights->erase(m_selectionHighlightId);
    m_selectionHighlightId = 0;
}

// A highlight removed elsewhere must not be erased again through the remembered id.
void RouteItineraryDlg::highlightDeleted(uint highlightID)
{
    if (highlightID == m_selectionHighlightId)
        m_selectionHighlightId = 0;
}

// Replaces the tab's selection highlight by one made of the selected rows. It is opened with
// highlightStart, filled row by row and finished with highlightEnd; the loop skips problem rows
// with continue, so the end is reached.
void RouteItineraryDlg::highlightSelectedEdgesOnMap()
{
    rtg::Route* route = m_routeId ? m_subsystem.route(m_routeId) : nullptr;
    HighlightsProfile* highlights = m_subsystem.highlightsProfile();
    if (!isVisible() || !route || !highlights)
        return;
    // The old highlight goes first, since m_selectionHighlightId has room for one id.
    eraseSelectionHighlight();
    const unsigned id =
        highlights->highlightStart(L"Routing", (QStringLiteral("Selected maneuvres (") + m_routeName + ')').toStdWString(),
                                   L"maneuvre", true, true, true, false, {}, {});
    // Without a highlight every addition would land on whatever highlight is current.
    if (id == 0) {
        g_log.warning(false, L"Routing: no highlight could be started for the selected manoeuvres");
        return;
    }
    m_selectionHighlightId = id;
    kanagom::tube* store = m_subsystem.app().tube();
    for (QTreeWidgetItem* row : uniqueSelectedItems()) {
        unsigned s = 0, a = 0, b = 0;
        if (!ItineraryRows::edgeRange(row, s, a, b) || s >= route->routeStagesCount())
            continue;
        rtg::RouteStage& stage = route->routeStage(s);
        const std::vector<routing::JoinedEdge>& edges = *stage.edges();
        const unsigned n = static_cast<unsigned>(edges.size());
        std::vector<RtgIds> ids;
        ids.reserve(n);
        // The range includes b and is cut at the stage's end. In a stage of five edges, the range
        // 0 to 4 puts the engine edges of 1, 2 and 3 into ids, while 0 and 4 go by their drawn
        // parts.
        for (unsigned i = a; i <= b && i < n; ++i) {
            if (i > 0 && i + 1 < n) {
                for (const RtgIdsExInfo& engineEdge : edges[i])
                    ids.emplace_back(engineEdge.m_sheet, engineEdge.m_plot, engineEdge.m_entity);
                continue;
            }
            // The route covers only a part of a stage's end edges: their drawn parts show it.
            if (!store)
                continue;
            // In a stage of a single edge, index 0 is both first and last; the first edge's line
            // is used.
            const unsigned lineId = i == 0 ? stage.firstEdgeLineUserObjectID(*store) : stage.lastEdgeLineUserObjectID(*store);
            kanagom::usrObjectLoose filter;
            filter.attr("_id") = lineId;
            const std::vector<kanagom::usrObject> found = store->fetch(filter);
            // The parts count only when exactly one object matches. A line id of 0 is treated as
            // not found, whatever the fetch returned.
            const kanagom::attribute* parts = found.size() == 1 ? found.front().attpc("map_ids_array") : nullptr;
            if (lineId == 0 || !parts || parts->isNull()) {
                g_log.warning(false, L"Routing: the drawn part of edge %u of stage %u was not found", i, s);
                continue;
            }
            highlights->highlight(L"", parts->mpvArray(), id);
        }
        // The whole edges of a row go in together; the drawn end parts were added one at a time
        // above.
        if (!ids.empty())
            highlights->highlight(L"", ids, id);
    }
    highlights->highlightEnd(id);
}

// Records every engine edge of the selected rows in the closed edges profile, one object for each,
// all under the row's label. A hidden tab does nothing.
void RouteItineraryDlg::closeSelectedEdges()
{
    rtg::Route* route = m_routeId ? m_subsystem.route(m_routeId) : nullptr;
    RoutingSubsystem::ClosedEdgesProfile* closed = m_subsystem.rtgClosedEdgesProfile();
    if (!isVisible() || !route)
        return;
    for (QTreeWidgetItem* row : uniqueSelectedItems()) {
        unsigned s = 0, a = 0, b = 0;
        if (!closed || !ItineraryRows::edgeRange(row, s, a, b) || s >= route->routeStagesCount())
            continue;
        // The label falls back from the road's name to its number and then to the town: a row with
        // an empty name and the number "E30" is recorded as "E30".
        QString label = row->text(ItineraryRows::ColName);
        if (label.isEmpty())
            label = row->text(ItineraryRows::ColNumber);
        if (label.isEmpty())
            label = row->text(ItineraryRows::ColTown);
        const std::wstring name = label.toStdWString();
        const std::vector<routing::JoinedEdge>& edges = *route->routeStage(s).edges();
        // Here the end edges of a stage are closed whole, unlike in the highlight, which shows
        // just the part travelled.
        for (unsigned i = a; i <= b && i < edges.size(); ++i)
            for (const RtgIdsExInfo& engineEdge : edges[i]) {
                const char* map = velm::atlasIndex2ID(engineEdge.m_sheet);
                if (!map) {
                    g_log.warning(false, L"Routing: no closed road on map %u, which the atlas does not name",
                                  unsigned(engineEdge.m_sheet));
                    continue;
                }
                // The arguments are triples of name, type and value, ended by nullptr. They pass
                // through a variable argument list with no conversion to the declared type, so the
                // casts to unsigned must match atUint.
                kanagom::usrObject(closed, "name", kanagom::atWstring, name.c_str(), "edge_map_name",
                                   kanagom::atString, map, "edge_parcell_id", kanagom::atUint,
                                   unsigned(engineEdge.m_plot), "edge_edge_id", kanagom::atUint,
                                   unsigned(engineEdge.m_entity), nullptr);
            }
    }
    bss::AnApplication::messageInformation(tr("Routing"), tr("Route closed"), QMessageBox::Ok);
}

void RouteItineraryDlg::completeAllRows()
{
    const std::unique_ptr<ItinerarySource> source = routeSource();
    // The source may be null here, when the tab has no route.
    m_rows->completeAll(source.get());
}

QString RouteItineraryDlg::routeDescriptionText()
{
    // Completed first, since the text is read from the tree's cells.
    completeAllRows();
    return ItineraryRows::descriptionText(*m_pRouteItineraryTreeWidget);
}

void RouteItineraryDlg::copyRouteDescription()
{
    if (!isVisible())
        return;
    // The override cursor is a stack: both handlers fall through to the restore below, so each set
    // is matched.
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    try {
        QApplication::clipboard()->setText(routeDescriptionText(), QClipboard::Clipboard);
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
    QApplication::restoreOverrideCursor();
}

// Printing

bool RouteItineraryDlg::printColumn(unsigned column)
{
    // The edge range is the tab's own bookkeeping, hidden on screen and of no use on paper.
    return column != ItineraryRows::ColType && column != ItineraryRows::ColComment &&
           column != ItineraryRows::ColFromTo;
}

// Indents sub-rows in the town column by a tab, which cellText turns into blanks. Measuring and
// drawing both use this text, so the indent is part of the column's width.
QString RouteItineraryDlg::printText(const QTreeWidgetItem* row, int column) const
{
    return column == ItineraryRows::ColTown && row->parent() ? QLatin1Char('\t') + row->text(column)
                                                              : row->text(column);
}

// Widest text of each column over count rows from the iterator on, and over the header labels. The
// iterator is a copy, so the caller's stays at the first row of the page.
std::vector<int> RouteItineraryDlg::printColumnsWidths(QPainter& painter, QTreeWidgetItemIterator it,
                                                       unsigned count) const
{
    QTreeWidget* tree = m_pRouteItineraryTreeWidget;
    std::vector<int> widths(static_cast<std::size_t>(tree->columnCount()), 0);
    const auto measure = [&](const QString& text) { return cellWidth(painter, text); };
    for (unsigned n = 0; n < count && *it; ++n, ++it)
        for (int c = 0; c < tree->columnCount(); ++c)
            widths[c] = std::max(widths[c], measure(printText(*it, c)));
    for (int c = 0; c < tree->columnCount(); ++c)
        widths[c] = std::max(widths[c], measure(tree->headerItem()->text(c)));
    return widths;
}

// Puts the title at the top margin and the column labels three lines below it; the rows follow
// from the fourth line.
void RouteItineraryDlg::printPageHeader(QPainter& painter, const std::vector<int>& widths, int page, int lineHeight,
                                        int margin, int width) const
{
    const QFont before = painter.font();
    QFont title = before;
    title.setWeight(QFont::Bold);
    // One and a half times the row font, rounded: 8 points give floor(12.5) = 12.
    title.setPointSize(static_cast<int>(std::floor(before.pointSizeF() * 1.5 + 0.5)));
    painter.setFont(title);
    painter.drawText(QRect(margin, margin, width, lineHeight), Qt::TextSingleLine | Qt::TextDontClip,
                     m_routeName + QStringLiteral(" (") + tr("page") + QLatin1Char(' ') + QString::number(page) + ')');
    QFont labels = before;
    labels.setWeight(QFont::Bold);
    painter.setFont(labels);
    QTreeWidgetItem* header = m_pRouteItineraryTreeWidget->headerItem();
    int x = 0;
    for (int c = 0; c < static_cast<int>(widths.size()); ++c) {
        if (!printColumn(static_cast<unsigned>(c)))
            continue;
        drawCell(painter, margin + x, margin + 3 * lineHeight, header->text(c));
        // The same step as for the rows in printRouteDescription; the two must change together or
        // the labels no longer stand over their columns.
        x += widths[c] + margin / 2;
    }
    // The rows are drawn with the same painter, so their font has to come back.
    painter.setFont(before);
}

// Returns false only when the painter cannot start on the printer. An exception while drawing is
// reported and the result is still true.
bool RouteItineraryDlg::printRouteDescription(QPrinter& printer)
{
    // The origin is then the corner of the paper, not of the printable area, which is why the
    // margin is added by hand to each position.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) {
        bss::AnApplication::messageWarning(tr("Routing"), tr("Failed to initialize printer."), QMessageBox::Ok);
        return false;
    }
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    try {
        completeAllRows();
        QFont font = m_pRouteItineraryTreeWidget->font();
        font.setPointSize(8);
        painter.setFont(font);
        // In printer dots: at 600 dots per inch, floor(236.22) = 236.
        const int margin = static_cast<int>(std::floor(printer.logicalDpiY() * 0.3937007874015748));
        // Measured with the painter's font on the printer. At least 1, because the next lines
        // divide by it.
        const int lineHeight = std::max(1, painter.fontMetrics().lineSpacing());
        const int pageHeight = printer.height();
        const int linesPerPage = (pageHeight - 2 * margin) / lineHeight;
        const int width = printer.width() - 2 * margin;
        // A page takes rows while their top lies above the bottom margin: up to three lines fewer
        // than it holds. All of them are measured, so that none runs into the next column.
        const unsigned rowsMeasured = static_cast<unsigned>(std::max(1, linesPerPage - 3));
        QTreeWidgetItemIterator it(m_pRouteItineraryTreeWidget);
        int page = 1;
        std::vector<int> widths = printColumnsWidths(painter, it, rowsMeasured);
        printPageHeader(painter, widths, page, lineHeight, margin, width);
        // Counted from the top margin, which is added when drawing.
        int y = 4 * lineHeight;
        for (; *it; ++it) {
            // With a page height of 1000, a margin of 50 and lines of 20, rows stand at y = 80 to
            // 900, which makes 42; linesPerPage is 45, and 45 - 3 rows were measured.
            if (y + margin > pageHeight - margin) {
                printer.newPage();
                // Measured anew from the current row, so the column positions may differ from page
                // to page.
                widths = printColumnsWidths(painter, it, rowsMeasured);
                printPageHeader(painter, widths, ++page, lineHeight, margin, width);
                y = 4 * lineHeight;
            }
            int x = 0;
            for (int c = 0; c < static_cast<int>(widths.size()); ++c) {
                if (!printColumn(static_cast<unsigned>(c)))
                    continue;
                drawCell(painter, margin + x, margin + y, printText(*it, c));
                x += widths[c] + margin / 2;
            }
            y += lineHeight;
        }
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
    // Ends the print job, after an exception too, while the caller's printer still exists.
    painter.end();
    QApplication::restoreOverrideCursor();
    return true;
}

void RouteItineraryDlg::printRouteDescription()
{
    // Runs as a slot of the button, so exceptions are reported here and do not pass into Qt's
    // event handling. Leaving the dialog without accepting prints nothing.
    try {
        QPrinter printer(QPrinter::HighResolution);
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        printRouteDescription(printer);
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
}

} // namespace rtg_qt
