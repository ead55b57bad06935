#pragma once

// The map chooser: the user ticks map sheets in a tree of continents, countries, states and
// regions, or picks a saved position mark. The caller reads the choice after the dialog was
// accepted. Sheets whose data is not installed are listed in grey and cannot be ticked; regions
// are hidden below their state, whose tick reaches them through the tree's tristate checks.

#include "atlas/atlas_composer.h"
#include "ui_tavila_choose_map_dlg.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QTreeWidgetItem;

namespace tavila {

class PositionMarks;

class TavilaChooseMapDlg : public QDialog, public Ui_TavilaChooseMapDlg {
    Q_OBJECT

public:
    TavilaChooseMapDlg(const AtlasComposer* atlas, const PositionMarks& marks, QWidget* parent);

    bool mapsPageCurrent() const { return m_pTabWidget->currentWidget() == m_pMapsTabWidget; }
    // The ids of the leaves of the maps tree (hidden ones included) that are ticked, or not
    // ticked, in tree order.
    QStringList mapIds(bool ticked) const;
    // The name of the first selected position mark; empty without one.
    QString selectedPositionMarkName() const;

public slots:
    void currentTabChanged();
    void mapsTreeWidgetItemChanged(QTreeWidgetItem* item, int column);
    void mapsTreeWidgetItemChanged(QTreeWidgetItem* item);
    void mapsTreeWidgetItemChanged();
    void mapsTreeWidgetItemDoubleClicked();
    void positionMarksTreeWidgetItemDoubleClicked();
    void positionMarksTreeWidgetItemSelectionChanged();

private:
    void fillMapsTree();
    // The sheet's item under the parent (at the top for none), then its sub-sheets, to any depth.
    void addSheetItem(QTreeWidgetItem* parent, const AtlasComposer::Sheet& sheet);
    void fillPositionMarksTree();

    const AtlasComposer* m_pAtlas;
    const PositionMarks& m_marks;
};

} // namespace tavila
