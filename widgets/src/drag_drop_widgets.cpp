#include "widgets/drag_drop_widgets.h"

namespace qex {

void DragDropTableWidget::dropEvent(QDropEvent* event)
{
    QTableWidget::dropEvent(event);
    emit dropped(event);
}

void DragDropTreeWidget::dropEvent(QDropEvent* event)
{
    QTreeWidget::dropEvent(event);
    emit dropped(event);
}

} // namespace qex
