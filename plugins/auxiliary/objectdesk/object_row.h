#pragma once

#include "objectdesk/ufo_sys.h"
#include "widgets/velm_item_delegate.h"

#include <QCollator>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <cstdint>
#include <optional>
#include <string_view>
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
// Its cells' texts and editor kinds lie in one block of the row, written at once (CellWriter):
// a large profile's rows are made and freed far faster so than with a text, a list of values and a
// kind each. The block holds a code unit for each cell's editor kind, then for each cell its length
// in two code units (kNoText: no text) and its text.
class UFO_EXPORT ObjectRow : public QTreeWidgetItem {
public:
    static constexpr int Kind = QTreeWidgetItem::UserType + 1;

    // Writes the cells of a row one after the other into a block, kept from row to row.
    class CellWriter {
    public:
        // A row of so many cells, all without a text or a kind yet.
        void start(int cells);
        // The next cell's editor kind and text.
        void add(unsigned kind, QStringView text);
        void add(unsigned kind, std::wstring_view text);
        void addLatin1(unsigned kind, std::string_view text);
        // The next cell holds no text.
        void skip();

    private:
        friend class ObjectRow;
        // Makes room for the next cell's text and gives its first code unit.
        QChar* open(unsigned kind, qsizetype length);
        QString m_block;
        int m_cells = 0;
        int m_next = 0;
    };

    ObjectRow() : QTreeWidgetItem(Kind) {}

    // Takes the cells written; a listed row tells the list of the change.
    void setCells(const CellWriter& cells);
    // Whether the cell's text is this one (no copy of the text made).
    bool cellIs(int column, QStringView text) const;

    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant& value) override;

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
    // The place of the cell's length in the block, or -1 for a cell the row does not have.
    qsizetype cellAt(int column) const;
    static std::uint32_t lengthAt(const QChar* at) { return std::uint32_t(at[0].unicode()) << 16 | at[1].unicode(); }
    // The block with the cell's kind, or its text, changed; a listed row tells the list of it.
    void changeCell(int column, std::optional<unsigned> kind, std::optional<QVariant> text);
    void cellsChanged(int column, QList<int> roles);

    // The delegate's kinds are small numbers; kNoKind where the cell keeps none in the block.
    static constexpr char16_t kNoKind = 0xFF;
    static constexpr std::uint32_t kNoText = 0xFFFFFFFFU;
    QString m_cells;
    int m_cellCount = 0;
};

} // namespace objectdesk
