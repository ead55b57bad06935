#pragma once

// The basic settings page: the report's name, description and driver, and the journey filters
// (pauses, short journeys, an input's state); controls the report type does not use are hidden.

#include "ui_simple.h"
#include "velm/wizard/a_wizard_page.h"

namespace reporter_velm {

class SimpleDlg : public AWizardPage, public Ui::SimpleUI {
    Q_OBJECT

public:
    SimpleDlg(QWidget* parent, ReporterVelm* reporter);

    QString title() const override { return tr("Basic settings"); }
    QString problem() const override;

public slots:
    void currentChanged(int id) override;
    void savePage(int id) override;
};

} // namespace reporter_velm
