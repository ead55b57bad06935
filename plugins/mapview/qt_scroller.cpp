/*
 * Carries values both ways between Qt's range widgets and the axes of a map view. A user's change
 * goes through positionChanged to _move and then to the window's adjustView; a change of the view
 * comes back through _reset. Both ways block the widget's own signals, so that neither starts the
 * other.
 */
#include "plugins/mapview/qt_scroller.h"

#include "plugins/mapview/view_core_qt.h"
#include "plugins/mapview/widget_view.h"

#include "crust/view_core.h"

#include <QSignalBlocker>

#include <cstdint>

using namespace mapview;

QtScroller::QtScroller(ViewCoreQt& window, Qt::Orientation orientation)
    : QScrollBar(orientation, window.centralWidget()), magma::Scroller(window.viewCore()), m_window(window)
{
    connect(this, &QScrollBar::valueChanged, this, &QtScroller::positionChanged);
}

void QtScroller::_reset()
{
    const QSignalBlocker quiet(this);
    if (orientation() == Qt::Horizontal) {
        setRange(m_minimum, m_maximum);
        setValue(m_position);
    } else {
        // The bar grows downwards and the axis northwards, hence the mirroring: an axis from -10
        // to 90 at 20 becomes a bar from -90 to 10 at -20.
        setRange(-m_maximum, -m_minimum);
        setValue(-m_position);
    }
    // Rounded fifths of the page: 1000 gives steps of 200 and 800. 64-bit, since four large pages
    // overflow an int.
    setSingleStep(static_cast<int>((std::int64_t(m_page) + 2) / 5));
    setPageStep(static_cast<int>((4 * std::int64_t(m_page) + 2) / 5));
}

void QtScroller::move(magma::Scroller::MovePolicy policy) { _move(policy, false); }

void QtScroller::positionChanged(int value)
{
    {
        const QSignalBlocker quiet(this);
        _move(orientation() == Qt::Horizontal ? value : -value, false);
    }
    m_window.adjustView(TouchedUser);
}

QtSlider::QtSlider(ViewCoreQt& window, Qt::Orientation orientation)
    : QSlider(orientation, window.centralWidget()), magma::Scroller(window.viewCore()), m_window(window)
{
    connect(this, &QSlider::valueChanged, this, &QtSlider::positionChanged);
    connect(this, &QSlider::sliderReleased, this, &QtSlider::trackingFinished);
}

void QtSlider::_reset()
{
    const QSignalBlocker quiet(this);
    setRange(m_minimum, m_maximum);
    setValue(m_position);
    setSingleStep(static_cast<int>((std::int64_t(m_page) + 2) / 5));
}

void QtSlider::positionChanged(int value)
{
    {
        const QSignalBlocker quiet(this);
        _move(value, isSliderDown());
    }
    m_window.adjustView(TouchedUser);
}

void QtSlider::trackingFinished()
{
    {
        const QSignalBlocker quiet(this);
        // Repeats the final value with false, where positionChanged passed true while the handle
        // was down.
        _move(value(), false);
    }
    m_window.adjustView(TouchedUser);
}
