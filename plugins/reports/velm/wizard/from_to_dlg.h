#pragma once

// The period page: the report's date and time range, with a button that moves the end to the
// start's date. The period's times of day are also what the location page starts from.

#include "ui_from_to.h"
#include "velm/wizard/a_wizard_page.h"

namespace reporter_velm {

class FromToDlg : public AWizardPage, public Ui::FromToUI {
    Q_OBJECT

public:
    FromToDlg(QWidget* parent, ReporterVelm* reporter);

    QString title() const override;
    QString problem() const override;

public slots:
    void currentChanged(int id) override;
    void savePage(int id) override;
    void fromToTo();
};

} // namespace reporter_velm
