#pragma once

// The routes summary tab: one row per route shown, with its optimisation mode, length, time, fuel
// estimate and cost. It keeps no list of its own: the rows are its state. It registers itself in
// the circuit "ROUTING-CIR" as "RTGSYS-SUMMARYOUTPUTTAB", where the itinerary tabs' signals reach it.

#include "rtg_qt/rtg_qt_export.h"
#include "rtg_qt/rtg_qt_types.h"

#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;
class QPushButton;

namespace rtg_qt {

class RoutingSubsystem;

class RTG_QT_EXPORT RoutesSummaryDlg : public QWidget {
    Q_OBJECT

public:
    enum Column { ColRoute, ColType, ColLength, ColTime, ColConsumption, ColCosts, ColId, ColMetres };

    explicit RoutesSummaryDlg(RoutingSubsystem& subsystem, QWidget* parent = nullptr);

    // Makes the name differ from every route name of the rows: "%1 (%2)" with 2, 3, ...
    void makeRouteNameUnique(QString& name) const;
    bool isRouteNameUnique(const QString& name) const;

    QTreeWidget* m_pRoutesSummaryTreeWidget = nullptr;
    QPushButton* m_pMapToolButton = nullptr;
    QPushButton* m_pClearMapToolButton = nullptr;

signals:
    void highlightRouteOnMap(uint routeID, bool bHighlight);
    void deleteRoute(uint routeID);

public slots:
    void deleteSelectedRoute();
    void newRoute(const QString& name, routing::ARouting::OptimizationMode optimization, uint length, uint time,
                  double litres, uint routeID);
    void routeDeleted(uint routeID);
    void unitsSystemChanged();

protected slots:
    void showContextMenu(const QPoint& position);
    void activateDefaultAction(QTreeWidgetItem* pItem);
    void highlightRouteOnMap();
    void highlightRouteOnMap(QTreeWidgetItem* pItem);
    void unhighlightRouteOnMap();

private:
    // The route id of the first selected row; 0 without one.
    uint selectedRouteId() const;

    RoutingSubsystem& m_subsystem;
};

} // namespace rtg_qt
