#pragma once

// The routing input panel: the routing points of the current set in route order, the named sets
// of points, the vehicle profile and optimisation mode, and the button that computes the route.
// It keeps no copy of the points: the list is rebuilt from the object store after every change,
// and every rebuild writes the routing points file. It registers itself in the circuit
// "ROUTING-CIR" as "RTGSYS-INPUTTAB".

#include "rtg_qt/rtg_qt_export.h"

#include "routing/vehicles_profile.h"

#include "bss/block_state.h"
#include "bss/map_signal_types.h"
#include "kanagom/usr_object.h"

#include <QHash>
#include <QWidget>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;
class UserEntityCoreProfile;

namespace rtg_qt {

class RoutingSubsystem;

class RTG_QT_EXPORT RoutingDlg : public QWidget {
    Q_OBJECT

public:
    RoutingDlg(RoutingSubsystem& subsystem, QWidget* parent);
    ~RoutingDlg() override;

    void initialize();
    void loadVehicleProfiles();
    bool useGpsPosition() const;

    QTreeWidget* m_pRoutingPointsTreeWidget = nullptr;
    QComboBox* m_pRoutingPointsSetsComboBox = nullptr;
    QPushButton* m_pSaveSetPushButton = nullptr;
    QPushButton* m_pDeleteSetPushButton = nullptr;
    QCheckBox* m_pUseGpsPositionAsDepartureCheckBox = nullptr;
    QPushButton* m_pSelectOnMapPushButton = nullptr;
    QPushButton* m_pMoveUpPushButton = nullptr;
    QPushButton* m_pOptimizeWaypointsPushButton = nullptr;
    QPushButton* m_pSelectAllPushButton = nullptr;
    QPushButton* m_pMoveDownPushButton = nullptr;
    QPushButton* m_pReverseRoutePushButton = nullptr;
    QPushButton* m_pDeletePushButton = nullptr;
    QComboBox* m_pVehicleProfilesComboBox = nullptr;
    QComboBox* m_pOptimizationModesComboBox = nullptr;
    QPushButton* m_pFindRoutePushButton = nullptr;

signals:
    void userObjectChanged(const string& profileName, uint userObjectID, bool bAdded, bool bDeleted);
    void userObjectsChanged(UserEntityCoreProfile* pProfile);
    void setRtgSelectAllRtgPointsEnabled(bool bEnable);
    void setMoveSelectedRoutingPointsUpEnabled(bool bEnable);
    void setMoveSelectedRoutingPointsDownEnabled(bool bEnable);
    void setRtgWaypointTurnBackEnabled(bool bEnable);
    void setRtgWaypointTurnBackOn(bool bOn);
    void setRtgOptimizeWaypointsEnabled(bool bEnable);
    void setRtgRouteBackEnabled(bool bEnable);
    void setBlockState(BlockState);
    void canComputeRoute(bool bEnable);

public slots:
    void getRtgPointsSets(QStringList& setsNames, bool bMustHaveDestination);
    void getRtgPointsSet(const QString& name, bool bDeparture, bool bWaypoints, bool bDestination,
                         std::vector<kanagom::usrObject>& rtgPoints);
    void userObjectEdited(const string& profileName, uint rtgPointID, bool bAdded, bool bDeleted);
    void setUseGPSPositionAsRouteDeparture(bool bOn);
    void selectAllRoutingPoints();
    void deleteSelectedRoutingPoints();
    void moveSelectedRoutingPointsUp();
    void moveSelectedRoutingPointsDown();
    void reverseRoute();
    void optimizeWaypoints();
    void enableRtgWaypointTurnBack(bool bEnable);
    uint findRoute();

protected slots:
    void vehicleTypeChanged();
    void saveRtgPointsSet();
    void deleteRtgPointsSet(const std::wstring& setName);
    void deleteRtgPointsSet();
    void activateRtgPointsSet(const QString& rtgPointsSetName);
    void updateRoutingPointsList();
    void updateRoutingActions();
    void showContextMenu(const QPoint& position);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildForm();
    routing::VehiclesProfile currentVehicleProfile() const;
    std::vector<unsigned> selectedIds() const;
    void moveSelected(const char* action, bool lastFirst);
    void warn(const QString& text) const;

    // The optimisation box shows the mode of the vehicle chosen: its own when its profile fixes one,
    // else the one chosen for it last (kept across starts), else the stored one.
    void showVehicleOptimization();
    void optimizationChosen();

    RoutingSubsystem* m_pSubsystem;
    QMenu* m_pSelectOnMapMenu = nullptr;
    // The mode chosen for each vehicle whose profile leaves it free (by the vehicle box's data), and
    // the stored one that a vehicle without a choice of its own starts with.
    QHash<QString, int> m_chosenModes;
    int m_freeMode = -1;
};

} // namespace rtg_qt
