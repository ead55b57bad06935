#pragma once

// The last position page: the order of the vehicles and the table of highlight colours, each for
// positions older than an age in hours (edited in days and hours).

#include "ui_last_position.h"
#include "velm/wizard/a_wizard_page.h"

class QTableWidgetItem;

namespace reporter_velm {

class LastPositionDlg : public AWizardPage, public Ui::LastPositionUI {
    Q_OBJECT

public:
    LastPositionDlg(QWidget* parent, ReporterVelm* reporter);

    QString title() const override { return tr("Last position settings"); }

public slots:
    void currentChanged(int id) override;
    void savePage(int id) override;
    void addColour();
    void removeColour();
    void itemDoubleClicked(QTableWidgetItem* item);

private:
    void setRow(int row, int hours, const QColor& colour);
};

} // namespace reporter_velm
