/*
 * Lets the user choose when each import runs, working on a copy of the tasks in the settings
 * document. Picking an import shows its task through importChanged; a click on a schedule button
 * or a change in an editor goes the other way, through resetTask into the copy. The controls hold
 * the state of the selected import only, and the copy holds the rest. accept writes the copy to
 * the document, while cancelling leaves the document as it was.
 */
#include "main/digger_task_dlg.h"

#include "atlas/atlas_categoriser.h"
#include "main/digger_binding.h"
#include "main/tavila_map.h"
#include "widgets/qt_date_time.h"

#include <QApplication>
#include <QSignalBlocker>

#include <algorithm>

namespace tavila {

using scheduler::SchedulerTask;

DiggerTaskDlg::DiggerTaskDlg(TavilaMap* map, beacon::Doc* settings, AtlasComposer* atlas) : m_settings(settings)
{
    setupUi(this);
    setWindowIcon(QApplication::windowIcon());
    m_tasks = readDiggerTasks(settings);
    if (const AtlasCategoriser* categoriser = AtlasCategoriser::cat(atlas))
        for (const AtlasCategoriser::AtlasImportInfo& import : categoriser->additionalConfig())
            m_importListCombo->addItem(QString::fromStdWString(import.config.m_name),
                                       QString::fromStdWString(import.config.m_id));
    // Starting values for imports that have none of their own. They are set before the signals are
    // connected, so that they make no task.
    m_onceOnDateEdit->setDisplayFormat(QStringLiteral("hh:mm - d.M.yyyy"));
    m_onceOnDateEdit->setDateTime(QDateTime::currentDateTime());
    m_onceADayEdit->setDisplayFormat(QStringLiteral("hh:mm"));
    m_onceADayEdit->setTime(QTime::currentTime());
    m_everyMinutesEdit->setValue(120);
    if (map)
        onRun = [map](const std::wstring& id) { map->runDigger(id); };

    connect(m_importListCombo, &QComboBox::activated, this, &DiggerTaskDlg::importChanged);
    // setChecked does not emit clicked, so importChanged can check a button without changing a
    // task. The editors' signals below do come from code as well, which is why it blocks them.
    connect(m_noScheduleRadio, &QRadioButton::clicked, this, &DiggerTaskDlg::noScheduleClicked);
    connect(m_onStartupRadio, &QRadioButton::clicked, this, &DiggerTaskDlg::onStartupClicked);
    connect(m_everyMinutesRadio, &QRadioButton::clicked, this, &DiggerTaskDlg::everyMinutesClicked);
    connect(m_onceOnDateRadio, &QRadioButton::clicked, this, &DiggerTaskDlg::onceOnDateClicked);
    connect(m_onceADayRadio, &QRadioButton::clicked, this, &DiggerTaskDlg::onceADayClicked);
    connect(m_everyMinutesEdit, &QSpinBox::valueChanged, this, &DiggerTaskDlg::resetTask);
    connect(m_onceOnDateEdit, &QDateTimeEdit::dateTimeChanged, this, &DiggerTaskDlg::resetTask);
    connect(m_onceADayEdit, &QTimeEdit::timeChanged, this, &DiggerTaskDlg::resetTask);
    connect(m_runImmediately, &QPushButton::released, this, &DiggerTaskDlg::runImmediately);
    connect(m_okButton, &QPushButton::released, this, &DiggerTaskDlg::accept);
    connect(m_cancelButton, &QPushButton::released, this, &DiggerTaskDlg::reject);
    // The index is not used; the call shows whichever import the list has selected.
    importChanged(0);
}

// The id travels as the item's data beside the visible name. An empty list gives an empty id.
std::wstring DiggerTaskDlg::currentImport() const
{
    return m_importListCombo->currentData().toString().toStdWString();
}

// Null when the selected import has no task. The pointer goes into m_tasks and is good only until
// a task is added or erased. The count is tested first, because the empty id of an empty list
// would match a task without import data.
SchedulerTask* DiggerTaskDlg::currentTask()
{
    if (m_importListCombo->count() == 0)
        return nullptr;
    const std::wstring id = currentImport();
    const auto found = std::find_if(m_tasks.begin(), m_tasks.end(),
                                    [&id](const SchedulerTask& task) { return diggerTaskImport(task) == id; });
    return found == m_tasks.end() ? nullptr : &*found;
}

// At most one group is enabled; with null none matches and all are disabled.
void DiggerTaskDlg::enableEditors(QWidget* enabled)
{
    for (QWidget* group : {static_cast<QWidget*>(m_everyMinutesGroup), static_cast<QWidget*>(m_onceOnDateGroup),
                           static_cast<QWidget*>(m_onceADayGroup)})
        group->setEnabled(group == enabled);
}

void DiggerTaskDlg::importChanged(int)
{
    // Only shown: the task changes when the user changes it.
    const QSignalBlocker blockMinutes(m_everyMinutesEdit), blockDate(m_onceOnDateEdit), blockTime(m_onceADayEdit);
    const SchedulerTask* task = currentTask();
    // OnceAfterDelay stands in for a missing task, since it has no case here and ends in the
    // default.
    switch (task ? task->type() : SchedulerTask::OnceAfterDelay) {
    case SchedulerTask::RunNow:
        m_onStartupRadio->setChecked(true);
        enableEditors(nullptr);
        break;
    case SchedulerTask::Once:
        m_onceOnDateRadio->setChecked(true);
        m_onceOnDateEdit->setDateTime(
            velm::dateTimeVelm2Qt(velm::DateTime(velm::Date(task->time2()), velm::Time(task->time1()))));
        enableEditors(m_onceOnDateGroup);
        break;
    case SchedulerTask::Daily:
        m_onceADayRadio->setChecked(true);
        m_onceADayEdit->setTime(velm::timeVelm2Qt(velm::Time(task->time1())));
        enableEditors(m_onceADayGroup);
        break;
    case SchedulerTask::Periodic:
        m_everyMinutesRadio->setChecked(true);
        // Seconds become whole minutes, rounded down: 5400 shows as 90, but 90 shows as 1. As the
        // signals are blocked, the rounded value does not get into the task just by being shown.
        m_everyMinutesEdit->setValue(static_cast<int>(task->time1() / 60));
        enableEditors(m_everyMinutesGroup);
        break;
    default:
        // No task, or one of a kind the dialog cannot show, which stays as it is.
        m_noScheduleRadio->setChecked(true);
        enableEditors(nullptr);
    }
}

void DiggerTaskDlg::noScheduleClicked()
{
    enableEditors(nullptr);
    // The pointer's distance from the start of the vector is the index to erase.
    if (SchedulerTask* task = currentTask())
        m_tasks.erase(m_tasks.begin() + (task - m_tasks.data()));
}

// A radio button is already checked when clicked arrives, and resetTask relies on that to find the
// type.
void DiggerTaskDlg::onStartupClicked()
{
    enableEditors(nullptr);
    resetTask();
}

void DiggerTaskDlg::everyMinutesClicked()
{
    enableEditors(m_everyMinutesGroup);
    resetTask();
}

void DiggerTaskDlg::onceOnDateClicked()
{
    enableEditors(m_onceOnDateGroup);
    resetTask();
}

void DiggerTaskDlg::onceADayClicked()
{
    enableEditors(m_onceADayGroup);
    resetTask();
}

// Builds the task from the controls alone and puts it in place of the import's task, or adds it if
// there is none.
void DiggerTaskDlg::resetTask()
{
    if (m_importListCombo->count() == 0)
        return;
    SchedulerTask::Type type = SchedulerTask::RunNow;
    if (m_everyMinutesRadio->isChecked())
        type = SchedulerTask::Periodic;
    else if (m_onceOnDateRadio->isChecked())
        type = SchedulerTask::Once;
    else if (m_onceADayRadio->isChecked())
        type = SchedulerTask::Daily;
    else if (!m_onStartupRadio->isChecked() && m_noScheduleRadio->isChecked())
        // An editor changed while the import is not scheduled: nothing to make.
        return;
    // Only Once needs the second number, for its date.
    std::uint32_t time1 = 0, time2 = SchedulerTask::kNoTime;
    if (type == SchedulerTask::Once) {
        const velm::DateTime when = velm::dateTimeQt2Velm(m_onceOnDateEdit->dateTime());
        time1 = when.time().value();
        time2 = when.date().value();
    } else if (type == SchedulerTask::Daily) {
        time1 = velm::timeQt2Velm(m_onceADayEdit->time()).value();
    } else if (type == SchedulerTask::Periodic) {
        // The editor counts minutes and the task seconds: 120 becomes 7200.
        time1 = static_cast<std::uint32_t>(m_everyMinutesEdit->value()) * 60;
    }
    SchedulerTask replacement = diggerTask(type, time1, time2, currentImport());
    if (SchedulerTask* task = currentTask()) {
        // Its last run stays.
        replacement.setRun(task->lastRun(), task->runs());
        *task = std::move(replacement);
    } else {
        // A new task counts as run just now, the same start readDiggerTasks gives a task without a
        // stored last run.
        replacement.setRun(velm::DateTime::currentLocalDateTime(), 0);
        m_tasks.push_back(std::move(replacement));
    }
}

// Uses the selected import whether or not it is scheduled, and saves nothing. Without any imports
// the id passed on is empty.
void DiggerTaskDlg::runImmediately()
{
    const std::wstring id = m_importListCombo->count() == 0 ? std::wstring() : currentImport();
    if (onRun)
        onRun(id);
}

void DiggerTaskDlg::accept()
{
    // The whole copy is written, including tasks of imports that the list does not show.
    writeDiggerTasks(m_settings, m_tasks);
    QDialog::accept();
}

} // namespace tavila
