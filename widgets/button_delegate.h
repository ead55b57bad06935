#pragma once

// A push button painted into the cells of a view's column, for the rows that want one, and its
// click: a widget per row (setItemWidget) costs a child widget, its layout and a geometry update
// of every such widget whenever the view lays out, which a log of hundreds of rows cannot afford.
// A cell shows the button while its data in the shown role is true; a press and release of the
// left button over it emits clicked with the cell's index. Without the button, the cell is
// painted as any other.

#include "common/rovenna_export.h"

#include <QPersistentModelIndex>
#include <QString>
#include <QStyledItemDelegate>

class QStyleOptionButton;

namespace qex {

class ROVENNA_EXPORT ButtonDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    ButtonDelegate(const QString& text, int shownRole, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where the button of a cell lies, within the cell's rectangle.
    QRect buttonRect(const QStyleOptionViewItem& option) const;

signals:
    void clicked(const QModelIndex& index);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    bool shown(const QModelIndex& index) const;
    QSize buttonSize(const QStyleOptionViewItem& option) const;

    QString m_text;
    int m_shownRole;
    // The cell whose button the mouse holds down.
    QPersistentModelIndex m_pressed;
};

} // namespace qex
