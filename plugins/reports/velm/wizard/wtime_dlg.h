#pragma once

// The working time page: the idle limit, the working hours, an optional lunch break and an
// optional rule of a mandatory break after so much driving.

#include "ui_wtime.h"
#include "velm/wizard/a_wizard_page.h"

namespace reporter_velm {

class WTimeDlg : public AWizardPage, public Ui::WTimeUI {
    Q_OBJECT

public:
    WTimeDlg(QWidget* parent, ReporterVelm* reporter);

    QString title() const override { return tr("Working time settings"); }
    QString problem() const override;

public slots:
    void currentChanged(int id) override;
    void savePage(int id) override;
    void lunchBreakChanged(int state);
    void mandBreakChanged(bool on);
};

} // namespace reporter_velm
