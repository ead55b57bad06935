/*
 * Splits a number of hours into days and hours for editing in a table cell, and joins them again.
 * The view asks the delegate for an editor, setEditorData fills it from the cell's user data, and
 * setModelData writes back both the number and the text made from it. The text is never parsed, so
 * the number alone carries the age.
 */
#include "velm/wizard/col_time_delegate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>

#include <cmath>

namespace reporter_velm {

HoursDaysEditor::HoursDaysEditor(QWidget* parent) : QWidget(parent)
{
    // The editor lies over the cell, whose text would otherwise show through.
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pDays = new QSpinBox(this);
    m_pDays->setRange(0, 99);
    m_pHours = new QSpinBox(this);
    m_pHours->setRange(0, 23);
    layout->addWidget(new QLabel(tr("day(s)"), this));
    layout->addWidget(m_pDays);
    layout->addWidget(new QLabel(tr("hour(s)"), this));
    layout->addWidget(m_pHours);
}

int HoursDaysEditor::hours() const
{
    return m_pDays->value() * 24 + m_pHours->value();
}

void HoursDaysEditor::setHours(int hours)
{
    const int days = static_cast<int>(std::floor(hours / 24.0));
    m_pDays->setValue(days);
    m_pHours->setValue(hours - 24 * days);
}

QString ColTimeDelegate::ageText(int hours)
{
    // Floor, unlike integer division, keeps the hours within 0 to 23 for negative ages too: 28
    // gives 1 and 4, -1 gives -1 and 23.
    const int days = static_cast<int>(std::floor(hours / 24.0));
    return tr("%1 %2 %3 %4").arg(days).arg(tr("day(s)")).arg(hours - 24 * days).arg(tr("hour(s)"));
}

QWidget* ColTimeDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    return index.column() == 0 ? new HoursDaysEditor(parent) : nullptr;
}

void ColTimeDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // The cast relies on createEditor making this type for column 0. A cell without user data
    // reads as 0 hours.
    if (index.column() == 0)
        static_cast<HoursDaysEditor*>(editor)->setHours(index.data(Qt::UserRole).toInt());
}

void ColTimeDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (index.column() != 0)
        return;
    const int hours = static_cast<HoursDaysEditor*>(editor)->hours();
    // Both roles must be written, or the cell would go on showing the previous age.
    model->setData(index, QVariant(hours), Qt::UserRole);
    model->setData(index, QVariant(ageText(hours)), Qt::DisplayRole);
}

void ColTimeDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}

} // namespace reporter_velm
