#pragma once

// Keeps a tree view's columns as wide as their contents at the cost of the rows that change.
// A header that sizes its sections to their contents measures every row again for every row that
// changes, so a view of n rows that all change costs n x n measurements. Here the sections are
// plain (interactive) ones: the rows inserted or changed since the last pass are measured once,
// when the event loop turns, and a column grows to the widest of them, as do the rows an expansion
// brings into sight; rows removed leave the columns as they are. A reset or a new layout measure
// every visible row once, as does remeasure (rows shown or hidden by a filter).
// A stretched last section is left to the header. GUI thread only.

#include "common/rovenna_export.h"

#include <QObject>
#include <QPersistentModelIndex>
#include <QTimer>

#include <vector>

class QModelIndex;
class QTreeView;

namespace qex {

class ROVENNA_EXPORT ContentsColumns : public QObject {
    Q_OBJECT

public:
    // Watches the view's model (the one it has now) and sizes its columns from now on.
    explicit ContentsColumns(QTreeView* view);

    // Every visible row is measured at the next pass; columns may narrow then.
    void remeasure();
    // Runs the pass that waits, if any, now.
    void settle();

private:
    void rowsChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
    void rowsInserted(const QModelIndex& parent, int first, int last);
    void pass();
    bool visible(const QModelIndex& index) const;
    // The columns sized here: all but a stretched last one.
    int sizedColumns() const;

    QTreeView* m_view;
    QTimer m_timer;
    bool m_all = true;
    // The first index of each row changed or inserted since the last pass.
    std::vector<QPersistentModelIndex> m_rows;
};

} // namespace qex
