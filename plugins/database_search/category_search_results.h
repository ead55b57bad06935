#pragma once

// The rows that one category gave in a search, kept column by column for the results tab that
// owns them, up to the category's limit; and the two ways of showing them in the tab's results
// tree: the detailed layout (map, optionally the type, one column per database column, the hidden
// UOID), used when every category shown at once has the same columns, and the compact layout of
// five fixed columns (map, name, type, details, UOID) for categories with different columns.

#include "database_search/dbs_types.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class DbsCore;
class QTreeWidget;
class ResultQueryTab;

class DBS_EXPORT CategorySearchResults : public QObject {
    Q_OBJECT

public:
    // Longer values are cut to this many characters and "..." in the detailed layout.
    static constexpr int kLongestValue = 500;

    CategorySearchResults(const std::wstring& id, const std::wstring& name, const std::wstring& group,
                          const std::vector<std::wstring>& columnIds, const std::vector<std::wstring>& columnNames,
                          unsigned maxResults, const std::vector<std::wstring>& uoidColumns);
    ~CategorySearchResults() override;

    // False, storing nothing, once the limit is reached: the category is then truncated. Missing
    // values of a short row are stored as empty texts.
    bool addRow(const QStringList& values, const QString& uoid);
    // 1 + the index of the column (the map column comes first in the detailed layout), or -1.
    int columnPosition(const std::wstring& columnId) const;
    // The UOID part that holds the column, or -1.
    int uoidColumnIndex(const std::wstring& columnId) const;

    void fillCompact(ResultQueryTab& tab, bool append) const;
    void fillDetailed(ResultQueryTab& tab, bool append, bool showType) const;
    // The same over any tree, naming sheets through the core.
    void fillCompact(QTreeWidget& tree, const DbsCore& core, bool append) const;
    void fillDetailed(QTreeWidget& tree, const DbsCore& core, bool append, bool showType) const;

    const std::wstring& id() const { return m_id; }
    const std::wstring& name() const { return m_name; }
    const std::wstring& group() const { return m_group; }
    const std::vector<std::wstring>& columnIds() const { return m_columnIds; }
    unsigned rowCount() const { return m_rowCount; }
    bool truncated() const { return m_truncated; }
    // Row i: the value of column k, and its UOID.
    const QString& value(unsigned row, unsigned column) const { return m_values[column]->at(row); }
    const QString& uoid(unsigned row) const { return m_values.back()->at(row); }

private:
    std::wstring m_id;
    std::wstring m_name;
    std::wstring m_group;
    unsigned m_maxResults;
    std::vector<std::wstring> m_columnIds;
    std::vector<std::wstring> m_columnNames;
    unsigned m_columnCount;
    std::vector<std::wstring> m_uoidColumns;
    std::vector<std::unique_ptr<QStringList>> m_values;
    unsigned m_rowCount = 0;
    bool m_truncated = false;
};
