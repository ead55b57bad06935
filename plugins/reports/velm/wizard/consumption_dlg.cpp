/*
 * Edits the average consumption and the flag that includes it in the report. The range of 0 to
 * 1000 is tested in problem() for the message and again in savePage before the value is stored.
 */
#include "velm/wizard/consumption_dlg.h"

#include "velm/settings.h"

namespace reporter_velm {

ConsumptionDlg::ConsumptionDlg(QWidget* parent, ReporterVelm* reporter) : AWizardPage(parent, reporter)
{
    setupUi(body());
    // Must follow setupUi, which creates the editor.
    watch(_consumption);
}

QString ConsumptionDlg::problem() const
{
    if (!inRange(_consumption, 0, 1000))
        return tr("The average consumption must be from 0 to 1000 l/100 km.");
    return QString();
}

void ConsumptionDlg::currentChanged(int id)
{
    if (id != m_id)
        return;
    const Settings& s = settings();
    showValue(_consumption, velm::UnitConvertor::FuelConsumption, s.m_consumption, 0);
    _includeConsumption->setChecked(s.m_includeConsumption);
    checkValues();
}

void ConsumptionDlg::savePage(int id)
{
    if (id != m_id)
        return;
    Settings& s = settings();
    // A value out of range leaves the stored one in place, while the flag below is saved
    // regardless.
    if (inRange(_consumption, 0, 1000))
        s.m_consumption = _consumption->value();
    s.m_includeConsumption = _includeConsumption->isChecked();
}

} // namespace reporter_velm
