#pragma once

// A string list and a tree item that sort by the user's locale.

#include "common/rovenna_export.h"

#include <QStringList>
#include <QTreeWidgetItem>

namespace qex {

class ROVENNA_EXPORT QExStringList : public QStringList {
public:
    QExStringList() = default;
    QExStringList(const QStringList& list) : QStringList(list) {}
    QExStringList& operator=(const QStringList& list)
    {
        QStringList::operator=(list);
        return *this;
    }

    // Stable: equal strings keep their order.
    void sortByLocale();
    static bool compareByLocale(const QString& a, const QString& b);
};

// Compares by the text of the tree's sort column (column 0 outside a tree), by locale.
class ROVENNA_EXPORT SortableTreeWidgetItem : public QTreeWidgetItem {
public:
    explicit SortableTreeWidgetItem(int type = Type) : QTreeWidgetItem(type) {}
    explicit SortableTreeWidgetItem(const QStringList& strings, int type = Type) : QTreeWidgetItem(strings, type) {}
    explicit SortableTreeWidgetItem(QTreeWidget* tree, int type = Type) : QTreeWidgetItem(tree, type) {}
    SortableTreeWidgetItem(QTreeWidget* tree, const QStringList& strings, int type = Type)
        : QTreeWidgetItem(tree, strings, type)
    {
    }
    SortableTreeWidgetItem(QTreeWidget* tree, QTreeWidgetItem* preceding, int type = Type)
        : QTreeWidgetItem(tree, preceding, type)
    {
    }
    explicit SortableTreeWidgetItem(QTreeWidgetItem* parent, int type = Type) : QTreeWidgetItem(parent, type) {}
    SortableTreeWidgetItem(QTreeWidgetItem* parent, const QStringList& strings, int type = Type)
        : QTreeWidgetItem(parent, strings, type)
    {
    }
    SortableTreeWidgetItem(QTreeWidgetItem* parent, QTreeWidgetItem* preceding, int type = Type)
        : QTreeWidgetItem(parent, preceding, type)
    {
    }
    SortableTreeWidgetItem(const SortableTreeWidgetItem& other) : QTreeWidgetItem(other) {}
    SortableTreeWidgetItem& operator=(const SortableTreeWidgetItem& other)
    {
        QTreeWidgetItem::operator=(other);
        return *this;
    }

    bool operator<(const QTreeWidgetItem& other) const override;
};

} // namespace qex
