#include "widgets/qex_string_list.h"

namespace qex {

bool QExStringList::compareByLocale(const QString& a, const QString& b)
{
    return QString::localeAwareCompare(a, b) < 0;
}

void QExStringList::sortByLocale()
{
    // A bubble sort, so that equal strings keep their order.
    for (qsizetype end = size() - 1; end > 0; --end) {
        bool swapped = false;
        for (qsizetype i = 0; i < end; ++i) {
            if (compareByLocale(at(i + 1), at(i))) {
                swapItemsAt(i, i + 1);
                swapped = true;
            }
        }
        if (!swapped)
            break;
    }
}

bool SortableTreeWidgetItem::operator<(const QTreeWidgetItem& other) const
{
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    return QExStringList::compareByLocale(text(column), other.text(column));
}

} // namespace qex
