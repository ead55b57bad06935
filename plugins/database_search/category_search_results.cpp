/*
 * Stores a category's rows as one string list per column plus a last list for the UOIDs, so that a
 * row is the same index in every list. addRow fills the lists up to the limit, and the fill
 * methods turn them into tree items without changing them. Without append a fill first lays out
 * the columns anew; with append it adds rows under the existing columns, so an earlier fill must
 * have set up the same layout.
 */
#include "database_search/category_search_results.h"

#include "database_search/dbs_sys.h"
#include "database_search/result_query_tab.h"
#include "widgets/qex_string_list.h"

#include <QApplication>
#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>

namespace {

// Without the editable flag, rows can be selected but not changed in place.
constexpr Qt::ItemFlags kRowFlags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;

// Restores the cursor on every way out, failures included.
class WaitCursor {
public:
    // Override cursors form a stack, so each set needs exactly one restore; a copy would restore
    // twice, hence no copying.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// A cleared tree keeps the columns an earlier layout hid; a new layout starts with all shown.
void resetColumns(QTreeWidget& tree, const QStringList& labels)
{
    tree.clear();
    tree.setColumnCount(static_cast<int>(labels.size()));
    tree.setHeaderLabels(labels);
    for (int column = 0; column < tree.columnCount(); ++column)
        tree.showColumn(column);
}

template <class List> int indexOf(const List& list, const std::wstring& id)
{
    // The match is exact, case included, and the first of several equal ids wins.
    const auto found = std::find(list.begin(), list.end(), id);
    return found == list.end() ? -1 : static_cast<int>(found - list.begin());
}

} // namespace

CategorySearchResults::CategorySearchResults(const std::wstring& id, const std::wstring& name,
                                             const std::wstring& group, const std::vector<std::wstring>& columnIds,
                                             const std::vector<std::wstring>& columnNames, unsigned maxResults,
                                             const std::vector<std::wstring>& uoidColumns)
    : m_id(id), m_name(name), m_group(group), m_maxResults(maxResults), m_columnIds(columnIds),
      m_columnNames(columnNames), m_columnCount(static_cast<unsigned>(columnIds.size())), m_uoidColumns(uoidColumns)
{
    // One list more than there are columns: three columns give four lists, the last for the UOIDs.
    for (unsigned k = 0; k <= m_columnCount; ++k)
        m_values.push_back(std::make_unique<QStringList>());
}

CategorySearchResults::~CategorySearchResults() = default;

bool CategorySearchResults::addRow(const QStringList& values, const QString& uoid)
{
    // Only a refused row marks truncation: with a limit of 100, exactly 100 rows are still
    // complete and the 101st sets the flag.
    if (m_rowCount >= m_maxResults) {
        m_truncated = true;
        return false;
    }
    // Every list must grow by one entry per row, or later rows would shift between columns. Values
    // beyond the last column are dropped.
    for (unsigned k = 0; k < m_columnCount; ++k)
        m_values[k]->append(static_cast<qsizetype>(k) < values.size() ? values[static_cast<qsizetype>(k)] : QString());
    m_values.back()->append(uoid);
    ++m_rowCount;
    return true;
}

int CategorySearchResults::columnPosition(const std::wstring& columnId) const
{
    const int index = indexOf(m_columnIds, columnId);
    // Not found is tested before the shift, since -1 + 1 would point at the map column.
    return index < 0 ? -1 : index + 1;
}

int CategorySearchResults::uoidColumnIndex(const std::wstring& columnId) const
{
    return indexOf(m_uoidColumns, columnId);
}

void CategorySearchResults::fillCompact(ResultQueryTab& tab, bool append) const
{
    fillCompact(*tab.m_pSearchResultsTreeWidget, *tab.dbsSys(), append);
}

void CategorySearchResults::fillDetailed(ResultQueryTab& tab, bool append, bool showType) const
{
    fillDetailed(*tab.m_pSearchResultsTreeWidget, *tab.dbsSys(), append, showType);
}

void CategorySearchResults::fillCompact(QTreeWidget& tree, const DbsCore& core, bool append) const
{
    if (!append)
        resetColumns(tree, {tr("Map"), tr("Name"), tr("Type"), tr("Details"), tr("UOID")});
    const QString type = QString::fromStdWString(m_name);
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(m_rowCount));
    for (unsigned row = 0; row < m_rowCount; ++row) {
        QString name;
        QString details;
        for (unsigned k = 0; k < m_columnCount; ++k) {
            const QString& v = value(row, k);
            // NAME replaces whatever was taken before, while name only fills a gap, so NAME wins
            // in either column order. Neither goes into the details.
            if (m_columnIds[k] == L"NAME") {
                name = v;
                continue;
            }
            if (m_columnIds[k] == L"name") {
                if (name.isEmpty())
                    name = v;
                continue;
            }
            bool repeated = false;
            // Compares with all earlier columns, the name ones included. NAME "Oak" followed by
            // "A1", "", "Oak", "B2" gives the details "A1,B2".
            for (unsigned earlier = 0; earlier < k && !repeated; ++earlier)
                repeated = value(row, earlier) == v;
            if (v.isEmpty() || repeated)
                continue;
            if (!details.isEmpty())
                details += QLatin1Char(',');
            details += v;
        }
        auto* item = new qex::SortableTreeWidgetItem(
            QStringList{core.uoidGetMapName(uoid(row)), name, type, details, uoid(row)});
        item->setFlags(kRowFlags);
        items.append(item);
    }
    tree.addTopLevelItems(items);
}

void CategorySearchResults::fillDetailed(QTreeWidget& tree, const DbsCore& core, bool append, bool showType) const
{
    const WaitCursor wait;
    if (!append) {
        QStringList labels{tr("Map")};
        if (showType)
            labels.append(tr("Type"));
        // Headings come from the column names but the cells below from the column ids, so both
        // lists need the same length and order to line up.
        for (const std::wstring& name : m_columnNames)
            labels.append(QString::fromStdWString(name));
        labels.append(QStringLiteral("UOID"));
        resetColumns(tree, labels);
    }
    const QString type = QString::fromStdWString(m_name);
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(m_rowCount));
    for (unsigned row = 0; row < m_rowCount; ++row) {
        QStringList texts{core.uoidGetMapName(uoid(row))};
        if (showType)
            texts.append(type);
        for (unsigned k = 0; k < m_columnCount; ++k) {
            const QString& v = value(row, k);
            // A value of 500 characters stays whole; one of 501 becomes 503, the dots included.
            // Only the shown text is cut, not the stored value.
            texts.append(v.size() > kLongestValue ? v.left(kLongestValue) + QStringLiteral("...") : v);
        }
        texts.append(uoid(row));
        auto* item = new qex::SortableTreeWidgetItem(texts);
        item->setFlags(kRowFlags);
        items.append(item);
    }
    tree.addTopLevelItems(items);
    // The UOID has to stay the last column for this to hide the right one; its text remains
    // readable from the item.
    tree.hideColumn(tree.columnCount() - 1);
}
