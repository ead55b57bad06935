#pragma once

// The location page: the distance within which a vehicle counts as near the chosen point, and
// the two times of day the settings keep with it.

#include "ui_nearest.h"
#include "velm/wizard/a_wizard_page.h"

namespace reporter_velm {

class NearestDlg : public AWizardPage, public Ui::NearestUI {
    Q_OBJECT

public:
    NearestDlg(QWidget* parent, ReporterVelm* reporter);

    QString title() const override { return tr("Report conditions"); }
    QString problem() const override;

public slots:
    void currentChanged(int id) override;
    void savePage(int id) override;
};

} // namespace reporter_velm
