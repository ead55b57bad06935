#include "rtg_qt/route_itinerary_dlg.h"

#include "rtg_qt/routing_subsystem.h"

#include "rtg/route.h"
#include "rtg/route_edge_info.h"

#include "app/circuit.h"
#include "bss/an_application.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressDialog>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace rtg_qt {

namespace {

enum Column { ColInstruction, ColName, ColLength, ColTime, ColDistance, ColTotalTime };

// The urban bit of an edge's flag word.
constexpr std::uint32_t kUrban = 1u << 15;

} // namespace

RouteItineraryDlg::RouteItineraryDlg(RoutingSubsystem& subsystem, QWidget* parent) : QWidget(parent), m_subsystem(subsystem)
{
    setObjectName(QStringLiteral("RouteItineraryDlg"));
    setWindowIcon(QApplication::windowIcon());
    auto* vbox = new QVBoxLayout(this);
    vbox->setContentsMargins(4, 4, 4, 4);
    vbox->setSpacing(2);
    m_pRouteLabel = new QLabel(this);
    m_pRouteLabel->setObjectName(QStringLiteral("m_pRouteLabel"));
    vbox->addWidget(m_pRouteLabel);
    m_pItineraryTreeWidget = new QTreeWidget(this);
    m_pItineraryTreeWidget->setObjectName(QStringLiteral("m_pItineraryTreeWidget"));
    m_pItineraryTreeWidget->setColumnCount(6);
    m_pItineraryTreeWidget->setHeaderLabels(
        {tr("Instruction"), tr("Name"), tr("Length"), tr("Time"), tr("Distance"), tr("Total time")});
    m_pItineraryTreeWidget->setRootIsDecorated(false);
    m_pItineraryTreeWidget->header()->setSectionResizeMode(QHeaderView::Interactive);
    vbox->addWidget(m_pItineraryTreeWidget);
    if (app::Circuit* circuit = subsystem.app().wires().value(QStringLiteral("ROUTING-CIR")))
        circuit->connectExternalObject(QStringLiteral("RTGSYS-OUTPUTTAB"), this);
}

RouteItineraryDlg::~RouteItineraryDlg()
{
    m_pItineraryTreeWidget->clear();
    if (m_routeId != 0) {
        emit routeDeleted(m_routeId);
        emit routeDeleted(m_routeName);
    }
    emit setBlockState(33);
    m_subsystem.deleteRoute(m_routeId);
    m_routeId = 0;
    emit setBlockState(32);
}

bool RouteItineraryDlg::showRouteDescription(unsigned routeID, const QString& name,
                                             routing::ARouting::OptimizationMode mode, bool withProgress)
{
    rtg::Route* route = m_subsystem.route(routeID);
    if (!route)
        return false;
    const unsigned heldId = m_routeId;
    QTreeWidget* tree = m_pItineraryTreeWidget;
    tree->setUpdatesEnabled(false);
    if (routeID != m_routeId && m_routeId != 0) {
        emit routeDeleted(m_routeId);
        emit routeDeleted(m_routeName);
    }
    tree->clear();
    m_routeId = 0;
    m_pRouteLabel->setText(name + QStringLiteral(" (") + RoutingSubsystem::optimizationModeName(mode) + ')');

    const auto cancelled = [&] {
        return withProgress && m_subsystem.progressDlg() && m_subsystem.progressDlg()->wasCanceled();
    };
    const auto distanceText = [&](double metres) { return QString::fromStdWString(m_subsystem.formatDistance(metres, 2)); };
    const auto addRow = [&](const QString& instruction, const QString& road, double length, double seconds,
                            double distance, double total) {
        new QTreeWidgetItem(tree, {instruction, road, distanceText(length),
                                   length > 0 ? RoutingSubsystem::formatTime(static_cast<unsigned>(seconds), true) : QString(),
                                   distanceText(distance), RoutingSubsystem::formatTime(static_cast<unsigned>(total), false)});
    };
    const auto pointName = [](const std::wstring& text) {
        return text.empty() ? RouteItineraryDlg::tr("N/A") : QString::fromStdWString(text);
    };

    double distance = 0, time = 0, litres = 0;
    addRow(tr("Start"), pointName(route->fromName()), 0, 0, 0, 0);
    const QPointer<RouteItineraryDlg> alive(this);
    for (unsigned s = 0; s < route->routeStagesCount() && !cancelled(); ++s) {
        const std::vector<routing::JoinedEdge>& edges = *route->routeStage(s).edges();
        QString road;
        double roadLength = 0, roadTime = 0;
        bool open = false;
        const auto finishRoad = [&] {
            if (open)
                addRow(tr("Drive"), road.isEmpty() ? tr("N/A") : road, roadLength, roadTime, distance, time);
            open = false;
            roadLength = roadTime = 0;
        };
        for (unsigned w = 0; w < edges.size(); ++w) {
            if (cancelled())
                break;
            if (withProgress && w % 10 == 0) {
                QCoreApplication::processEvents();
                if (!alive)
                    return false;
            }
            rtg::RouteEdgeInfo* info = route->routeEdgeInfo(rtg::RouteEdge(route, s, w));
            if (!info)
                continue;
            const QString name = QString::fromStdWString(info->edgeRoadName());
            if (open && name != road)
                finishRoad();
            road = name;
            open = true;
            const double metres = info->length(), seconds = info->msTime() / 1000.0;
            roadLength += metres;
            roadTime += seconds;
            distance += metres;
            time += seconds;
            litres += metres *
                      (info->flags().has(kUrban) ? m_subsystem.consumptionUrban() : m_subsystem.consumptionExtraUrban()) /
                      100000;
        }
        finishRoad();
        if (s + 1 == route->routeStagesCount())
            addRow(tr("Arrive"), pointName(route->toName()), 0, 0, distance, time);
        else
            addRow(tr("Waypoint"), pointName(route->routeStage(s + 1).fromName()), 0, 0, distance, time);
        if (withProgress) {
            if (QProgressDialog* progress = m_subsystem.progressDlg())
                progress->setValue(progress->value() + 1);
            QCoreApplication::processEvents();
            if (!alive)
                return false;
        }
    }
    tree->setUpdatesEnabled(true);
    if (cancelled())
        return false;
    for (int c = 0; c < tree->columnCount(); ++c)
        tree->resizeColumnToContents(c);
    m_routeId = routeID;
    m_routeName = name;
    m_mode = mode;
    if (routeID != heldId) {
        emit newRoute(name, mode, route->length(), route->time(), litres, routeID);
        emit newRoute(name);
    }
    return true;
}

bool RouteItineraryDlg::highlightRouteOnMap(bool bShow, bool bAllowViewChange)
{
    rtg::Route* route = m_routeId ? m_subsystem.route(m_routeId) : nullptr;
    if (!route)
        return false;
    if (!bShow)
        return route->unhighlight();
    return route->highlight(tr("Routing").toStdWString(), m_routeName.toStdWString(), L"wholeRoute", bAllowViewChange);
}

void RouteItineraryDlg::unitsSystemChanged()
{
    if (m_routeId)
        showRouteDescription(m_routeId, m_routeName, m_mode, false);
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

void RouteItineraryDlg::deleteRoute(uint routeID)
{
    if (routeID == m_routeId && m_routeId != 0)
        deleteLater();
}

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

} // namespace rtg_qt
