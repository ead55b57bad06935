#pragma once

// The open map of the program: one object while a map is open. It reads the map document (the
// user's copy unless the run uses the default settings or that copy cannot be read), builds the
// six map-level circuits that create the map's subsystems and wire them, and is itself the
// object "TAVILAMAP" on those wires. Through its signals and slots the map view and the named
// actions reach the map windows in the main window's workspace: creating, restoring and saving
// views, copying and saving the map picture, full screen, undo of map positions, going to typed
// coordinates (marked with a go-to icon while the map is open), and removing a user object
// picked on the map. It owns the map's pushpins ("PUSHPINS"). When it closes it saves the
// pushpins, its views, the active input dialog, the current window layout and, when the settings
// ask for it, the map document.
//
// "/APP/openedviewslist" holds one entry per map window, joined by ";", each nine integers joined
// by ",": state (1 maximized, 2 minimized, 0 otherwise), x, y, width and height of the window's
// frame in the workspace, latitude and longitude of the view centre, zoom, rotation.

#include "bss/a_map.h"
#include "bss/block_state.h"
#include "bss/urb_map.h"
#include "common/filedriver/file_path.h"
#include "common/tm_point.h"
#include "common/tm_rect.h"
#include "kanagom/map_values.h"

#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class GotoIconProfile;
class QMdiSubWindow;
class QMenu;
class QPixmap;
class UserEntityCoreProfile;
template <typename P, typename Owner> class UfoProfile;

namespace beacon {
class Doc;
}
namespace kanagom {
class usrObject;
}
namespace scheduler {
class ASchedulerTaskUserData;
class SchedulerTask;
}

namespace tavila {

// Signal texts name these types without their namespace, as the peers' slots do.
using std::string;
using std::vector;

class DiggerBinding;
class FrameHost;
class TavilaMainWindow;
class TavilaPushpins;

class TavilaMap : public bss::AMap {
    Q_OBJECT

public:
    // The circuits the map builds, in order of creation.
    static const char* const kCircuits[6];

    TavilaMap(TavilaMainWindow* mainWindow, FrameHost& host);
    ~TavilaMap() override;

    // Reads the map document, builds the circuits, hands the map to the subsystems and, when
    // restoring, brings back the views of the last run. Failures are logged; the map stays
    // usable as far as it got.
    void open(const QString& mapPath, beacon::Doc* circuitDoc, bool restoring);
    // Saves what belongs to the map, then takes its circuits down.
    void close();
    void xmlDocumentsChanged(bool acmChanged, bool sfsChanged, bool mapChanged);

    // Latitude and longitude of the active view's centre, its zoom and rotation (2147483647
    // where the view did not answer); false without an active map window.
    bool viewParameters(int parameters[4]);
    // The full-screen window when there is one, else the workspace's current map window.
    virtual QWidget* activeMapWidget() const;

    urbMap& undo() { return m_undo; }
    TavilaPushpins* pushpins() const { return m_pPushpins.get(); }
    // The go-to icons while the map is open, else null.
    UfoProfile<GotoIconProfile, TavilaMap>* gotoIcons() const { return m_pGotoIcons.get(); }
    // The area that the open sheets cover; the empty rectangle when none tells.
    TmRect<int> openedArea() const;
    const filedriver::FilePath& userMapPath() const { return m_userMapPath; }
    DiggerBinding* digger() const { return m_pDigger.get(); }

signals:
    void aboutToClose();
    void activateView(const QWidget* window);
    void createView();
    void adaptView(Point32bit center, int zoom, int rotation);
    void adaptView(Rect32bit geoRectangle);
    void cbkViewParam(Point32bit* pCenter, int* pZoom, int* pRotation);
    void setBlockState(BlockState state);
    void cbkViewPixmap(QPixmap& pixmap, const QSize* pSize);
    void toggleMenuFullScreen(bool bFullScreen);
    void schedule(scheduler::SchedulerTask& task);
    void unschedule(std::wstring owner);
    // Whether the data import can be used, at the end of opening.
    void enableDigger(bool enable);
    void getMouseSelection(QString target);
    void userObjectChanged(const string& profileName, uint userObjectID, bool bAdded, bool bDeleted);
    void userObjectsChanged(UserEntityCoreProfile* pProfile);

public slots:
    // A data import: repeats the import of that id, or starts a new one; the database is taken
    // down for it and built again with the imported sheets.
    void runDigger(std::wstring importId);
    void runDigger();
    void scheduleDigger();
    void taskScheduled(scheduler::ASchedulerTaskUserData* pTaskUserData, std::wstring owner);
    void newMapWidget();
    void windowActivated(QMdiSubWindow* pWindow);
    void cbkGetActiveWidget(QWidget*& pWidget);
    void maximizeMapWindow();
    void centralizeMapView(QString name, Point32bit position);
    void copy();
    void saveImage();
    void toggleFullScreen(bool bFullScreen);
    void viewTouched(const int* params);
    void undoMapPosition();
    void redoMapPosition();
    void gotoCoordinates();
    void cbkGetMapViewParent(QMdiArea*& workspace) override;
    void mouseSelection(QString target, vector<MpvIdsEx> entities);
    void appendUserObjectsMenu(QMenu& menu, vector<MpvIdsEx> entities);
    void removeSelectedUserObjectTarget();

private:
    QMdiArea* workspace() const;
    QMdiSubWindow* currentWindow() const;
    void restoreState(bool restoring);
    void saveState();
    // The highlight schemes of the settings, as the highlights profile draws with them.
    void readHighlightSchemes();
    void restoreViews();
    void saveViews();
    // The picture of the active view; a box titled caption says so when there is none.
    bool viewPixmap(QPixmap& pixmap, const QString& caption);
    // The first entity of the list that is a user object, and that object.
    bool firstUserObject(const std::vector<MpvIdsEx>& entities, kanagom::usrObject& found) const;

    TavilaMainWindow* m_pMainWindow;
    FrameHost& m_host;
    filedriver::FilePath m_systemMapPath;
    filedriver::FilePath m_userMapPath;
    QPointer<QWidget> m_pFullScreenWindow;
    QPointer<QMdiSubWindow> m_pFullScreenFrame;
    QPoint m_savedPosition;
    QSize m_savedSize{-1, -1};
    int m_savedWindowState = 0;
    urbMap m_undo;
    std::unique_ptr<TavilaPushpins> m_pPushpins;
    std::unique_ptr<UfoProfile<GotoIconProfile, TavilaMap>> m_pGotoIcons;
    std::unique_ptr<DiggerBinding> m_pDigger;
    bool m_undoBlocked = true;
    bool m_removalPending = false;
};

} // namespace tavila
