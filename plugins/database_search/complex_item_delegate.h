#pragma once

#include "database_search/dbs_types.h"

#include <QItemDelegate>
#include <QStringList>

// The editor of the property table: a line editor whose Return starts the search, and on the
// type row a combo box of the type names.
class DBS_EXPORT ComplexItemDelegate : public QItemDelegate {
    Q_OBJECT

public:
    ComplexItemDelegate(QObject* receiver, QObject* parent, const QStringList& values = {});

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    int comboRow() const { return m_comboRow; }
    void setComboRow(int row) { m_comboRow = row; }
    const QStringList& values() const { return m_values; }

private:
    QObject* m_pReceiver;
    QStringList m_values;
    int m_comboRow = -1;
};
