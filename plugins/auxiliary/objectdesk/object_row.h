#pragma once

#include "widgets/velm_item_delegate.h"

#include <QCollator>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <cstdint>
#include <optional>
#include <vector>

namespace objectdesk {

using Delegate = qex::VelmItemDelegate;

// A row of an object. The list sorts by comparing each pair of rows through this class, and its own
// comparison copies both cells out of their variants and collates them anew each time. A row keeps
// the collation key of the sorted column's text at hand (made once by the collator that
// locale-aware comparison uses, so the order stays the same); and before the list sorts, the rows
// are given their rank among the column's distinct keys (rankRows), so that the list's own sort
// compares two numbers per pair: a large list's rows lie scattered in memory, and reaching both keys
// at every step cost more than the sort itself. A row whose text changed since has no rank and
// compares by its key.
// The editor kinds of its cells, one number each, are kept beside the item's own roles: a large
// profile's rows are made (and freed) faster so.
class ObjectRow : public QTreeWidgetItem {
public:
    static constexpr int Kind = QTreeWidgetItem::UserType + 1;

    ObjectRow() : QTreeWidgetItem(Kind) {}

    QVariant data(int column, int role) const override
    {
        if (role == Delegate::EditorKindRole && column >= 0 &&
            static_cast<std::size_t>(column) < m_editorKinds.size() &&
            m_editorKinds[static_cast<std::size_t>(column)] != kNoKind)
            return static_cast<unsigned>(m_editorKinds[static_cast<std::size_t>(column)]);
        return QTreeWidgetItem::data(column, role);
    }

    void setData(int column, int role, const QVariant& value) override
    {
        if (role == Delegate::EditorKindRole && column >= 0) {
            bool number = false;
            const unsigned kind = value.toUInt(&number);
            const auto at = static_cast<std::size_t>(column);
            const std::uint8_t kept = number && kind < kNoKind ? static_cast<std::uint8_t>(kind) : kNoKind;
            // Room for every column the row shows at once: cell by cell, a list of thousands
            // of rows grew each row's kinds several times over.
            if (m_editorKinds.size() <= at)
                m_editorKinds.resize(std::max(at + 1, static_cast<std::size_t>(std::max(columnCount(), 0))), kNoKind);
            else if (m_editorKinds[at] == kept && kept != kNoKind)
                return;
            m_editorKinds[at] = kept;
            // A listed row tells the list of the change as its other roles do; any other value
            // (none, or not a kind) is the item's own.
            if (treeWidget() == nullptr && kept != kNoKind)
                return;
        }
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            m_sortColumn = -1;
            m_rankedBy = 0;
        }
        QTreeWidgetItem::setData(column, role, value);
    }

    bool operator<(const QTreeWidgetItem& other) const override
    {
        if (other.type() == Kind) {
            const int column = treeWidget() != nullptr ? treeWidget()->sortColumn() : 0;
            const ObjectRow& row = static_cast<const ObjectRow&>(other);
            if (m_rankedBy != 0 && m_rankedBy == row.m_rankedBy && m_rankedColumn == column)
                return m_rank < row.m_rank;
            if (sortKey(column) && row.sortKey(column))
                return compare(*m_sortKey, *row.m_sortKey) < 0;
        }
        return QTreeWidgetItem::operator<(other);
    }

    // Ranks the rows by the keys of the column, equal keys alike, when every row has one (otherwise
    // the rows keep comparing their keys) and they are not ranked by it already.
    static void rankRows(const std::vector<ObjectRow*>& rows, int column);

private:
    // What a comparison of the column takes: the collator's key of its text, or under the C
    // locale, where the collator compares the texts' code units (and its keys would order
    // characters beyond U+FFFF otherwise), the text itself.
    struct SortKey {
        QString text;
        std::optional<QCollatorSortKey> key;
    };

    static int compare(const SortKey& a, const SortKey& b)
    {
        return a.key ? a.key->compare(*b.key) : a.text.compare(b.text);
    }

    // Whether the collator compares texts by their code units, as it does under the C locale.
    static bool byCodeUnits() { return QCollator().locale().language() == QLocale::C; }

    // The key of the column, or false where the cell holds no text (compared as the list does).
    bool sortKey(int column) const
    {
        if (m_sortColumn != column)
            makeSortKey(column, byCodeUnits());
        return m_sortKey.has_value();
    }

    // The same, of the kind asked for.
    bool sortKey(int column, bool codeUnits) const
    {
        if (m_sortColumn != column || (m_sortKey && m_sortKey->key.has_value() == codeUnits))
            makeSortKey(column, codeUnits);
        return m_sortKey.has_value();
    }

    void makeSortKey(int column, bool codeUnits) const
    {
        const QVariant value = data(column, Qt::DisplayRole);
        m_sortKey.reset();
        if (value.userType() == QMetaType::QString) {
            m_sortKey.emplace();
            if (codeUnits)
                m_sortKey->text = value.toString();
            else
                m_sortKey->key.emplace(QCollator::defaultSortKey(value.toString()));
        }
        m_sortColumn = column;
    }

    // The ranking the row's rank belongs to (0: none), and the column it ranked.
    std::uint64_t m_rankedBy = 0;
    int m_rankedColumn = -1;
    std::uint32_t m_rank = 0;
    mutable int m_sortColumn = -1;
    mutable std::optional<SortKey> m_sortKey;
    // A byte a cell (the delegate's kinds are small numbers); kNoKind where none is kept here.
    static constexpr std::uint8_t kNoKind = 0xFF;
    std::vector<std::uint8_t> m_editorKinds;
};

} // namespace objectdesk
