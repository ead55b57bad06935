/*
 * Edits one scheduler task: which action runs, over which device, when, and on which days and
 * hours. The constructor builds the widgets, fills them from the task and then adjusts what is
 * enabled or visible; from then on the widgets hold the state, and the task is not touched until
 * accept() replaces it as a whole. Loading and accepting are mirror images, so the meaning of the
 * device numbers, the two time fields and the mask bits has to change in both together. An action
 * that is not in the offered list is kept until the user picks another.
 */
#include "plugins/tracker/vehicle_scheduled_task_dlg.h"

#include "common/date_time.h"
#include "vehicles/vehicle_scheduler_task_user_data.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tracker {

namespace {

// Stands outside the class, so the translation context is spelled out; it has to match the one in
// the translation files.
QString text(const char* source)
{
    return QApplication::translate("VehicleScheduledTaskDlg", source);
}

// Null if the task carries no user data or data of another type. Both callers test for that and
// fall back to an empty action and the current device.
const vehicles::VehicleSchedulerTaskUserData* userDataOf(const scheduler::SchedulerTask& task)
{
    return dynamic_cast<const vehicles::VehicleSchedulerTaskUserData*>(task.userData());
}

} // namespace

// The order matters: load() needs the widgets, and updateControls() needs the loaded values. The
// signals are connected last, so filling the form does not trigger the slots. The task and the
// action list are kept as pointers and must outlive the dialog.
VehicleScheduledTaskDlg::VehicleScheduledTaskDlg(scheduler::SchedulerTask* task,
                                                 const std::vector<thd::TrackingHardwareActionDefinition>* actions,
                                                 QWidget* parent)
    : QDialog(parent), m_pTask(task), m_pActions(actions)
{
    buildForm();
    load();
    updateControls();
    // The casts give radio buttons and check boxes one common type, without which the braced list
    // would not compile.
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(m_pScheduleOnApplicationStartupRadioButton),
                                    static_cast<QAbstractButton*>(m_pScheduleOnceOnDateRadioButton),
                                    static_cast<QAbstractButton*>(m_pScheduleOnceADayRadioButton),
                                    static_cast<QAbstractButton*>(m_pScheduleEveryMinutesRadioButton),
                                    static_cast<QAbstractButton*>(m_pRestrictDaysCheckBox),
                                    static_cast<QAbstractButton*>(m_pRestrictHoursCheckBox)})
        connect(button, SIGNAL(toggled(bool)), this, SLOT(updateControls()));
    connect(m_pOkPushButton, SIGNAL(clicked()), this, SLOT(accept()));
    connect(m_pCancelPushButton, SIGNAL(clicked()), this, SLOT(reject()));
    // activated() is emitted for a choice by the user, not for setCurrentIndex(), so load() does
    // not trigger it. Picking an entry, even the one already shown, ends the keeping of the old
    // action.
    connect(m_pSchedulableActionsComboBox, &QComboBox::activated, this, [this] { m_keepAction = false; });
}

// Creates and arranges the widgets without reading the task; the initial values come from load().
void VehicleScheduledTaskDlg::buildForm()
{
    setWindowTitle(text("Scheduled task"));
    setWindowIcon(QApplication::windowIcon());
    setSizeGripEnabled(true);
    resize(462, 498);
    // Returns the widget it names, so that a label can be created, named and placed in a single
    // expression.
    const auto named = [](QWidget* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };

    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    top->addWidget(named(new QLabel(text("Schedule action"), this), "textLabel2"), 0, 0);
    m_pSchedulableActionsComboBox = new QComboBox(this);
    named(m_pSchedulableActionsComboBox, "m_pSchedulableActionsComboBox");
    top->addWidget(m_pSchedulableActionsComboBox, 0, 1);
    top->addWidget(named(new QLabel(text("Communication device"), this), "textLabel3_2"), 1, 0);
    auto* devices = new QHBoxLayout;
    m_pDeviceCurrentRadioButton = new QRadioButton(text("current"), this);
    m_pDeviceComRadioButton = new QRadioButton(text("COM"), this);
    m_pDeviceModemRadioButton = new QRadioButton(text("modem"), this);
    m_pDeviceTcpIpRadioButton = new QRadioButton(text("TCP/IP"), this);
    named(m_pDeviceCurrentRadioButton, "m_pDeviceCurrentRadioButton");
    named(m_pDeviceComRadioButton, "m_pDeviceComRadioButton");
    named(m_pDeviceModemRadioButton, "m_pDeviceModemRadioButton");
    named(m_pDeviceTcpIpRadioButton, "m_pDeviceTcpIpRadioButton");
    // Makes the four device buttons exclusive among themselves. The buttons for the kind of
    // schedule need no such group, because they share the group box as parent.
    auto* deviceGroup = new QButtonGroup(this);
    for (QRadioButton* button :
         {m_pDeviceCurrentRadioButton, m_pDeviceComRadioButton, m_pDeviceModemRadioButton, m_pDeviceTcpIpRadioButton}) {
        deviceGroup->addButton(button);
        devices->addWidget(button);
    }
    m_pDeviceCurrentRadioButton->setChecked(true);
    devices->addStretch();
    top->addLayout(devices, 1, 1);
    layout->addLayout(top);

    auto* when = new QGroupBox(this);
    auto* whenLayout = new QGridLayout(when);
    m_pScheduleOnceADayRadioButton = new QRadioButton(text("once a day at"), when);
    named(m_pScheduleOnceADayRadioButton, "m_pScheduleOnceADayRadioButton");
    m_pTimeEdit = new QTimeEdit(when);
    named(m_pTimeEdit, "m_pTimeEdit");
    m_pTimeEdit->setDisplayFormat(QStringLiteral("H:mm"));
    m_pScheduleOnceOnDateRadioButton = new QRadioButton(text("once on"), when);
    named(m_pScheduleOnceOnDateRadioButton, "m_pScheduleOnceOnDateRadioButton");
    m_pDateTimeEdit = new QDateTimeEdit(when);
    named(m_pDateTimeEdit, "m_pDateTimeEdit");
    m_pDateTimeEdit->setDisplayFormat(QStringLiteral("d.M.yyyy H:mm"));
    m_pScheduleEveryMinutesRadioButton = new QRadioButton(text("every"), when);
    named(m_pScheduleEveryMinutesRadioButton, "m_pScheduleEveryMinutesRadioButton");
    m_pMinutesSpinBox = new QSpinBox(when);
    named(m_pMinutesSpinBox, "m_pMinutesSpinBox");
    // The lower bound rules out a period of zero. The upper one, 65535 minutes, makes 3932100
    // seconds, which fits easily into the task's 32-bit time.
    m_pMinutesSpinBox->setRange(1, 65535);
    m_pScheduleOnApplicationStartupRadioButton = new QRadioButton(text("on application startup"), when);
    named(m_pScheduleOnApplicationStartupRadioButton, "m_pScheduleOnApplicationStartupRadioButton");
    whenLayout->addWidget(m_pScheduleOnceADayRadioButton, 0, 0);
    whenLayout->addWidget(m_pTimeEdit, 0, 1);
    whenLayout->addWidget(m_pScheduleOnceOnDateRadioButton, 1, 0);
    whenLayout->addWidget(m_pDateTimeEdit, 1, 1);
    whenLayout->addWidget(m_pScheduleEveryMinutesRadioButton, 2, 0);
    auto* every = new QHBoxLayout;
    every->addWidget(m_pMinutesSpinBox);
    every->addWidget(named(new QLabel(text("minutes"), when), "textLabel3"));
    every->addStretch();
    whenLayout->addLayout(every, 2, 1);
    whenLayout->addWidget(m_pScheduleOnApplicationStartupRadioButton, 3, 0, 1, 2);
    layout->addWidget(when);

    m_pRestrictDaysCheckBox = new QCheckBox(text("Restrict days"), this);
    named(m_pRestrictDaysCheckBox, "m_pRestrictDaysCheckBox");
    m_pRestictDaysFrame = new QFrame(this);
    named(m_pRestictDaysFrame, "m_pRestictDaysFrame");
    auto* days = new QHBoxLayout(m_pRestictDaysFrame);
    const char* const dayNames[] = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
    const char* const dayObjects[] = {"m_pEnableMondayCheckBox",   "m_pEnableTuesdayCheckBox", "m_pEnableWednesdayCheckBox",
                                      "m_pEnableThursdayCheckBox", "m_pEnableFridayCheckBox",  "m_pEnableSaturdayCheckBox",
                                      "m_pEnableSundayCheckBox"};
    // The position in the array is also the bit number in the day mask: Monday is bit 0, Sunday
    // bit 6. Reordering the names would change the meaning of stored masks.
    for (std::size_t d = 0; d < 7; ++d) {
        m_pDayCheckBoxes[d] = new QCheckBox(text(dayNames[d]), m_pRestictDaysFrame);
        named(m_pDayCheckBoxes[d], dayObjects[d]);
        days->addWidget(m_pDayCheckBoxes[d]);
    }
    layout->addWidget(m_pRestrictDaysCheckBox);
    layout->addWidget(m_pRestictDaysFrame);

    m_pRestrictHoursCheckBox = new QCheckBox(text("Restrict hours"), this);
    named(m_pRestrictHoursCheckBox, "m_pRestrictHoursCheckBox");
    m_pRestictHoursFrame = new QFrame(this);
    named(m_pRestictHoursFrame, "m_pRestictHoursFrame");
    auto* hours = new QGridLayout(m_pRestictHoursFrame);
    for (int h = 0; h < 24; ++h) {
        // Each box covers the hour that begins at its number: the first reads "0-1", the last
        // "23-24". As with the days, the index is the bit number in the hour mask.
        auto* box = new QCheckBox(QStringLiteral("%1-%2").arg(h).arg(h + 1), m_pRestictHoursFrame);
        box->setObjectName(QStringLiteral("m_pEnableHour%1CheckBox").arg(h));
        m_pHourCheckBoxes[static_cast<std::size_t>(h)] = box;
        // Four rows of six: hour 13 lands in row 2, column 1, both counted from 0.
        hours->addWidget(box, h / 6, h % 6);
    }
    layout->addWidget(m_pRestrictHoursCheckBox);
    layout->addWidget(m_pRestictHoursFrame);
    layout->addStretch();

    m_pOkPushButton = new QPushButton(text("&OK"), this);
    named(m_pOkPushButton, "m_pOkPushButton");
    m_pOkPushButton->setShortcut(QKeySequence(QStringLiteral("Alt+O")));
    m_pOkPushButton->setDefault(true);
    m_pCancelPushButton = new QPushButton(text("&Cancel"), this);
    named(m_pCancelPushButton, "m_pCancelPushButton");
    m_pCancelPushButton->setShortcut(QKeySequence(QStringLiteral("Alt+C")));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pOkPushButton);
    buttons->addWidget(m_pCancelPushButton);
    layout->addLayout(buttons);
}

// Fills the widgets from the task and changes nothing in it.
void VehicleScheduledTaskDlg::load()
{
    const vehicles::VehicleSchedulerTaskUserData* data = userDataOf(*m_pTask);
    const std::string current = data ? data->actionDefinition().name() : std::string();
    // A new task's empty definition names no action worth keeping.
    m_keepAction = !current.empty() && current != thd::TrackingHardwareActionDefinition::kSeparator;
    for (const thd::TrackingHardwareActionDefinition& action : *m_pActions) {
        m_pSchedulableActionsComboBox->addItem(QString::fromStdWString(action.userName()));
        // The list shows the user name, but the match goes by the internal name. If no entry
        // matches, m_keepAction stays true: the box then shows some other action, while accept()
        // still writes back the task's own until the user chooses.
        if (action.name() == current) {
            m_pSchedulableActionsComboBox->setCurrentIndex(m_pSchedulableActionsComboBox->count() - 1);
            m_keepAction = false;
        }
    }
    // The numbers are the ones accept() writes. Any other stored value shows as "current" and is
    // therefore written back as 0.
    switch (data ? data->deviceType() : 0u) {
    case 3:
        m_pDeviceComRadioButton->setChecked(true);
        break;
    case 4:
        m_pDeviceModemRadioButton->setChecked(true);
        break;
    case 5:
        m_pDeviceTcpIpRadioButton->setChecked(true);
        break;
    default:
        m_pDeviceCurrentRadioButton->setChecked(true);
    }
    // Both editors start at the present moment, so a kind the task does not use yet offers a
    // sensible value when the user switches to it.
    const QDateTime now = QDateTime::currentDateTime();
    m_pDateTimeEdit->setDateTime(now);
    m_pTimeEdit->setTime(now.time());
    // A radio button of a group that starts with none checked cannot be unchecked by the user
    // alone, so the kind buttons are exclusive only once one of them is checked.
    switch (m_pTask->type()) {
    case scheduler::SchedulerTask::RunNow:
        m_pScheduleOnApplicationStartupRadioButton->setChecked(true);
        break;
    case scheduler::SchedulerTask::Once: {
        // What the two time fields hold depends on the type: for Once a date and a time of day,
        // for Daily the time of day in the first, for Periodic a number of seconds in the first.
        const velm::Date date(m_pTask->time1());
        const velm::Time time(m_pTask->time2());
        m_pDateTimeEdit->setDateTime(QDateTime(QDate(int(date.year()), int(date.month()), int(date.day())),
                                               QTime(int(time.hour()), int(time.minute()), int(time.second()))));
        m_pScheduleOnceOnDateRadioButton->setChecked(true);
        break;
    }
    case scheduler::SchedulerTask::Daily: {
        const velm::Time time(m_pTask->time1());
        m_pTimeEdit->setTime(QTime(int(time.hour()), int(time.minute()), int(time.second())));
        m_pScheduleOnceADayRadioButton->setChecked(true);
        break;
    }
    case scheduler::SchedulerTask::Periodic:
        // Seconds become whole minutes and the rest is dropped: 900 gives 15, 90 gives 1. The spin
        // box raises anything below its minimum to 1.
        m_pMinutesSpinBox->setValue(int(m_pTask->time1() / 60));
        m_pScheduleEveryMinutesRadioButton->setChecked(true);
        break;
    // A type without a button leaves all four unchecked, and accept() then keeps the type and both
    // times as they are.
    default:
        break;
    }
    // Bit n belongs to box n: a day mask of 31 has bits 0 to 4 set and ticks Monday to Friday. The
    // restriction itself counts as switched on as soon as the mask differs from the full one.
    const unsigned dayMask = m_pTask->dayMask();
    const unsigned hourMask = m_pTask->hourMask();
    m_pRestrictDaysCheckBox->setChecked(dayMask != scheduler::SchedulerTask::kAllDays);
    for (std::size_t d = 0; d < 7; ++d)
        m_pDayCheckBoxes[d]->setChecked((dayMask >> d) & 1u);
    m_pRestrictHoursCheckBox->setChecked(hourMask != scheduler::SchedulerTask::kAllHours);
    for (std::size_t h = 0; h < 24; ++h)
        m_pHourCheckBoxes[h]->setChecked((hourMask >> h) & 1u);
}

// Works everything out from the present state of the buttons and keeps no memory of its own. That
// matters because changing the kind toggles two buttons, one off and one on, and so runs this slot
// twice.
void VehicleScheduledTaskDlg::updateControls()
{
    const bool onDate = m_pScheduleOnceOnDateRadioButton->isChecked();
    m_pMinutesSpinBox->setEnabled(m_pScheduleEveryMinutesRadioButton->isChecked());
    m_pDateTimeEdit->setEnabled(onDate);
    m_pTimeEdit->setEnabled(m_pScheduleOnceADayRadioButton->isChecked());
    // A single date already fixes the day, so the day restriction is hidden for it. Hiding leaves
    // the ticks in place, and they reappear unchanged when the user switches back.
    m_pRestrictDaysCheckBox->setVisible(!onDate);
    m_pRestictDaysFrame->setVisible(!onDate && m_pRestrictDaysCheckBox->isChecked());
    // Hours can be restricted only for the two kinds that do not name a time of day themselves.
    const bool hoursCount =
        m_pScheduleOnApplicationStartupRadioButton->isChecked() || m_pScheduleEveryMinutesRadioButton->isChecked();
    m_pRestrictHoursCheckBox->setVisible(hoursCount);
    m_pRestictHoursFrame->setVisible(hoursCount && m_pRestrictHoursCheckBox->isChecked());
}

// Builds a complete new task from the widgets and the parts of the old one that are kept, then
// assigns it in one step. Until that assignment the task is unchanged, so the old values can be
// read at any point before it.
void VehicleScheduledTaskDlg::accept()
{
    const vehicles::VehicleSchedulerTaskUserData* data = userDataOf(*m_pTask);
    // A copy, so it does not depend on the old user data, which the assignment at the end
    // replaces. It stays in force if the loop finds nothing to replace it.
    thd::TrackingHardwareActionDefinition action =
        data ? data->actionDefinition() : thd::TrackingHardwareActionDefinition();
    const QString chosen = m_pSchedulableActionsComboBox->currentText();
    for (const thd::TrackingHardwareActionDefinition& candidate : *m_pActions) {
        // Goes by the visible text, so of two actions with the same user name the first is taken.
        // While m_keepAction is set, no candidate can match.
        if (!m_keepAction && QString::fromStdWString(candidate.userName()) == chosen) {
            action = candidate;
            break;
        }
    }
    const std::uint32_t device = m_pDeviceComRadioButton->isChecked()     ? 3u
                                 : m_pDeviceModemRadioButton->isChecked() ? 4u
                                 : m_pDeviceTcpIpRadioButton->isChecked() ? 5u
                                                                          : 0u;

    // Starting from the old values lets a task whose type has no button pass through unchanged. A
    // start with the application changes only the type and leaves both times alone.
    scheduler::SchedulerTask::Type type = m_pTask->type();
    std::uint32_t time1 = m_pTask->time1();
    std::uint32_t time2 = m_pTask->time2();
    if (m_pScheduleOnApplicationStartupRadioButton->isChecked()) {
        type = scheduler::SchedulerTask::RunNow;
    } else if (m_pScheduleEveryMinutesRadioButton->isChecked()) {
        type = scheduler::SchedulerTask::Periodic;
        // The reverse of the division in load(): 15 minutes are stored as 900 seconds.
        time1 = static_cast<std::uint32_t>(m_pMinutesSpinBox->value()) * 60u;
        time2 = 0;
    } else if (m_pScheduleOnceOnDateRadioButton->isChecked()) {
        type = scheduler::SchedulerTask::Once;
        const QDateTime moment = m_pDateTimeEdit->dateTime();
        velm::DateTime value;
        value.init(unsigned(moment.date().year()), unsigned(moment.date().month()), unsigned(moment.date().day()),
                   unsigned(moment.time().hour()), unsigned(moment.time().minute()), unsigned(moment.time().second()));
        // Date and time of day are stored separately, in the order in which load() reads them
        // back.
        time1 = value.date().value();
        time2 = value.time().value();
    } else if (m_pScheduleOnceADayRadioButton->isChecked()) {
        type = scheduler::SchedulerTask::Daily;
        const QTime time = m_pTimeEdit->time();
        // Here the first field holds the time of day, not a date, and the second is cleared so
        // that nothing of an earlier type remains.
        time1 = velm::Time(unsigned(time.hour()), unsigned(time.minute()), unsigned(time.second())).value();
        time2 = 0;
    }
    // Without the restriction the full mask is stored, whatever the hidden boxes say. With it the
    // mask is built from the ticks: Monday and Wednesday give 1 + 4 = 5, and no tick at all gives
    // 0.
    unsigned days = scheduler::SchedulerTask::kAllDays;
    if (m_pRestrictDaysCheckBox->isChecked()) {
        days = 0;
        for (std::size_t d = 0; d < 7; ++d)
            days |= m_pDayCheckBoxes[d]->isChecked() ? 1u << d : 0u;
    }
    // The same for the hours: boxes 8 and 9 give 256 + 512 = 768.
    unsigned hours = scheduler::SchedulerTask::kAllHours;
    if (m_pRestrictHoursCheckBox->isChecked()) {
        hours = 0;
        for (std::size_t h = 0; h < 24; ++h)
            hours |= m_pHourCheckBoxes[h]->isChecked() ? 1u << h : 0u;
    }

    // The owner, the flags and the run record stay; the rest is the dialog's.
    const std::uint32_t vehicleId = 0;
    auto* userData = new vehicles::VehicleSchedulerTaskUserData(vehicleId, action, device);
    // The new user data does not know its owner, so it is copied from the old. This has to happen
    // before the assignment below, which replaces the data that old points to.
    if (const scheduler::ASchedulerTaskUserData* old = m_pTask->userData())
        userData->setOwner(old->owner());
    scheduler::SchedulerTask edited(m_pTask->enabled(), m_pTask->visible(), type, time1, time2, days, hours, userData);
    // The constructor takes no run record, so it is carried over separately; otherwise editing a
    // task would lose when and how often it has run.
    edited.setRun(m_pTask->lastRun(), m_pTask->runs());
    *m_pTask = std::move(edited);
    // Comes last, so that the task is already complete when the caller learns of the acceptance.
    QDialog::accept();
}

} // namespace tracker
