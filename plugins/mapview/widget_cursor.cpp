/*
 * Turns presses on the picture into calls on the map window, which changes the operation or opens
 * the menu.
 */
#include "plugins/mapview/widget_cursor.h"

#include "plugins/mapview/view_core_qt.h"

#include <QMouseEvent>

using namespace mapview;

WidgetCursor::WidgetCursor(ViewCoreQt& window) : QLabel(window.centralWidget()), m_window(window)
{
    setScaledContents(true);
}

void WidgetCursor::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_window.requestMouseMode(ActionNone, OperationNext, QString());
        m_window.mouseActionDone(ActionNone);
        event->accept();
    } else if (event->button() == Qt::RightButton) {
        m_window.populateContextMenu(MenuCursor, nullptr);
        event->accept();
    } else {
        // An ignored press goes on to the parent widget, as Qt does with events nobody accepts.
        event->ignore();
    }
}
