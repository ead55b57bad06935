/*
 * Edits the period of the report in two date-time editors, filled from the settings when the page
 * is shown and written back when it is left. A change to either editor re-runs the check; an end
 * equal to the start passes.
 */
#include "velm/wizard/from_to_dlg.h"

#include "velm/settings.h"

namespace reporter_velm {

FromToDlg::FromToDlg(QWidget* parent, ReporterVelm* reporter) : AWizardPage(parent, reporter)
{
    setupUi(body(false));
    connect(m_fromToTo, &QPushButton::clicked, this, &FromToDlg::fromToTo);
    connect(m_dtFrom, &QDateTimeEdit::dateTimeChanged, this, &FromToDlg::checkValues);
    connect(m_dtTo, &QDateTimeEdit::dateTimeChanged, this, &FromToDlg::checkValues);
}

QString FromToDlg::title() const
{
    return settings().reportName();
}

QString FromToDlg::problem() const
{
    if (m_dtTo->dateTime() < m_dtFrom->dateTime())
        return tr("The period ends before it begins.");
    return QString();
}

void FromToDlg::currentChanged(int id)
{
    if (id != m_id)
        return;
    m_dtFrom->setDateTime(settings().periodFrom());
    m_dtTo->setDateTime(settings().periodTo());
    m_pageLabel->setText(settings().reportName());
    checkValues();
}

void FromToDlg::savePage(int id)
{
    if (id != m_id)
        return;
    Settings& s = settings();
    s.setPeriodFrom(m_dtFrom->dateTime());
    s.setPeriodTo(m_dtTo->dateTime());
    // The times of day also overwrite the search times, which NearestDlg shows when its page
    // follows.
    s.m_searchTimeFrom = m_dtFrom->time();
    s.m_searchTimeTo = m_dtTo->time();
}

void FromToDlg::fromToTo()
{
    // Moves the date alone: the end keeps its time of day.
    m_dtTo->setDate(m_dtFrom->date());
}

} // namespace reporter_velm
