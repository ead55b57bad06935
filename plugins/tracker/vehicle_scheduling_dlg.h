#pragma once

// The scheduled actions of one or several selected vehicles. With several vehicles it shows only
// the tasks all of them share and offers only the actions all of their hardware can schedule; a
// task enabled on some of them and not on others shows partially checked, and so does the
// vehicles' "scheduling enabled" switch. OK applies the differences to every vehicle (a task
// removed, added, or edited, which is both) and hands the vehicles' tasks to the scheduler again;
// a row or switch left partially checked leaves each vehicle as it was.

#include "scheduler/scheduler_task.h"
#include "tracking_hardware/tracking_hardware_action.h"

#include <QDialog>
#include <QString>

#include <vector>

class QCheckBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vehicles {
class Vehicle;
}

namespace tracker {

class TrackerSubsystem;

class VehicleSchedulingDlg : public QDialog {
    Q_OBJECT

public:
    VehicleSchedulingDlg(TrackerSubsystem* subsystem, std::vector<vehicles::Vehicle*>* vehicles, QWidget* parent);
    ~VehicleSchedulingDlg() override;

    // The text of a task's schedule in the list ("every 2 hours", "once a day at 7:30", ...).
    static QString scheduleText(const scheduler::SchedulerTask& task);

    QCheckBox* m_pVehicleSchedulingEnabledCheckBox = nullptr;
    QTreeWidget* m_pScheduledTasksTreeWidget = nullptr;
    QPushButton* m_pAddNewTaskPushButton = nullptr;
    QPushButton* m_pEditTaskPushButton = nullptr;
    QPushButton* m_pEnableTaskPushButton = nullptr;
    QPushButton* m_pDisableTaskPushButton = nullptr;
    QPushButton* m_pDeleteTaskPushButton = nullptr;
    QPushButton* m_pOkPushButton = nullptr;
    QPushButton* m_pCancelPushButton = nullptr;

public slots:
    void updateActionButtons();
    void addNewTask();
    void editSelectedTask();
    void enableSelectedTasks();
    void disableSelectedTasks();
    void deleteSelectedTasks();
    void accept() override;

private:
    void buildForm();
    void fill();
    QString actionText(const scheduler::SchedulerTask& task) const;
    QTreeWidgetItem* appendRow(const scheduler::SchedulerTask& task, Qt::CheckState state);

    TrackerSubsystem* m_pSubsystem;
    std::vector<vehicles::Vehicle*>* m_pVehicles;
    std::vector<thd::TrackingHardwareActionDefinition> m_schedulableActions;
    std::vector<scheduler::SchedulerTask> m_originalTasks;
    std::vector<scheduler::SchedulerTask> m_tasks;
};

} // namespace tracker
