/*
 * Moves the name, description, driver and journey filters between the settings and the controls.
 * currentChanged first hides or disables controls according to the report type, then fills all of
 * them, hidden ones included. savePage reads the hidden ones too, so their settings survive a
 * visit. Nothing here shows a hidden control again; the wizard builds new pages after a load, when
 * the type may differ.
 */
#include "velm/wizard/simple_dlg.h"

#include "velm/settings.h"

namespace reporter_velm {

SimpleDlg::SimpleDlg(QWidget* parent, ReporterVelm* reporter) : AWizardPage(parent, reporter)
{
    setupUi(body());
    watch(_distance);
}

QString SimpleDlg::problem() const
{
    // Tested whether or not short journeys are ignored.
    if (!lengthInRange(_distance))
        return tr("The shortest reported journey must be a length from 0 to 2147483647 m.");
    return QString();
}

void SimpleDlg::currentChanged(int id)
{
    if (id != m_id)
        return;
    const Settings& s = settings();
    switch (s.m_reportType) {
    case FleetReportType:
        _showPauses->hide();
        _driverName->setEnabled(false);
        break;
    case InputsReportType:
        // The casts give the braced list one element type, which the loop needs as the controls
        // are of different classes.
        for (QWidget* w : {static_cast<QWidget*>(_showPauses), static_cast<QWidget*>(_inDepend),
                           static_cast<QWidget*>(_cmbInput), static_cast<QWidget*>(_is),
                           static_cast<QWidget*>(_cmbOn)})
            w->hide();
        break;
    case IdlingReportType:
        for (QWidget* w : {static_cast<QWidget*>(_ignoreJourneys), static_cast<QWidget*>(_distance),
                           static_cast<QWidget*>(_showPauses)})
            w->hide();
        break;
    case LastPositionReportType:
        for (QWidget* w : {static_cast<QWidget*>(_ignoreJourneys), static_cast<QWidget*>(_distance),
                           static_cast<QWidget*>(_showPauses), static_cast<QWidget*>(_inDepend),
                           static_cast<QWidget*>(_cmbInput), static_cast<QWidget*>(_is),
                           static_cast<QWidget*>(_cmbOn)})
            w->hide();
        break;
    default:
        break;
    }
    _reportName->setText(s.reportName());
    _driverName->setText(s.driverName());
    _descritption->setPlainText(s.description());
    _showPauses->setChecked(s.m_showPauses);
    _ignoreJourneys->setChecked(s.m_ignoreShortJourneys);
    showValue(_distance, velm::UnitConvertor::Distance, static_cast<quint32>(s.m_minJourneyLength), 0);
    // This only ever disables the field, so it does not undo what the fleet case did above.
    if (!s.m_singleVehicle)
        _driverName->setEnabled(false);
    _inDepend->setChecked(s.m_inputDependent);
    _cmbInput->setCurrentIndex(s.m_filterInput1 ? 0 : 1);
    _cmbOn->setCurrentIndex(s.m_filterStateOn ? 0 : 1);
    checkValues();
}

void SimpleDlg::savePage(int id)
{
    if (id != m_id)
        return;
    Settings& s = settings();
    s.m_showPauses = _showPauses->isChecked();
    s.setReportName(_reportName->text());
    s.setDescription(_descritption->toPlainText());
    s.setDriverName(_driverName->text());
    // A length out of range keeps the stored one.
    if (lengthInRange(_distance))
        s.m_minJourneyLength = roundedMetres(_distance->value());
    s.m_ignoreShortJourneys = _ignoreJourneys->isChecked();
    s.m_inputDependent = _inDepend->isChecked();
    // Index 0 stands for true, matching currentChanged; any other index, -1 included, stores
    // false.
    s.m_filterInput1 = _cmbInput->currentIndex() == 0;
    s.m_filterStateOn = _cmbOn->currentIndex() == 0;
}

} // namespace reporter_velm
