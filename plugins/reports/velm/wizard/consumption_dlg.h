#pragma once

// The consumption page: the vehicle's average fuel consumption and whether the journey summary
// shows the fuel used.

#include "ui_consumption.h"
#include "velm/wizard/a_wizard_page.h"

namespace reporter_velm {

class ConsumptionDlg : public AWizardPage, public Ui::ConsumptionUI {
    Q_OBJECT

public:
    ConsumptionDlg(QWidget* parent, ReporterVelm* reporter);

    QString title() const override { return tr("Consumption settings"); }
    QString problem() const override;

public slots:
    void currentChanged(int id) override;
    void savePage(int id) override;
};

} // namespace reporter_velm
