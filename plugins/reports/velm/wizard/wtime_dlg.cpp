/*
 * Edits the working hours, the lunch break, the mandatory break and the idle limit. Two check
 * controls enable the editors that depend on them, and currentChanged also calls their slots
 * directly, since an unchanged state emits no signal. savePage stores the times of a break that is
 * switched off too, so they are back when it is switched on.
 */
#include "velm/wizard/wtime_dlg.h"

#include "velm/settings.h"

namespace reporter_velm {

WTimeDlg::WTimeDlg(QWidget* parent, ReporterVelm* reporter) : AWizardPage(parent, reporter)
{
    setupUi(body());
    connect(_isLunchBreak, &QCheckBox::stateChanged, this, &WTimeDlg::lunchBreakChanged);
    connect(_isMandatoryBreak, &QGroupBox::toggled, this, &WTimeDlg::mandBreakChanged);
    for (QTimeEdit* editor : {_whFrom, _whTo, _lbFrom, _lbTo})
        connect(editor, &QTimeEdit::timeChanged, this, &WTimeDlg::checkValues);
}

QString WTimeDlg::problem() const
{
    // Compares times of day only: 08:00 to 08:00 passes, while 22:00 to 06:00 is reported.
    if (_whTo->time() < _whFrom->time())
        return tr("The working hours end before they begin.");
    if (_isLunchBreak->isChecked() && _lbTo->time() < _lbFrom->time())
        return tr("The lunch break ends before it begins.");
    return QString();
}

void WTimeDlg::lunchBreakChanged(int state)
{
    _lbFrom->setEnabled(state == Qt::Checked);
    _lbTo->setEnabled(state == Qt::Checked);
    checkValues();
}

void WTimeDlg::mandBreakChanged(bool on)
{
    // problem() does not look at these two, so no check follows.
    _breakEach->setEnabled(on);
    _breakLength->setEnabled(on);
}

void WTimeDlg::currentChanged(int id)
{
    if (id != m_id)
        return;
    const Settings& s = settings();
    _isLunchBreak->setChecked(s.m_lunchBreak);
    lunchBreakChanged(_isLunchBreak->checkState());
    // A time not set (working hours and lunch of new settings) leaves the editor as it is.
    const auto show = [](QTimeEdit* editor, const QTime& time) {
        if (time.isValid())
            editor->setTime(time);
    };
    show(_whFrom, s.m_workFrom);
    show(_whTo, s.m_workTo);
    show(_lbFrom, s.m_lunchFrom);
    show(_lbTo, s.m_lunchTo);
    _isMandatoryBreak->setChecked(s.m_mandatoryBreak);
    mandBreakChanged(s.m_mandatoryBreak);
    show(_breakEach, s.m_breakEach);
    show(_breakLength, s.m_breakLength);
    loadIdleLimit(_idleLimit);
    // Checked once more at the end, as checks during filling may have compared a new start with an
    // old end.
    checkValues();
}

void WTimeDlg::savePage(int id)
{
    if (id != m_id)
        return;
    Settings& s = settings();
    s.m_workFrom = _whFrom->time();
    s.m_workTo = _whTo->time();
    s.m_lunchBreak = _isLunchBreak->checkState() == Qt::Checked;
    s.m_lunchFrom = _lbFrom->time();
    s.m_lunchTo = _lbTo->time();
    s.m_mandatoryBreak = _isMandatoryBreak->isChecked();
    s.m_breakEach = _breakEach->time();
    s.m_breakLength = _breakLength->time();
    storeIdleLimit(_idleLimit);
}

} // namespace reporter_velm
