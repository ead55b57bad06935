/*
 * Lets the user edit the scheduled tasks common to a group of vehicles on a working copy and
 * writes the outcome back only on OK. Construction builds the widgets, then reads the vehicles
 * into two equal lists: m_originalTasks stays as the baseline, while m_tasks follows what the user
 * does. Row i of the tree stands for m_tasks[i], so whatever adds, removes or reorders one must do
 * the same to the other. Add and edit go through VehicleScheduledTaskDlg; the enable and disable
 * buttons change check marks alone. accept() compares the two lists, applies the differences to
 * each vehicle and reschedules them, whereas Cancel goes to reject() and touches no vehicle.
 */
#include "plugins/tracker/vehicle_scheduling_dlg.h"

#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vehicle_scheduled_task_dlg.h"

#include "bss/an_application.h"
#include "common/date_time.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_scheduler_task_user_data.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tracker {

namespace {

// The context is a fixed string, so translations of these texts are looked up under exactly this
// name; without a match, translate() returns the source text.
QString text(const char* source)
{
    return QApplication::translate("VehicleSchedulingDlg", source);
}

// Relies on the equality of SchedulerTask; the same notion of "same task" decides which tasks are
// shared, and which ones accept() deletes or adds.
bool contains(const std::vector<scheduler::SchedulerTask>& tasks, const scheduler::SchedulerTask& task)
{
    return std::find(tasks.begin(), tasks.end(), task) != tasks.end();
}

} // namespace

// The vehicle list is kept as a pointer, not copied, and is read again in accept(), so it and its
// vehicles must outlive the dialog.
VehicleSchedulingDlg::VehicleSchedulingDlg(TrackerSubsystem* subsystem, std::vector<vehicles::Vehicle*>* vehicles,
                                           QWidget* parent)
    : QDialog(parent), m_pSubsystem(subsystem), m_pVehicles(vehicles)
{
    // The order matters: fill() writes into the tree and the check box that buildForm() creates,
    // and the buttons are then set for a list with nothing selected.
    buildForm();
    fill();
    updateActionButtons();
    // These string-based connections are resolved at run time: renaming a slot without changing
    // its string still compiles, but the button then does nothing.
    connect(m_pScheduledTasksTreeWidget, SIGNAL(itemSelectionChanged()), this, SLOT(updateActionButtons()));
    connect(m_pAddNewTaskPushButton, SIGNAL(clicked()), this, SLOT(addNewTask()));
    connect(m_pEditTaskPushButton, SIGNAL(clicked()), this, SLOT(editSelectedTask()));
    connect(m_pEnableTaskPushButton, SIGNAL(clicked()), this, SLOT(enableSelectedTasks()));
    connect(m_pDisableTaskPushButton, SIGNAL(clicked()), this, SLOT(disableSelectedTasks()));
    connect(m_pDeleteTaskPushButton, SIGNAL(clicked()), this, SLOT(deleteSelectedTasks()));
    connect(m_pOkPushButton, SIGNAL(clicked()), this, SLOT(accept()));
    connect(m_pCancelPushButton, SIGNAL(clicked()), this, SLOT(reject()));
    // The list is empty when no vehicle has hardware, or when their hardware shares no schedulable
    // action. updateActionButtons() never touches the Add button, so it stays off for the life of
    // the dialog; existing rows can still be enabled, disabled or deleted.
    if (m_schedulableActions.empty()) {
        m_pAddNewTaskPushButton->setEnabled(false);
        m_pEditTaskPushButton->setEnabled(false);
        bss::AnApplication::messageWarning(tr("Tracking"), tr("There are no actions available for scheduling."),
                                           QMessageBox::Ok);
    }
}

VehicleSchedulingDlg::~VehicleSchedulingDlg() = default;

void VehicleSchedulingDlg::buildForm()
{
    setWindowTitle(text("Scheduling"));
    setWindowIcon(QApplication::windowIcon());
    resize(476, 275);
    m_pVehicleSchedulingEnabledCheckBox = new QCheckBox(text("Vehicle scheduling enabled"), this);
    m_pVehicleSchedulingEnabledCheckBox->setObjectName(QStringLiteral("m_pVehicleSchedulingEnabledCheckBox"));
    auto* label = new QLabel(text("Scheduled actions"), this);
    label->setObjectName(QStringLiteral("textLabel1"));
    m_pScheduledTasksTreeWidget = new QTreeWidget(this);
    m_pScheduledTasksTreeWidget->setObjectName(QStringLiteral("m_pScheduledTasksTreeWidget"));
    m_pScheduledTasksTreeWidget->setColumnCount(2);
    m_pScheduledTasksTreeWidget->setHeaderLabels({text("Action"), text("Parameters")});
    // Sorting and header clicks are off because a row's position is its index in m_tasks; a sorted
    // view would pair rows with the wrong tasks.
    m_pScheduledTasksTreeWidget->setSortingEnabled(false);
    m_pScheduledTasksTreeWidget->header()->setSectionsClickable(false);
    m_pScheduledTasksTreeWidget->header()->setSortIndicatorShown(false);
    m_pScheduledTasksTreeWidget->setRootIsDecorated(false);
    m_pScheduledTasksTreeWidget->setSelectionMode(QAbstractItemView::SingleSelection);

    // The pointer is taken by reference, so the call fills the member itself, which the
    // constructor's connections need.
    const auto button = [this](QPushButton*& made, const char* caption, const char* name) {
        made = new QPushButton(text(caption), this);
        made->setObjectName(QString::fromLatin1(name));
    };
    // Qt's default tab order follows the order of creation, so moving these calls also changes how
    // the keyboard walks through the dialog.
    button(m_pAddNewTaskPushButton, "Add new", "m_pAddNewTaskPushButton");
    button(m_pEditTaskPushButton, "Edit", "m_pEditTaskPushButton");
    button(m_pEnableTaskPushButton, "Enable", "m_pEnableTaskPushButton");
    button(m_pDisableTaskPushButton, "Disable", "m_pDisableTaskPushButton");
    button(m_pDeleteTaskPushButton, "Delete", "m_pDeleteTaskPushButton");
    button(m_pOkPushButton, "&OK", "m_pOkPushButton");
    button(m_pCancelPushButton, "&Cancel", "m_pCancelPushButton");
    // Set after the caption, so that Alt+O holds even if a translated caption marks another
    // letter.
    m_pOkPushButton->setShortcut(QKeySequence(QStringLiteral("Alt+O")));
    m_pOkPushButton->setDefault(true);
    m_pCancelPushButton->setShortcut(QKeySequence(QStringLiteral("Alt+C")));

    auto* side = new QVBoxLayout;
    for (QPushButton* b : {m_pAddNewTaskPushButton, m_pEditTaskPushButton, m_pEnableTaskPushButton,
                           m_pDisableTaskPushButton, m_pDeleteTaskPushButton})
        side->addWidget(b);
    side->addStretch();
    auto* list = new QHBoxLayout;
    list->addWidget(m_pScheduledTasksTreeWidget, 1);
    list->addLayout(side);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pOkPushButton);
    buttons->addWidget(m_pCancelPushButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pVehicleSchedulingEnabledCheckBox);
    layout->addWidget(label);
    layout->addLayout(list, 1);
    layout->addLayout(buttons);
}

// Works out three things across the vehicles: the actions all their hardware can schedule, the
// tasks they all have, and the state of each check mark.
void VehicleSchedulingDlg::fill()
{
    bool first = true;
    for (vehicles::Vehicle* vehicle : *m_pVehicles) {
        const thd::ATrackingHardware* hardware = vehicle->hardware();
        // A vehicle without hardware is passed over, so it does not narrow the offered actions;
        // its tasks still count below.
        if (!hardware)
            continue;
        std::vector<thd::TrackingHardwareActionDefinition> own;
        for (const thd::TrackingHardwareActionDefinition& definition :
             hardware->actionsDefinitions(vehicle->firmwareVersion()))
            if (definition.schedulable())
                own.push_back(definition);
        // The first vehicle with hardware supplies the starting set and each later one strikes out
        // what it lacks: {A, B, C} followed by {B, C, D} leaves {B, C}. The flag is needed because
        // an empty set may also be a real result, which must not be refilled by the next vehicle.
        if (first) {
            m_schedulableActions = own;
            first = false;
        } else {
            std::erase_if(m_schedulableActions, [&own](const thd::TrackingHardwareActionDefinition& definition) {
                return std::find(own.begin(), own.end(), definition) == own.end();
            });
        }
    }

    std::vector<std::vector<scheduler::SchedulerTask>> vehicleTasks;
    int enabledVehicles = 0;
    for (vehicles::Vehicle* vehicle : *m_pVehicles) {
        vehicleTasks.push_back(vehicle->schedulerTasks().tasks());
        enabledVehicles += vehicle->schedulerTasks().enabled() ? 1 : 0;
    }
    // front() needs at least one vehicle; with none, both task lists stay empty.
    if (!vehicleTasks.empty())
        m_originalTasks = vehicleTasks.front();
    for (const std::vector<scheduler::SchedulerTask>& tasks : vehicleTasks)
        std::erase_if(m_originalTasks, [&tasks](const scheduler::SchedulerTask& task) { return !contains(tasks, task); });
    m_tasks = m_originalTasks;

    for (const scheduler::SchedulerTask& task : m_tasks) {
        int enabled = 0;
        for (const std::vector<scheduler::SchedulerTask>& tasks : vehicleTasks) {
            // The enabled flag is read from each vehicle's own copy, as the copy in m_tasks came
            // from the first vehicle only.
            const auto own = std::find(tasks.begin(), tasks.end(), task);
            enabled += own != tasks.end() && own->enabled() ? 1 : 0;
        }
        // With three vehicles, a count of 3 gives a checked row, 0 an unchecked one, and 1 or 2 a
        // partially checked one.
        const Qt::CheckState state = enabled == int(vehicleTasks.size()) ? Qt::Checked
                                     : enabled == 0                      ? Qt::Unchecked
                                                                         : Qt::PartiallyChecked;
        QTreeWidgetItem* row = appendRow(task, state);
        // An invisible task still gets its row, only hidden; leaving it out would shift the later
        // rows against m_tasks.
        if (!task.visible())
            row->setHidden(true);
    }

    const int count = int(m_pVehicles->size());
    // The third state is offered only when the vehicles differ, so the user can return to "leave
    // as is". With no vehicles both counts are 0, and the count > 0 test keeps the box unchecked.
    if (enabledVehicles != 0 && enabledVehicles != count) {
        m_pVehicleSchedulingEnabledCheckBox->setTristate(true);
        m_pVehicleSchedulingEnabledCheckBox->setCheckState(Qt::PartiallyChecked);
    } else {
        m_pVehicleSchedulingEnabledCheckBox->setChecked(enabledVehicles == count && count > 0);
    }
}

// Gives an empty text when the task carries no vehicle user data or its action is not among those
// offered for all the vehicles.
QString VehicleSchedulingDlg::actionText(const scheduler::SchedulerTask& task) const
{
    const auto* data = dynamic_cast<const vehicles::VehicleSchedulerTaskUserData*>(task.userData());
    if (!data)
        return QString();
    const thd::TrackingHardwareActionDefinition& action = data->actionDefinition();
    return std::find(m_schedulableActions.begin(), m_schedulableActions.end(), action) != m_schedulableActions.end()
               ? QString::fromStdString(action.name())
               : QString();
}

QString VehicleSchedulingDlg::scheduleText(const scheduler::SchedulerTask& task)
{
    switch (task.type()) {
    case scheduler::SchedulerTask::RunNow:
        return text("once on application startup");
    case scheduler::SchedulerTask::Once: {
        const velm::Date date(task.time1());
        const velm::Time time(task.time2());
        const QDateTime moment(QDate(int(date.year()), int(date.month()), int(date.day())),
                               QTime(int(time.hour()), int(time.minute()), int(time.second())));
        return text("once on") + QLatin1Char(' ') + QLocale::system().toString(moment, QLocale::ShortFormat);
    }
    case scheduler::SchedulerTask::Daily: {
        const velm::Time time(task.time1());
        // The minute is padded to two digits and the hour is not: 7 and 5 give "7:05". Seconds are
        // not shown.
        return text("once a day at") + QLatin1Char(' ') +
               QStringLiteral("%1:%2").arg(time.hour()).arg(time.minute(), 2, 10, QLatin1Char('0'));
    }
    case scheduler::SchedulerTask::Periodic: {
        const std::uint32_t seconds = task.time1();
        // Hours are tested first, since every multiple of 3600 is also one of 60. 7200 gives
        // "every 2 hours", 5400 "every 90 minutes", and 90 "every 1 minutes and 30 seconds".
        if (seconds % 3600 == 0)
            return text("every %1 hours").arg(seconds / 3600);
        if (seconds % 60 != 0)
            return text("every %1 minutes and %2 seconds").arg(seconds / 60).arg(seconds % 60);
        return text("every %1 minutes").arg(seconds / 60);
    }
    default:
        return QString();
    }
}

// The new row goes to the end of the tree, so callers must append the task to the end of m_tasks
// as well.
QTreeWidgetItem* VehicleSchedulingDlg::appendRow(const scheduler::SchedulerTask& task, Qt::CheckState state)
{
    auto* row = new QTreeWidgetItem(m_pScheduledTasksTreeWidget);
    row->setText(0, actionText(task));
    row->setText(1, scheduleText(task));
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    // Only a row that starts out mixed can be clicked back to the mixed state; the others toggle
    // between checked and unchecked.
    if (state == Qt::PartiallyChecked)
        flags |= Qt::ItemIsUserTristate;
    row->setFlags(flags);
    row->setCheckState(0, state);
    return row;
}

void VehicleSchedulingDlg::updateActionButtons()
{
    const int selected = int(m_pScheduledTasksTreeWidget->selectedItems().size());
    m_pEditTaskPushButton->setEnabled(selected == 1);
    m_pEnableTaskPushButton->setEnabled(selected > 0);
    m_pDisableTaskPushButton->setEnabled(selected > 0);
    m_pDeleteTaskPushButton->setEnabled(selected > 0);
}

// The task is built locally, starting as a run at application start-up on all days and hours, and
// joins the list only if the task dialog is accepted.
void VehicleSchedulingDlg::addNewTask()
{
    scheduler::SchedulerTask task(true, true, scheduler::SchedulerTask::RunNow, 0, 0, scheduler::SchedulerTask::kAllDays,
                                  scheduler::SchedulerTask::kAllHours,
                                  new vehicles::VehicleSchedulerTaskUserData(0, thd::TrackingHardwareActionDefinition(), 0));
    task.setRun(velm::DateTime::currentLocalDateTime(), 0);
    VehicleScheduledTaskDlg dialog(&task, &m_schedulableActions, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QTreeWidgetItem* row = appendRow(task, Qt::Checked);
    const auto* data = dynamic_cast<const vehicles::VehicleSchedulerTaskUserData*>(task.userData());
    row->setText(0, data ? QString::fromStdString(data->actionDefinition().name()) : QString());
    // Moved only now, because the row's texts above are still read from the task.
    m_tasks.push_back(std::move(task));
}

// The dialog works directly on the element of m_tasks. The reference stays valid because the
// dialog is modal, so nothing can add or delete tasks meanwhile. A changed task no longer equals
// its entry in m_originalTasks, which is how accept() notices the edit.
void VehicleSchedulingDlg::editSelectedTask()
{
    const QList<QTreeWidgetItem*> selected = m_pScheduledTasksTreeWidget->selectedItems();
    if (selected.isEmpty())
        return;
    QTreeWidgetItem* row = selected.front();
    const int index = m_pScheduledTasksTreeWidget->indexOfTopLevelItem(row);
    if (index < 0 || index >= int(m_tasks.size()))
        return;
    scheduler::SchedulerTask& task = m_tasks[std::size_t(index)];
    VehicleScheduledTaskDlg dialog(&task, &m_schedulableActions, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const auto* data = dynamic_cast<const vehicles::VehicleSchedulerTaskUserData*>(task.userData());
    row->setText(0, data ? QString::fromStdString(data->actionDefinition().name()) : QString());
    row->setText(1, scheduleText(task));
}

// Changes the check mark alone; the vehicles get the state in accept(). A mixed row becomes
// checked, and so will be enabled on every vehicle.
void VehicleSchedulingDlg::enableSelectedTasks()
{
    for (QTreeWidgetItem* row : m_pScheduledTasksTreeWidget->selectedItems())
        row->setCheckState(0, Qt::Checked);
}

void VehicleSchedulingDlg::disableSelectedTasks()
{
    for (QTreeWidgetItem* row : m_pScheduledTasksTreeWidget->selectedItems())
        row->setCheckState(0, Qt::Unchecked);
}

void VehicleSchedulingDlg::deleteSelectedTasks()
{
    // The index advances only past rows that stay. Deleting an item takes it out of the tree, so
    // the next one slides into its place: with A, B, C and B selected, C is at index 1 after the
    // deletion and is examined next. The task at the same index goes too, which keeps both lists
    // aligned.
    for (int i = 0; i < m_pScheduledTasksTreeWidget->topLevelItemCount();) {
        QTreeWidgetItem* row = m_pScheduledTasksTreeWidget->topLevelItem(i);
        if (!row->isSelected()) {
            ++i;
            continue;
        }
        delete row;
        m_tasks.erase(m_tasks.begin() + i);
    }
}

// All vehicles are unscheduled before their task lists change and scheduled again only once every
// change is in.
void VehicleSchedulingDlg::accept()
{
    for (vehicles::Vehicle* vehicle : *m_pVehicles)
        m_pSubsystem->vehicleUnschedule(*vehicle);
    const Qt::CheckState switchState = m_pVehicleSchedulingEnabledCheckBox->checkState();
    if (switchState != Qt::PartiallyChecked)
        for (vehicles::Vehicle* vehicle : *m_pVehicles)
            vehicle->schedulerTasks().setEnabled(switchState == Qt::Checked);
    // Tasks present in both lists are left alone. If {A, B} became {A2, B} by an edit, A is
    // deleted here and A2 added by the next loop, while B is not touched.
    for (const scheduler::SchedulerTask& task : m_originalTasks)
        if (!contains(m_tasks, task))
            for (vehicles::Vehicle* vehicle : *m_pVehicles)
                vehicle->schedulerTaskDelete(task);
    for (const scheduler::SchedulerTask& task : m_tasks)
        if (!contains(m_originalTasks, task))
            for (vehicles::Vehicle* vehicle : *m_pVehicles)
                vehicle->schedulerTaskAdd(task);
    // Runs after the additions, so that new tasks are already with the vehicles when their state
    // is set. Hidden rows are visited too and pass on the state fill() gave them.
    for (std::size_t i = 0; i < m_tasks.size(); ++i) {
        const Qt::CheckState state = m_pScheduledTasksTreeWidget->topLevelItem(int(i))->checkState(0);
        if (state == Qt::PartiallyChecked)
            continue;
        for (vehicles::Vehicle* vehicle : *m_pVehicles)
            vehicle->schedulerTaskSetEnabled(m_tasks[i], state == Qt::Checked);
    }
    for (vehicles::Vehicle* vehicle : *m_pVehicles)
        m_pSubsystem->vehicleSchedule(*vehicle, false);
    QDialog::accept();
}

} // namespace tracker
