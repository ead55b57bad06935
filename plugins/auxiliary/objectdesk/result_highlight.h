#pragma once

// The "User Highlights" tab of the object browser: the highlight groups of the open map on the
// left, the highlights of the selected group on the right, each with a check box for visibility and
// a colour cell, and under an expandable highlight one row per object in it. The user shows and
// hides highlights or single objects, and deletes, zooms to and recolours the selected ones. The
// tab follows the map's highlights profile through slots that the circuit "UFO-CIR" wires to the
// profile's signals; it joins that circuit as "UFOSYS-HIGHLIGHTSTAB".
//
// Rows: a highlight row holds its name, the colour cell, the highlight object's "_id" and the
// user-object numbers of its items joined by "," (the last two hidden); an object row holds the
// object's name, its colour cell, the highlight's "_id" and its one number.

#include "bss/block_state.h"
#include "objectdesk/ufo_sys.h"
#include "ui_result_highlight_dlg.h"

#include <QWidget>

#include <vector>

class HighlightsProfile;
class QTreeWidgetItem;

namespace bss {
class AnApplication;
}
namespace kanagom {
class tube;
class usrObject;
} // namespace kanagom

class UFO_EXPORT ResultHighlight : public QWidget, public Ui_ResultHighlightDlg {
    Q_OBJECT

public:
    enum Column { Name = 0, Colour = 1, HighlightId = 2, ObjectIds = 3 };

    ResultHighlight(UfoSys* subsystem, QWidget* parent);

    void xmlDocumentsChanged(bool bPDCDocChanged, bool bSFSDocChanged, bool bMapDocChanged);
    // The highlight rows of one stored highlight object.
    void addHighlightRows(const kanagom::usrObject& highlight);

public slots:
    void newHighlight(QString highlightsGroupName, QString highlightName);
    void highlightVisibilityChanged(QString highlightsGroupName, QString highlightName, bool bShow);
    void highlightDeleted(QString highlightsGroupName, QString highlightName);
    void deleteSelectedHighlights();
    void zoomSelectedHighlights();
    void recolorSelectedHighlights();

signals:
    void hideHighlightsTab();
    void setBlockState(BlockState);

protected slots:
    void hideTab();
    void highlightsGroupSelected();
    void resizeHighlightsDataTreeWidgetColumns();
    void highlightsVisibilityChanged(QTreeWidgetItem* pItem);
    void showContextMenu(const QPoint& position);

private:
    HighlightsProfile* profile() const;
    // The highlight rows of the current group whose name is that text; the first only.
    QTreeWidgetItem* highlightRow(const QString& name) const;
    // Selected highlights: selected highlight rows, highlight rows whose object rows are all
    // selected, and otherwise the selected object rows.
    std::vector<QTreeWidgetItem*> selectedHighlights() const;
    // Applies a profile action to the row's highlight object, naming the row's objects.
    void applyToRow(const QTreeWidgetItem& row, const char* action, const std::vector<unsigned>* extraIds = nullptr,
                    const unsigned* colour = nullptr) const;
    // The parent's colour cell shows the colour its object rows share, or none.
    static void paintFromChildren(QTreeWidgetItem& parent);
    static void paint(QTreeWidgetItem& row, unsigned colour);
    void fitGroupList();

    UfoSys* m_pSubsystem;
    bss::AnApplication* m_pApplication;
    kanagom::tube* m_pTube;
    QTreeWidgetItem* m_pCurrentGroupItem = nullptr;
};
