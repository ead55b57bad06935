/*
 * Edits the distance source and the two tachometer readings. currentChanged copies the settings
 * into the controls and savePage copies them back, each only for this page's own id. Both readings
 * are watched, so the range message follows every edit.
 */
#include "velm/wizard/distance_dlg.h"

#include "velm/settings.h"

namespace reporter_velm {

DistanceDlg::DistanceDlg(QWidget* parent, ReporterVelm* reporter) : AWizardPage(parent, reporter)
{
    setupUi(body());
    watch(_tachStart);
    watch(_tachStop);
}

QString DistanceDlg::problem() const
{
    if (!lengthInRange(_tachStart) || !lengthInRange(_tachStop))
        return tr("A tachometer reading must be from 0 to 2147483647 m.");
    return QString();
}

void DistanceDlg::currentChanged(int id)
{
    if (id != m_id)
        return;
    const Settings& s = settings();
    // With a source of no known kind, no button is checked.
    for (QRadioButton* b : {_gpsOnly, _tachDistance, _showBoth})
        b->setAutoExclusive(false);
    // Qt does not let the checked button of an exclusive group be unchecked directly, so with
    // exclusion on an earlier choice could remain. It is turned on again afterwards for the user's
    // clicks.
    _gpsOnly->setChecked(s.m_distanceSource == 0);
    _tachDistance->setChecked(s.m_distanceSource == 1);
    _showBoth->setChecked(s.m_distanceSource == 2);
    for (QRadioButton* b : {_gpsOnly, _tachDistance, _showBoth})
        b->setAutoExclusive(true);
    showValue(_tachStart, velm::UnitConvertor::Distance, s.m_tachometerStart, 0);
    showValue(_tachStop, velm::UnitConvertor::Distance, s.m_tachometerEnd, 0);
    // Needed even after filling the editors, since text that did not change sends no signal.
    checkValues();
}

void DistanceDlg::savePage(int id)
{
    if (id != m_id)
        return;
    Settings& s = settings();
    // With no button checked, the stored source stays as it is.
    if (_gpsOnly->isChecked())
        s.m_distanceSource = 0;
    else if (_tachDistance->isChecked())
        s.m_distanceSource = 1;
    else if (_showBoth->isChecked())
        s.m_distanceSource = 2;
    // A reading out of range keeps the one stored.
    if (lengthInRange(_tachStart))
        s.m_tachometerStart = roundedMetres(_tachStart->value());
    // Each reading is judged by itself, so one bad entry does not hold back the other.
    if (lengthInRange(_tachStop))
        s.m_tachometerEnd = roundedMetres(_tachStop->value());
}

} // namespace reporter_velm
