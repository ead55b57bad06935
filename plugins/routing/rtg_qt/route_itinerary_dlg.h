#pragma once

// The itinerary tab of one route: a row for the departure, rows for the roads driven (consecutive
// edges of one road merged), a row per waypoint and one for the destination, with lengths and
// times. It announces the route to the routes summary through the circuit "ROUTING-CIR", where it
// registers itself as "RTGSYS-OUTPUTTAB", highlights the route on the map, and deletes the route
// from the core when it closes.

#include "rtg_qt/rtg_qt_export.h"
#include "rtg_qt/rtg_qt_types.h"

#include "bss/block_state.h"
#include "bss/map_signal_types.h"

#include <QWidget>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace rtg_qt {

class RoutingSubsystem;

class RTG_QT_EXPORT RouteItineraryDlg : public QWidget {
    Q_OBJECT

public:
    explicit RouteItineraryDlg(RoutingSubsystem& subsystem, QWidget* parent = nullptr);
    ~RouteItineraryDlg() override;

    // Builds the rows of the route; false when the route does not exist or the build was
    // cancelled through the request's progress dialog.
    bool showRouteDescription(unsigned routeID, const QString& name, routing::ARouting::OptimizationMode mode,
                              bool withProgress);
    bool highlightRouteOnMap(bool bShow, bool bAllowViewChange);

    unsigned routeId() const { return m_routeId; }
    const QString& routeName() const { return m_routeName; }
    QTreeWidget* m_pItineraryTreeWidget = nullptr;
    QLabel* m_pRouteLabel = nullptr;

signals:
    void newRoute(const QString& name, routing::ARouting::OptimizationMode optimization, uint length, uint time,
                  double litres, uint routeID);
    void newRoute(const QString& name);
    void routeDeleted(uint routeID);
    void routeDeleted(const QString& name);
    void setBlockState(BlockState);

public slots:
    void unitsSystemChanged();
    void showRouteOnMap();
    void hideRouteOnMap();
    void highlightRouteOnMap(uint routeID, bool bHighlight);
    void deleteRoute(uint routeID);
    void routeCoordinates(const QString& routeName, vector<Point32bit>& coordinates);

private:
    RoutingSubsystem& m_subsystem;
    unsigned m_routeId = 0;
    QString m_routeName;
    routing::ARouting::OptimizationMode m_mode = routing::ARouting::omUndefined;
};

} // namespace rtg_qt
