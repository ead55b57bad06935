#pragma once

// The idling page: the idle limit, the pause that splits a vehicle's history into journeys.

#include "ui_idling.h"
#include "velm/wizard/a_wizard_page.h"

namespace reporter_velm {

class IdlingDlg : public AWizardPage, public Ui::IdlingUI {
    Q_OBJECT

public:
    IdlingDlg(QWidget* parent, ReporterVelm* reporter);

    QString title() const override { return tr("Idling settings"); }

public slots:
    void currentChanged(int id) override;
    void savePage(int id) override;
};

} // namespace reporter_velm
