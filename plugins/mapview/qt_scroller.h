#pragma once

// Scroll bars and sliders that are at the same time axes of a map view: moving a bar moves the
// map, and every change of the view puts the bars where the view now is. The horizontal and
// vertical bars pan (the vertical one inverted, so that its top is north), the zoom slider runs
// from the most detailed zoom to the whole map, the tilt slider from 0 to 80 degrees.

#include "plugins/mapview/chartpane_export.h"

#include "magma/view_base.h"

#include <QScrollBar>
#include <QSlider>

class ViewCoreQt;

class CHARTPANE_EXPORT QtScroller : public QScrollBar, public magma::Scroller {
    Q_OBJECT

public:
    QtScroller(ViewCoreQt& window, Qt::Orientation orientation);

    // One step by a move policy (a fraction of the page forward or back).
    void move(magma::Scroller::MovePolicy policy);

protected:
    void _reset() override;

private slots:
    void positionChanged(int value);

private:
    ViewCoreQt& m_window;
};

class CHARTPANE_EXPORT QtSlider : public QSlider, public magma::Scroller {
    Q_OBJECT

public:
    QtSlider(ViewCoreQt& window, Qt::Orientation orientation);

protected:
    void _reset() override;

private slots:
    void positionChanged(int value);
    void trackingFinished();

private:
    ViewCoreQt& m_window;
};
