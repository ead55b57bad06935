#pragma once

// The dialog that edits one scheduled vehicle action: which of the schedulable actions runs, over
// which communication device, when (at application start-up, every N minutes, once at a date and
// time, or daily at a time) and on which days and hours it may run. OK writes the result into the
// task; Cancel leaves it as it was. A task whose action is no longer offered keeps it unless the
// user picks another.
//
// Times are stored as the scheduler reads them: a period in seconds, a time of day as
// hour << 16 | minute << 8 | second, a moment as its date word and time word. Day bit 0 is
// Monday; hour bit h allows h:00 to h+1:00.

#include "scheduler/scheduler_task.h"
#include "tracking_hardware/tracking_hardware_action.h"

#include <QDialog>

#include <array>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QFrame;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimeEdit;

namespace tracker {

class VehicleScheduledTaskDlg : public QDialog {
    Q_OBJECT

public:
    VehicleScheduledTaskDlg(scheduler::SchedulerTask* task,
                            const std::vector<thd::TrackingHardwareActionDefinition>* actions, QWidget* parent);

    QComboBox* m_pSchedulableActionsComboBox = nullptr;
    QRadioButton* m_pDeviceCurrentRadioButton = nullptr;
    QRadioButton* m_pDeviceComRadioButton = nullptr;
    QRadioButton* m_pDeviceModemRadioButton = nullptr;
    QRadioButton* m_pDeviceTcpIpRadioButton = nullptr;
    QRadioButton* m_pScheduleOnceADayRadioButton = nullptr;
    QTimeEdit* m_pTimeEdit = nullptr;
    QRadioButton* m_pScheduleOnceOnDateRadioButton = nullptr;
    QDateTimeEdit* m_pDateTimeEdit = nullptr;
    QRadioButton* m_pScheduleEveryMinutesRadioButton = nullptr;
    QSpinBox* m_pMinutesSpinBox = nullptr;
    QRadioButton* m_pScheduleOnApplicationStartupRadioButton = nullptr;
    QCheckBox* m_pRestrictDaysCheckBox = nullptr;
    QFrame* m_pRestictDaysFrame = nullptr;
    std::array<QCheckBox*, 7> m_pDayCheckBoxes{};
    QCheckBox* m_pRestrictHoursCheckBox = nullptr;
    QFrame* m_pRestictHoursFrame = nullptr;
    std::array<QCheckBox*, 24> m_pHourCheckBoxes{};
    QPushButton* m_pOkPushButton = nullptr;
    QPushButton* m_pCancelPushButton = nullptr;

public slots:
    void updateControls();
    void accept() override;

private:
    void buildForm();
    void load();

    scheduler::SchedulerTask* m_pTask;
    const std::vector<thd::TrackingHardwareActionDefinition>* m_pActions;
    // The task's action is no longer offered and the user has not chosen another: OK keeps it
    // rather than silently putting the first offered action in its place.
    bool m_keepAction = false;
};

} // namespace tracker
