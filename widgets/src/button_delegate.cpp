#include "widgets/button_delegate.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace qex {

ButtonDelegate::ButtonDelegate(const QString& text, int shownRole, QObject* parent)
    : QStyledItemDelegate(parent), m_text(text), m_shownRole(shownRole)
{
}

bool ButtonDelegate::shown(const QModelIndex& index) const { return index.data(m_shownRole).toBool(); }

QSize ButtonDelegate::buttonSize(const QStyleOptionViewItem& option) const
{
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    QStyleOptionButton button;
    button.text = m_text;
    button.fontMetrics = option.fontMetrics;
    const QSize text = option.fontMetrics.size(Qt::TextShowMnemonic, m_text);
    return style->sizeFromContents(QStyle::CT_PushButton, &button, text, option.widget);
}

QRect ButtonDelegate::buttonRect(const QStyleOptionViewItem& option) const
{
    const QSize size = buttonSize(option).boundedTo(option.rect.size());
    return QRect(option.rect.left(), option.rect.top() + (option.rect.height() - size.height()) / 2, size.width(),
                 size.height());
}

void ButtonDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!shown(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    cell.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, option.widget);
    QStyleOptionButton button;
    button.initFrom(option.widget);
    button.rect = buttonRect(option);
    button.text = m_text;
    button.state = QStyle::State_Enabled | (m_pressed == index ? QStyle::State_Sunken : QStyle::State_Raised);
    style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
}

QSize ButtonDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSize cell = QStyledItemDelegate::sizeHint(option, index);
    return shown(index) ? cell.expandedTo(buttonSize(option)) : cell;
}

bool ButtonDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                 const QModelIndex& index)
{
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const bool over = shown(index) && mouse->button() == Qt::LeftButton &&
                      buttonRect(option).contains(mouse->position().toPoint());
    if (type == QEvent::MouseButtonRelease) {
        const bool click = over && m_pressed == index;
        m_pressed = QPersistentModelIndex();
        if (click)
            emit clicked(index);
        return click;
    }
    if (!over)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    m_pressed = index;
    return true;
}

} // namespace qex
