#pragma once

// A table and a tree that announce every drop after handling it themselves.

#include "common/rovenna_export.h"

#include <QTableWidget>
#include <QTreeWidget>

namespace qex {

class ROVENNA_EXPORT DragDropTableWidget : public QTableWidget {
    Q_OBJECT

public:
    explicit DragDropTableWidget(QWidget* parent = nullptr) : QTableWidget(parent) {}

signals:
    void dropped(QDropEvent* pDropEvent);

protected:
    void dropEvent(QDropEvent* event) override;
};

class ROVENNA_EXPORT DragDropTreeWidget : public QTreeWidget {
    Q_OBJECT

public:
    explicit DragDropTreeWidget(QWidget* parent = nullptr) : QTreeWidget(parent) {}

    // An item's model index (for a persistent index that follows it), and the item of an index.
    QModelIndex rowIndex(const QTreeWidgetItem* item) const { return indexFromItem(item); }
    QTreeWidgetItem* rowItem(const QModelIndex& index) const { return itemFromIndex(index); }

signals:
    void dropped(QDropEvent* pDropEvent);

protected:
    void dropEvent(QDropEvent* event) override;
};

} // namespace qex
