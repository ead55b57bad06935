/*
 * Hands one editor to the inherited load and store helpers for the idle limit, when the id
 * matches.
 */
#include "velm/wizard/idling_dlg.h"

namespace reporter_velm {

IdlingDlg::IdlingDlg(QWidget* parent, ReporterVelm* reporter) : AWizardPage(parent, reporter)
{
    setupUi(body());
}

void IdlingDlg::currentChanged(int id)
{
    if (id == m_id)
        loadIdleLimit(_idleLimit);
}

void IdlingDlg::savePage(int id)
{
    if (id == m_id)
        storeIdleLimit(_idleLimit);
}

} // namespace reporter_velm
