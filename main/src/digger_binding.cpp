/*
 * Loads the data import library when the program runs, starts imports through it and keeps the
 * schedule of imports. A run goes from run through fillParams, which turns the mode and the import
 * id into a parameter block, to the library's entry point; afterwards the archives the program
 * holds open are loaded again. The schedule lives twice, as elements of the settings document and
 * as tasks in m_tasks. reschedule brings the document's tasks into the list and hands them to the
 * schedule callbacks, and saveTasks writes the list back. Without a usable library run answers 0,
 * but the schedule functions do not depend on it.
 */
#include "main/digger_binding.h"

#include "atlas/atlas_categoriser.h"
#include "beacon/rwb_operator.h"
#include "common/data_version.h"
#include "common/exception.h"
#include "common/filedriver/archive_manager.h"
#include "common/filedriver/file_op.h"
#include "common/filedriver/velm_archive.h"
#include "common/filedriver/file_path.h"
#include "common/log_file.h"
#include "common/sys_info.h"
#include "common/tuple.h"
#include "import/digger_params.h"
#include "main/digger_task_dlg.h"
#include "main/tavila_map.h"

#include <QCoreApplication>
#include <QLibrary>

#include <algorithm>
#include <set>

namespace tavila {

using scheduler::SchedulerTask;

namespace {

// Used in both directions, from text to type when the settings are read and from type to text when
// they are written. A new type needs a row here and a look at the switches of both functions.
const velm::StrParseTuple kTaskTypes[] = {
    {L"scheduler_task type", SchedulerTask::RunNow},
    {L"onstartup", SchedulerTask::RunNow},
    {L"datetime", SchedulerTask::Once},
    {L"time", SchedulerTask::Daily},
    {L"secondsonce", SchedulerTask::OnceAfterDelay},
    {L"secondsperiod", SchedulerTask::Periodic},
    {nullptr, 0},
};

// All bits set stands for a half of the time that has no value; time2 keeps it for types that need
// one number only.
constexpr std::uint32_t kNoWord = 0xFFFFFFFF;

// The cast comes before the shift, because shifting a 32-bit value by 32 is undefined. With high 3
// and low 10 the result is 3 * 4294967296 + 10 = 12884901898.
std::uint64_t joined(std::uint32_t high, std::uint32_t low)
{
    return static_cast<std::uint64_t>(high) << 32 | low;
}

// An import id names one folder of the imports folder, never a way out of it.
bool plainName(const std::wstring& id)
{
    // An empty id is refused too, as it would name the imports folder itself. "sales" passes,
    // "../sales" fails on its slash.
    return !id.empty() && id != L"." && id != L".." && id.find_first_of(L"/\\:") == std::wstring::npos;
}

// The folder ending with this system's separator.
std::wstring folderName(std::wstring folder)
{
    // An empty folder stays empty: a lone separator would make it the root folder.
    if (!folder.empty() && folder.back() != L'/')
        folder += L'/';
    return folder;
}

// The imports folder as the atlas names it, ending with a separator.
filedriver::FilePath importsFolder(const AtlasComposer* atlas)
{
    // Without an atlas the path is empty, which fillParams tests before it creates the folder.
    return filedriver::FilePath(folderName(atlas ? atlas->item(L"import_digger") : std::wstring()));
}

} // namespace

DiggerSchedulerTaskUserData::DiggerSchedulerTaskUserData(const std::wstring& importId)
    : ASchedulerTaskUserData(kOwner), m_importId(importId)
{
}

// The cast gives null for a null pointer and for user data of another class, so both count as
// different.
bool DiggerSchedulerTaskUserData::isEqual(const scheduler::ASchedulerTaskUserData* other) const
{
    const auto* theirs = dynamic_cast<const DiggerSchedulerTaskUserData*>(other);
    return theirs && theirs->m_importId == m_importId;
}

scheduler::ASchedulerTaskUserData* DiggerSchedulerTaskUserData::clone() const
{
    return new DiggerSchedulerTaskUserData(m_importId);
}

// Empty for a task without import data. Written to the settings, such a task gets an empty id, and
// readDiggerTasks leaves it out at the next read.
std::wstring diggerTaskImport(const SchedulerTask& task)
{
    const auto* data = dynamic_cast<const DiggerSchedulerTaskUserData*>(task.userData());
    return data ? data->importId() : std::wstring();
}

// What the two times hold depends on the type: for Once the time of day and the date, for Daily
// the time of day, for Periodic a number of seconds in time1.
SchedulerTask diggerTask(SchedulerTask::Type type, std::uint32_t time1, std::uint32_t time2, const std::wstring& importId)
{
    return SchedulerTask(true, true, type, time1, time2, SchedulerTask::kAllDays, SchedulerTask::kAllHours,
                         new DiggerSchedulerTaskUserData(importId));
}

std::vector<SchedulerTask> readDiggerTasks(beacon::Doc* settings)
{
    std::vector<SchedulerTask> tasks;
    beacon::ROperator task(settings, L"/IMP/scheduler_task");
    for (bool valid = task.isValid() && task.nodeName() == L"scheduler_task"; valid; valid = task.next()) {
        const std::wstring id = task.read(L"id");
        const auto type = static_cast<SchedulerTask::Type>(
            velm::Tuple::parseValue(kTaskTypes, task.read(L"type", std::wstring(), std::nothrow)));
        std::uint32_t time1 = 0, time2 = kNoWord;
        switch (type) {
        case SchedulerTask::Once: {
            // One 64-bit number holds the date in its upper half and the time in its lower half,
            // the reverse of what writeDiggerTasks joins. The fallback of all bits set gives
            // kNoWord in both halves.
            const unsigned long long time = task.read(L"time", ~0ULL, std::nothrow);
            time1 = static_cast<std::uint32_t>(time);
            time2 = static_cast<std::uint32_t>(time >> 32);
            break;
        }
        case SchedulerTask::Daily:
            time1 = task.read(L"time", 4294967295u, std::nothrow);
            break;
        case SchedulerTask::OnceAfterDelay:
        case SchedulerTask::Periodic:
            time1 = static_cast<std::uint32_t>(task.read(L"time", 0, std::nothrow));
            break;
        case SchedulerTask::RunNow:
            break;
        default:
            time1 = time2 = kNoWord;
        }
        const velm::DateTime now = velm::DateTime::currentLocalDateTime();
        // Without a stored last run the task counts as having run just now, not at some time long
        // past.
        const unsigned long long last =
            task.read(L"last_scheduled_time", joined(now.date().value(), now.time().value()), std::nothrow);
        if (!plainName(id)) {
            // The id becomes a folder of the imports folder: one that leads elsewhere is not run.
            g_log.warning(false, L"The scheduled import '%ls' is left out: its name is not a folder name.", id.c_str());
            continue;
        }
        SchedulerTask read = diggerTask(type, time1, time2, id);
        // The settings hold no run count, so it starts again at 0.
        read.setRun(velm::DateTime(velm::Date(static_cast<std::uint32_t>(last >> 32)),
                                   velm::Time(static_cast<std::uint32_t>(last))),
                    0);
        tasks.push_back(std::move(read));
    }
    return tasks;
}

// Replaces the stored schedule by the given list. The old elements are removed first, or tasks
// taken off the list would come back at the next read. Only the document changes here.
void writeDiggerTasks(beacon::Doc* settings, const std::vector<SchedulerTask>& tasks)
{
    beacon::RWBOperator imports(settings, nullptr);
    imports.createNode(L"/IMP");
    imports.setPath(L"/IMP");
    imports.removeNode(L"scheduler_task");
    for (const SchedulerTask& task : tasks) {
        // A fresh operator for each task starts from /IMP, wherever the one before it ended.
        beacon::RWBOperator element(imports);
        element.createNode(L".", L"scheduler_task");
        element.write(L"id", diggerTaskImport(task));
        element.write(L"type", velm::Tuple::printValue(kTaskTypes, task.type()));
        switch (task.type()) {
        case SchedulerTask::Once:
            element.write(L"time", static_cast<unsigned long long>(joined(task.time2(), task.time1())));
            break;
        case SchedulerTask::RunNow:
            element.write(L"time", 0u);
            break;
        case SchedulerTask::Daily:
            element.write(L"time", static_cast<unsigned>(task.time1()));
            break;
        default:
            // The number is signed here and unsigned for Daily, matching the types readDiggerTasks
            // reads them with.
            element.write(L"time", static_cast<int>(task.time1()));
        }
        const velm::DateTime last = task.lastRun();
        element.write(L"last_scheduled_time",
                      static_cast<unsigned long long>(joined(last.date().value(), last.time().value())));
    }
}

// Needs the QCoreApplication object to exist already, since the program's folder is asked from it.
DiggerBinding::DiggerBinding(TavilaMap* map, beacon::Doc* settings, AtlasComposer* atlas)
    : DiggerBinding(map, settings, atlas, QCoreApplication::applicationDirPath())
{
}

DiggerBinding::DiggerBinding(TavilaMap* map, beacon::Doc* settings, AtlasComposer* atlas, const QString& programFolder)
    : m_map(map), m_settings(settings), m_atlas(atlas)
{
    // The callbacks keep the bare map pointer, so the map must live as long as they can be called,
    // which includes the destructor. Without a map they stay empty, and each use tests for that.
    if (map) {
        onSchedule = [map](SchedulerTask& task) { emit map->schedule(task); };
        onUnschedule = [map](const std::wstring& owner) { emit map->unschedule(owner); };
    }
    load(programFolder);
}

DiggerBinding::~DiggerBinding()
{
    // The scheduler must not keep references to tasks that go with the binding.
    if (onUnschedule && m_tasks.size() > 0)
        onUnschedule(DiggerSchedulerTaskUserData::kOwner);
    // The library stays loaded: code of it may still be on the way out of a call.
    delete m_library;
}

// Each failure leaves its reason in m_reason and returns without throwing, so the binding can be
// built without the library. If several files match the pattern, the first one found is taken.
void DiggerBinding::load(const QString& programFolder)
{
    const std::wstring folder = folderName(programFolder.toStdWString());
    const std::vector<filedriver::FilePath> found = filedriver::FileOp::findFile(folder, L"dllQuarry*", false);
    if (found.empty()) {
        m_reason = QObject::tr("Data importing library is not present");
        return;
    }
    // By its full path in the program's folder: a bare name would be looked for on the loader's
    // search path.
    auto library = std::make_unique<QLibrary>(QString::fromStdWString(folder + found.front()));
    if (!library->load()) {
        g_log.warning(false, L"%ls", library->errorString().toStdWString().c_str());
        m_reason = QObject::tr("Failed to load data importing library");
        return;
    }
    // resolve finds plain C names and knows nothing of signatures: RunFunction and VersionFunction
    // must match what the library exports.
    m_run = reinterpret_cast<RunFunction>(library->resolve("runDigger"));
    m_version = reinterpret_cast<VersionFunction>(library->resolve("diggerDataVersion"));
    // The order matters: the version function is called only after both addresses are known to be
    // there.
    if (!m_run || !m_version || !velm::isDataVersionCompatible(static_cast<unsigned>(m_version()))) {
        m_reason = QObject::tr("Data importing library has incompatible version");
        m_run = nullptr;
        m_version = nullptr;
        // Deleting the object leaves the library loaded, as the program leaves every library.
        return;
    }
    // Reached only when all checks have passed; on the earlier returns the unique_ptr deletes the
    // object.
    m_library = library.release();
}

// False means that the run must not start. Modes 3 and 4 work on one import and need its id: with
// the imports folder "/data/imports/" and the id "sales" the path is
// "/data/imports/sales/digger_config.xml". Other modes get the imports folder itself, and the id
// is ignored.
bool DiggerBinding::fillParams(int mode, const std::wstring& importId, DiggerParams& params) const
{
    params = DiggerParams();
    params.mode = mode;
    params.argc = 0;
    params.argv = nullptr;
    filedriver::FilePath defaultSettings, userSettings;
    filedriver::FileOp::userDataFiles(m_atlas ? m_atlas->item(L"sfs_settings") : std::wstring(), false,
                                      &defaultSettings, &userSettings);
    filedriver::FilePath imports = importsFolder(m_atlas);
    if (!imports.empty() && !filedriver::FileOp::isAccessAllowed(imports, false))
        filedriver::FileOp::createDirectoryStructure(imports);
    std::wstring importPath = imports;
    if (mode == 3 || mode == 4) {
        if (!plainName(importId)) {
            g_log.error(false, L"The import '%ls' is not run: its name is not a folder name.", importId.c_str());
            return false;
        }
        importPath += importId + L"/digger_config.xml";
    }
    const std::wstring atlas = g_sys.readProductKey(L"Atlas");
    bool fits = DiggerParams::setPath(params.atlasPath, atlas);
    // The call stands before "&& fits" so that it is made even when an earlier path did not fit.
    fits = DiggerParams::setPath(params.settingsPath, defaultSettings) && fits;
    fits = DiggerParams::setPath(params.importPath, importPath) && fits;
    if (!fits) {
        // A cut path would point the import at another folder.
        g_log.error(false, L"The import is not run: a path is longer than %d characters ('%ls', '%ls', '%ls').",
                    DiggerParams::kPathUnits - 1, atlas.c_str(), defaultSettings.c_str(), importPath.c_str());
        return false;
    }
    return true;
}

// The result is the library's own, but 0 also comes back when nothing was started: no library,
// another run under way or parameters refused. A null id counts as an empty one.
int DiggerBinding::run(int mode, const wchar_t* importId)
{
    if (!m_run)
        return 0;
    if (m_running) {
        // The wizard keeps the event loop turning: a scheduled run may fall due inside a run.
        g_log.warning(false, L"The import '%ls' is not started: another import is running.",
                      importId ? importId : L"");
        return 0;
    }
    DiggerParams params;
    if (!fillParams(mode, importId ? importId : L"", params))
        return 0;
    // Set only once the parameters are accepted, so that a refused run does not block the next
    // one.
    m_running = true;
    const int result = m_run(&params);
    m_running = false;
    // Done whatever the result, as a run that reports a failure may have replaced archives before
    // it.
    reloadImportArchives();
    return result;
}

void DiggerBinding::reloadImportArchives()
{
    // The import library packs with its own copy of the archive code, so an archive the program
    // holds open keeps the tables of the one the run replaced, and every read through them fails.
    const AtlasCategoriser* categoriser = m_atlas ? AtlasCategoriser::cat(m_atlas) : nullptr;
    if (!categoriser)
        return;
    // Several sheets can lie in one archive; the set lets each archive through once.
    std::set<filedriver::FilePath> done;
    for (const AtlasCategoriser::SheetCategory& item :
         categoriser->engineCategoryItems(AtlasCategoriser::FileGraphic, AtlasComposer::SheetAnyState)) {
        // The insertion is the last test, so only names of archives get into the set.
        if (item.number != item.sheetIndex || !filedriver::ArchiveManager::isFileFromVelmArchive(item.file) ||
            !done.insert(filedriver::ArchiveManager::velmArchiveName(item.file)).second)
            continue;
        filedriver::VelmArchive* archive = filedriver::ArchiveManager::m_archiveManager.openedArchive(item.file);
        if (!archive || !filedriver::FileOp::isAccessAllowed(filedriver::ArchiveManager::velmArchiveName(item.file), false))
            continue;
        // A failure is reported and the loop goes on, so one bad archive does not keep the others
        // from being loaded.
        try {
            archive->load();
        } catch (velm::exception& ex) {
            VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        }
    }
}

// On acceptance the dialog writes to the settings document itself. m_tasks does not change here:
// reschedule has to follow before the new schedule takes effect.
bool DiggerBinding::editSchedule()
{
    DiggerTaskDlg dialog(m_map, m_settings, m_atlas);
    return dialog.exec() == QDialog::Accepted;
}

// Merges the stored tasks into the list under its lock. With A and B in the list and B and C
// stored, A is erased, C is added and B stays the object it was, together with its record of runs.
void DiggerBinding::reschedule()
{
    synchronisation::MutexLocker locker(m_tasks.mutex());
    std::vector<SchedulerTask> stored = readDiggerTasks(m_settings);
    std::vector<SchedulerTask>& kept = m_tasks.list();
    std::vector<const SchedulerTask*> removed;
    for (const SchedulerTask& task : kept)
        if (std::find(stored.begin(), stored.end(), task) == stored.end())
            removed.push_back(&task);
    std::vector<SchedulerTask> added;
    // Moving out of stored is harmless to the search, which looks only in kept.
    for (SchedulerTask& task : stored)
        if (std::find(kept.begin(), kept.end(), task) == kept.end())
            added.push_back(std::move(task));
    // This must come before kept changes: the scheduler may refer to tasks in it, and erasing or
    // adding moves them.
    if (onUnschedule)
        onUnschedule(DiggerSchedulerTaskUserData::kOwner);
    // Copies: erasing moves the tasks behind the erased one.
    std::vector<SchedulerTask> gone;
    for (const SchedulerTask* task : removed)
        gone.push_back(*task);
    for (const SchedulerTask& task : gone)
        if (const auto found = std::find(kept.begin(), kept.end(), task); found != kept.end())
            kept.erase(found);
    for (SchedulerTask& task : added)
        kept.push_back(std::move(task));
    // Last, because the callbacks get references to the elements, which a later push_back could
    // make invalid.
    if (onSchedule)
        for (SchedulerTask& task : kept)
            onSchedule(task);
}

// Puts the list, with the last run of each task, in place of the tasks in the document. Stored
// changes that reschedule has not yet taken in are overwritten.
void DiggerBinding::saveTasks()
{
    synchronisation::MutexLocker locker(m_tasks.mutex());
    writeDiggerTasks(m_settings, m_tasks.list());
}

} // namespace tavila
