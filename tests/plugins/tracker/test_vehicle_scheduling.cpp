// Scheduled actions: the task dialog stores times and restrictions as the scheduler reads them,
// and the list of several vehicles shows the tasks they share and applies only the differences.

#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vehicle_scheduled_task_dlg.h"
#include "plugins/tracker/vehicle_scheduling_dlg.h"
#include "plugins/tracker/vehicles_dlg.h"
#include "plugins/tracker/vehicles_manager_qt.h"
#include "tests/plugins/tracker/tracker_fixture.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_scheduler_task_user_data.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using scheduler::SchedulerTask;
using tracker::VehicleScheduledTaskDlg;
using tracker::VehicleSchedulingDlg;
using tracker_test::TrackerFixture;

// The fake hardware's schedulable actions, as it defines them.
thd::TrackingHardwareActionDefinition action(const char* id)
{
    // Only "download_history" sets the fifth argument. An id other than the two known ones serves
    // as its own user name, which lets a test make up an action such as "retired_action".
    const std::string name(id);
    const std::wstring userName = name == "locate"             ? L"Locate"
                                  : name == "download_history" ? L"Download history"
                                                               : QString::fromLatin1(id).toStdWString();
    return thd::TrackingHardwareActionDefinition(id, userName, false, true, name == "download_history", true, false,
                                                 velm::Version(), velm::Version());
}

// Builds a task with no day or hour restriction, so tests state only what they vary. The meaning
// of time depends on the type: seconds for Periodic, a packed clock time for Daily.
SchedulerTask task(SchedulerTask::Type type, std::uint32_t time, const char* id, bool enabled = true)
{
    return SchedulerTask(enabled, true, type, time, 0, SchedulerTask::kAllDays, SchedulerTask::kAllHours,
                         new vehicles::VehicleSchedulerTaskUserData(0, action(id), 0));
}

TEST(ScheduledTaskDialog, StoresTimesAndRestrictionsAsTheSchedulerReadsThem)
{
    // Declared before the dialogs that are given its address, so it outlives them. The order
    // matters too: index 0 of the combo box is "locate" and index 1 is "download_history".
    const std::vector<thd::TrackingHardwareActionDefinition> actions{action("locate"), action("download_history")};
    // One way of filling in the dialog and what OK must then write to the task. Each case changes
    // one setting and expects the others to keep their starting values, so a setting that disturbs
    // another is noticed.
    struct Case {
        const char* what;
        std::function<void(VehicleScheduledTaskDlg&)> set;
        SchedulerTask::Type type;
        std::uint32_t time;
        unsigned days;
        unsigned hours;
    };
    const Case cases[] = {
        {"every 150 minutes",
         [](VehicleScheduledTaskDlg& d) {
             // The spin box counts minutes and the task stores seconds: 150 * 60 = 9000.
             d.m_pScheduleEveryMinutesRadioButton->setChecked(true);
             d.m_pMinutesSpinBox->setValue(150);
         },
         SchedulerTask::Periodic, 9000, SchedulerTask::kAllDays, SchedulerTask::kAllHours},
        {"daily at 07:30",
         [](VehicleScheduledTaskDlg& d) {
             // A daily time is packed with the hour from bit 16 and the minute from bit 8: 7 *
             // 65536 + 30 * 256 = 458752 + 7680 = 466432. It is not a count of seconds since
             // midnight, which would be 27000.
             d.m_pScheduleOnceADayRadioButton->setChecked(true);
             d.m_pTimeEdit->setTime(QTime(7, 30, 0));
         },
         SchedulerTask::Daily, 466432, SchedulerTask::kAllDays, SchedulerTask::kAllHours},
        {"not on Monday and Sunday",
         [](VehicleScheduledTaskDlg& d) {
             // Box i stands for bit i of the day mask. Clearing bits 0 and 6 of the seven leaves
             // bits 1 to 5: 2 + 4 + 8 + 16 + 32 = 62.
             d.m_pRestrictDaysCheckBox->setChecked(true);
             d.m_pDayCheckBoxes[0]->setChecked(false);
             d.m_pDayCheckBoxes[6]->setChecked(false);
         },
         SchedulerTask::RunNow, 0, 62, SchedulerTask::kAllHours},
        {"the first and last hour",
         [](VehicleScheduledTaskDlg& d) {
             // Hours use the same scheme with 24 boxes: the loop clears 1 to 22, leaving bits 0
             // and 23. The restriction box is ticked first, as a user would have to do to reach
             // the hours.
             d.m_pRestrictHoursCheckBox->setChecked(true);
             for (std::size_t h = 1; h < 23; ++h)
                 d.m_pHourCheckBoxes[h]->setChecked(false);
         },
         SchedulerTask::RunNow, 0, SchedulerTask::kAllDays, (1u << 0) | (1u << 23)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new task and dialog for each case, so no setting carries over. The task comes first
        // because the dialog writes to it through the pointer and must be destroyed before it.
        SchedulerTask edited = task(SchedulerTask::RunNow, 0, "");
        VehicleScheduledTaskDlg dialog(&edited, &actions, nullptr);
        EXPECT_TRUE(dialog.m_pScheduleOnApplicationStartupRadioButton->isChecked());
        EXPECT_TRUE(dialog.m_pDeviceCurrentRadioButton->isChecked());
        EXPECT_EQ(dialog.m_pSchedulableActionsComboBox->currentIndex(), 0);
        c.set(dialog);
        // Set in all cases along with the case's own change, so that the device type 4 checked
        // below can only come from this choice and not from the 0 in task().
        dialog.m_pDeviceModemRadioButton->setChecked(true);
        if (c.type == SchedulerTask::Periodic)
            dialog.grab().save(QStringLiteral(ORBISK_GOLDEN_FAILURES_DIR "/../scheduled_task.png"));
        dialog.m_pOkPushButton->click();
        EXPECT_EQ(edited.type(), c.type);
        EXPECT_EQ(edited.time1(), c.time);
        EXPECT_EQ(edited.dayMask(), c.days);
        EXPECT_EQ(edited.hourMask(), c.hours);
        const auto* data = dynamic_cast<const vehicles::VehicleSchedulerTaskUserData*>(edited.userData());
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->actionDefinition().name(), "locate");
        EXPECT_EQ(data->deviceType(), 4u);
    }

    // A task scheduled after a delay shows no kind and keeps its kind and time.
    SchedulerTask delayed = task(SchedulerTask::OnceAfterDelay, 77, "download_history");
    VehicleScheduledTaskDlg dialog(&delayed, &actions, nullptr);
    EXPECT_EQ(dialog.m_pSchedulableActionsComboBox->currentIndex(), 1);
    for (QRadioButton* kind : {dialog.m_pScheduleOnceADayRadioButton, dialog.m_pScheduleOnceOnDateRadioButton,
                               dialog.m_pScheduleEveryMinutesRadioButton,
                               dialog.m_pScheduleOnApplicationStartupRadioButton})
        EXPECT_FALSE(kind->isChecked());
    dialog.accept();
    EXPECT_EQ(delayed.type(), SchedulerTask::OnceAfterDelay);
    EXPECT_EQ(delayed.time1(), 77u);

    // An action no longer offered stays unless the user picks another.
    const auto actionOf = [](const SchedulerTask& t) {
        return dynamic_cast<const vehicles::VehicleSchedulerTaskUserData*>(t.userData())->actionDefinition().name();
    };
    SchedulerTask retired = task(SchedulerTask::Periodic, 600, "retired_action");
    VehicleScheduledTaskDlg kept(&retired, &actions, nullptr);
    // The box has no entry for the retired action and shows index 0, "locate". Accepting must
    // therefore not simply store what the box shows, or opening and closing the dialog would
    // change the task's action.
    EXPECT_EQ(kept.m_pSchedulableActionsComboBox->currentIndex(), 0);
    kept.accept();
    EXPECT_EQ(actionOf(retired), "retired_action");
    VehicleScheduledTaskDlg replaced(&retired, &actions, nullptr);
    // Qt emits activated() only for a choice by the user, not for setCurrentIndex(). The test
    // sends it by hand to count as a pick, then sets the index that accept() will read.
    emit replaced.m_pSchedulableActionsComboBox->activated(1);
    replaced.m_pSchedulableActionsComboBox->setCurrentIndex(1);
    replaced.accept();
    EXPECT_EQ(actionOf(retired), "download_history");
}

TEST(ScheduledTaskDialog, PeriodsAreShownInTheirLargestWholeUnit)
{
    // The largest unit that divides the period without a remainder is used. 5400 s is 1.5 hours,
    // so it is shown as 90 minutes; 7200 s is exactly 2 hours. 90 s is not a whole number of
    // minutes and is split into 1 minute and 30 seconds. Zero divides evenly by any unit and so
    // ends up as hours.
    const std::pair<std::uint32_t, const char*> periods[] = {
        {5400, "every 90 minutes"}, {7200, "every 2 hours"}, {90, "every 1 minutes and 30 seconds"}, {0, "every 0 hours"}};
    for (const auto& [seconds, shown] : periods)
        EXPECT_EQ(VehicleSchedulingDlg::scheduleText(task(SchedulerTask::Periodic, seconds, "locate")),
                  QString::fromLatin1(shown));
    EXPECT_EQ(VehicleSchedulingDlg::scheduleText(task(SchedulerTask::Daily, 466432, "locate")), "once a day at 7:30");
}

const char* const kTwoVans = "<max_vehicle_id>2</max_vehicle_id>\n"
                             "<vehicle><id>1</id><name>/Van 1</name><hardware>Fake</hardware></vehicle>\n"
                             "<vehicle><id>2</id><name>/Van 2</name><hardware>Fake</hardware></vehicle>\n";

class Scheduling : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_fixture = std::make_unique<TrackerFixture>("", kTwoVans);
        m_fixture->installPlugin("fakeTrackingUnit", "thdFake.so");
        m_fixture->start();
        for (unsigned id : {1u, 2u}) {
            vehicles::Vehicle* van = m_fixture->subsystem()->vehiclesManager()->findVehicle(id);
            van->unlockDeletion();
            m_vans.push_back(van);
        }
    }
    // Returns a copy, so later changes to the vehicle do not show in it. Iterators to be compared
    // must come from one stored result, not from two calls.
    std::vector<SchedulerTask> tasksOf(unsigned index) { return m_vans[index]->schedulerTasks().tasks(); }

    std::unique_ptr<TrackerFixture> m_fixture;
    // The pointers are borrowed from the manager, in the order of ids: index 0 is vehicle 1. The
    // dialog receives the address of this vector.
    std::vector<vehicles::Vehicle*> m_vans;
};

TEST_F(Scheduling, SeveralVehiclesShareOnlyTheirCommonTasksAndGetOnlyTheDifferences)
{
    // The dock opens the list only for a selection.
    tracker_test::shownMessages().clear();
    m_fixture->subsystem()->vehiclesDlg()->vehiclesSchedule();
    EXPECT_EQ(tracker_test::shownMessages(), QStringList{"Tracking|No vehicle selected."});

    const SchedulerTask a = task(SchedulerTask::Periodic, 600, "locate");
    const SchedulerTask b = task(SchedulerTask::Daily, 466432, "download_history");
    // Both vans get the periodic task, enabled on the first and disabled on the second, and only
    // the first gets the daily one. The on and off states of the whole schedules differ as well,
    // so both check boxes have something mixed to show.
    m_vans[0]->schedulerTaskAdd(a);
    m_vans[0]->schedulerTaskAdd(b);
    m_vans[1]->schedulerTaskAdd(task(SchedulerTask::Periodic, 600, "locate", false));
    m_vans[0]->schedulerTasks().setEnabled(true);
    m_vans[1]->schedulerTasks().setEnabled(false);

    {
        VehicleSchedulingDlg dialog(m_fixture->subsystem(), &m_vans, nullptr);
        QTreeWidget& rows = *dialog.m_pScheduledTasksTreeWidget;
        ASSERT_EQ(rows.topLevelItemCount(), 1) << "only the task both hold";
        EXPECT_EQ(rows.topLevelItem(0)->text(0), "locate");
        EXPECT_EQ(rows.topLevelItem(0)->text(1), "every 10 minutes");
        // Tasks that differ only in being enabled share one row, and the half-checked box shows
        // that the vans disagree.
        EXPECT_EQ(rows.topLevelItem(0)->checkState(0), Qt::PartiallyChecked);
        EXPECT_EQ(dialog.m_pVehicleSchedulingEnabledCheckBox->checkState(), Qt::PartiallyChecked);
        dialog.grab().save(QStringLiteral(ORBISK_GOLDEN_FAILURES_DIR "/../vehicle_scheduling.png"));
        // OK without an edit: a half-checked box means "leave each vehicle as it is", so neither
        // van may take over the other's state.
        dialog.m_pOkPushButton->click();
    }
    EXPECT_TRUE(tasksOf(0).front().enabled()) << "left as it was";
    EXPECT_FALSE(tasksOf(1).front().enabled());
    EXPECT_TRUE(m_vans[0]->schedulerTasks().enabled());
    EXPECT_FALSE(m_vans[1]->schedulerTasks().enabled());

    VehicleSchedulingDlg dialog(m_fixture->subsystem(), &m_vans, nullptr);
    // A definite state, unlike the half-checked one, is applied to both vans, which turns the
    // second van's schedule on.
    dialog.m_pVehicleSchedulingEnabledCheckBox->setCheckState(Qt::Checked);
    dialog.m_pScheduledTasksTreeWidget->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(dialog.m_pEditTaskPushButton->isEnabled());
    dialog.m_pDeleteTaskPushButton->click();
    // Queued before the click on Add, which blocks until the modal task dialog closes. Only the
    // period is set, so the action stays at the first offered one, "locate".
    QTimer::singleShot(0, [] {
        auto* added = qobject_cast<VehicleScheduledTaskDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(added, nullptr);
        added->m_pScheduleEveryMinutesRadioButton->setChecked(true);
        added->m_pMinutesSpinBox->setValue(150);
        added->m_pOkPushButton->click();
    });
    dialog.m_pAddNewTaskPushButton->click();
    // One row again: the shared task was taken out and the new one added, both still only in the
    // dialog. The first van's daily task is not listed, as the second van lacks it.
    ASSERT_EQ(dialog.m_pScheduledTasksTreeWidget->topLevelItemCount(), 1);
    EXPECT_EQ(dialog.m_pScheduledTasksTreeWidget->topLevelItem(0)->text(1), "every 150 minutes");
    dialog.m_pOkPushButton->click();

    for (unsigned v : {0u, 1u}) {
        SCOPED_TRACE(v);
        EXPECT_TRUE(m_vans[v]->schedulerTasks().enabled());
        const std::vector<SchedulerTask> now = tasksOf(v);
        const SchedulerTask added = task(SchedulerTask::Periodic, 9000, "locate");
        EXPECT_NE(std::find(now.begin(), now.end(), added), now.end());
        EXPECT_EQ(std::find(now.begin(), now.end(), a), now.end()) << "the common task went from both";
        // The first van had two tasks, lost the shared one and gained the new one, which makes 2;
        // the second went from one to none to 1. A plain copy of the dialog's list to both would
        // have dropped the daily task and given 1 for each.
        EXPECT_EQ(now.size(), v == 0 ? 2u : 1u) << "the first van keeps its own other task";
    }
}

} // namespace
