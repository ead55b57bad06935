#pragma once

// The "Layouts" dialog: apply, save and delete the layouts the user named.

#include "ui_layout_selector_dlg.h"

#include <QDialog>

namespace tavila {

class LayoutsManager;

class LayoutSelector : public QDialog, public Ui_LayoutSelectorDlg {
    Q_OBJECT

public:
    LayoutSelector(LayoutsManager* manager, QWidget* parent);

protected slots:
    void updateButtons();
    void saveLayout();
    void deleteLayout();
    void applyLayout();

private:
    QString typedName() const;
    bool isListed(const QString& name) const;

    LayoutsManager* m_pManager;
};

} // namespace tavila
