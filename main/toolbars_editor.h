#pragma once

// The toolbars editor: composes the toolbars of the layout in use ("_current_layout" in the
// settings document) from the application's actions. It edits the description only; the main
// window applies the layout again when the editor is accepted.

#include "ui_toolbars_editor_dlg.h"

#include <QDialog>
#include <QHash>
#include <QList>

class QAction;
class QTreeWidgetItem;

namespace beacon {
class Doc;
}

namespace tavila {

class ToolbarsEditor : public QDialog, public Ui_ToolbarsEditorDlg {
    Q_OBJECT

public:
    ToolbarsEditor(beacon::Doc* settings, const QHash<QString, QAction*>& actions, QWidget* parent);

protected slots:
    void updateButtons();
    void addToolbar();
    void addAction();
    void addSeparator();
    void remove();
    void removeAll();
    void accept() override;

private:
    // Writes the tree into the edited layout's "dockLayout" elements.
    void writeTree();
    void fillActions();
    void fillToolbars(const QString& layoutName);
    QTreeWidgetItem* selectedToolbar() const;
    QList<QTreeWidgetItem*> candidates(const QTreeWidgetItem* toolbar) const;
    QTreeWidgetItem* appendEntry(QTreeWidgetItem* toolbar, const QString& actionId) const;

    beacon::Doc* m_pSettings;
    const QHash<QString, QAction*>& m_actions;
    QString m_layoutName;
    unsigned m_highestToolbar = 0;
};

} // namespace tavila
