#pragma once

// The itinerary tab of one route: a turn-by-turn table with rows for the route start, each
// manoeuvre (split into sub-rows where the road changes), each waypoint and border crossing and
// the route end. It announces the route to the routes summary through the circuit
// "ROUTING-CIR", where it registers itself as "RTGSYS-OUTPUTTAB", highlights the route or the
// selected manoeuvres on the map, closes the roads of selected rows, copies and prints the
// itinerary, and deletes the route from the core when it closes.

#include "rtg_qt/rtg_qt_export.h"
#include "rtg_qt/rtg_qt_types.h"

#include "bss/block_state.h"
#include "bss/map_signal_types.h"

#include <QList>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QPainter;
class QPrinter;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QTreeWidgetItemIterator;

namespace rtg_qt {

class ItineraryRows;
class ItinerarySource;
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

    unsigned currentRouteID() const { return m_routeId; }
    QString currentRouteName() const { return m_routeName; }

    // The whole itinerary as text: a line per row, eleven fields, a tab before a sub-row.
    QString routeDescriptionText();
    // Prints the itinerary on a printer that is set up already; false when painting could not
    // begin (the user was told).
    bool printRouteDescription(QPrinter& printer);
    QList<QTreeWidgetItem*> uniqueSelectedItems() const;
    static bool printColumn(unsigned column);

    QLabel* m_pRouteInfoTextLabel = nullptr;
    QPushButton* m_pMapToolButton = nullptr;
    QPushButton* m_pClearMapToolButton = nullptr;
    QPushButton* m_pCopyToClipboardToolButton = nullptr;
    QPushButton* m_pPrintToolButton = nullptr;
    QPushButton* m_pCloseTabToolButton = nullptr;
    QTreeWidget* m_pRouteItineraryTreeWidget = nullptr;

signals:
    void setBlockState(BlockState);
    void newRoute(const QString& name, routing::ARouting::OptimizationMode optimization, uint length, uint time,
                  double litres, uint routeID);
    void newRoute(const QString& name);
    void routeDeleted(uint routeID);
    void routeDeleted(const QString& name);

public slots:
    void close();
    void unitsSystemChanged();
    void deleteRoute(uint routeID);
    void showRouteOnMap();
    void hideRouteOnMap();
    void highlightRouteOnMap(uint routeID, bool bHighlight);
    void highlightSelectedEdgesOnMap();
    void highlightDeleted(uint highlightID);
    void closeSelectedEdges();
    void copyRouteDescription();
    void printRouteDescription();
    void routeCoordinates(const QString& routeName, vector<Point32bit>& coordinates);

protected slots:
    void showContextMenu(const QPoint& position);
    void activateDefaultAction(QTreeWidgetItem* pItem);

private:
    // The rows over the current route; null source when the route is gone.
    std::unique_ptr<ItinerarySource> routeSource() const;
    void completeAllRows();
    QString printText(const QTreeWidgetItem* row, int column) const;
    std::vector<int> printColumnsWidths(QPainter& painter, QTreeWidgetItemIterator it, unsigned count) const;
    void printPageHeader(QPainter& painter, const std::vector<int>& widths, int page, int lineHeight, int margin,
                         int width) const;
    void eraseSelectionHighlight();

    RoutingSubsystem& m_subsystem;
    std::unique_ptr<ItineraryRows> m_rows;
    unsigned m_routeId = 0;
    QString m_routeName;
    routing::ARouting::OptimizationMode m_mode = routing::ARouting::omUndefined;
    unsigned m_selectionHighlightId = 0;
};

} // namespace rtg_qt
