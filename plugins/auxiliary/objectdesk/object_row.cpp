/*
 * Keeps the texts and editor kinds of a tree row in one string instead of one item value per cell.
 * The block starts with one code unit per cell for its kind, followed by each cell's text behind a
 * length of two units. A CellWriter builds it: start() first, then one add or skip per cell in
 * column order, and setCells() copies the result into the row. Readers find a cell through
 * cellAt(), and changeCell() rebuilds the block for a single edit. rankRows() sorts rows by one
 * column and leaves each a rank, which a later change of text takes away.
 */
#include "objectdesk/object_row.h"

#include <QString>
#include <QStringView>
#include <QTreeWidget>

#include <algorithm>
#include <optional>
#include <utility>

namespace objectdesk {

void ObjectRow::CellWriter::start(int cells)
{
    m_cells = std::max(cells, 0);
    m_next = 0;
    // The block must be empty here, because resize() fills only the units it adds and old kinds
    // would otherwise stay. For three cells the kinds take units 0 to 2, so the first length is at
    // 3 and its text at 5.
    m_block.clear();
    m_block.reserve(m_cells * 24);
    m_block.resize(m_cells, QChar(kNoKind));
}

// Starts the next cell and returns the place for its text, or null when all cells are written, so
// that surplus texts are dropped. The caller must fill exactly the given length before the block
// grows again, since growing may move it.
QChar* ObjectRow::CellWriter::open(unsigned kind, qsizetype length)
{
    if (m_next >= m_cells)
        return nullptr;
    m_block[m_next++] = QChar(kind < kNoKind ? static_cast<char16_t>(kind) : kNoKind);
    const qsizetype at = m_block.size();
    m_block.resize(at + 2 + length);
    QChar* cell = m_block.data() + at;
    // The length is split into its high and low 16 bits: 70000 is stored as 1 and 4464, as 65536 +
    // 4464 = 70000.
    cell[0] = QChar(static_cast<char16_t>(static_cast<std::uint32_t>(length) >> 16));
    cell[1] = QChar(static_cast<char16_t>(static_cast<std::uint32_t>(length) & 0xFFFFU));
    return cell + 2;
}

void ObjectRow::CellWriter::add(unsigned kind, QStringView text)
{
    if (QChar* out = open(kind, text.size()))
        std::copy(text.begin(), text.end(), out);
}

void ObjectRow::CellWriter::add(unsigned kind, std::wstring_view text)
{
    // Characters beyond U+FFFF take two code units each.
    qsizetype length = 0;
    // Counted in a first pass because the length stands before the text. U+1F600 counts as 2, for
    // the surrogates D83D and DE00.
    for (const wchar_t c : text)
        length += static_cast<std::uint32_t>(c) > 0xFFFFU && static_cast<std::uint32_t>(c) <= 0x10FFFFU ? 2 : 1;
    QChar* out = open(kind, length);
    if (out == nullptr)
        return;
    for (const wchar_t c : text) {
        const auto code = static_cast<char32_t>(c);
        // This test must agree with the counting pass above; otherwise the loop would write past
        // the cell or leave part of it unset.
        if (code > 0xFFFFU && code <= 0x10FFFFU) {
            *out++ = QChar(QChar::highSurrogate(code));
            *out++ = QChar(QChar::lowSurrogate(code));
        } else {
            // Beyond Unicode: the replacement character.
            *out++ = code > 0xFFFFU ? QChar(QChar::ReplacementCharacter) : QChar(static_cast<char16_t>(code));
        }
    }
}

// Each byte becomes one code unit, so the text has to be Latin-1: byte 0xE9 becomes U+00E9.
void ObjectRow::CellWriter::addLatin1(unsigned kind, std::string_view text)
{
    if (QChar* out = open(kind, static_cast<qsizetype>(text.size())))
        for (const char c : text)
            *out++ = QLatin1Char(c);
}

void ObjectRow::CellWriter::skip()
{
    if (m_next >= m_cells)
        return;
    m_block[m_next++] = QChar(kNoKind);
    // Two units of 0xFFFF in place of a length mark a cell without text. That differs from an
    // empty text, whose length is 0: data() gives an invalid value for the one and an empty string
    // for the other.
    m_block.append(QChar(0xFFFF));
    m_block.append(QChar(0xFFFF));
}

void ObjectRow::setCells(const CellWriter& cells)
{
    // Completed on a copy, so the caller's writer stays unchanged. Cells not written yet are
    // skipped, because cellAt() needs a length for every column it passes.
    CellWriter complete = cells;
    while (complete.m_next < complete.m_cells)
        complete.skip();
    // A block of its own, as large as it needs: the writer's is kept for the next row.
    m_cells = QString(complete.m_block.constData(), complete.m_block.size());
    m_cellCount = complete.m_cells;
    // The sort key and the rank were made from the old texts.
    m_sortColumn = -1;
    m_rankedBy = 0;
    if (treeWidget() != nullptr)
        emitDataChanged();
}

// Gives the index of the cell's length, or -1 outside the block. Lengths vary, so it walks over
// all cells before the column. For texts "ab" and "c" the first cell is at 2 and the second at 2 +
// 2 + 2 = 6.
qsizetype ObjectRow::cellAt(int column) const
{
    if (column < 0 || column >= m_cellCount)
        return -1;
    qsizetype at = m_cellCount;
    const QChar* block = m_cells.constData();
    for (int c = 0; c < column; ++c) {
        const std::uint32_t length = lengthAt(block + at);
        at += 2 + (length == kNoText ? 0 : static_cast<qsizetype>(length));
    }
    return at;
}

bool ObjectRow::cellIs(int column, QStringView text) const
{
    const qsizetype at = cellAt(column);
    // Columns outside the block are answered from the item's own data.
    if (at < 0)
        return QTreeWidgetItem::data(column, Qt::DisplayRole).toString() == text;
    const std::uint32_t length = lengthAt(m_cells.constData() + at);
    // Compared in place, without copying the text. A cell without text equals nothing, not even an
    // empty text.
    return length != kNoText && QStringView(m_cells).sliced(at + 2, length) == text;
}

QVariant ObjectRow::data(int column, int role) const
{
    // Both roles read the same text, so an editor starts with what the list shows. A column
    // outside the block, or a cell without a kind, falls through to the item's own value.
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        if (const qsizetype at = cellAt(column); at >= 0) {
            const std::uint32_t length = lengthAt(m_cells.constData() + at);
            return length == kNoText ? QVariant() : QVariant(m_cells.mid(at + 2, length));
        }
    } else if (role == Delegate::EditorKindRole && column >= 0 && column < m_cellCount &&
               m_cells[column].unicode() != kNoKind) {
        return static_cast<unsigned>(m_cells[column].unicode());
    }
    return QTreeWidgetItem::data(column, role);
}

void ObjectRow::setData(int column, int role, const QVariant& value)
{
    if (column < 0)
        return;
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        // A text always goes into the block, which grows if the column lies beyond its end.
        changeCell(column, std::nullopt, value);
        return;
    }
    if (role == Delegate::EditorKindRole) {
        bool number = false;
        const unsigned kind = value.toUInt(&number);
        if (number && kind < kNoKind) {
            changeCell(column, kind, std::nullopt);
            // A kind kept in the block stands for the item's own value.
            if (QTreeWidgetItem::data(column, role).isValid())
                QTreeWidgetItem::setData(column, role, QVariant());
            return;
        }
        // Any other value (none, or not a kind) is the item's own.
        if (column < m_cellCount)
            changeCell(column, kNoKind, std::nullopt);
    }
    QTreeWidgetItem::setData(column, role, value);
}

// An argument of nullopt leaves that part of the cell as it is, while an invalid QVariant as text
// removes the text. New columns up to the changed one come in without kind and text.
void ObjectRow::changeCell(int column, std::optional<unsigned> kind, std::optional<QVariant> text)
{
    const int cells = std::max(m_cellCount, column + 1);
    const qsizetype at = cellAt(column);
    const QChar* block = m_cells.constData();
    // Unchanged, the list hears nothing of it, as of any cell.
    const bool sameKind = !kind || (column < m_cellCount && block[column].unicode() == *kind);
    bool sameText = !text || (at < 0 && !text->isValid());
    if (text && at >= 0) {
        const std::uint32_t length = lengthAt(block + at);
        sameText = text->isValid()
                       ? length != kNoText && QStringView(m_cells).sliced(at + 2, length) == text->toString()
                       : length == kNoText;
    }
    if (sameKind && sameText)
        return;
    // The whole block is written anew, since a text of another length moves every cell behind it.
    CellWriter writer;
    writer.start(cells);
    for (int c = 0; c < cells; ++c) {
        const unsigned cellKind = c == column && kind ? *kind : c < m_cellCount ? block[c].unicode() : kNoKind;
        const qsizetype cellAtC = c < m_cellCount ? cellAt(c) : -1;
        std::optional<QString> cellText;
        if (c == column && text) {
            if (text->isValid())
                cellText = text->toString();
        } else if (cellAtC >= 0) {
            const std::uint32_t length = lengthAt(block + cellAtC);
            if (length != kNoText)
                cellText = m_cells.mid(cellAtC + 2, length);
        }
        if (cellText)
            writer.add(cellKind, *cellText);
        else {
            writer.skip();
            // skip() has set the kind to kNoKind, but a cell without text may still have one, so
            // it is put back.
            writer.m_block[c] = QChar(static_cast<char16_t>(cellKind));
        }
    }
    // Replaced only after the loop, because block and cellAt() read the old contents until then.
    m_cells = QString(writer.m_block.constData(), writer.m_block.size());
    m_cellCount = cells;
    // A new kind alone does not affect the order, so the rank is kept.
    if (!sameText) {
        m_sortColumn = -1;
        m_rankedBy = 0;
    }
    QList<int> roles;
    if (!sameText)
        roles << Qt::DisplayRole << Qt::EditRole;
    if (!sameKind)
        roles << Delegate::EditorKindRole;
    cellsChanged(column, roles);
}

void ObjectRow::cellsChanged(int column, QList<int> roles)
{
    // As the item tells its model of a changed role, for this cell alone: the list sorts the row
    // anew and announces the changed item and column.
    QTreeWidget* list = treeWidget();
    if (list == nullptr || list->model()->signalsBlocked())
        return;
    const QModelIndex cell = list->indexFromItem(this, column);
    // The index is invalid if the list has no such column; then there is nothing to announce.
    if (cell.isValid())
        emit list->model()->dataChanged(cell, cell, roles);
}

// Gives the rows dense ranks by the column's text, with equal texts sharing one: "b", "a", "b" get
// 1, 0, 1. Ranks can be compared only between rows with the same m_rankedBy and column.
void ObjectRow::rankRows(const std::vector<ObjectRow*>& rows, int column)
{
    if (rows.empty())
        return;
    // Rows ranked together keep their ranks while none of them changed (a changed row has none).
    const auto ranked = [&](const ObjectRow* row) {
        // A part of an earlier ranking passes as well, since its ranks still order those rows
        // correctly.
        return row->m_rankedBy != 0 && row->m_rankedBy == rows.front()->m_rankedBy && row->m_rankedColumn == column;
    };
    if (std::all_of(rows.begin(), rows.end(), ranked))
        return;
    const bool texts = byCodeUnits();
    for (const ObjectRow* row : rows) {
        // If one row has no sort key the call ends before any rank is written. Otherwise the key
        // is ready in m_sortKey for the steps below.
        if (!row->sortKey(column, texts))
            return;
    }
    // Texts are copied side by side, so that the sort reads them from one block.
    QString block;
    // Start and length of each text in the block: "ab" and "c" give (0,2) and (2,1).
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    if (texts) {
        qsizetype length = 0;
        for (const ObjectRow* row : rows)
            length += row->m_sortKey->text.size();
        block.reserve(length);
        spans.reserve(rows.size());
        for (const ObjectRow* row : rows) {
            spans.emplace_back(block.size(), row->m_sortKey->text.size());
            block.append(row->m_sortKey->text);
        }
    }
    // Past the start that all the texts share, each text's next eight code units as two numbers that
    // order as they do, beside its place: the sort tells most pairs apart by these alone.
    struct Head {
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        std::uint32_t index = 0;
    };
    std::vector<Head> heads(rows.size());
    if (texts) {
        // Comparing with the first text is enough, as the common start can only shrink. "Street
        // 1", "Street 22" and "Stream" bring it from 8 to 7 and then to 4.
        qsizetype common = spans.front().second;
        const QChar* first = block.constData() + spans.front().first;
        for (const auto& [at, length] : spans) {
            common = std::min(common, length);
            const QChar* text = block.constData() + at;
            qsizetype same = 0;
            while (same < common && text[same] == first[same])
                ++same;
            common = same;
        }
        for (std::size_t i = 0; i < spans.size(); ++i) {
            const qsizetype at = spans[i].first;
            const qsizetype length = spans[i].second;
            const auto unit = [&](qsizetype k) -> std::uint64_t {
                // Past the end of a text the units are 0, so a shorter text sorts before a longer
                // one that begins with it.
                return common + k < length ? block[at + common + k].unicode() : 0U;
            };
            // The first unit takes the highest bits, so comparing numbers compares texts: "ab"
            // gives 0x0061006200000000.
            heads[i].high = unit(0) << 48 | unit(1) << 32 | unit(2) << 16 | unit(3);
            heads[i].low = unit(4) << 48 | unit(5) << 32 | unit(6) << 16 | unit(7);
        }
    }
    for (std::size_t i = 0; i < heads.size(); ++i)
        heads[i].index = static_cast<std::uint32_t>(i);
    const auto compareHeads = [&](const Head& x, const Head& y) {
        if (!texts)
            return compare(*rows[x.index]->m_sortKey, *rows[y.index]->m_sortKey);
        if (x.high != y.high)
            return x.high < y.high ? -1 : 1;
        if (x.low != y.low)
            return x.low < y.low ? -1 : 1;
        // Equal heads do not prove equal texts, which may differ after the eighth unit, so the
        // full texts decide.
        return QStringView(block)
            .sliced(spans[x.index].first, spans[x.index].second)
            .compare(QStringView(block).sliced(spans[y.index].first, spans[y.index].second));
    };
    // The sort need not be stable, because rows that compare equal get the same rank anyway.
    std::sort(heads.begin(), heads.end(), [&](const Head& x, const Head& y) { return compareHeads(x, y) < 0; });

    static std::uint64_t rankings = 0;
    // Counting starts at 1, as 0 marks a row without a rank. The counter is shared by all calls,
    // so ranks from different runs are not mixed up.
    const std::uint64_t ranking = ++rankings;
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < heads.size(); ++i) {
        // After sorting, equal texts are neighbours, so the rank rises only where one differs from
        // the one before: a, b, b, c get 0, 1, 1, 2.
        if (i > 0 && compareHeads(heads[i - 1], heads[i]) != 0)
            ++rank;
        ObjectRow& row = *rows[heads[i].index];
        row.m_rank = rank;
        row.m_rankedColumn = column;
        row.m_rankedBy = ranking;
    }
}

} // namespace objectdesk
