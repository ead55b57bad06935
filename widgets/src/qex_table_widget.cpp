#include "widgets/qex_table_widget.h"

#include <QHeaderView>
#include <QResizeEvent>

QExTableWidget::QExTableWidget(QWidget* parent) : QTableWidget(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    QHeaderView* header = horizontalHeader();
    header->show();
    header->setSectionsMovable(false);
    header->setSectionsClickable(false);
    header->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setSectionsMovable(false);
    rows->setSectionsClickable(false);
    rows->setSectionResizeMode(QHeaderView::ResizeToContents);
}

void QExTableWidget::allowMultiselect(bool allow)
{
    setSelectionMode(allow ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
}

void QExTableWidget::allowRowsMovable(bool allow)
{
    QHeaderView* rows = verticalHeader();
    rows->setVisible(allow);
    rows->setSectionsMovable(allow);
    rows->setSectionsClickable(allow);
}

void QExTableWidget::setRow(int row, const QString& text)
{
    setVerticalHeaderItem(row, new QTableWidgetItem(text));
}

void QExTableWidget::setColumn(int column, const QString& text, int width)
{
    // Columns that appear on the way have weight 0 and stay hidden until they are set.
    const int known = static_cast<int>(m_columns.size());
    if (known < column + 1)
        m_columns.resize(column + 1);
    if (columnCount() < column + 1)
        setColumnCount(column + 1);
    for (int added = known; added < column; ++added)
        setColumnHidden(added, m_columns[added].weight == 0);
    if (width == -1)
        width = horizontalHeaderItem(column) ? m_columns[column].weight : 1;
    setHorizontalHeaderItem(column, new QTableWidgetItem(text));
    setColumnHidden(column, width == 0);
    m_columns[column] = {text, width};
    m_totalWeight = 0;
    for (const Column& c : m_columns)
        m_totalWeight += c.weight;
}

QTableWidgetItem* QExTableWidget::cell(int row, int column) const
{
    return item(row == -1 ? currentRow() : row, column == -1 ? currentColumn() : column);
}

QString QExTableWidget::tableCellText(int row, int column) const
{
    const QTableWidgetItem* it = cell(row, column);
    return it ? it->text() : QString();
}

bool QExTableWidget::tableCellState(int row, int column) const
{
    const QTableWidgetItem* it = cell(row, column);
    return it && it->checkState() == Qt::Checked;
}

void QExTableWidget::createCheckBox(int row, int column, bool checked)
{
    auto* it = new QTableWidgetItem(QString());
    it->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    setItem(row, column, it);
}

void QExTableWidget::createEditBox(int row, int column, const QString& text)
{
    auto* it = new QTableWidgetItem(text);
    it->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
    setItem(row, column, it);
}

void QExTableWidget::createTextBox(int row, int column, const QString& text, const QColor& colour)
{
    auto* it = new QTableWidgetItem(text);
    it->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    it->setForeground(colour);
    setItem(row, column, it);
}

void QExTableWidget::createIconBox(int row, int column, const QIcon& icon)
{
    auto* it = new QTableWidgetItem(icon, QString());
    it->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
    it->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    setItem(row, column, it);
}

QTableWidgetItem* QExTableWidget::findCellByText(const QString& text, int column) const
{
    for (QTableWidgetItem* it : findItems(text, Qt::MatchExactly))
        if (it->column() == column)
            return it;
    return nullptr;
}

void QExTableWidget::resizeEvent(QResizeEvent* event)
{
    QTableWidget::resizeEvent(event);
    shareWidth();
}

void QExTableWidget::shareWidth()
{
    if (m_totalWeight <= 0)
        return;
    // The viewport's width, so that the columns fit beside the frame and the vertical scroll bar.
    const int width = viewport()->width();
    int left = width;
    const int last = static_cast<int>(m_columns.size()) - 1;
    for (int column = 0; column <= last; ++column) {
        const int weight = m_columns[column].weight;
        if (weight == 0)
            continue;
        horizontalHeader()->resizeSection(column, column == last ? left : width * weight / m_totalWeight);
        left -= horizontalHeader()->sectionSize(column);
    }
}
