#include "widgets/contents_columns.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTreeView>

#include <algorithm>

namespace qex {

namespace {

// Roles that change no cell's size: a change of only these measures nothing.
bool sizeRole(int role)
{
    return role == Qt::DisplayRole || role == Qt::DecorationRole || role == Qt::FontRole ||
           role == Qt::SizeHintRole || role == Qt::CheckStateRole;
}

} // namespace

ContentsColumns::ContentsColumns(QTreeView* view) : QObject(view), m_view(view)
{
    m_view->header()->setSectionResizeMode(QHeaderView::Interactive);
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &ContentsColumns::pass);
    QAbstractItemModel* model = m_view->model();
    connect(model, &QAbstractItemModel::dataChanged, this, &ContentsColumns::rowsChanged);
    connect(model, &QAbstractItemModel::rowsInserted, this, &ContentsColumns::rowsInserted);
    connect(model, &QAbstractItemModel::modelReset, this, &ContentsColumns::remeasure);
    connect(model, &QAbstractItemModel::columnsInserted, this, &ContentsColumns::remeasure);
    connect(model, &QAbstractItemModel::layoutChanged, this, &ContentsColumns::remeasure);
    // Rows that come into sight are measured; columns keep their width when rows go out of it.
    connect(m_view, &QTreeView::expanded, this,
            [this](const QModelIndex& index) { rowsInserted(index, 0, m_view->model()->rowCount(index) - 1); });
    m_timer.start();
}

void ContentsColumns::remeasure()
{
    m_all = true;
    m_rows.clear();
    m_timer.start();
}

void ContentsColumns::settle()
{
    if (m_timer.isActive()) {
        m_timer.stop();
        pass();
    }
}

void ContentsColumns::rowsChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    if (m_all || (!roles.isEmpty() && std::none_of(roles.begin(), roles.end(), sizeRole)))
        return;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
        m_rows.emplace_back(topLeft.siblingAtRow(row).siblingAtColumn(0));
    m_timer.start();
}

void ContentsColumns::rowsInserted(const QModelIndex& parent, int first, int last)
{
    if (m_all || last < first)
        return;
    const QAbstractItemModel* model = m_view->model();
    // A burst larger than the view costs no more than measuring the view once.
    if (m_rows.size() + static_cast<std::size_t>(last - first + 1) > static_cast<std::size_t>(model->rowCount())) {
        remeasure();
        return;
    }
    for (int row = first; row <= last; ++row)
        m_rows.emplace_back(model->index(row, 0, parent));
    m_timer.start();
}

int ContentsColumns::sizedColumns() const
{
    const int columns = m_view->model()->columnCount();
    return m_view->header()->stretchLastSection() ? columns - 1 : columns;
}

bool ContentsColumns::visible(const QModelIndex& index) const
{
    for (QModelIndex at = index; at.isValid(); at = at.parent()) {
        if (m_view->isRowHidden(at.row(), at.parent()))
            return false;
        if (at != index && !m_view->isExpanded(at))
            return false;
    }
    return index.isValid();
}

void ContentsColumns::pass()
{
    const int columns = sizedColumns();
    QHeaderView* header = m_view->header();
    if (m_all) {
        m_all = false;
        m_rows.clear();
        for (int column = 0; column < columns; ++column)
            if (!header->isSectionHidden(column))
                m_view->resizeColumnToContents(column);
        return;
    }
    std::vector<QModelIndex> rows(m_rows.begin(), m_rows.end());
    m_rows.clear();
    // A row changed many times since the last pass is measured once.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<int> widths(static_cast<std::size_t>(std::max(columns, 0)), 0);
    for (const QModelIndex& row : rows) {
        if (!visible(row))
            continue;
        int depth = 0;
        for (QModelIndex at = row.parent(); at.isValid(); at = at.parent())
            ++depth;
        for (int column = 0; column < columns; ++column) {
            int width = m_view->sizeHintForIndex(row.siblingAtColumn(column)).width();
            if (header->visualIndex(column) == 0)
                width += m_view->indentation() * (depth + (m_view->rootIsDecorated() ? 1 : 0));
            widths[static_cast<std::size_t>(column)] = std::max(widths[static_cast<std::size_t>(column)], width);
        }
    }
    for (int column = 0; column < columns; ++column) {
        if (header->isSectionHidden(column))
            continue;
        int width = widths[static_cast<std::size_t>(column)];
        if (!header->isHidden())
            width = std::max(width, header->sectionSizeHint(column));
        if (width > header->sectionSize(column))
            header->resizeSection(column, width);
    }
}

} // namespace qex
