#pragma once

// The inputs page: whether the journey reports show the two inputs' states, the words for each
// state, and, for the inputs report, which inputs it lists (one, the other, or both in one or
// two tables).

#include "ui_inputs.h"
#include "velm/wizard/a_wizard_page.h"

namespace reporter_velm {

class InputsDlg : public AWizardPage, public Ui::InputsUI {
    Q_OBJECT

public:
    InputsDlg(QWidget* parent, ReporterVelm* reporter);

    QString title() const override { return tr("Inputs settings"); }

public slots:
    void currentChanged(int id) override;
    void savePage(int id) override;
};


} // namespace reporter_velm
