// Vehicles on the map: what the map view receives for a new position (through the tracker
// circuit, from the hardware's callback to the tour), the labels and position types of tours,
// the packed tour time, clicks on tours, the auto zoom rectangle, and a van's track drawn over the
// sample atlas of Monaco by the map renderer from exactly what the tracker sent.

#include "plugins/tracker/map_tracks.h"
#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vehicles_dlg.h"
#include "plugins/tracker/vehicles_manager_qt.h"
#include "ptolemaios/accessor.h"
#include "tests/crust/open_map.h"
#include "tests/plugins/tracker/fake_hardware.h"
#include "tests/plugins/tracker/fake_map_view.h"
#include "tests/plugins/tracker/monaco_atlas.h"
#include "tests/plugins/tracker/tracker_fixture.h"
#include "tests/ptolemaios/golden.h"
#include "vehicles/vehicle.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSignalSpy>

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using tracker::MapTracks;
using tracker::TrackerSubsystem;
using tracker_test::FakeHardware;
using tracker_test::FakeMapView;
using tracker_test::TrackerFixture;

// Two vans of the fake hardware in the vehicles file, the first ticked for auto zoom.
const char* const kVans = "<max_vehicle_id>2</max_vehicle_id>\n"
                          "<vehicle><id>1</id><name>/Van 1</name><hardware>Fake</hardware><auto_zoom>1</auto_zoom>"
                          "<color>255</color></vehicle>\n"
                          "<vehicle><id>2</id><name>/Van 2</name><hardware>Fake</hardware><auto_zoom>1</auto_zoom>"
                          "</vehicle>\n";

class OnTheMap : public ::testing::Test {
protected:
    void start(const std::string& settings = "")
    {
        m_fixture = std::make_unique<TrackerFixture>(settings, kVans);
        m_fixture->installPlugin("fakeTrackingUnit", "thdFake.so");
        m_fixture->registerObject(QStringLiteral("MPVSYS"), &m_map);
        m_fixture->start();
        m_hardware = static_cast<FakeHardware*>(subsystem().trackingHardwares().front());
        m_map.calls.clear();
    }
    TrackerSubsystem& subsystem() { return *m_fixture->subsystem(); }
    MapTracks& tracks() { return *subsystem().mapTracks(); }
    vehicles::Vehicle& van(unsigned id)
    {
        vehicles::Vehicle* vehicle = subsystem().vehiclesManager()->findVehicle(id);
        vehicle->unlockDeletion();
        return *vehicle;
    }
    static vhl::VhlData at(int x, int y, unsigned second = 0)
    {
        vhl::VhlData record = FakeHardware::record(second);
        record.setCoordinate(TmPoint<int>(x, y));
        return record;
    }

    FakeMapView m_map;
    std::unique_ptr<TrackerFixture> m_fixture;
    FakeHardware* m_hardware = nullptr;
};

} // namespace

TEST_F(OnTheMap, ANewPositionTravelsFromTheHardwareToTheLiveTour)
{
    start();
    // As a hardware does: the vehicle keeps the position, then the tracker hears of it.
    const vhl::VhlData position = at(26700000, 157460000);
    ASSERT_TRUE(van(1).newVhlData(position));
    m_hardware->newVhlData(van(1), position, 0, false);
    // The map is drawn once for the positions of the moment; the auto zoom, for a vehicle new on
    // the map, once no more new ones come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_map.calls.contains("cbkViewTest 1 points 1"); }, 2000));
    const QString colour = QString::fromStdWString(velm::Colour(255).print());
    EXPECT_EQ(m_map.calls, (QStringList{"setBlockState 33",
                                        "setBlockState 33",
                                        "tourDelete 1002",
                                        "tourCreate 1002",
                                        "tourExists 1002 1",
                                        "tourSetParam 1002 TourHeadFile=",
                                        "tourSetParam 1002 TourLabelOpacity=255",
                                        "tourSetParam 1002 TourLabelColour=#804040",
                                        "tourSetParam 1002 TourHeadColour=" + colour,
                                        "tourSetParam 1002 TourTailColour=" + colour,
                                        "tourSetParam 1002 TourMaxPositions=INFINITE",
                                        "tourMovePosition 1002 26700000,157460000 type 1",
                                        "tourSetParam 1002 TourLabel=Van 1",
                                        "setBlockState 32",
                                        "setBlockState 32",
                                        "cbkViewTest 1 points 1"}));
    // The user's first position ticks the vehicle and the dock's switch.
    EXPECT_TRUE(van(1).lastPositionVisible());
    EXPECT_TRUE(van(1).autoZoom());
    EXPECT_TRUE(subsystem().vehiclesDlg()->autoZoom());

    // The next position of the run extends the tour it finds.
    m_map.calls.clear();
    m_hardware->newVhlData(van(1), at(26700100, 157460100, 5), 1, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_map.calls.mid(1, 5),
              (QStringList{"setBlockState 33", "tourExists 1002 1", "tourMovePosition 1002 26700100,157460100 type 1",
                           "tourSetParam 1002 TourLabel=Van 1", "setBlockState 32"}));
    // A record without a coordinate moves nothing.
    m_map.calls.clear();
    tracks().vehicleTourMovePosition(van(1), ptolemaios::Position(), vhl::VhlData(), 2, true, false);
    EXPECT_TRUE(m_map.calls.isEmpty());
}

// A fleet with one vehicle far from it: the frame reaches every ticked vehicle and has the fleet in
// its middle, not in a corner with the far one in the other.
TEST_F(OnTheMap, AutoZoomFramesAFleetWithOneVehicleFarAwayAroundTheFleet)
{
    start("<vehicles_auto_zoom>1</vehicles_auto_zoom>");
    const TmPoint<int> places[] = {{100000, 200000}, {100400, 200300}, {100200, 200100}, {100300, 200200},
                                   {900000, 700000}};
    ASSERT_TRUE(van(1).newVhlData(at(places[0].x, places[0].y)));
    ASSERT_TRUE(van(2).newVhlData(at(places[1].x, places[1].y)));
    for (int i = 2; i < 5; ++i) {
        vehicles::Vehicle* added =
            subsystem().vehiclesManager()->vehicleAdd(L"Van " + std::to_wstring(i + 1), L"", nullptr);
        added->setHardware(m_hardware);
        added->setAutoZoom(true);
        ASSERT_TRUE(added->newVhlData(at(places[i].x, places[i].y)));
    }
    subsystem().vehiclesDlg()->fillVehiclesHierarchy(nullptr, nullptr);
    m_map.pointsVisible = false;
    m_map.calls.clear();
    subsystem().vehiclesDlg()->zoomToAutoZoomVehicles();
    static const QRegularExpression shown(QStringLiteral("^adaptView\\((-?\\d+),(-?\\d+),(-?\\d+),(-?\\d+)\\) 0$"));
    const QRegularExpressionMatch frame = shown.match(m_map.calls.value(m_map.calls.size() - 1));
    ASSERT_TRUE(frame.hasMatch()) << m_map.calls.join('\n').toStdString();
    const int x0 = frame.captured(1).toInt(), y0 = frame.captured(2).toInt();
    const int x1 = frame.captured(3).toInt(), y1 = frame.captured(4).toInt();
    for (const TmPoint<int>& place : places) {
        EXPECT_TRUE(place.x > x0 && place.x < x1 && place.y > y0 && place.y < y1)
            << place.x << "," << place.y << " outside " << m_map.calls.last().toStdString();
    }
    // The middle of the frame lies within the fleet.
    EXPECT_NEAR((x0 + double(x1)) / 2, 100200, 200) << m_map.calls.last().toStdString();
    EXPECT_NEAR((y0 + double(y1)) / 2, 200150, 150) << m_map.calls.last().toStdString();
}

TEST_F(OnTheMap, AutoZoomBringsTheTickedVehiclesIntoTheViewWithAMargin)
{
    start("<vehicles_auto_zoom>1</vehicles_auto_zoom>");
    ASSERT_TRUE(van(1).newVhlData(at(1000, 2000)));
    ASSERT_TRUE(van(2).newVhlData(at(1120, 2240)));
    m_map.pointsVisible = false;
    m_map.calls.clear();
    subsystem().vehiclesDlg()->zoomToAutoZoomVehicles();
    EXPECT_EQ(m_map.calls, (QStringList{"cbkViewTest 2 points 1", "adaptView(989,1979,1130,2260) 0"}));
    // One vehicle alone: its 2 x 2 rectangle, unchanged.
    van(2).setAutoZoom(false);
    subsystem().vehiclesDlg()->fillVehiclesHierarchy(nullptr, nullptr);
    m_map.calls.clear();
    subsystem().vehiclesDlg()->zoomToAutoZoomVehicles();
    EXPECT_EQ(m_map.calls.last(), "adaptView(999,1999,1000,2000) 0");
    // The user moving a ticked vehicle out of sight switches auto zoom off.
    emit m_map.viewTouched(nullptr);
    EXPECT_FALSE(subsystem().vehiclesDlg()->autoZoom());
}

// A fleet that starts reports its vehicles over many batches, each widening the frame: the view
// waits for the batch after the last new vehicle and moves once (a move is the whole map drawn
// anew), to the frame of the whole fleet; a fleet that keeps growing moves it every
// kAutoZoomWaitBatches batches at most.
TEST_F(OnTheMap, AStartingFleetMovesTheAutoZoomViewOnceToTheWholeFleet)
{
    start("<vehicles_auto_zoom>1</vehicles_auto_zoom>");
    constexpr int kBatches = tracker::VehiclesDlg::kAutoZoomWaitBatches + 2, kPerBatch = 3;
    std::vector<vehicles::Vehicle*> fleet{&van(1), &van(2)};
    while (fleet.size() < std::size_t(kBatches * kPerBatch)) {
        vehicles::Vehicle* added = subsystem().vehiclesManager()->vehicleAdd(
            L"Van " + std::to_wstring(fleet.size() + 1), L"", nullptr);
        added->setHardware(m_hardware);
        added->setAutoZoom(true);
        fleet.push_back(added);
    }
    subsystem().vehiclesDlg()->fillVehiclesHierarchy(nullptr, nullptr);
    m_map.pointsVisible = false;
    m_map.calls.clear();
    const auto moves = [&] { return m_map.calls.filter(QStringLiteral("adaptView(")).size(); };
    qsizetype moved = 0;
    // A batch is shown when the dock lets the map go: every hold released.
    const auto shown = [&] {
        return m_map.calls.count(QStringLiteral("setBlockState 33")) ==
               m_map.calls.count(QStringLiteral("setBlockState 32"));
    };
    for (int batch = 0; batch < kBatches; ++batch) {
        for (int k = 0; k < kPerBatch; ++k) {
            const int n = batch * kPerBatch + k;
            const vhl::VhlData place = at(100000 + n * 1000, 200000 + n % 7 * 700);
            ASSERT_TRUE(fleet[n]->newVhlData(place));
            m_hardware->newVhlData(*fleet[n], place, 0, false);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_map.calls.isEmpty() && shown(); }, 5000)) << batch;
        moved += moves();
        EXPECT_EQ(moved, batch + 1 < tracker::VehiclesDlg::kAutoZoomWaitBatches ? 0 : 1) << "after batch " << batch;
        m_map.calls.clear();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return moves() == 1; }, 5000)) << m_map.calls.join('\n').toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(moved + moves(), 2);
    const QString last = m_map.calls.filter(QStringLiteral("adaptView(")).last();
    // The same frame as the whole fleet's shown at once.
    m_map.calls.clear();
    subsystem().vehiclesDlg()->zoomToAutoZoomVehicles();
    EXPECT_EQ(m_map.calls.last(), last);
}

TEST_F(OnTheMap, LabelsFollowTheSettings)
{
    start("<show_name>0</show_name><show_speed>1</show_speed><show_course>1</show_course><show_altitude>1"
          "</show_altitude><show_input_1>1</show_input_1><show_input_2>1</show_input_2>");
    vhl::VhlData record = at(1000, 2000);
    record.setSpeed(54);
    record.setCourse(90);
    record.setAltitude(gps::GpsData::kNoAltitude);
    record.setStatus(0x04 | 0x00);
    EXPECT_EQ(tracks().tourLabel(van(1), record),
              QString::fromUtf8("Altitude: <invalid>\nSpeed: 54 km/h\nCourse: 90°\nInput 1: on; Input 2: off"));
    record.setSpeed(gps::GpsData::kNoSpeed);
    record.setCourse(gps::GpsData::kNoCourse);
    record.setStatus(0x08 | 0x30);
    EXPECT_EQ(tracks().tourLabel(van(1), record),
              QStringLiteral("Altitude: <invalid>\nSpeed: <invalid>\nCourse: <invalid>\n"
                             "Input 1: <invalid>; Input 2: <invalid>"));
}

TEST_F(OnTheMap, PositionTypesComeFromTheSameTourOnly)
{
    start();
    ptolemaios::Position position;
    const auto typeOf = [&](const vhl::VhlData& previous, const vhl::VhlData& current) {
        position.type = ptolemaios::ptOrdinary;
        tracks().tourPositionType(van(1), position, current, previous);
        return static_cast<int>(position.type);
    };
    vhl::VhlData off = at(1000, 2000, 1), on = at(1000, 2000, 2);
    off.setStatus(0x00);
    on.setStatus(0x04);
    EXPECT_EQ(typeOf(off, on), 4);
    EXPECT_EQ(typeOf(on, off), 5);
    on.setStatus(0x10);
    EXPECT_EQ(typeOf(off, on), 6);
    EXPECT_EQ(typeOf(on, off), 7);
    EXPECT_EQ(typeOf(vhl::VhlData(), on), 1);
    vhl::VhlData later = at(1000, 2000, 2);
    later.setTime(velm::Time(9, 0, 0));
    later.setStatus(0x00);
    EXPECT_EQ(typeOf(off, later), 2);

    // Van 2's position between two of van 1's does not make van 1's second one an input change.
    vhl::VhlData van2 = at(3000, 4000, 3);
    van2.setStatus(0x00);
    const auto move = [&](unsigned id, const vhl::VhlData& record, uint index) {
        tracks().vehicleTourMovePosition(van(id), MapTracks::tourPosition(record), record, index, true, false);
    };
    move(1, on, 0);
    move(2, van2, 0);
    m_map.calls.clear();
    vhl::VhlData again = on;
    again.setTime(velm::Time(8, 0, 4));
    move(1, again, 1);
    EXPECT_TRUE(m_map.calls.contains(QStringLiteral("tourMovePosition 1002 1000,2000 type 1")))
        << m_map.calls.join('\n').toStdString();
}

TEST_F(OnTheMap, TourTimesAndClicksOnTours)
{
    start();
    const velm::DateTime time(velm::Date(2024, 3, 1), velm::Time(8, 15, 30));
    const std::uint32_t packed = MapTracks::packTourTime(time);
    EXPECT_EQ(packed, (24u << 26) | (3u << 22) | (1u << 17) | (8 * 3600 + 15 * 60 + 30));
    EXPECT_TRUE(MapTracks::unpackTourTime(packed) == time);
    EXPECT_EQ(MapTracks::packTourTime(velm::DateTime(velm::Date(2064, 1, 1), velm::Time(0, 0, 0))), 0u);

    QSignalSpy clicked(&tracks(), &MapTracks::trackPositionClicked);
    ASSERT_TRUE(van(2).newVhlData(at(1000, 2000)));
    for (const auto& [tour, type] : {std::pair{1000u, 1}, std::pair{1005u, 0}, std::pair{1005u, 2}}) {
        ptolemaios::PositionInfo info;
        info.tour = tour;
        info.value = packed;
        info.type = static_cast<std::uint16_t>(type);
        emit m_map.mouseTourSelection(info);
    }
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).value<vehicles::Vehicle*>(), &van(2));
    EXPECT_FALSE(van(2).hasUnmergedVhlData());
}

TEST_F(OnTheMap, ATrackOnTheHistoryTourAndItsRectangle)
{
    start("<trail_length>-1</trail_length><bubble_transparency>100</bubble_transparency>");
    const std::vector<ptolemaios::Position> track{MapTracks::tourPosition(at(1000, 2000)),
                                                  MapTracks::tourPosition(at(1160, 2080))};
    tracks().vehicleTourShowTrack(van(1), track, true);
    EXPECT_TRUE(m_map.calls.contains("tourSetParam 1003 TourLabelOpacity=0"));
    EXPECT_TRUE(m_map.calls.contains("tourSetParam 1003 TourMaxPositions=INFINITE"));
    EXPECT_TRUE(m_map.calls.contains("tourMovePosition 1003 2 positions"));
    EXPECT_TRUE(m_map.calls.contains("adaptView(979,1989,1180,2090) 1")) << m_map.calls.join('\n').toStdString();
    EXPECT_EQ(m_map.calls.first(), "setBlockState 33");
    EXPECT_EQ(m_map.calls.last(), "setBlockState 32");
}

namespace {

using VanOverMonaco = tracker_test::MonacoAtlas<OnTheMap>;

// Monte-Carlo, and a van's positions down Boulevard des Moulins, Avenue Princesse Alice and
// along Boulevard du Larvotto, in milliarcseconds from there, one every 20 seconds.
const TmPoint<int> kCentre(static_cast<int>(std::lround(7.4266 * 3600000)),
                           static_cast<int>(std::lround(43.7390 * 3600000)));
const TmPoint<int> kTrack[] = {{-2706, 6614}, {-3466, 5451}, {-4227, 4190}, {-4809, 3252}, {-2885, 1216},
                               {-1766, -465}, {-290, -1305}, {695, -1887},  {1276, -2922}, {1053, -3374},
                               {3200, -4667}, {4543, -4150}, {6198, -3213}, {7943, -2210}, {9196, -1111},
                               {11344, -530}, {12104, 537}};

} // namespace

TEST_F(VanOverMonaco, AVansTrackOverTheStreetsIsDrawnFromWhatTheTrackerSent)
{
    if (!s_report)
        GTEST_SKIP() << "no osm/monaco.osm.pbf in the shared data";
    crust_test::OpenMap map(*s_report, L"default");
    ptolemaios::TourList tours(*map.album);
    ptolemaios::AccessorTour accessor(tours);
    map.view->registerAccessor(accessor);
    m_map.tourList = &tours;
    start("<show_speed>1</show_speed>");
    map.draw(800, 600, kCentre, 1000, 0.0, 0.0);

    unsigned index = 0;
    for (const TmPoint<int>& offset : kTrack) {
        vhl::VhlData record = at(kCentre.x + offset.x, kCentre.y + offset.y, index * 20);
        record.setSpeed(static_cast<std::uint16_t>(30 + index));
        m_hardware->newVhlData(van(1), record, index++, false);
        QCoreApplication::processEvents();
    }
    map.view->forceProcess(magma::ProcessOverlays);
    map.view->updateCanvas();
    ASSERT_NE(map.canvas.image(), nullptr);
    const QImage picture = map.canvas.image()->copy();
    picture.save(QStringLiteral("van_over_monaco.png"));
    EXPECT_EQ(orbisk::test::compareWithGolden(picture, "van_over_monaco"), "");
    map.view->unregisterAccessor(accessor);
    m_map.tourList = nullptr;
}
