#pragma once

// The picture of the current mouse operation in a map window's corner: a left press moves to the
// next operation of the cycle zoom rectangle, pan, rotate and ends any action on all windows; a
// right press opens the menu of operations.

#include "plugins/mapview/chartpane_export.h"

#include <QLabel>

class ViewCoreQt;

class CHARTPANE_EXPORT WidgetCursor : public QLabel {
    Q_OBJECT

public:
    explicit WidgetCursor(ViewCoreQt& window);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    ViewCoreQt& m_window;
};
