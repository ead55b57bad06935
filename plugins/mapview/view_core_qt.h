#pragma once

// One map window: the map widget with its scroll bars, zoom and tilt sliders, scale bar and the
// picture of the mouse operation. Every request to move, zoom, rotate or follow a position
// becomes view parameters here; the window records what changed since its last paint and hands
// that to its owner after the paint. It is also the one place where a window's mouse mode
// changes (requestMouseMode) and where a finished mouse action is reported (mouseActionDone).
//
// The touched record: [0] the or of the causes since the last report (0: nothing changed),
// [1] to [4] latitude, longitude, zoom and rotation (whole degrees) now, [5] to [8] the same
// before the first change since the last report.

#include "plugins/mapview/chartpane_export.h"
#include "plugins/mapview/mpv_types.h"

#include "common/tm_point.h"
#include "common/tm_rect.h"

#include <QMainWindow>
#include <QTimer>

#include <array>
#include <vector>

class MouseInfo;
class MpvMeatHolder;
class MpvOperator;
class QGridLayout;
class QHBoxLayout;
class QtScroller;
class QtSlider;
class WidgetCursor;
class WidgetScale;
class WidgetView;

namespace beacon {
class Doc;
}
namespace crust {
class ViewCore;
}
namespace velm {
class UnitConvertor;
}

class CHARTPANE_EXPORT ViewCoreQt : public QMainWindow {
    Q_OBJECT

public:
    ViewCoreQt(MpvOperator& owner, MpvMeatHolder& meatHolder, const velm::UnitConvertor& units, QWidget* parent);
    ~ViewCoreQt() override;

    QSize sizeHint() const override { return QSize(400, 300); }

    void touchView(mapview::TouchViewMode mode);
    // A zoom step in or out that keeps the ground under the window pixel where it is (the wheel).
    void zoomAbout(const TmPoint<int>& pixel, bool in);
    void adjustView(mapview::ViewTouchedType type);
    // 2147483647 leaves a value as it is (for the centre: both coordinates); degrees.
    void adaptView(const TmPoint<int>& centre, int zoom, int rotation);
    // Shows the earth rectangle; zooms in only when allowed.
    void adaptView(const TmRect<int>& rectangle, bool canZoomIn);
    // Keeps a moving position inside a frame of percent of the window (centred, or low in it).
    void adaptView(const TmPoint<int>& position, int percent, bool centered, bool fixed);
    // The view-adapt request of the map content.
    void adaptView();
    // The redraw status of the map content into this view.
    void synchroniseView();
    void blockDraw(bool block);
    bool viewTest(const TmPoint<int>& point) const;
    bool viewTest(const std::vector<TmPoint<int>>& points, bool testAllPoints) const;
    // False when a target request completed at once from the last click.
    bool requestMouseMode(mapview::MouseActionMode action, mapview::MouseOperationMode operation,
                          const QString& requester);
    void mouseActionDone(mapview::MouseActionMode action);
    void showMessage(const QString& text, bool coordinates);
    void mouseEventDone(mapview::ViewMouseEvent event, const MouseInfo& info);
    void populateContextMenu(mapview::ContextMenuType type, const MouseInfo* info);
    void viewRepainted(QPainter& painter);
    // Hands the touched record to the owner and starts a new one.
    void viewTouched();
    void xmlDocumentsChanged(beacon::Doc* settings, beacon::Doc* map);

    // Closes the window, with the workspace frame that holds it.
    void closeWindow();
    // The workspace frame that holds the window, or the window itself.
    QWidget* windowFrame();

    MpvMeatHolder& meatHolder() const { return m_meatHolder; }
    const velm::UnitConvertor& unitConvertor() const { return m_units; }
    WidgetView* widgetView() const { return m_pWidgetView; }
    crust::ViewCore& viewCore() const;
    WidgetScale* widgetScale() const { return m_pScale; }
    WidgetCursor* widgetCursor() const { return m_pCursor; }
    QtScroller* vertScroller() const { return m_pVertical; }
    QtScroller* horzScroller() const { return m_pHorizontal; }
    QtSlider* sliderZoom() const { return m_pZoom; }
    QtSlider* sliderTilt() const { return m_pTilt; }
    const QString& requester() const { return m_requester; }
    const std::array<int, 9>& touched() const { return m_touched; }

    // Radians as whole degrees, rounded half up.
    static int degrees(double radians);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void _adjustView();
    void resetTouched();
    void setView(const TmPoint<int>* centre, int* zoom, double* rotation, double* tilt);
    // The zoom one step in or out (4/7 or 7/4), or the current one at the limit.
    int steppedZoom(bool in) const;

    MpvMeatHolder& m_meatHolder;
    const velm::UnitConvertor& m_units;
    MpvOperator& m_owner;
    WidgetView* m_pWidgetView = nullptr;
    WidgetScale* m_pScale = nullptr;
    WidgetCursor* m_pCursor = nullptr;
    QtScroller* m_pVertical = nullptr;
    QtScroller* m_pHorizontal = nullptr;
    QtSlider* m_pTilt = nullptr;
    QtSlider* m_pZoom = nullptr;
    QHBoxLayout* m_pBottom = nullptr;
    QGridLayout* m_pGrid = nullptr;
    QString m_requester;
    std::array<int, 9> m_touched;
    bool m_parametersSet = false;
    bool m_listed = false;
    // Space is down: a desktop that repeats keys may send its presses again, not all marked as
    // repeats, and only the first chooses the tool.
    bool m_spaceHeld = false;
    // A release of Space waits a moment: the display may repeat the key as a release and a press
    // at once, both unmarked; a press within the moment takes the release back.
    QTimer m_spaceRelease;
};
