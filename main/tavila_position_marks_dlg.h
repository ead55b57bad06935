#pragma once

// The "Position Marks" dialog: the user types or picks a mark's name, then shows that mark
// (accepted: the caller moves the map there), saves the open map's current view under the name
// or deletes the mark. A new name is proposed on opening.

#include "ui_tavila_position_marks_dlg.h"

#include <QDialog>
#include <QString>

namespace tavila {

class PositionMarks;
class TavilaMap;

class TavilaPositionMarksDlg : public QDialog, public Ui_TavilaPositionMarksDlg {
    Q_OBJECT

public:
    // The map is null when none is open; then nothing can be saved.
    TavilaPositionMarksDlg(PositionMarks& marks, TavilaMap* map, QWidget* parent);

    // The mark to show, after the dialog was accepted.
    const QString& chosenName() const { return m_chosenName; }

protected slots:
    void updateButtons();
    void savePositionMark();
    void deletePositionMark();
    void showPositionMark();

private:
    QString m_chosenName;
    PositionMarks& m_marks;
    TavilaMap* m_pMap;
};

} // namespace tavila
