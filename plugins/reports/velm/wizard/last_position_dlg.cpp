/*
 * Edits the sort order and the list of age and colour pairs. The table is the working copy: column
 * 0 keeps the hours under Qt::UserRole, column 1 the colour under Qt::DecorationRole. Adding,
 * removing and double-clicking change only the table, and savePage rebuilds the stored list from
 * its rows.
 */
#include "velm/wizard/last_position_dlg.h"

#include "velm/settings.h"
#include "velm/wizard/col_time_delegate.h"

#include <QHeaderView>
#include <QTableWidgetItem>

namespace reporter_velm {

LastPositionDlg::LastPositionDlg(QWidget* parent, ReporterVelm* reporter) : AWizardPage(parent, reporter)
{
    setupUi(body());
    connect(m_add, &QPushButton::clicked, this, &LastPositionDlg::addColour);
    connect(m_remove, &QPushButton::clicked, this, &LastPositionDlg::removeColour);
    connect(m_coloursTable, &QTableWidget::itemDoubleClicked, this, &LastPositionDlg::itemDoubleClicked);
    // setItemDelegate takes no ownership, so the table is made the parent to delete the delegate.
    m_coloursTable->setItemDelegate(new ColTimeDelegate(m_coloursTable));
    m_coloursTable->setColumnWidth(0, 200);
}

void LastPositionDlg::setRow(int row, int hours, const QColor& colour)
{
    auto* age = new QTableWidgetItem(ColTimeDelegate::ageText(hours));
    // The number is kept beside the text because savePage and addColour read the hours from here.
    age->setData(Qt::UserRole, hours);
    m_coloursTable->setItem(row, 0, age);
    auto* shade = new QTableWidgetItem;
    shade->setData(Qt::DecorationRole, colour);
    // Without the editable flag a double click opens no cell editor and is left to
    // itemDoubleClicked.
    shade->setFlags(shade->flags() & ~Qt::ItemIsEditable);
    m_coloursTable->setItem(row, 1, shade);
}

void LastPositionDlg::currentChanged(int id)
{
    if (id != m_id)
        return;
    const Settings& s = settings();
    m_driver->setChecked(s.m_lastPositionSort == 0);
    m_vehicle->setChecked(s.m_lastPositionSort == 1);
    // Any other stored order shows as date and is saved as 2.
    m_date->setChecked(s.m_lastPositionSort != 0 && s.m_lastPositionSort != 1);
    const auto colours = s.ageColours();
    m_coloursTable->clearContents();
    m_coloursTable->setRowCount(static_cast<int>(colours.size()));
    m_coloursTable->setColumnCount(2);
    int row = 0;
    for (const auto& [hours, colour] : colours)
        setRow(row++, hours, colour);
}

void LastPositionDlg::savePage(int id)
{
    if (id != m_id)
        return;
    Settings& s = settings();
    s.m_lastPositionSort = m_driver->isChecked() ? 0 : m_vehicle->isChecked() ? 1 : 2;
    // Emptied first, or rows removed from the table would stay in the settings.
    s.clearAgeColours();
    for (int row = 0; row < m_coloursTable->rowCount(); ++row) {
        const QTableWidgetItem* age = m_coloursTable->item(row, 0);
        const QTableWidgetItem* shade = m_coloursTable->item(row, 1);
        s.addAgeColour(age ? age->data(Qt::UserRole).toInt() : 0,
                       shade ? shade->data(Qt::DecorationRole).value<QColor>() : QColor());
    }
}

void LastPositionDlg::addColour()
{
    const int rows = m_coloursTable->rowCount();
    int hours = 4;
    QColor colour(Qt::red);
    if (rows > 0) {
        const QTableWidgetItem* age = m_coloursTable->item(rows - 1, 0);
        const QTableWidgetItem* shade = m_coloursTable->item(rows - 1, 1);
        // A new row continues from the last one: after 24 hours comes 28, in a shade darker by a
        // factor of 1.3. An empty table starts with 4 hours and red.
        hours = (age ? age->data(Qt::UserRole).toInt() : 0) + 4;
        colour = (shade ? shade->data(Qt::DecorationRole).value<QColor>() : QColor()).darker(130);
    }
    m_coloursTable->setRowCount(rows + 1);
    setRow(rows, hours, colour);
}

void LastPositionDlg::removeColour()
{
    // Only the row of the first selected item goes, even when several are selected; without a
    // selection the last row goes.
    const QList<QTableWidgetItem*> selected = m_coloursTable->selectedItems();
    if (!selected.isEmpty())
        m_coloursTable->removeRow(selected.first()->row());
    else if (m_coloursTable->rowCount() > 0)
        m_coloursTable->removeRow(m_coloursTable->rowCount() - 1);
}

void LastPositionDlg::itemDoubleClicked(QTableWidgetItem* item)
{
    if (!item || item->column() != 1)
        return;
    const QColor colour = chooseColour(item->data(Qt::DecorationRole).value<QColor>(), this);
    // A cancelled dialog keeps the colour the row had.
    if (colour.isValid())
        item->setData(Qt::DecorationRole, colour);
}

} // namespace reporter_velm
