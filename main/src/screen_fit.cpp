#include "main/screen_fit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace tavila {

QRect fitInto(const QRect& wanted, const QRect& area)
{
    QRect fitted(wanted.topLeft(), wanted.size().boundedTo(area.size()));
    if (fitted.right() > area.right())
        fitted.moveRight(area.right());
    if (fitted.bottom() > area.bottom())
        fitted.moveBottom(area.bottom());
    if (fitted.left() < area.left())
        fitted.moveLeft(area.left());
    if (fitted.top() < area.top())
        fitted.moveTop(area.top());
    return fitted;
}

void ScreenFit::fit(QWidget* window)
{
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect area = screen->availableGeometry();
    // At a fractional scale factor the area in device-independent pixels is rounded, and may
    // reach half a pixel past the screen: one pixel less keeps the window on it.
    const qreal ratio = screen->devicePixelRatio();
    if (ratio != std::floor(ratio))
        area.adjust(0, 0, -1, -1);
    // The frame the window manager adds is counted where it is known.
    const QRect frame = window->frameGeometry();
    const QSize decoration = frame.size() - window->geometry().size();
    const QRect wanted(frame.topLeft(), window->size() + decoration);
    const QRect fitted = fitInto(wanted, area);
    if (fitted == wanted)
        return;
    const QSize size = (fitted.size() - decoration).expandedTo(window->minimumSize());
    // The client area is placed, at the frame's place plus the frame's top and left. A move()
    // places the frame itself, and before the window manager has framed the window (its frame is
    // not known yet) the frame would go where the client area was meant to be: the window would
    // come back a title bar lower than it fits, with its status bar below the screen.
    window->setGeometry(QRect(fitted.topLeft() + (window->geometry().topLeft() - frame.topLeft()), size));
}

bool ScreenFit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const Qt::WindowType type = widget->windowType();
        if (widget->isWindow() && (type == Qt::Window || type == Qt::Dialog))
            fit(widget);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tavila
