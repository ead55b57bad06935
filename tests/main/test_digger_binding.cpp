// The program's side of the data import: the scheduled imports in the settings document, the
// loading of the import library, the parameter block of a run, the rescheduling that keeps the
// scheduler's task objects, the schedule dialog, and a scheduled import of points that the real
// import library runs when its time comes.

#include "atlas/atlas_categoriser.h"
#include "atlas/atlas_tree.h"
#include "atlas/import_config.h"
#include "beacon/doc.h"
#include "beacon/r_operator.h"
#include "import/digger_params.h"
#include "main/digger_binding.h"
#include "main/digger_task_dlg.h"
#include "magma/mef_pool.h"
#include "magma/mef_sheet.h"
#include "tests/common/log_capture.h"
#include "tests/import/wizard_support.h"
#include "tests/main/frame_fixture.h"
#include "tests/support/test_support.h"
#include "timetable/scheduled_task.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using scheduler::SchedulerTask;
using tavila::DiggerBinding;
using tavila::DiggerTaskDlg;
using orbisk::test::TempDir;
using orbisk::test::writeFile;

// The tasks go unchanged into "<IMP>"; an empty string gives a document without scheduled imports.
std::string settingsWith(const std::string& tasks)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<sfs><APP/><IMP>" + tasks + "</IMP></sfs>\n";
}

// Also used for the expected text after saving, so its element order must match what
// writeDiggerTasks() writes. The default last run holds the date word in the upper 32 bits and the
// time word in the lower: 132121358 * 2^32 + 859648 = 567456911713967616.
std::string task(const std::string& id, const std::string& type, const std::string& time,
                 const std::string& last = "567456911713967616")
{
    return "<scheduler_task><id>" + id + "</id><type>" + type + "</type><time>" + time +
           "</time><last_scheduled_time>" + last + "</last_scheduled_time></scheduler_task>";
}

// Loads a settings document from a file of its own, as the program does, and gives it back as
// text. The folder is declared before the document and so outlives it.
struct Settings {
    explicit Settings(const std::string& text)
    {
        writeFile(dir / "sfs_settings.xml", text);
        doc.init((dir / "sfs_settings.xml").wstring().c_str());
    }
    std::string saved()
    {
        // Written beside the loaded file, not over it, so sfs_settings.xml keeps the text the test
        // began with.
        doc.save((dir / "saved.xml").wstring().c_str());
        return orbisk::test::readFile(dir / "saved.xml");
    }
    TempDir dir;
    beacon::Doc doc;
};

// The date word is year * 65536 + month * 256 + day, here 2016 * 65536 + 3 * 256 + 14 = 132121358.
// The time word packs hour, minute and second alike: 13 * 65536 + 30 * 256 = 859648.
TEST(DiggerTasks, KindsAndTimesAsStored)
{
    // 2016/03/14 13:30:00 is date word 132121358 and time word 859648.
    Settings settings(settingsWith(task("roads", "time", "466432") + task("towns", "datetime", "567456911713967616") +
                                   task("towns", "secondsperiod", "90") + task("cams", "onstartup", "0") +
                                   task("../elsewhere", "time", "466432") + task("odd", "weekly", "5")));
    const std::vector<SchedulerTask> tasks = tavila::readDiggerTasks(&settings.doc);
    // Six tasks go in and five come out: "../elsewhere" is dropped, because an import's id names a
    // folder and must not lead out of the imports folder.
    ASSERT_EQ(tasks.size(), 5u);
    EXPECT_EQ(tavila::diggerTaskImport(tasks[0]), L"roads");
    EXPECT_EQ(tasks[0].type(), SchedulerTask::Daily);
    // 7 * 65536 + 30 * 256 = 466432, the stored number for 07:30.
    EXPECT_EQ(tasks[0].time1(), 7u * 65536 + 30 * 256);
    EXPECT_EQ(tasks[1].type(), SchedulerTask::Once);
    // For a single run the stored number is split: the lower 32 bits become time1, the time of
    // day, and the upper 32 bits time2, the date.
    EXPECT_EQ(tasks[1].time1(), 859648u);
    EXPECT_EQ(tasks[1].time2(), 132121358u);
    EXPECT_EQ(tasks[2].type(), SchedulerTask::Periodic);
    // For a period the number is plain seconds, not a packed time.
    EXPECT_EQ(tasks[2].time1(), 90u);
    EXPECT_EQ(tasks[3].type(), SchedulerTask::RunNow);
    // A name outside the table is the table's default kind.
    EXPECT_EQ(tasks[4].type(), SchedulerTask::RunNow);
    for (const SchedulerTask& t : tasks) {
        EXPECT_TRUE(t.enabled() && t.visible());
        // 127 has the seven lowest bits set, one for each day of the week, and 16777215 the 24
        // lowest, one for each hour: the stored tasks carry no limit on days or hours.
        EXPECT_EQ(t.dayMask(), 127u);
        EXPECT_EQ(t.hourMask(), 16777215u);
        EXPECT_EQ(t.lastRun().date().value(), 132121358u);
        EXPECT_EQ(t.userData()->owner(), L"__digger__");
    }

    // Writing replaces the whole list, so the skipped "../elsewhere" disappears from the document,
    // while the four tasks handed over come back letter for letter, last run included.
    tavila::writeDiggerTasks(&settings.doc, {tasks[0], tasks[1], tasks[2], tasks[3]});
    const std::string saved = settings.saved();
    for (const std::string& expected :
         {task("roads", "time", "466432", "567456911713967616"), task("towns", "datetime", "567456911713967616"),
          task("towns", "secondsperiod", "90", "567456911713967616"), task("cams", "onstartup", "0", "567456911713967616")})
        EXPECT_NE(saved.find(expected), std::string::npos) << expected << "\n" << saved;
    EXPECT_EQ(saved.find("elsewhere"), std::string::npos);

    // A task without an id is an error for the whole reading, unlike one with an unusable id,
    // which is just left out.
    Settings noId(settingsWith("<scheduler_task><type>time</type><time>1</time></scheduler_task>"));
    EXPECT_THROW(tavila::readDiggerTasks(&noId.doc), velm::exception);
}

// The import library as the program finds it: the real one of this build, beside the test.
QString programFolder()
{
    return QCoreApplication::applicationDirPath();
}

// Three folders give three outcomes: no library, a file that cannot be loaded, and the real
// library. The first two have different reasons, and without a library run() returns 0 instead of
// failing.
TEST(DiggerBindingLoad, TheLibraryIsTakenOnlyWhenItAnswersWithItsVersion)
{
    TempDir empty;
    const DiggerBinding none(nullptr, nullptr, nullptr, QString::fromStdString(empty.path().string()));
    EXPECT_FALSE(none.isAvailable());
    EXPECT_EQ(none.reason(), QStringLiteral("Data importing library is not present"));
    EXPECT_EQ(const_cast<DiggerBinding&>(none).run(1, L""), 0);

    TempDir broken;
    // The name must be the one the binding looks for; otherwise the result would be "not present"
    // rather than "failed to load".
    writeFile(broken / "dllQuarry.so", "not a library");
    EXPECT_EQ(DiggerBinding(nullptr, nullptr, nullptr, QString::fromStdString(broken.path().string())).reason(),
              QStringLiteral("Failed to load data importing library"));

    const DiggerBinding real(nullptr, nullptr, nullptr, programFolder());
    EXPECT_TRUE(real.isAvailable()) << real.reason().toStdString();
    EXPECT_TRUE(real.reason().isEmpty());
}

// An atlas whose imports lie in the folder, with the settings beside it.
fs::path writeAtlas(const TempDir& dir)
{
    // The settings lie in a subfolder, so a path derived from them differs from one derived from
    // the atlas file. The "imports" folder is named below but not created here.
    writeFile(dir / "settings" / "sfs_settings.xml", settingsWith(""));
    const fs::path atlas = dir / "atlas.xml";
    writeFile(atlas, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<atlas_description><atlas/><app>"
                     "<sfs_settings>" + (dir / "settings" / "sfs_settings.xml").string() +
                         "</sfs_settings><import_digger>" + (dir / "imports").string() +
                         "</import_digger></app></atlas_description>\n");
    return atlas;
}

// Calls fillParams() alone, so no import starts. An empty id stands for the imports folder as a
// whole, a given id for the configuration file of that import.
TEST(DiggerBindingRun, TheParameterBlock)
{
    TempDir dir;
    AtlasTree atlas(filedriver::FilePath(writeAtlas(dir).wstring()));
    const DiggerBinding binding(nullptr, nullptr, &atlas, programFolder());
    DiggerParams params;
    ASSERT_TRUE(binding.fillParams(1, L"", params));
    EXPECT_EQ(params.mode, 1);
    EXPECT_EQ(params.argc, 0);
    EXPECT_EQ(params.argv, nullptr);
    EXPECT_EQ(DiggerParams::path(params.importPath), (dir / "imports").wstring() + L"/");
    // writeAtlas() did not make this folder; it exists by now because the binding created it.
    EXPECT_TRUE(fs::is_directory(dir / "imports"));
    // The file has the name of the atlas's settings file with "default_" before it, in the same
    // folder.
    EXPECT_EQ(DiggerParams::path(params.settingsPath), (dir / "settings" / "default_sfs_settings.xml").wstring());

    ASSERT_TRUE(binding.fillParams(4, L"roads", params));
    EXPECT_EQ(params.mode, 4);
    EXPECT_EQ(DiggerParams::path(params.importPath), (dir / "imports" / "roads" / "digger_config.xml").wstring());

    // Refused rather than pointed at another folder.
    EXPECT_FALSE(binding.fillParams(4, L"../roads", params));
    // A name of 400 characters is refused as a whole, not cut short.
    EXPECT_FALSE(binding.fillParams(4, std::wstring(400, L'r'), params));
}

// The scheduler keeps pointers to the tasks, so reschedule() must hand out the same object for a
// task that did not change. "roads" is there twice on purpose: two equal tasks have to stay two
// objects.
TEST(DiggerBindingSchedule, UnchangedTasksStayTheSameObjects)
{
    TempDir dir;
    AtlasTree atlas(filedriver::FilePath(writeAtlas(dir).wstring()));
    Settings settings(settingsWith(task("roads", "time", "466432") + task("roads", "time", "466432") +
                                   task("towns", "secondsperiod", "600")));
    std::vector<SchedulerTask*> scheduled;
    std::vector<std::wstring> unscheduled;
    DiggerBinding binding(nullptr, &settings.doc, &atlas, programFolder());
    // The two callbacks take the scheduler's place and note what it would be told: tasks by
    // address, removals by owner.
    binding.onSchedule = [&](SchedulerTask& t) { scheduled.push_back(&t); };
    binding.onUnschedule = [&](const std::wstring& owner) { unscheduled.push_back(owner); };

    binding.reschedule();
    ASSERT_EQ(scheduled.size(), 3u);
    // The old tasks are withdrawn with a single call for the owner, not one by one.
    EXPECT_EQ(unscheduled, std::vector<std::wstring>{L"__digger__"});
    const std::vector<SchedulerTask*> first = scheduled;
    // The scheduler ran the first task meanwhile.
    first[0]->setRun(first[0]->lastRun() + 3600, 1);

    scheduled.clear();
    binding.reschedule();
    EXPECT_EQ(scheduled, first);
    EXPECT_EQ(first[0]->runs(), 1u);

    // A changed document: the towns task goes, a new one comes; roads stay as they were.
    tavila::writeDiggerTasks(&settings.doc, {tavila::diggerTask(SchedulerTask::Daily, 466432, 0xFFFFFFFF, L"roads"),
                                             tavila::diggerTask(SchedulerTask::Daily, 466432, 0xFFFFFFFF, L"roads"),
                                             tavila::diggerTask(SchedulerTask::RunNow, 0, 0xFFFFFFFF, L"cams")});
    scheduled.clear();
    binding.reschedule();
    ASSERT_EQ(scheduled.size(), 3u);
    EXPECT_EQ(scheduled[0], first[0]);
    EXPECT_EQ(tavila::diggerTaskImport(*scheduled[2]), L"cams");

    // The binding writes its own tasks back into the document, the newly added one included.
    binding.saveTasks();
    EXPECT_NE(settings.saved().find("<id>cams</id><type>onstartup</type>"), std::string::npos);
}

// Opens the dialog over a settings document with two imports in its list. The settings are
// declared first and so destroyed last, because the dialog holds a pointer to their document.
class ScheduleDialog : public ::testing::Test {
protected:
    void open(const std::string& tasks)
    {
        settings = std::make_unique<Settings>(settingsWith(tasks));
        dialog = std::make_unique<DiggerTaskDlg>(nullptr, &settings->doc, nullptr);
        // The list is filled by hand, with the import's id as the item's data; the dialog finds
        // the tasks of the chosen import by that id.
        dialog->m_importListCombo->addItem(QStringLiteral("Speed cameras"), QStringLiteral("cams"));
        dialog->m_importListCombo->addItem(QStringLiteral("Depots"), QStringLiteral("depots"));
        // Called directly, so that the controls show the first import's task now that the list has
        // entries.
        dialog->importChanged(0);
    }

    std::unique_ptr<Settings> settings;
    std::unique_ptr<DiggerTaskDlg> dialog;
};

// Filling the controls must not count as an edit. Both tasks hold something the dialog cannot show
// exactly, and both must be saved unchanged after OK.
TEST_F(ScheduleDialog, ShowingATaskChangesNothing)
{
    open(task("cams", "secondsperiod", "90") + task("depots", "secondsonce", "30"));
    EXPECT_TRUE(dialog->m_everyMinutesRadio->isChecked());
    // 90 seconds are shown as 1 whole minute. Writing the field back would turn them into 60.
    EXPECT_EQ(dialog->m_everyMinutesEdit->value(), 1);
    EXPECT_TRUE(dialog->m_everyMinutesGroup->isEnabled());
    EXPECT_FALSE(dialog->m_onceADayGroup->isEnabled());
    dialog->m_importListCombo->setCurrentIndex(1);
    dialog->importChanged(1);
    // "secondsonce" has no button of its own, so the dialog shows "not scheduled" without removing
    // the task.
    EXPECT_TRUE(dialog->m_noScheduleRadio->isChecked());
    dialog->accept();
    const std::string saved = settings->saved();
    EXPECT_NE(saved.find(task("cams", "secondsperiod", "90")), std::string::npos) << saved;
    EXPECT_NE(saved.find(task("depots", "secondsonce", "30")), std::string::npos) << saved;
}

TEST_F(ScheduleDialog, ClicksAndEditsMakeTheTasks)
{
    open(task("cams", "time", "466432"));
    EXPECT_TRUE(dialog->m_onceADayRadio->isChecked());
    EXPECT_EQ(dialog->m_onceADayEdit->time(), QTime(7, 30));
    // Changing the time in the field changes the task at once, without waiting for OK: 8 * 65536 +
    // 15 * 256 = 528128.
    dialog->m_onceADayEdit->setTime(QTime(8, 15));
    ASSERT_EQ(dialog->tasks().size(), 1u);
    EXPECT_EQ(dialog->tasks()[0].time1(), 8u * 65536 + 15 * 256);

    // An import without a task gets none by being shown, one by a click.
    dialog->m_importListCombo->setCurrentIndex(1);
    dialog->importChanged(1);
    EXPECT_EQ(dialog->tasks().size(), 1u);
    // Taken before the click as a lower bound: the new task's last run must be set to the time of
    // the click, not to some date in the past.
    const velm::DateTime before = velm::DateTime::currentLocalDateTime();
    dialog->m_everyMinutesRadio->click();
    ASSERT_EQ(dialog->tasks().size(), 2u);
    EXPECT_EQ(dialog->tasks()[1].type(), SchedulerTask::Periodic);
    // A new periodic task starts with 7200 seconds, which is 120 minutes; the 15 minutes set below
    // make 900.
    EXPECT_EQ(dialog->tasks()[1].time1(), 7200u);
    EXPECT_GE(dialog->tasks()[1].lastRun(), before);
    dialog->m_everyMinutesEdit->setValue(15);
    EXPECT_EQ(dialog->tasks()[1].time1(), 900u);
    orbisk::test::FrameFixture::screenshot(*dialog, QStringLiteral("digger_task_dialog"));

    // "Not scheduled" drops the task; Cancel leaves the document as it was.
    dialog->m_importListCombo->setCurrentIndex(0);
    dialog->importChanged(0);
    dialog->m_noScheduleRadio->click();
    // The task that remains belongs to the depots.
    EXPECT_EQ(dialog->tasks().size(), 1u);
    // The dialog works on its own copy of the tasks until it is accepted, so neither the 08:15 nor
    // the removal reaches the document.
    dialog->reject();
    EXPECT_NE(settings->saved().find(task("cams", "time", "466432")), std::string::npos);

    std::wstring ran = L"none";
    dialog->onRun = [&](const std::wstring& id) { ran = id; };
    // The import is run by its id alone: cams has no task left at this point.
    dialog->m_runImmediately->click();
    EXPECT_EQ(ran, L"cams");
}

// A clock that stands still until the test sets it, so that a due time can be reached without
// waiting.
class FixedClock : public scheduler::SchedulerClock {
public:
    velm::DateTime now() const override { return m_now; }
    velm::DateTime m_now;
};

// Closes the wizard of a scheduled run once its import is over, instead of waiting for its
// countdown.
void closeWizardWhenDone()
{
    // To be called before the import is started, since run() does not return until the wizard is
    // closed. The timer keeps firing in the wizard's event loop and looks for its button every 20
    // ms.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* close = widget->findChild<QPushButton*>(QStringLiteral("wCancel"));
            // The button is taken for the closing one by its text: "&Close in" begins the
            // countdown, which appears when the import is over. Until then a click would cancel
            // it.
            if (widget->isVisible() && close && close->text().startsWith(QStringLiteral("&Close in"))) {
                close->click();
                // The timer ends with the wizard it closed, so a second import needs a second
                // call.
                timer->deleteLater();
            }
        }
    });
    timer->start(20);
}

// Follows one import all the way: configuration on disk, task in the settings, due time, run by
// the real library, and finally the points in the sheet it made.
TEST(ScheduledImport, PointsOfATableLandOnTheMapAtTheirTime)
{
    TempDir dir;
    const fs::path atlasFile = writeAtlas(dir);
    writeFile(dir / "depots.csv", "Name,Kind,Lon,Lat\nFontvieille,1,7.4167,43.7307\nLa Condamine,2,7.4199,43.7365\n"
                                  "Monte Carlo,1,7.4275,43.7404\n");
    // The configuration is saved as digger_config.xml in a folder named after its id, which is
    // where fillParams() points the library for this import.
    ImportConfig config = orbisk::test::wizard::csvImport(dir / "depots.csv");
    config.m_id = L"depots";
    config.m_name = L"Depots";
    fs::create_directories(dir / "imports" / "depots");
    ASSERT_TRUE(config.save(filedriver::FilePath((dir / "imports" / "depots" / "digger_config.xml").wstring())));

    AtlasTree atlas(filedriver::FilePath(atlasFile.wstring()));
    Settings settings(settingsWith(task("depots", "time", "466432")));
    DiggerBinding binding(nullptr, &settings.doc, &atlas, programFolder());
    ASSERT_TRUE(binding.isAvailable()) << binding.reason().toStdString();
    // The task object belongs to the binding, which therefore has to outlive the scheduled task
    // made from it below.
    SchedulerTask* kept = nullptr;
    binding.onSchedule = [&](SchedulerTask& t) { kept = &t; };
    binding.reschedule();
    ASSERT_TRUE(kept);

    FixedClock clock;
    clock.m_now.init(2026, 12, 15, 7, 29, 0);
    scheduler::ScheduledTask due(kept, clock);
    // The last run lies in 2016, but the task waits for the next 07:30 and does not run at once
    // for the days missed.
    EXPECT_GT(due.secondsToNextRun(), 0);
    std::vector<std::wstring> ran;
    QObject::connect(&due, &scheduler::ScheduledTask::taskScheduled,
                     [&](scheduler::ASchedulerTaskUserData* data, std::wstring owner) {
                         // The slot owns the data it receives. It is kept until the end, because
                         // the import's id is read from it for the run.
                         const std::unique_ptr<scheduler::ASchedulerTaskUserData> owned(data);
                         ASSERT_EQ(owner, L"__digger__");
                         const auto* import = dynamic_cast<const tavila::DiggerSchedulerTaskUserData*>(data);
                         ASSERT_TRUE(import);
                         ran.push_back(import->importId());
                         closeWizardWhenDone();
                         binding.run(4, import->importId().c_str());
                     });
    clock.m_now.init(2026, 12, 15, 7, 30, 0);
    EXPECT_LE(due.secondsToNextRun(), 0);
    // Fired by hand now that the clock stands at 07:30; no timer has to expire.
    due.fire();
    EXPECT_EQ(ran, std::vector<std::wstring>{L"depots"});

    // The atlas lists the new sheet, which holds the three points where the table puts them.
    AtlasCategoriser::cat(atlas).reinitImportConfig();
    const auto& imports = AtlasCategoriser::cat(atlas).additionalConfig();
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(imports[0].config.m_id, L"depots");
    magma::MefSheet sheet;
    ASSERT_TRUE(sheet.open(filedriver::FilePath((dir / "imports" / "depots" / "import.mef").wstring())));
    std::vector<TmPoint<int>> placed;
    magma::MefPool pool;
    sheet.forEachEntity(pool.driver(0), 0, [&](int, const magma::MefRecord& record) {
        placed.insert(placed.end(), record.m_points.begin(), record.m_points.end());
    });
    ASSERT_EQ(placed.size(), 3u);
    // Sorted from west to east, so the checks do not depend on the order in the sheet: Fontvieille
    // comes first and Monte Carlo last.
    std::sort(placed.begin(), placed.end(), [](const TmPoint<int>& a, const TmPoint<int>& b) { return a.x < b.x; });
    // The sheet holds degrees times 3600000, that is thousandths of an arc second: 7.4167 becomes
    // 26700120. The 20 units allow for rounding on the way.
    EXPECT_NEAR(placed[0].x, 7.4167 * 3600000, 20);
    EXPECT_NEAR(placed[2].y, 43.7404 * 3600000, 20);
}

// The points of the import's sheet as the program reads it, through an archive when packed.
std::vector<TmPoint<int>> importedPoints(const filedriver::FilePath& sheetFile)
{
    magma::MefSheet sheet;
    std::vector<TmPoint<int>> placed;
    // A sheet that cannot be opened gives no points, so the caller's check of the count fails.
    if (!sheet.open(sheetFile))
        return placed;
    magma::MefPool pool;
    sheet.forEachEntity(pool.driver(0), 0, [&](int, const magma::MefRecord& record) {
        placed.insert(placed.end(), record.m_points.begin(), record.m_points.end());
    });
    return placed;
}

// Runs the same packed import twice and reads the result after each run. The second reading must
// see the new archive, not what the program remembers of the first.
TEST(RepeatedImport, APackedImportRunAgainIsReadWhileTheProgramHoldsItsArchive)
{
    TempDir dir;
    const fs::path atlasFile = writeAtlas(dir);
    writeFile(dir / "depots.csv", "Name,Kind,Lon,Lat\nFontvieille,1,7.4167,43.7307\nLa Condamine,2,7.4199,43.7365\n");
    ImportConfig config = orbisk::test::wizard::csvImport(dir / "depots.csv");
    config.m_id = L"depots";
    config.m_name = L"Depots";
    config.m_packed = true;
    fs::create_directories(dir / "imports" / "depots");
    ASSERT_TRUE(config.save(filedriver::FilePath((dir / "imports" / "depots" / "digger_config.xml").wstring())));

    AtlasTree atlas(filedriver::FilePath(atlasFile.wstring()));
    Settings settings(settingsWith(""));
    DiggerBinding binding(nullptr, &settings.doc, &atlas, programFolder());
    ASSERT_TRUE(binding.isAvailable()) << binding.reason().toStdString();
    closeWizardWhenDone();
    binding.run(4, L"depots");
    AtlasCategoriser::cat(atlas).reinitImportConfig();
    // The part after the backslash is the sheet's name inside the archive depots.mca, which lies
    // beside the import's folder and not in it.
    const filedriver::FilePath sheetFile((dir / "imports" / "depots.mca").wstring() + L"\\import.mef");
    // This reading is part of the setup as well: through it the program opens the first archive
    // before the second run replaces it.
    ASSERT_EQ(importedPoints(sheetFile).size(), 2u);

    // The table grows; the import runs again and packs a new archive over the one the program
    // has open.
    writeFile(dir / "depots.csv", "Name,Kind,Lon,Lat\nFontvieille,1,7.4167,43.7307\nLa Condamine,2,7.4199,43.7365\n"
                                  "Monte Carlo,1,7.4275,43.7404\nLarvotto,3,7.4350,43.7460\n");
    closeWizardWhenDone();
    binding.run(4, L"depots");
    AtlasCategoriser::cat(atlas).reinitImportConfig();
    // Capturing starts after the second run, so the log text checked below comes from reading the
    // new archive.
    LogCapture log;
    EXPECT_EQ(importedPoints(sheetFile).size(), 4u);
    EXPECT_EQ(log.text().find("integrity failed"), std::string::npos) << log.text();
}

} // namespace
