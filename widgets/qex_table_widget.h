#pragma once

// A table widget with cell helpers and proportional column widths: each column has a width
// weight, and a resize shares the table's width among the columns by weight (weight 0 hides the
// column).

#include "common/rovenna_export.h"

#include <QIcon>
#include <QTableWidget>
#include <QVector>

class ROVENNA_EXPORT QExTableWidget : public QTableWidget {
    Q_OBJECT

public:
    explicit QExTableWidget(QWidget* parent = nullptr);

    void allowMultiselect(bool allow);
    void allowRowsMovable(bool allow);
    void setRow(int row, const QString& text);
    // A width of -1 keeps the weight of a column that already has a header item, else uses 1.
    void setColumn(int column, const QString& text, int width);

    // -1 for the row or the column means the current one.
    QString tableCellText(int row, int column) const;
    bool tableCellState(int row, int column) const;

    void createCheckBox(int row, int column, bool checked);
    void createEditBox(int row, int column, const QString& text);
    void createTextBox(int row, int column, const QString& text, const QColor& colour);
    void createIconBox(int row, int column, const QIcon& icon);
    QTableWidgetItem* findCellByText(const QString& text, int column) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Column {
        QString text;
        int weight = 0;
    };

    QTableWidgetItem* cell(int row, int column) const;
    void shareWidth();

    QVector<Column> m_columns;
    int m_totalWeight = 0;
};
