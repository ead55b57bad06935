#pragma once

// The tachometer page: where journey distances come from (GPS, the tachometer or both) and the
// tachometer's readings at the start and the end of the period, in metres whatever unit shows.

#include "ui_distance.h"
#include "velm/wizard/a_wizard_page.h"

namespace reporter_velm {

class DistanceDlg : public AWizardPage, public Ui::DistanceUI {
    Q_OBJECT

public:
    DistanceDlg(QWidget* parent, ReporterVelm* reporter);

    QString title() const override { return tr("Tachometer settings"); }
    QString problem() const override;

public slots:
    void currentChanged(int id) override;
    void savePage(int id) override;
};

} // namespace reporter_velm
