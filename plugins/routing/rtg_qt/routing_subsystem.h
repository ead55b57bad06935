#pragma once

// The routing subsystem ("RTGSYS"): the route computation core joined to the application. It
// takes routing points from map positions, from database-search results and from the user's own
// objects through slots that the circuit wires by name, closes roads for routing, keeps the
// routing points and closed roads with the atlas, and runs route requests: the search runs in the
// GUI thread under a modal progress dialog whose Cancel the search's break hook reads, and each
// route found gets an itinerary tab, a row of the routes summary and a highlight on the map.
//
// While a request runs, events are processed (the search's break hook, the progress steps), so
// the slots can be entered again: a second request is refused until the first has returned.
// The question signals (translateMpv and the two GPS ones) need direct connections.

#include "rtg_qt/rtg_qt_export.h"

#include "rtg/rtg_core.h"
#include "routing/a_routing.h"

#include "bss/a_subsystem.h"
#include "bss/block_state.h"
#include "bss/map_signal_types.h"
#include "common/filedriver/file_path.h"
#include "common/gps_data.h"
#include "kanagom/map_values.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <map>
#include <string>
#include <vector>

class QProgressDialog;
class QWidget;
class UserEntityCoreProfile;
class profileRtgClosedEdges;
template <typename P, typename Owner> class UfoProfile;

namespace rtg_qt {

class RoutingDlg;
class RoutesSummaryDlg;

class RTG_QT_EXPORT RoutingSubsystem : public bss::ASubsystem, public rtg::RtgCore {
    Q_OBJECT

public:
    using ClosedEdgesProfile = UfoProfile<profileRtgClosedEdges, RoutingSubsystem>;

    RoutingSubsystem(bss::AnApplication& application, const AtlasComposer& atlas);
    ~RoutingSubsystem() override;

    // Texts are translated in the context of the class with its namespace.
    static QString trUtf8(const char* text, const char* disambiguation = nullptr, int n = -1)
    {
        return tr(text, disambiguation, n);
    }

    void init() override;
    void free() override;
    void dependencies(QStringList& first, QStringList& second) override;

    // The route through the points of the set in route order (positioned points only); 0 when
    // none was made.
    unsigned findRoute(const routing::VehiclesProfile& profile, const std::wstring& setName);
    // The route through the points: the GPS position or the home point completes them, the search
    // runs under the progress dialog, the result gets its tabs. 0 when no route came out, when
    // the user cancelled, or when another request is running.
    unsigned findRoute(const std::vector<kanagom::usrObject>& points, const routing::VehiclesProfile& profile);
    bool requestRunning() const { return m_requestRunning; }
    // Deletes the subsystem, or, while a route request runs below the caller, once it has
    // returned.
    void destroyWhenIdle();

    std::wstring formatDistance(double metres, unsigned decimals) const;
    // "Failed to find the route.", and why when the ends of a stage lie in parts of the network
    // that the vehicle cannot join (the points of the request, in route order).
    QString routeFailureText(const std::vector<kanagom::usrObject>& points, const routing::VehiclesProfile& profile) const;
    static QString formatTime(unsigned seconds, bool bShowSeconds);
    static QString optimizationModeName(routing::ARouting::OptimizationMode mode);

    filedriver::FilePath vehiclesProfilesFilePath() const;
    ClosedEdgesProfile* rtgClosedEdgesProfile() const { return m_pRtgClosedEdgesProfile; }
    // The highlight that draws the closed roads on the map; 0 while none is drawn.
    unsigned closedRoadsHighlightId() const { return m_closedRoadsHighlightId; }

    RoutingDlg* inputDlg() const { return m_pRtgInputDlg; }
    RoutesSummaryDlg* summaryDlg() const { return m_pRoutesSummaryDlg; }
    const std::map<unsigned, QWidget*>& routeTabs() const { return m_routeTabs; }
    QProgressDialog* progressDlg() const { return m_pProgressDlg; }
    int maxResultTabs() const { return m_maxResultTabs; }
    double consumptionUrban() const { return m_consumptionUrban; }
    double consumptionExtraUrban() const { return m_consumptionExtraUrban; }
    double fuelCost() const { return m_fuelCost; }

    // The routing point of that type at a map position (y, x): snapped to the nearest road,
    // after the restricted-area question when ask is set. False when no point was made.
    bool setRtgPointMPV(const char* type, int y, int x, const std::wstring& name, const std::wstring& description,
                        const std::wstring& setName, bool activate, bool ask);

signals:
    void setBlockState(BlockState);
    void isRTGInputDlg(bool);
    void setCopyUserObjectAsRtgDepartureEnabled(bool bEnable);
    void setCopyUserObjectAsRtgWaypointEnabled(bool bEnable);
    void setCopyUserObjectAsRtgDestinationEnabled(bool bEnable);
    void setCopyUserObjectAsRtgHomePointEnabled(bool bEnable);
    void setUseGPSPositionAsRouteDeparture(bool bUse);
    void closeForRoutingEnabledMPV(bool bEnable);
    void translateMpv(MpvIds mpvIds, QString& objectName, QString& objectType, QString& objectDescription,
                      int& mapTypeID, int& mapObjectID);
    void userObjectChanged(const string& profileName, uint userObjectID, bool bAdded, bool bDeleted);
    void userObjectsChanged(UserEntityCoreProfile* pProfile);
    void startGPS();
    void callbackIsGPSTracking(bool& bTracking);
    void callbackGetLastKnownGPSData(gps::GpsData& gpsData);

public slots:
    void xmlDocumentsChanged(bool acmChanged, bool sfsChanged, bool mapChanged) override;
    void activateRtgInputDlg();
    void getSettingsWidgets() override;
    void getUserObjectsCopyMenus() override;

    void setDepartureMPV(const QString& wireName, const Point32bit& position);
    void setWaypointMPV(const QString& wireName, const Point32bit& position);
    void setDestinationMPV(const QString& wireName, const Point32bit& position, bool bSkipComputeRoute);
    void setDestinationMPV(const QString& wireName, const Point32bit& position);
    void setHomePointMPV(const QString& wireName, const Point32bit& position);

    void setDepartureDBS(const QString& wireName, const QStringList& objectsNames, const vector<uint>& dbsObjectData);
    void setWaypointDBS(const QString& wireName, const QStringList& objectsNames, const vector<uint>& dbsObjectData);
    void setDestinationDBS(const QString& wireName, const QStringList& objectsNames, const vector<uint>& dbsObjectData,
                           bool bSkipComputeRoute);
    void setDestinationDBS(const QString& wireName, const QStringList& objectsNames, const vector<uint>& dbsObjectData);
    void setHomePointDBS(const QString& wireName, const QStringList& objectsNames, const vector<uint>& dbsObjectData);

    void copyUserObjectAsRtgDeparture();
    void copyUserObjectAsRtgWaypoint();
    void copyUserObjectAsRtgDestination();
    void copyUserObjectAsRtgHomePoint();
    void copySingleUserObjectAsRtgPoint(const char* rtgPointType, uint id);

    void homePointExists(bool& bExists);
    void destinationPointExists(bool& bExists);

    void closeEdgeDBS(const QString& wireName, const QStringList& objectsNames, const vector<uint>& dbsObjectsData);
    void mpvRselection(const vector<MpvIdsEx>& entities);
    void closeEdgeMPV();

protected slots:
    void widgetClosed(QObject* pWidget);

private slots:
    void waitForGPSToStart();

protected:
    virtual void loadSettings();
    virtual void routingPointChanged(const char* /*type*/) {}

    profileRtgPoint* createRoutingPointsProfile() override;
    bool rtgBreakProgress() override;
    void routeStageFoundProgress() const override;

    void wait(unsigned milliseconds);

private:
    void setRtgPointDBS(const char* type, const vector<uint>& data, const QStringList& names,
                        const std::wstring& setName, bool activate);
    bool userRtgPointAck(const RtgIds& edge, bool ask, bool* restricted);
    void copyUserObjectAsRtgPoint(const char* type);
    void copyOneUserObject(const kanagom::usrObject& object, const char* type);
    void computeRouteAfterDestination(const QString& wireName, bool bSkipComputeRoute, bool mapPosition);
    unsigned runRequest(const std::vector<kanagom::usrObject>& points, const routing::VehiclesProfile& profile);
    bool progressCancelled() const;
    // The part of free() that waited for the running request.
    void finishFree();
    std::wstring closedEdgesFolder() const;
    void warn(const QString& text) const;
    // The closed roads are drawn as one highlight, made again once the changes of a batch are in.
    void scheduleClosedRoadsDrawing();
    void drawClosedRoads();
    void eraseClosedRoadsDrawing();

    ClosedEdgesProfile* m_pRtgClosedEdgesProfile = nullptr;
    RoutingDlg* m_pRtgInputDlg = nullptr;
    int m_maxResultTabs = 0;
    std::map<unsigned, QWidget*> m_routeTabs;
    RoutesSummaryDlg* m_pRoutesSummaryDlg = nullptr;
    QWidget* m_pSettingsDlg = nullptr;
    bool m_bDocumentsLoaded = false;
    MpvIds m_closeEdgeIds{0, 65535, 0, 0};
    double m_consumptionUrban = 0;
    double m_consumptionExtraUrban = 0;
    double m_fuelCost = 0;
    bool m_bWaitOver = false;
    unsigned m_closedRoadsHighlightId = 0;
    bool m_closedRoadsDrawingDue = false;
    QProgressDialog* m_pProgressDlg = nullptr;
    // Set while a request runs, from its start to its return.
    bool m_requestRunning = false;
    // free() came while a request ran; the subsystem's deletion came too.
    bool m_freePending = false;
    bool m_deletePending = false;
};

} // namespace rtg_qt
