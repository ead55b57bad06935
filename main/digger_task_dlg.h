#pragma once

// The schedule of the imports: for each import of the atlas, whether and when the scheduler
// repeats it. The dialog edits a copy of the stored tasks and writes the whole list back on OK;
// showing an import changes nothing, only the user's clicks and edits do.

#include "scheduler/scheduler_task.h"
#include "ui_digger_task_dlg.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class AtlasComposer;

namespace beacon {
class Doc;
}

namespace tavila {

class TavilaMap;

class DiggerTaskDlg : public QDialog, public Ui::DiggerTaskDlg {
    Q_OBJECT

public:
    DiggerTaskDlg(TavilaMap* map, beacon::Doc* settings, AtlasComposer* atlas);

    // The dialog's copy of the import tasks.
    const std::vector<scheduler::SchedulerTask>& tasks() const { return m_tasks; }
    // What "Run immediately" does with the current import's id; the map's import unless set.
    std::function<void(const std::wstring&)> onRun;

public slots:
    void accept() override;
    void runImmediately();
    void importChanged(int index);
    void noScheduleClicked();
    void onStartupClicked();
    void everyMinutesClicked();
    void onceOnDateClicked();
    void onceADayClicked();
    void resetTask();

private:
    std::wstring currentImport() const;
    // The first task of the current import; null when it has none.
    scheduler::SchedulerTask* currentTask();
    // Which of the three editors can be used.
    void enableEditors(QWidget* enabled);

    beacon::Doc* m_settings;
    std::vector<scheduler::SchedulerTask> m_tasks;
};

} // namespace tavila
