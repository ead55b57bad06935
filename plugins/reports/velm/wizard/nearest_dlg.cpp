/*
 * Edits the search distance and the two search times. The distance is stored only if it passes the
 * same range test that problem() uses, so a rejected entry leaves the earlier one in place.
 */
#include "velm/wizard/nearest_dlg.h"

#include "velm/settings.h"

namespace reporter_velm {

NearestDlg::NearestDlg(QWidget* parent, ReporterVelm* reporter) : AWizardPage(parent, reporter)
{
    setupUi(body());
    watch(_searchDistance);
}

QString NearestDlg::problem() const
{
    if (!lengthInRange(_searchDistance))
        return tr("The distance must be from 0 to 2147483647 m.");
    return QString();
}

void NearestDlg::currentChanged(int id)
{
    if (id != m_id)
        return;
    const Settings& s = settings();
    // FromToDlg writes these when the period page is left, so they follow the period's times.
    _searchTimeFrom->setTime(s.m_searchTimeFrom);
    _searchTimeTo->setTime(s.m_searchTimeTo);
    showValue(_searchDistance, velm::UnitConvertor::Distance, s.m_searchDistance, 1);
    checkValues();
}

void NearestDlg::savePage(int id)
{
    if (id != m_id)
        return;
    Settings& s = settings();
    s.m_searchTimeFrom = _searchTimeFrom->time();
    s.m_searchTimeTo = _searchTimeTo->time();
    if (lengthInRange(_searchDistance))
        s.m_searchDistance = roundedMetres(_searchDistance->value());
}

} // namespace reporter_velm
