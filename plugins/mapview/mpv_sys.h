#pragma once

// The map view subsystem ("MPVSYS"): the face through which the program and the other plug-ins
// talk to the map windows. What they ask arrives as slots, what the map view tells leaves as
// signals; circuits connect both by their signature texts, which are therefore written exactly
// as the circuit document names them. The windows report through MpvOperator, which this
// subsystem implements.
//
// The slots that answer through reference or pointer arguments (the cbk slots and tourExists)
// need direct connections, and the touched record of viewTouched is valid during the emission
// only.

#include "plugins/mapview/chartpane_export.h"
#include "plugins/mapview/mpv_operator.h"

#include "bss/a_subsystem.h"
#include "bss/block_state.h"
#include "bss/map_signal_types.h"
#include "common/geometry/vector_c.h"
#include "ptolemaios/tour.h"

#include <QPixmap>
#include <QPointer>
#include <QSize>

#include <memory>

class DataCoreQt;
class MpvMeatHolder;
class QMdiArea;
class QMenu;
class ViewList;

namespace magma {
class MeatHolder;
}
// The information bubble asks for the content under the base class's plain name.
using magma::MeatHolder;

class CHARTPANE_EXPORT MpvSys : public bss::ASubsystem, public MpvOperator {
    Q_OBJECT

public:
    explicit MpvSys(bss::AnApplication& application);
    ~MpvSys() override;

    MpvMeatHolder& meatHolder() const;
    ViewList& viewList() const;
    DataCoreQt& dataCore() const { return *m_pDataCore; }

    // MpvOperator
    void showMessage(const QString& text, bool coordinates) override;
    void emitMouseEvent(mapview::ViewMouseEvent event, const MouseInfo& info) override;
    void emitShapeCreated(const QString& target, const geometry::VectorC& shape, mapview::MouseActionMode action) override;
    void emitMouseSelection(const QString& target, const std::vector<MpvIdsEx>& entities) override;
    void emitMousePosition(const QString& target, const TmPoint<int>& earth) override;
    void emitTouched(const int* params) override;
    void emitCursorMode(mapview::MouseOperationMode operation) override;
    void emitViewListChanged(bool windowsLeft) override;
    void endFullScreen() override;
    void populateContextMenu(mapview::ContextMenuType type, const MouseInfo* info) override;

signals:
    void cbkGetActiveWidget(QWidget*& pWidget);
    void cbkGetMapViewParent(QMdiArea*& pWidget);
    void coordinatesSetMenu(bool toggle);
    void compassSetMenu(bool toggle);
    void isMapView(bool toggle);
    void synchroniseOverview();
    void appendUserObjectsMenu(QMenu& menuContext, vector<MpvIdsEx> entities);
    void toggleFullScreen(bool toggle);
    void changeCursorMode(QString name);
    void viewTouched(const int* params);
    void mouseLselection(vector<MpvIdsEx> entities);
    void mouseRselection(vector<MpvIdsEx> entities);
    void mouseStopInfo(MpvIdsEx entity);
    void mouseTourSelection(ptolemaios::PositionInfo info);
    void mouseLclick(Point32bit screen, Point32bit earth);
    void mouseRclick(Point32bit screen, Point32bit earth);
    void mouseLdoubleclick(Point32bit screen, Point32bit earth);
    void mouseRdoubleclick(Point32bit screen, Point32bit earth);
    void shapeCreated(QString target, geometry::VectorC selection, QString type);
    void mouseSelection(QString target, vector<MpvIdsEx> entities);
    void mousePosition(QString target, Point32bit earth);

public slots:
    void cbkSynchroniseData(MpvMeatHolder*& pMh);
    void cbkSynchroniseData(MeatHolder*& pMh);
    void tieBaseShutDown() override;
    void xmlDocumentsChanged(bool acmChanged, bool sfsChanged, bool mapChanged) override;
    void coordinatesSending(bool toggle);
    void compassSending(bool toggle);
    void createView();
    void destroyView();
    void activateView(const QWidget* pView);
    void setBlockState(BlockState state);
    void cbkViewParam(Point32bit* pCenter, int* pZoom, int* pRotation);
    void cbkViewSize(QString type, QSize& size);
    void cbkViewPixmap(QPixmap& pixmap, const QSize* pSize);
    void cbkViewTest(Point32bit position, int& result);
    void cbkViewTest(std::vector<Point32bit> coordinates, bool testAllPoints, int& result);
    void adaptView(Point32bit center, int zoom, int rotation);
    void adaptView(Rect32bit geoRectangle, bool canZoomIn = true);
    void adaptView(Point32bit position, int percent, bool bCentered, bool bFixed);
    void viewMoveUp();
    void viewMoveDown();
    void viewMoveLeft();
    void viewMoveRight();
    void viewZoomIn();
    void viewZoomOut();
    void viewZoomDetail();
    void viewZoomOverview();
    void viewRotateNorthUp();
    void setCursorMode(QString type);
    void copyMouseContextMenu();
    void tourCreate(uint tourCode);
    void tourDelete(uint tourCode);
    void tourExists(uint tourCode, bool& exists);
    void tourMovePosition(uint tourCode, ptolemaios::Position position);
    void tourMovePosition(uint tourCode, std::vector<ptolemaios::Position> positions);
    void tourSetParam(uint tourCode, QString parName, QString parValue);
    void startMeasuration(QString type);
    void createShape(QString target, QString type);
    void getMouseSelection(QString target);
    void getMousePosition(QString target);

protected slots:
    void pimDialogClosed(QObject* pObject);

private:
    void writeFlag(const wchar_t* key, bool on);

    std::unique_ptr<DataCoreQt> m_pDataCore;
    QPointer<QWidget> m_pSettingsPage;
};
