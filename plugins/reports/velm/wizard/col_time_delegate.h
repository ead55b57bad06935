#pragma once

// Ages of the last position page, edited in days and hours: the delegate gives column 0 of the age
// table an editor with a day and an hour spin box, keeps the hours in the cell's user data and
// writes "1 day(s) 4 hour(s)" as its text. Other columns get no editor.

#include <QItemDelegate>
#include <QWidget>

class QSpinBox;

namespace reporter_velm {

class HoursDaysEditor : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int hours READ hours WRITE setHours USER true)

public:
    explicit HoursDaysEditor(QWidget* parent = nullptr);

    // Days × 24 + hours, at most 99 days and 23 hours.
    int hours() const;
    // Values beyond the spin boxes' ranges are clamped by them.
    void setHours(int hours);

private:
    QSpinBox* m_pDays;
    QSpinBox* m_pHours;
};

class ColTimeDelegate : public QItemDelegate {
    Q_OBJECT

public:
    using QItemDelegate::QItemDelegate;

    // "%1 day(s) %2 hour(s)" of a number of hours.
    static QString ageText(int hours);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};

} // namespace reporter_velm
