/*
 * Creates, fills and reads back the cell editors of the property table. createEditor picks a combo
 * box or a line editor by row; the other methods find out which one they were given by
 * qobject_cast, so both kinds pass through the same calls of the view.
 */
#include "database_search/complex_item_delegate.h"

#include <QComboBox>
#include <QLineEdit>

ComplexItemDelegate::ComplexItemDelegate(QObject* receiver, QObject* parent, const QStringList& values)
    : QItemDelegate(parent), m_pReceiver(receiver), m_values(values)
{
}

QWidget* ComplexItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // The row starts as -1, which no valid index has, so every row gets a line editor until
    // setComboRow is called.
    if (index.row() == m_comboRow) {
        auto* combo = new QComboBox(parent);
        combo->setEditable(false);
        // The blank first entry lets the user take a choice back.
        combo->addItem(QString());
        combo->addItems(m_values);
        return combo;
    }
    auto* editor = new QLineEdit(parent);
    // Queued: the search takes the focus, which closes (and deletes) this editor, and must
    // not do so inside the editor's own key press. The view commits the value first.
    if (m_pReceiver != nullptr)
        connect(editor, SIGNAL(returnPressed()), m_pReceiver, SLOT(search()), Qt::QueuedConnection);
    editor->installEventFilter(const_cast<ComplexItemDelegate*>(this));
    return editor;
}

void ComplexItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    // findText gives -1 for a text not in the list, which leaves the combo box without a current
    // entry.
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    else if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setText(text);
}

void ComplexItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        model->setData(index, combo->currentText(), Qt::EditRole);
    else if (auto* line = qobject_cast<QLineEdit*>(editor))
        model->setData(index, line->text(), Qt::EditRole);
}

void ComplexItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}
