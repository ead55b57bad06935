// The vehicle history dock and its replay thread: the calendar of local days and the journeys of
// the selected ones over history written from real receiver logs, the track and the replay sent
// to the map, deleting across days, a click on a track, and the replay thread's pacing and stop.

#include "bss/an_application.h"
#include "bss/circuit.h"
#include "common/filedriver/file_driver.h"
#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vehicle_history_dlg.h"
#include "plugins/tracker/vehicles_manager_qt.h"
#include "plugins/tracker/vhl_data_replay_thread.h"
#include "tests/plugins/tracker/fake_map_view.h"
#include "tests/plugins/tracker/nmea_history.h"
#include "tests/plugins/tracker/tracker_fixture.h"
#include "vehicles/vehicle.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using tracker::VehicleHistoryDlg;
using tracker::VhlDataReplayThread;
using tracker_test::FakeMapView;
using tracker_test::TrackerFixture;

// ---- The replay thread -------------------------------------------------------------------

vhl::VhlData recordAt(int hour, int minute, int second)
{
    vhl::VhlData record;
    record.setCoordinate(TmPoint<int>(26000000 + hour * 1000 + minute, 157000000));
    record.setDate(velm::Date(2024, 5, 6));
    record.setTime(velm::Time(hour, minute, second));
    record.setStatus(0);
    return record;
}

// A replay file of the records given oldest first, written newest first as the dock does.
std::unique_ptr<filedriver::FileDriver> replayFile(const std::vector<vhl::VhlData>& records,
                                                   std::vector<std::unique_ptr<QTreeWidgetItem>>& rows)
{
    auto file = std::make_unique<filedriver::FileDriver>(filedriver::FilePath(L""), filedriver::fmTemporary);
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        rows.push_back(std::make_unique<QTreeWidgetItem>());
        VhlDataReplayThread::appendRecord(*file, rows.back().get(), *record);
    }
    return file;
}

TEST(ReplayThread, PausesFollowTheGapTheAccelerationAndTheSkippedLag)
{
    struct Case {
        std::int64_t gap;
        double acceleration;
        int skipLag;
        unsigned pause;
    };
    const Case cases[] = {
        {3600, 10, 0, 360000}, // lag skipping off: the whole accelerated gap
        {3600, 10, 60, 0},     // 360 s after acceleration is longer than the 60 s lag
        {30, 1, 60, 30000},    {60, 1, 60, 60000}, // up to the lag itself it is waited for
        {0, 1, 60, 0},         // the same time
        {-5, 1, 0, 0},         // a record older than the one before: no wait
        {7, 3, 0, 2333},       // the fraction is cut off
        {86400 * 400, 0.0001, 0, 4294967294u}, // clamped to the longest wait
    };
    for (const Case& c : cases)
        EXPECT_EQ(VhlDataReplayThread::pauseMilliseconds(c.gap, c.acceleration, c.skipLag), c.pause)
            << c.gap << " s at " << c.acceleration << ", lag " << c.skipLag;
}

struct ReplayRun {
    std::vector<std::pair<uint, QTreeWidgetItem*>> positions;
    bool finished = false;
};

// Runs a replay to its end (or until the condition, which may stop it).
ReplayRun runReplay(VhlDataReplayThread& thread, const std::function<void(VhlDataReplayThread&, ReplayRun&)>& onPosition = {})
{
    ReplayRun run;
    QObject::connect(&thread, &VhlDataReplayThread::replayPosition, &thread,
                     [&](vhl::VhlData, uint index, QTreeWidgetItem* row) {
                         run.positions.emplace_back(index, row);
                         if (onPosition)
                             onPosition(thread, run);
                     });
    QObject::connect(&thread, &VhlDataReplayThread::replayFinished, &thread, [&] { run.finished = true; });
    thread.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return run.finished; }, 20000));
    EXPECT_TRUE(thread.wait(20000));
    return run;
}

TEST(ReplayThread, EmitsOldestFirstWithoutWaitingOverSkippedLags)
{
    std::vector<std::unique_ptr<QTreeWidgetItem>> rows;
    {
        // An empty file ends at once.
        auto file = replayFile({}, rows);
        VhlDataReplayThread thread(nullptr, file.get(), 1, 60);
        const ReplayRun run = runReplay(thread);
        EXPECT_TRUE(run.positions.empty());
    }
    {
        auto file = replayFile({recordAt(8, 0, 0)}, rows);
        VhlDataReplayThread thread(nullptr, file.get(), 1, 60);
        const ReplayRun run = runReplay(thread);
        ASSERT_EQ(run.positions.size(), 1u);
        EXPECT_EQ(run.positions[0].first, 0u);
        EXPECT_EQ(run.positions[0].second, rows.back().get());
    }
    {
        // An hour apart at ten times the speed is 360 s, longer than the 60 s lag: no wait. The
        // same time twice: no wait either.
        rows.clear();
        auto file = replayFile({recordAt(8, 0, 0), recordAt(9, 0, 0), recordAt(9, 0, 0)}, rows);
        VhlDataReplayThread thread(nullptr, file.get(), 10, 60);
        const ReplayRun run = runReplay(thread);
        ASSERT_EQ(run.positions.size(), 3u);
        // The file holds the newest first; the oldest comes first with index 0.
        EXPECT_EQ(run.positions[0], std::make_pair(0u, rows[2].get()));
        EXPECT_EQ(run.positions[1], std::make_pair(1u, rows[1].get()));
        EXPECT_EQ(run.positions[2], std::make_pair(2u, rows[0].get()));
    }
}

TEST(ReplayThread, AStopDuringALongWaitEndsItAtOnceAndStillFinishes)
{
    std::vector<std::unique_ptr<QTreeWidgetItem>> rows;
    // An hour's wait in real time.
    auto file = replayFile({recordAt(8, 0, 0), recordAt(9, 0, 0)}, rows);
    VhlDataReplayThread thread(nullptr, file.get(), 1, 0);
    const ReplayRun run = runReplay(thread, [](VhlDataReplayThread& replay, ReplayRun&) { replay.die(); });
    EXPECT_EQ(run.positions.size(), 1u);
    EXPECT_TRUE(run.finished);
}

// ---- The dock ----------------------------------------------------------------------------

const char* const kVan = "<max_vehicle_id>1</max_vehicle_id>\n"
                         "<vehicle><id>1</id><name>/Van</name><hardware>Fake</hardware></vehicle>\n";

// No journey is too short to list; input 2 marks private journeys.
const char* const kSettings = "<journey_min_distance>0</journey_min_distance><journey_min_time>0</journey_min_time>"
                              "<private_journey_input>2</private_journey_input>";

class HistoryDock : public ::testing::Test {
protected:
    void SetUp() override { m_savedShift = velm::DateTime::m_timeLocal2UtcSeconds; }
    void TearDown() override
    {
        m_fixture.reset();
        velm::DateTime::m_timeLocal2UtcSeconds = m_savedShift;
        bss::AnApplication::setMessageAnswerer(nullptr);
    }

    // The van's history: a walk in Australia on 8 April 2007 and a drive in Belgium on 12 March
    // 2019, driven again two hours later.
    bool start(const std::string& extraSettings = "", int localShiftSeconds = 0)
    {
        const auto found = orbisk::test::sharedData("nmea");
        if (!found)
            return false;
        m_logs = *found;
        const std::filesystem::path& logs = m_logs;
        m_fixture = std::make_unique<TrackerFixture>(kSettings + extraSettings, kVan);
        m_fixture->installPlugin("fakeTrackingUnit", "thdFake.so");
        m_fixture->registerObject(QStringLiteral("MPVSYS"), &m_map);
        m_fixture->start();
        velm::DateTime::m_timeLocal2UtcSeconds = localShiftSeconds;
        m_walk = tracker_test::nmeaRecords(logs / "haicom-305N.log");
        m_drive = tracker_test::nmeaRecords(logs / "telit-he910.log");
        m_driveAgain = tracker_test::nmeaRecords(logs / "telit-he910.log", 7200);
        EXPECT_GT(m_walk.size(), 50u);
        EXPECT_GT(m_drive.size(), 100u);
        std::vector<vhl::VhlData> all = m_walk;
        all.insert(all.end(), m_drive.begin(), m_drive.end());
        all.insert(all.end(), m_driveAgain.begin(), m_driveAgain.end());
        EXPECT_TRUE(tracker_test::writeHistory(van(), all));
        dock().resize(900, 320);
        dock().show();
        m_map.calls.clear();
        return true;
    }

    VehicleHistoryDlg& dock() { return *m_fixture->subsystem()->vehicleHistoryDlg(); }
    vehicles::Vehicle& van()
    {
        vehicles::Vehicle* vehicle = m_fixture->subsystem()->vehiclesManager()->findVehicle(1);
        vehicle->unlockDeletion();
        return *vehicle;
    }
    // The calendar as "year/month/day" lines in tree order.
    QStringList calendarLines()
    {
        QStringList lines;
        QTreeWidget* calendar = dock().calendar();
        for (int y = 0; y < calendar->topLevelItemCount(); ++y)
            for (int m = 0; m < calendar->topLevelItem(y)->childCount(); ++m)
                for (int d = 0; d < calendar->topLevelItem(y)->child(m)->childCount(); ++d)
                    lines << calendar->topLevelItem(y)->text(0) + QLatin1Char('/') +
                                 calendar->topLevelItem(y)->child(m)->text(1) + QLatin1Char('/') +
                                 calendar->topLevelItem(y)->child(m)->child(d)->text(0);
        return lines;
    }
    void selectDays(const std::vector<velm::Date>& days)
    {
        dock().calendar()->clearSelection();
        for (QTreeWidgetItem* item : dock().calendar()->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive))
            for (const velm::Date& day : days)
                if (!item->childCount() && item->data(0, VehicleHistoryDlg::kDateRole).toUInt() == day.value())
                    item->setSelected(true);
        dock().calendarSelectionChanged();
    }
    QTreeWidgetItem* journeyRow(int i) { return dock().historyTree()->topLevelItem(i); }
    static velm::DateTime moment(const vhl::VhlData& record) { return velm::DateTime(record.date(), record.time()); }

    FakeMapView m_map;
    std::unique_ptr<TrackerFixture> m_fixture;
    std::vector<vhl::VhlData> m_walk;
    std::vector<vhl::VhlData> m_drive;
    std::vector<vhl::VhlData> m_driveAgain;
    std::int32_t m_savedShift = 0;
    std::filesystem::path m_logs;
};

TEST_F(HistoryDock, TheCalendarShowsTheLocalDaysAndADayListsItsJourneysNewestFirst)
{
    if (!start())
        GTEST_SKIP() << "no shared NMEA logs";
    dock().showVehicleHistory(&van());
    EXPECT_EQ(calendarLines(), QStringList({QStringLiteral("2019/3/Tuesday 12."), QStringLiteral("2007/4/Sunday 8.")}));
    // The newest day is chosen and its two drives listed, the later one first.
    ASSERT_EQ(dock().historyTree()->topLevelItemCount(), 2);
    const auto journeys = dock().listedJourneys();
    EXPECT_EQ(moment(journeys[0].start()), moment(m_driveAgain.front()));
    EXPECT_EQ(moment(journeys[1].end()), moment(m_drive.back()));
    EXPECT_EQ(journeyRow(0)->childCount(), 1) << "a placeholder until the journey is opened";

    // Opening a journey lists its positions, newest first; rows are filled when drawn.
    journeyRow(1)->setExpanded(true);
    ASSERT_EQ(journeyRow(1)->childCount(), static_cast<int>(m_drive.size()));
    QTreeWidgetItem* newest = journeyRow(1)->child(0);
    EXPECT_EQ(newest->data(0, VehicleHistoryDlg::kIndexRole).toUInt(), m_drive.size() - 1);
    EXPECT_EQ(newest->data(0, VehicleHistoryDlg::kDayRole).toUInt(), velm::Date(2019, 3, 12).value());
    dock().fillPositionRow(newest);
    EXPECT_FALSE(newest->text(VehicleHistoryDlg::TimeColumn).isEmpty());
    EXPECT_EQ(newest->text(VehicleHistoryDlg::Input1Column), QStringLiteral("1"));
    EXPECT_EQ(newest->text(VehicleHistoryDlg::Input2Column), QStringLiteral("0"));

    dock().historyTree()->scrollToTop();
    QCoreApplication::processEvents();
    // For a person to look at.
    dock().grab().save(QStringLiteral(ORBISK_GOLDEN_FAILURES_DIR "/../vehicle_history_dock.png"));

    // No day selected: no journeys. Another vehicle list than one vehicle: nothing at all.
    dock().calendar()->clearSelection();
    dock().calendarSelectionChanged();
    EXPECT_EQ(dock().historyTree()->topLevelItemCount(), 0);
    dock().showVehicleHistory(std::vector<vehicles::Vehicle*>{});
    EXPECT_EQ(dock().currentVehicle(), nullptr);
    EXPECT_EQ(dock().calendar()->topLevelItemCount(), 0);
}

// In the program the dock is a tab of the output windows: a vehicle chosen while another tab is in
// front gets its calendar, and its newest day is taken when the dock is brought forward.
TEST_F(HistoryDock, ADockChosenWhileHiddenTakesTheNewestDayWhenShown)
{
    if (!start())
        GTEST_SKIP() << "no shared NMEA logs";
    // The dock's hide() asks the program to close it; the tab behind another is merely not visible.
    dock().setVisible(false);
    dock().showVehicleHistory(&van());
    EXPECT_EQ(calendarLines().size(), 2);
    EXPECT_TRUE(dock().calendar()->selectedItems().isEmpty());
    EXPECT_EQ(dock().historyTree()->topLevelItemCount(), 0);
    dock().show();
    const QList<QTreeWidgetItem*> days = dock().calendar()->selectedItems();
    ASSERT_EQ(days.size(), 1);
    EXPECT_EQ(days[0]->data(0, VehicleHistoryDlg::kDateRole).toUInt(), velm::Date(2019, 3, 12).value());
    EXPECT_EQ(dock().listedJourneys().size(), 2u);

    // A day the user chose stays when the dock is hidden and shown again.
    selectDays({velm::Date(2007, 4, 8)});
    dock().setVisible(false);
    dock().show();
    ASSERT_EQ(dock().calendar()->selectedItems().size(), 1);
    EXPECT_EQ(dock().calendar()->selectedItems()[0]->data(0, VehicleHistoryDlg::kDateRole).toUInt(),
              velm::Date(2007, 4, 8).value());
    EXPECT_EQ(moment(dock().listedJourneys().at(0).end()), moment(m_walk.back()));
}

TEST_F(HistoryDock, ALocalDayTakesTheJourneysOfItsOwnHoursWhateverTheShift)
{
    // Eleven hours behind UTC: the first drive (10:51 UTC) lies on the local 11 March, the second
    // (12:51 UTC) on the 12th.
    if (!start("", -11 * 3600))
        GTEST_SKIP() << "no shared NMEA logs";
    dock().showVehicleHistory(&van());
    EXPECT_EQ(calendarLines(), QStringList({QStringLiteral("2019/3/Tuesday 12."), QStringLiteral("2019/3/Monday 11."),
                                            QStringLiteral("2007/4/Saturday 7.")}));
    selectDays({velm::Date(2019, 3, 12)});
    ASSERT_EQ(dock().listedJourneys().size(), 1u);
    EXPECT_EQ(moment(dock().listedJourneys()[0].start()), moment(m_driveAgain.front()).toLocal());
    selectDays({velm::Date(2019, 3, 11)});
    ASSERT_EQ(dock().listedJourneys().size(), 1u);
    EXPECT_EQ(moment(dock().listedJourneys()[0].start()), moment(m_drive.front()).toLocal());
}

TEST_F(HistoryDock, ShowTrackSendsTheTakenPositionsInTimeOrder)
{
    if (!start())
        GTEST_SKIP() << "no shared NMEA logs";
    dock().showVehicleHistory(&van());
    // Nothing selected: every journey of the day.
    dock().showTrack();
    ASSERT_EQ(m_map.lastTrack.size(), m_drive.size() + m_driveAgain.size());
    EXPECT_TRUE(m_map.calls.contains(QStringLiteral("setBlockState 33")));
    EXPECT_EQ(m_map.lastTrack.front().type, 8);
    EXPECT_EQ(m_map.lastTrack.back().type, 9);
    EXPECT_EQ(m_map.lastTrack.front().point, m_drive.front().coordinate());
    EXPECT_EQ(m_map.lastTrack.back().point, m_driveAgain.back().coordinate());
    // The ends of each journey are marked as journey boundaries.
    EXPECT_EQ(m_map.lastTrack[m_drive.size() - 1].type, 2);
    EXPECT_EQ(m_map.lastTrack[m_drive.size()].type, 2);

    // One selected position row of the opened first journey.
    journeyRow(0)->setExpanded(true);
    journeyRow(0)->child(3)->setSelected(true);
    dock().showTrack();
    ASSERT_EQ(m_map.lastTrack.size(), 1u);
    EXPECT_EQ(m_map.lastTrack[0].type, 9);
    EXPECT_EQ(m_map.lastTrack[0].point, m_driveAgain[m_driveAgain.size() - 4].coordinate());
}

TEST_F(HistoryDock, HiddenPrivateJourneysAreCrossedLeftOffTheMapAndDeletedWhole)
{
    const std::string hide = "<private_journey_hide>1</private_journey_hide>";
    if (!start(hide))
        GTEST_SKIP() << "no shared NMEA logs";
    // A private trip on the walk's day, an hour after the walk.
    const std::vector<vhl::VhlData> trip = tracker_test::nmeaRecords(
        m_logs / "haicom-305N.log", 3600, 1, 1);
    ASSERT_TRUE(tracker_test::writeHistory(van(), trip));
    m_fixture->subsystem()->xmlDocumentsChanged(false, true, false);
    dock().showVehicleHistory(&van());
    selectDays({velm::Date(2007, 4, 8)});
    ASSERT_EQ(dock().historyTree()->topLevelItemCount(), 2);
    QTreeWidgetItem* privateRow = journeyRow(0);
    EXPECT_EQ(privateRow->childCount(), 0) << "a hidden private journey cannot be opened";
    EXPECT_FALSE(privateRow->icon(0).isNull());

    tracker_test::shownMessages().clear();
    privateRow->setSelected(true);
    dock().showTrack();
    EXPECT_EQ(tracker_test::shownMessages(), QStringList(QStringLiteral("Tracking|No positions to show on map")));
    EXPECT_TRUE(m_map.lastTrack.empty());

    tracker_test::shownMessages().clear();
    dock().historyTree()->clearSelection();
    dock().showTrack();
    EXPECT_EQ(m_map.lastTrack.size(), m_walk.size());
    EXPECT_EQ(tracker_test::shownMessages(),
              QStringList(QStringLiteral("Tracking|Private journeys can't be highlighted on map")));

    // Deleting the private journey takes all of it, not only its first position.
    const unsigned before = van().vhlDataCount(velm::Date(2007, 4, 8));
    privateRow = journeyRow(0);
    privateRow->setSelected(true);
    dock().deletePositions();
    EXPECT_EQ(van().vhlDataCount(velm::Date(2007, 4, 8)), before - trip.size());
    selectDays({velm::Date(2007, 4, 8)});
    EXPECT_EQ(dock().historyTree()->topLevelItemCount(), 1);
}

int answerNo(QMessageBox& box)
{
    tracker_test::shownMessages().append(box.text());
    return QMessageBox::No;
}

TEST_F(HistoryDock, DeletingTakesThePositionsOfEachDayAndOnlyAfterYes)
{
    if (!start())
        GTEST_SKIP() << "no shared NMEA logs";
    dock().showVehicleHistory(&van());
    selectDays({velm::Date(2019, 3, 12), velm::Date(2007, 4, 8)});
    ASSERT_EQ(dock().historyTree()->topLevelItemCount(), 3);
    // The newest position of the later drive and the oldest of the walk.
    journeyRow(0)->setExpanded(true);
    journeyRow(2)->setExpanded(true);
    journeyRow(0)->child(0)->setSelected(true);
    journeyRow(2)->child(journeyRow(2)->childCount() - 1)->setSelected(true);
    const velm::Date driveDay(2019, 3, 12);
    const velm::Date walkDay(2007, 4, 8);
    const unsigned drives = van().vhlDataCount(driveDay);
    const unsigned walks = van().vhlDataCount(walkDay);

    bss::AnApplication::setMessageAnswerer(&answerNo);
    dock().deletePositions();
    EXPECT_EQ(van().vhlDataCount(driveDay), drives);
    EXPECT_EQ(van().vhlDataCount(walkDay), walks);

    bss::AnApplication::setMessageAnswerer([](QMessageBox& box) {
        tracker_test::shownMessages().append(box.text());
        return static_cast<int>(QMessageBox::Yes);
    });
    dock().deletePositions();
    EXPECT_EQ(van().vhlDataCount(driveDay), drives - 1);
    EXPECT_EQ(van().vhlDataCount(walkDay), walks - 1);
    vhl::VhlData first;
    ASSERT_TRUE(van().vhlDataFirst(walkDay, first, false));
    EXPECT_EQ(moment(first), moment(m_walk[1]));
    vhl::VhlData last;
    ASSERT_TRUE(van().vhlDataLast(driveDay, last, false));
    EXPECT_EQ(moment(last), moment(m_driveAgain[m_driveAgain.size() - 2]));
}

TEST_F(HistoryDock, AClickOnATrackSelectsItsDayAndRow)
{
    if (!start())
        GTEST_SKIP() << "no shared NMEA logs";
    dock().showVehicleHistory(&van());
    QSignalSpy shown(&dock(), SIGNAL(showVehicleHistory()));
    const vhl::VhlData clicked = m_walk[10];
    dock().trackPositionClicked(&van(), moment(clicked));
    EXPECT_EQ(shown.count(), 1);
    const QList<QTreeWidgetItem*> days = dock().calendar()->selectedItems();
    ASSERT_EQ(days.size(), 1);
    EXPECT_EQ(days[0]->data(0, VehicleHistoryDlg::kDateRole).toUInt(), velm::Date(2007, 4, 8).value());
    const QList<QTreeWidgetItem*> rows = dock().historyTree()->selectedItems();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->data(0, VehicleHistoryDlg::kIndexRole).toUInt(), 10u);

    // A moment without a record changes nothing.
    dock().trackPositionClicked(&van(), velm::DateTime(velm::Date(2010, 1, 1), velm::Time(12, 0, 0)));
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(dock().historyTree()->selectedItems(), rows);
}

// While the van is tracked its positions wait in its downloads; the dock lists them all the same:
// those waiting when the van is chosen, and those received while it is shown, without closing
// the journey the user opened.
TEST_F(HistoryDock, PositionsReceivedWhileTrackingAreListedAtOnce)
{
    if (!start())
        GTEST_SKIP() << "no shared NMEA logs";
    const std::vector<vhl::VhlData> today = tracker_test::nmeaRecords(m_logs / "telit-he910.log", 2 * 86400);
    const std::size_t half = today.size() / 2;
    ASSERT_TRUE(van().newVhlData(std::vector<vhl::VhlData>(today.begin(), today.begin() + half)));
    ASSERT_TRUE(van().hasUnmergedVhlData());

    dock().showVehicleHistory(&van());
    EXPECT_EQ(calendarLines().value(0), QStringLiteral("2019/3/Thursday 14."));
    ASSERT_EQ(dock().listedJourneys().size(), 1u);
    EXPECT_EQ(moment(dock().listedJourneys()[0].end()), moment(today[half - 1]));
    journeyRow(0)->setExpanded(true);
    ASSERT_EQ(journeyRow(0)->childCount(), static_cast<int>(half));
    dock().historyTree()->setCurrentItem(journeyRow(0)->child(3));

    // The rest of the drive arrives position by position; one refresh lists it.
    const auto receive = [&](const std::vector<vhl::VhlData>& records) {
        for (const vhl::VhlData& record : records) {
            ASSERT_TRUE(van().newVhlData(std::vector<vhl::VhlData>{record}));
            emit m_fixture->subsystem()->newVhlDataReceived(&van(), record, 1, false);
        }
    };
    receive(std::vector<vhl::VhlData>(today.begin() + half, today.end()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !van().hasUnmergedVhlData(); }, 5000));
    ASSERT_EQ(dock().listedJourneys().size(), 1u);
    EXPECT_EQ(moment(dock().listedJourneys()[0].end()), moment(today.back()));
    EXPECT_TRUE(journeyRow(0)->isExpanded());
    EXPECT_EQ(journeyRow(0)->childCount(), static_cast<int>(today.size()));
    ASSERT_NE(dock().historyTree()->currentItem(), nullptr);
    EXPECT_EQ(dock().historyTree()->currentItem()->data(0, VehicleHistoryDlg::kIndexRole).toUInt(), half - 4);

    // A new day joins the calendar and leaves the chosen day as it was; positions of another
    // vehicle touch nothing.
    const std::vector<vhl::VhlData> tomorrow = tracker_test::nmeaRecords(m_logs / "telit-he910.log", 3 * 86400);
    receive(std::vector<vhl::VhlData>(tomorrow.begin(), tomorrow.begin() + 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return calendarLines().size() == 4; }, 5000));
    EXPECT_EQ(calendarLines().value(0), QStringLiteral("2019/3/Friday 15."));
    EXPECT_EQ(dock().calendar()->selectedItems().value(0)->data(0, VehicleHistoryDlg::kDateRole).toUInt(),
              velm::Date(2019, 3, 14).value());
    EXPECT_TRUE(journeyRow(0)->isExpanded());
    vehicles::Vehicle* other = m_fixture->subsystem()->vehiclesManager()->vehicleAdd(L"Other", std::wstring(), nullptr);
    ASSERT_TRUE(other->newVhlData(std::vector<vhl::VhlData>{tomorrow[6]}));
    emit m_fixture->subsystem()->newVhlDataReceived(other, tomorrow[6], 1, false);
    QTest::qWait(VehicleHistoryDlg::kNewPositionsDelayMs + 500);
    EXPECT_TRUE(other->hasUnmergedVhlData());
    EXPECT_EQ(calendarLines().size(), 4);
}

TEST_F(HistoryDock, AReplayMovesTheHistoryTourRowByRowAndEndsInNormalMode)
{
    if (!start("<replay_acceleration>1000000</replay_acceleration>"))
        GTEST_SKIP() << "no shared NMEA logs";
    dock().showVehicleHistory(&van());
    journeyRow(1)->setSelected(true);
    dock().replayTrack();
    EXPECT_TRUE(dock().replaying());
    EXPECT_FALSE(dock().calendar()->isVisible());
    EXPECT_TRUE(dock().findChild<QPushButton*>(QStringLiteral("m_pStopReplayPushButton"))->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dock().replaying(); }, 20000));
    const QString history = QString::number(1001 + 2 * 1);
    EXPECT_EQ(m_map.calls.filter(QStringLiteral("tourMovePosition ") + history).size(),
              static_cast<qsizetype>(m_drive.size()));
    EXPECT_EQ(tracker_test::shownMessages().last(), QStringLiteral("Tracking|All data replayed."));
    EXPECT_TRUE(dock().calendar()->isVisible());
    EXPECT_EQ(dock().highlightedRow(), nullptr);
}

TEST_F(HistoryDock, StopReplayEndsAWaitAtOnceAndLatePositionsTouchNothing)
{
    if (!start("<replay_skip_lags>0</replay_skip_lags>"))
        GTEST_SKIP() << "no shared NMEA logs";
    dock().showVehicleHistory(&van());
    // Real speed, lag skipping off: a second between positions.
    dock().historyTree()->clearSelection();
    dock().replayTrack();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dock().highlightedRow() != nullptr; }, 20000));
    QTreeWidgetItem* row = dock().highlightedRow();
    tracker_test::shownMessages().clear();
    dock().findChild<QPushButton*>(QStringLiteral("m_pStopReplayPushButton"))->click();
    EXPECT_FALSE(dock().replaying());
    EXPECT_EQ(dock().highlightedRow(), nullptr);
    // The thread's last signals arrive after the stop and change nothing.
    dock().replayPosition(m_drive.front(), 1, row);
    QCoreApplication::processEvents();
    EXPECT_EQ(dock().highlightedRow(), nullptr);
    EXPECT_TRUE(tracker_test::shownMessages().isEmpty());

    // The tracker's end during a replay stops it as well.
    dock().replayTrack();
    EXPECT_TRUE(dock().replaying());
    m_fixture->stop();
}

} // namespace
