#pragma once

// The program's side of the data import: it finds and loads the import library beside the
// program, hands it the parameter block of a run, and keeps the scheduled imports ("/IMP" of the
// settings document) that the scheduler repeats. The scheduler holds the kept tasks by reference,
// so they stay in place until they are unscheduled.

#include "scheduler/scheduler_task.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class AtlasComposer;
class QLibrary;
struct DiggerParams;

namespace beacon {
class Doc;
}

namespace tavila {

class TavilaMap;

// What a scheduled import runs: the id of the import.
class DiggerSchedulerTaskUserData : public scheduler::ASchedulerTaskUserData {
public:
    static constexpr const wchar_t* kOwner = L"__digger__";

    explicit DiggerSchedulerTaskUserData(const std::wstring& importId);

    bool isEqual(const scheduler::ASchedulerTaskUserData* other) const override;
    scheduler::ASchedulerTaskUserData* clone() const override;

    const std::wstring& importId() const { return m_importId; }

private:
    std::wstring m_importId;
};

// The import tasks under "/IMP/scheduler_task"; an element without an id fails the reading with
// the document's read error. A task whose id is no plain folder name is left out (and logged).
std::vector<scheduler::SchedulerTask> readDiggerTasks(beacon::Doc* settings);
// Replaces the stored import tasks by the list.
void writeDiggerTasks(beacon::Doc* settings, const std::vector<scheduler::SchedulerTask>& tasks);
// The import id of a task of the import; empty for another task.
std::wstring diggerTaskImport(const scheduler::SchedulerTask& task);
// A task as the import tasks all are: enabled, visible, every day and hour.
scheduler::SchedulerTask diggerTask(scheduler::SchedulerTask::Type type, std::uint32_t time1, std::uint32_t time2,
                                    const std::wstring& importId);

class DiggerBinding {
public:
    // Loads the import library from the program's folder.
    DiggerBinding(TavilaMap* map, beacon::Doc* settings, AtlasComposer* atlas);
    // The same from another folder.
    DiggerBinding(TavilaMap* map, beacon::Doc* settings, AtlasComposer* atlas, const QString& programFolder);
    // Takes its tasks back from the scheduler; the library stays loaded.
    ~DiggerBinding();
    DiggerBinding(const DiggerBinding&) = delete;
    DiggerBinding& operator=(const DiggerBinding&) = delete;

    bool isAvailable() const { return m_library != nullptr; }
    // Why the library is not available; empty when it is.
    const QString& reason() const { return m_reason; }

    // Runs the import wizard: mode 1 a new import, 3 or 4 (repeat) the import of that id. The
    // library's answer; 0 without a library, while another import runs, or when a path does not
    // fit the parameter block.
    int run(int mode, const wchar_t* importId);
    bool running() const { return m_running; }
    // The block of a run; false, logged, when a path is longer than the block holds or the id is
    // not a plain folder name.
    bool fillParams(int mode, const std::wstring& importId, DiggerParams& params) const;

    // The schedule dialog; true when the user accepted it.
    bool editSchedule();
    // Hands the scheduler the tasks of the settings document: changed ones anew, unchanged ones
    // as the same objects, so they keep their runs.
    void reschedule();
    // Writes the kept tasks, with the times they last ran, into the settings document.
    void saveTasks();

    // A copy of the kept tasks.
    std::vector<scheduler::SchedulerTask> tasks() const { return m_tasks.tasks(); }

    // Where the tasks go to and leave the scheduler; the map's signals unless set otherwise.
    std::function<void(scheduler::SchedulerTask&)> onSchedule;
    std::function<void(const std::wstring&)> onUnschedule;

private:
    void load(const QString& programFolder);
    // Reads again the packed imports' archives that the program holds open.
    void reloadImportArchives();

    TavilaMap* m_map;
    beacon::Doc* m_settings;
    AtlasComposer* m_atlas;
    QLibrary* m_library = nullptr;
    QString m_reason;
    using RunFunction = int (*)(DiggerParams*);
    using VersionFunction = int (*)();
    RunFunction m_run = nullptr;
    VersionFunction m_version = nullptr;
    scheduler::SchedulerTasks m_tasks;
    bool m_running = false;
};

} // namespace tavila
