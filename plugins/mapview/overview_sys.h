#pragma once

// The overview ("OVERVIEWSYS"): a small, coarse map in an input dock that shows where the map
// windows are. It follows the active window at a zoom ratio (or shows the whole map), draws the
// outline of every window, and dragging an outline moves that window (adaptView, which the map
// view subsystem answers). It exists only for maps whose map document has "/grinder".

#include "plugins/mapview/chartpane_export.h"
#include "plugins/mapview/widget_map.h"

#include "bss/a_subsystem.h"
#include "bss/block_state.h"
#include "bss/map_signal_types.h"

#include <QWidget>

#include <memory>

class AccessorOverview;
class MpvMeatHolder;
class OverviewSuite;
class QCheckBox;
class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class QVBoxLayout;
class ViewCoreQt;
class WidgetScale;

class CHARTPANE_EXPORT OverviewSys : public bss::ASubsystem {
    Q_OBJECT

public:
    explicit OverviewSys(bss::AnApplication& application);
    ~OverviewSys() override;

    void init() override;
    void free() override;
    void dependencies(QStringList& first, QStringList& second) override;

    MpvMeatHolder* meatHolder() const { return m_pMeatHolder; }
    OverviewSuite* suite() const { return m_pSuite; }
    // The projection of the map windows and the categories of "/MPV/showlist" for the overview.
    void setProjectionAndCategories();

signals:
    bool adaptView(Point32bit center, int zoom, int rotation);
    void cbkSynchroniseData(MpvMeatHolder*& pMh);

public slots:
    void xmlDocumentsChanged(bool acmChanged, bool sfsChanged, bool mapChanged) override;
    void setBlockState(BlockState state);
    void synchroniseOverview();

protected slots:
    void pimMainClosed(QObject* pObject);

private:
    friend class WidgetOverview;

    MpvMeatHolder* m_pMeatHolder = nullptr;
    OverviewSuite* m_pSuite = nullptr;
    std::unique_ptr<AccessorOverview> m_pOverlay;
};

// The overview's map: a map widget with its own view over the shared content, on which a press
// picks a window's outline and a drag moves it.
class CHARTPANE_EXPORT WidgetOverview : public WidgetMap {
    Q_OBJECT

public:
    WidgetOverview(OverviewSys& sys, MpvMeatHolder& meatHolder, QWidget* parent);

    void setMouseBlock(bool block) { m_mouseBlock = block; }
    bool mouseBlock() const { return m_mouseBlock; }

protected:
    void doAfterResizeView() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    OverviewSys& m_sys;
    ViewCoreQt* m_pPicked = nullptr;
    bool m_mouseBlock = false;
    TmPoint<int> m_last;
};

// The overview panel: the overview map, its scale bar, the choices of what it shows and the zoom
// ratio between the active window and the overview.
class CHARTPANE_EXPORT OverviewSuite : public QWidget {
    Q_OBJECT

public:
    explicit OverviewSuite(OverviewSys& sys);
    ~OverviewSuite() override;

    // Reads the "/MPV" settings of the overview (ratios kept within 1 to 100) and shows them.
    void readSettings();
    // Fits the overview to the active window (or the whole map).
    void refit();
    int overviewZoom() const;

    WidgetOverview* overview() const { return m_pOverview; }
    WidgetScale* scale() const { return m_pScale; }
    QCheckBox* allViewsBox() const { return m_pAllViews; }
    QCheckBox* wholeMapBox() const { return m_pWholeMap; }
    QSpinBox* ratioViewBox() const { return m_pRatioView; }
    QSpinBox* ratioOverBox() const { return m_pRatioOver; }
    bool wholeMap() const { return m_wholeMap; }
    int ratioView() const { return m_ratioView; }
    int ratioOver() const { return m_ratioOver; }

protected slots:
    void setWholeMap(bool bOn);
    void setAllViews(bool bOn);
    void setRatioView(int value);
    void setRatioOver(int value);
    void checkModels();

private:
    void write(const wchar_t* key, int value);

    OverviewSys& m_sys;
    WidgetOverview* m_pOverview = nullptr;
    WidgetScale* m_pScale = nullptr;
    QCheckBox* m_pAllViews = nullptr;
    QCheckBox* m_pWholeMap = nullptr;
    QPushButton* m_pLayers = nullptr;
    QSpinBox* m_pRatioView = nullptr;
    QSpinBox* m_pRatioOver = nullptr;
    QLabel* m_pCaption = nullptr;
    QLabel* m_pColon = nullptr;
    QFrame* m_pFrame = nullptr;
    QVBoxLayout* m_pFrameLayout = nullptr;
    QGridLayout* m_pGrid = nullptr;
    bool m_wholeMap = true;
    bool m_allViews = true;
    int m_ratioView = 1;
    int m_ratioOver = 4;
};
