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

signals:
    void dropped(QDropEvent* pDropEvent);

protected:
    void dropEvent(QDropEvent* event) override;
};

} // namespace qex
