// The vehicle history dock over a year of history: 365 day files of 86,400 records each (one a
// second; the journey input is off for the first minute of every second hour, so a day holds 12
// drives), written once through the tracking core. Measured through the dock of the tracker
// subsystem made as the program makes it:
//   - Calendar: showing a vehicle until its calendar is built (each day's file opened for its
//     count and its first and last record);
//   - Day: listing one selected day's journeys (the day cut into journeys, the first and last
//     completed into the neighbouring days, short ones dropped, one row each with its texts);
//   - OpenJourney: listing the positions of a two-hour journey (7,140 rows, filled when drawn).
// No peer here: the day's cut is measured against SQLite by bench_journeys; what this adds is the
// dock's own work. Goals: the calendar within 200 ms, a day within 100 ms.
//
// There is no peer here (see above): the goals are figures a user waits for.

#include "atlas/atlas_tree.h"
#include "beacon/doc.h"
#include "bench/bench_support.h"
#include "bench/ratio_reporter.h"
#include "bench/tracker_bench_support.h"
#include "bench/vhl_records.h"
#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vehicle_history_dlg.h"
#include "plugins/tracker/vehicles_manager_qt.h"
#include "vehicles/vehicle.h"

#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr unsigned kDays = 365;
constexpr unsigned kDaySeconds = 86400;
const velm::Date kFirstDay(2023, 1, 1);

vhl::VhlData recordAt(const velm::Date& day, unsigned second)
{
    vhl::VhlData data = orbisk::bench::vhlRecordAt(
        day, second, TmPoint<int>(48600000 + static_cast<int>(second % 7200) * 7, 189000000 - static_cast<int>(second % 7200) * 5));
    data.setStatusField(vhl::VhlData::StatusInput1, second % 7200 < 60 ? 0 : 1);
    return data;
}

// The subsystem with one vehicle and its year of history, made once.
struct YearOfHistory {
    YearOfHistory()
    {
        orbisk::bench::qtApplication();
        const std::filesystem::path& dir = folder.path;
        std::filesystem::create_directories(dir / "plugins");
        std::filesystem::create_directories(dir / "user");
        orbisk::bench::writeTextFile(
            dir / "default_settings.veh",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<vehicles>\n<max_vehicle_id>1</max_vehicle_id>\n"
            "<vehicle><id>1</id><name>/Van</name><property><id>__JOURNEY_INPUT</id><value>yes</value></property>"
            "</vehicle>\n</vehicles>\n");
        orbisk::bench::writeTextFile(dir / "atlas.xml",
                                     "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<atlas_description><atlas><sheet>"
                                     "<id>earth</id></sheet></atlas><app><vhl_root_path>" +
                                         (dir / "user").string() + "/</vhl_root_path><veh_settings>" +
                                         (dir / "settings.veh").string() + "</veh_settings></app></atlas_description>\n");
        orbisk::bench::writeTextFile(dir / "sfs.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<sfs_settings><APP/>"
                                                      "<TRACKER><journey_input_indicator>1</journey_input_indicator>"
                                                      "</TRACKER></sfs_settings>\n");
        settings.init((dir / "sfs.xml").wstring().c_str());
        atlas = std::make_unique<AtlasTree>(filedriver::FilePath((dir / "atlas.xml").wstring()));
        application.setDocuments(&settings);
        application.setAtlas(atlas.get());
        tracker::TrackerSubsystem::setPluginFolder(QString::fromStdString((dir / "plugins").string()));
        subsystem = static_cast<tracker::TrackerSubsystem*>(createSys("TRACKERSYS", &application));
        subsystem->init();
        vehicle = subsystem->vehiclesManager()->findVehicle(1u);
        vehicle->unlockDeletion();
        velm::DateTime::m_timeLocal2UtcSeconds = 3600;
        std::vector<vhl::VhlData> records(kDaySeconds);
        for (unsigned d = 0; d < kDays; ++d) {
            const velm::Date day = kFirstDay + static_cast<int>(d);
            for (unsigned s = 0; s < kDaySeconds; ++s)
                records[s] = recordAt(day, s);
            if (!vehicle->newVhlData(records) || !vehicle->mergeNewVhlData())
                std::abort();
        }
    }
    ~YearOfHistory()
    {
        subsystem->free();
        destroySys(subsystem);
    }
    tracker::VehicleHistoryDlg& dock() { return *subsystem->vehicleHistoryDlg(); }

    orbisk::bench::TempFolder folder;
    beacon::Doc settings;
    std::unique_ptr<AtlasTree> atlas;
    orbisk::bench::TrackerBenchApplication application;
    tracker::TrackerSubsystem* subsystem = nullptr;
    vehicles::Vehicle* vehicle = nullptr;
};

YearOfHistory& year()
{
    // Freed at the end of the run: the subsystem's last events lay out widgets, which needs the
    // application's fonts, gone by the time static objects are destroyed.
    static std::unique_ptr<YearOfHistory> history = [] {
        orbisk::bench::atEnd().push_back([] { history.reset(); });
        return std::make_unique<YearOfHistory>();
    }();
    return *history;
}

void BM_HistoryDock_Calendar(benchmark::State& state)
{
    YearOfHistory& history = year();
    for (auto _ : state) {
        history.dock().showVehicleHistory(std::vector<vehicles::Vehicle*>{});
        history.dock().showVehicleHistory(history.vehicle);
        if (history.dock().calendar()->topLevelItemCount() != 2)
            state.SkipWithError("the calendar does not hold two years");
    }
    state.SetItemsProcessed(state.iterations() * kDays);
}
BENCHMARK(BM_HistoryDock_Calendar)->Unit(benchmark::kMillisecond);

// A day in the middle of the year, chosen in the calendar.
QTreeWidgetItem* midsummer(tracker::VehicleHistoryDlg& dock)
{
    for (QTreeWidgetItem* item :
         dock.calendar()->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive))
        if (item->data(0, tracker::VehicleHistoryDlg::kDateRole).toUInt() == velm::Date(2023, 6, 21).value())
            return item;
    return nullptr;
}

void BM_HistoryDock_Day(benchmark::State& state)
{
    YearOfHistory& history = year();
    history.dock().showVehicleHistory(history.vehicle);
    QTreeWidgetItem* day = midsummer(history.dock());
    if (!day) {
        state.SkipWithError("no such day");
        return;
    }
    history.dock().calendar()->clearSelection();
    day->setSelected(true);
    for (auto _ : state) {
        history.dock().calendarSelectionChanged();
        if (history.dock().historyTree()->topLevelItemCount() != 12)
            state.SkipWithError("the day does not hold 12 journeys");
    }
    state.SetItemsProcessed(state.iterations() * kDaySeconds);
}
BENCHMARK(BM_HistoryDock_Day)->Unit(benchmark::kMillisecond);

void BM_HistoryDock_OpenJourney(benchmark::State& state)
{
    YearOfHistory& history = year();
    history.dock().showVehicleHistory(history.vehicle);
    QTreeWidgetItem* day = midsummer(history.dock());
    history.dock().calendar()->clearSelection();
    day->setSelected(true);
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        history.dock().calendarSelectionChanged();
        QTreeWidgetItem* journey = history.dock().historyTree()->topLevelItem(5);
        state.ResumeTiming();
        history.dock().fillJourneyPositions(journey);
        rows = journey->childCount();
    }
    state.counters["rows"] = rows;
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_HistoryDock_OpenJourney)->Unit(benchmark::kMillisecond);

} // namespace
