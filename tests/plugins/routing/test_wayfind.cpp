// The routing plug-in over a small street grid: routing points from mouse clicks, route requests
// with their tabs, summary rows and highlight, Cancel and a second request during a search, the
// routing dialog's controls, and the texts the tabs show.

#include "wayfind_fixture.h"

#include "tests/routing/osm_extract.h"

#include "rtg_qt/route_itinerary_dlg.h"
#include "rtg_qt/routes_summary_dlg.h"
#include "rtg_qt/routing_dlg.h"

#include "kanagom/highlights_profile.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object_loose.h"
#include "rtg/profile_rtg_point.h"
#include "rtg/route.h"
#include "atlas/atlas_tree.h"
#include "beacon/r_operator.h"
#include "tie_base/base.h"
#include "tie_deps/signpost.h"
#include "tie_driver/ttr/driver_ttr.h"
#include "routing/vehicles_profile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>

using wayfind_test::messages;
using wayfind_test::WayfindFixture;

namespace {

QStringList column(QTreeWidget* tree, int c)
{
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(c);
    return texts;
}

void saveScreenshot(QWidget& widget, const QString& name)
{
    QDir().mkpath(QStringLiteral(ORBISK_SCREENSHOT_DIR));
    widget.grab().save(QStringLiteral(ORBISK_SCREENSHOT_DIR "/") + name);
}

// The polylines of the road entities a route drives, each in its driving direction; a part the
// atlas does not hold fails the test.
std::vector<std::vector<TmPoint<int>>> drivenRoads(const WayfindFixture& fixture, const rtg::Route& route)
{
    std::vector<std::vector<TmPoint<int>>> driven;
    for (unsigned s = 0; s < route.routeStagesCount(); ++s)
        for (const routing::JoinedEdge& joined : *route.routeStage(s).edges())
            for (const RtgIdsExInfo& part : joined) {
                const auto entity = std::find_if(fixture.roads().begin(), fixture.roads().end(), [&](const auto& road) {
                    return road.first.m_plot == part.m_plot && road.first.m_entity == part.m_entity;
                });
                if (entity == fixture.roads().end()) {
                    ADD_FAILURE() << "no road entity " << part.m_plot << "/" << part.m_entity;
                    continue;
                }
                std::vector<TmPoint<int>> line = entity->second;
                if (part.m_direction)
                    std::reverse(line.begin(), line.end());
                driven.push_back(line);
            }
    return driven;
}

Point32bit pointAt(double lonStep, double latStep)
{
    const TmPoint<int> p = routing_test::at(lonStep, latStep);
    return Point32bit(p.x, p.y);
}

} // namespace

TEST(RoutingLibrary, MakesTheSubsystemOnlyForItsExactId)
{
    orbisk::test::TestApplication application;
    EXPECT_EQ(createSys("rtgsys", &application), nullptr);
    EXPECT_EQ(createSys("RTGSYS ", &application), nullptr);
    EXPECT_EQ(createSys(nullptr, &application), nullptr);
    // Without an atlas there is nothing to route on: no subsystem rather than a core over nothing.
    EXPECT_EQ(createSys("RTGSYS", &application), nullptr);

    WayfindFixture fixture;
    REQUIRE_WAYFIND_FIXTURE(fixture);
    EXPECT_EQ(fixture.routing().objectName(), QStringLiteral("RTGSYS"));
    EXPECT_TRUE(fixture.routing().routingDataReady());
}

TEST(RoutingRequest, MouseDepartureThenComputeRouteToMakesTabSummaryRowAndHighlight)
{
    WayfindFixture fixture;
    REQUIRE_WAYFIND_FIXTURE(fixture);
    rtg_qt::RoutingSubsystem& routing = fixture.routing();
    fixture.view().click(QStringLiteral("setDepartureMPV"), WayfindFixture::between(0, 0, 1, 0));
    // A name the circuit did not allow for the slot sets nothing.
    fixture.view().click(QStringLiteral("somethingElse"), WayfindFixture::between(2, 2, 3, 2));
    EXPECT_EQ(routing.routingPointsProfile()->getRtgPointsCount(L" ", true, nullptr), 1u);
    fixture.view().click(QStringLiteral("computeRouteToMPV"), WayfindFixture::between(3, 3, 3, 2));

    EXPECT_TRUE(messages().shown.isEmpty()) << messages().shown.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(routing.routeTabs().size(), 1u);
    EXPECT_EQ(routing.routeTabs().begin()->first, 1u);
    auto* tab = dynamic_cast<rtg_qt::RouteItineraryDlg*>(routing.routeTabs().begin()->second);
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(tab->isVisible());
    const rtg::Route* route = routing.route(1);
    ASSERT_NE(route, nullptr);
    EXPECT_TRUE(route->isRouteHighlighted());
    // Across the grid: at least 3 × 160 m east and 2.5 × 220 m north.
    EXPECT_GE(const_cast<rtg::Route*>(route)->length(), 900u);

    ASSERT_NE(routing.summaryDlg(), nullptr);
    QTreeWidget* summary = routing.summaryDlg()->m_pRoutesSummaryTreeWidget;
    ASSERT_EQ(summary->topLevelItemCount(), 1);
    EXPECT_EQ(summary->topLevelItem(0)->text(rtg_qt::RoutesSummaryDlg::ColRoute), tab->currentRouteName());
    EXPECT_TRUE(tab->currentRouteName().contains(QLatin1Char('-')));
    EXPECT_EQ(summary->topLevelItem(0)->text(rtg_qt::RoutesSummaryDlg::ColId), QStringLiteral("1"));
    EXPECT_EQ(summary->topLevelItem(0)->text(rtg_qt::RoutesSummaryDlg::ColCosts),
              QStringLiteral("Fuel price not specified"));
    EXPECT_NE(summary->topLevelItem(0)->text(rtg_qt::RoutesSummaryDlg::ColLength), QString());
    // The itinerary runs from the start row to the arrival row.
    QTreeWidget* rows = tab->m_pRouteItineraryTreeWidget;
    ASSERT_GE(rows->topLevelItemCount(), 3);
    EXPECT_EQ(rows->topLevelItem(0)->text(0), QStringLiteral("Route start"));
    EXPECT_EQ(rows->topLevelItem(rows->topLevelItemCount() - 1)->text(0), QStringLiteral("Route end"));
    // Every search bracket releases the map views again.
    EXPECT_EQ(fixture.view().calls.count(QStringLiteral("setBlockState 33")),
              fixture.view().calls.count(QStringLiteral("setBlockState 32")));

    // Closing the tab deletes its route and its summary row, then the summary itself.
    delete tab;
    EXPECT_TRUE(routing.routeTabs().empty());
    EXPECT_EQ(routing.route(1), nullptr);
    EXPECT_EQ(summary->topLevelItemCount(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(routing.summaryDlg(), nullptr);
}

TEST(RoutingRequest, CancelDuringTheSearchLeavesNoTabAndNoMessage)
{
    WayfindFixture fixture;
    REQUIRE_WAYFIND_FIXTURE(fixture);
    rtg_qt::RoutingSubsystem& routing = fixture.routing();
    fixture.view().click(QStringLiteral("setDepartureMPV"), WayfindFixture::between(0, 0, 1, 0));
    fixture.view().click(QStringLiteral("setWaypointMPV"), WayfindFixture::between(1, 2, 2, 2));
    fixture.view().click(QStringLiteral("setDestinationMPV"), WayfindFixture::between(3, 3, 3, 2));
    bool sawDialog = false;
    // The first events the search lets through press Cancel.
    QTimer::singleShot(0, [&] {
        if (QProgressDialog* progress = routing.progressDlg()) {
            sawDialog = true;
            progress->cancel();
        }
    });
    EXPECT_EQ(routing.inputDlg()->findRoute(), 0u);
    EXPECT_TRUE(sawDialog);
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().shown.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(routing.routeTabs().empty());
    EXPECT_TRUE(routing.routes().empty());
    EXPECT_EQ(routing.progressDlg(), nullptr);
    EXPECT_FALSE(routing.requestRunning());
}

TEST(RoutingRequest, TheMapClosedDuringASearchCancelsItAndTheSubsystemGoesAfterwards)
{
    WayfindFixture fixture;
    REQUIRE_WAYFIND_FIXTURE(fixture);
    rtg_qt::RoutingSubsystem& routing = fixture.routing();
    // An earlier route's tab is open and highlighted on the map.
    fixture.view().click(QStringLiteral("setDepartureMPV"), WayfindFixture::between(0, 0, 1, 0));
    fixture.view().click(QStringLiteral("computeRouteToMPV"), WayfindFixture::between(3, 3, 3, 2));
    ASSERT_EQ(routing.routeTabs().size(), 1u);
    fixture.view().click(QStringLiteral("setWaypointMPV"), WayfindFixture::between(1, 2, 2, 2));
    const QPointer<QObject> subsystem(&routing), input(routing.inputDlg());
    bool closed = false;
    QTimer::singleShot(0, [&] {
        if (routing.progressDlg()) {
            fixture.closeMap();
            closed = true;
        }
    });
    // The sanitizer build turns any use of what the close freed into a failure here.
    EXPECT_EQ(input.data() ? dynamic_cast<rtg_qt::RoutingDlg*>(input.data())->findRoute() : 1u, 0u);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().shown.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(subsystem.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(subsystem.isNull());
    EXPECT_TRUE(input.isNull());
}

TEST(RoutingRequest, ASecondRequestDuringTheFirstIsRefused)
{
    WayfindFixture fixture;
    REQUIRE_WAYFIND_FIXTURE(fixture);
    rtg_qt::RoutingSubsystem& routing = fixture.routing();
    fixture.view().click(QStringLiteral("setDepartureMPV"), WayfindFixture::between(0, 0, 1, 0));
    fixture.view().click(QStringLiteral("setWaypointMPV"), WayfindFixture::between(1, 2, 2, 2));
    fixture.view().click(QStringLiteral("setDestinationMPV"), WayfindFixture::between(3, 3, 3, 2));
    unsigned second = 99;
    QProgressDialog* firstDialog = nullptr;
    QTimer::singleShot(0, [&] {
        firstDialog = routing.progressDlg();
        // Also through the destination wire, which would otherwise start a search of its own.
        fixture.view().click(QStringLiteral("computeRouteToMPV"), WayfindFixture::between(2, 3, 3, 3));
        second = routing.inputDlg()->findRoute();
        EXPECT_EQ(routing.progressDlg(), firstDialog);
    });
    const unsigned first = routing.inputDlg()->findRoute();
    EXPECT_NE(firstDialog, nullptr);
    EXPECT_EQ(second, 0u);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(routing.routeTabs().size(), 1u);
    EXPECT_EQ(routing.routes().size(), 1u);
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().shown.join(QLatin1Char('|')).toStdString();
    // Once the first has returned, requests run again.
    EXPECT_EQ(routing.inputDlg()->findRoute(), 2u);
}

TEST(RoutingRequest, MissingEndsAndFarClicksAreToldAndChangeNothing)
{
    WayfindFixture fixture;
    REQUIRE_WAYFIND_FIXTURE(fixture);
    rtg_qt::RoutingSubsystem& routing = fixture.routing();
    // 30 km away from every road.
    fixture.view().click(QStringLiteral("setDepartureMPV"), Point32bit(WayfindFixture::node(0, 0).x + 108000000, 0));
    EXPECT_EQ(messages().shown,
              QStringList{QStringLiteral("Failed to add the routing point. There is no road near the specified position")});
    EXPECT_EQ(routing.routingPointsProfile()->getRtgPointsCount(L" ", false, nullptr), 0u);

    messages().shown.clear();
    fixture.view().click(QStringLiteral("setWaypointMPV"), WayfindFixture::between(1, 2, 2, 2));
    // The destination wire's request tells why it made no route, once.
    fixture.view().click(QStringLiteral("computeRouteToMPV"), WayfindFixture::between(3, 3, 3, 2));
    EXPECT_EQ(messages().shown, QStringList{QStringLiteral("No departure nor home point specified.")});
    EXPECT_TRUE(routing.routes().empty());
    EXPECT_EQ(routing.progressDlg(), nullptr);

    // A home point stands in for the missing departure.
    messages().shown.clear();
    fixture.view().click(QStringLiteral("setHomePointMPV"), WayfindFixture::between(0, 1, 0, 2));
    EXPECT_EQ(routing.inputDlg()->findRoute(), 1u);
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(routing.route(1)->routeStagesCount(), 2u);
}

TEST(RoutingRequest, TheOldestTabMakesRoomBeyondTheMostTabs)
{
    WayfindFixture fixture("<maxresulttabs>2</maxresulttabs>");
    REQUIRE_WAYFIND_FIXTURE(fixture);
    rtg_qt::RoutingSubsystem& routing = fixture.routing();
    fixture.view().click(QStringLiteral("setDepartureMPV"), WayfindFixture::between(0, 0, 1, 0));
    fixture.view().click(QStringLiteral("setDestinationMPV"), WayfindFixture::between(3, 3, 3, 2));
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(routing.inputDlg()->findRoute(), 0u);
    std::vector<unsigned> ids;
    for (const auto& [id, tab] : routing.routeTabs())
        ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<unsigned>{2, 3}));
    EXPECT_EQ(routing.route(1), nullptr);
    // The closed tab's route leaves the map with it; the others stay drawn.
    const auto routeDrawings = [&] {
        kanagom::usrObjectLoose filter;
        filter.attr("_profile") = routing.highlightsProfile()->name();
        std::size_t drawn = 0;
        for (const kanagom::usrObject& highlight : routing.tube().fetch(filter))
            drawn += highlight.attrc("route").value(false);
        return drawn;
    };
    EXPECT_EQ(routeDrawings(), 2u);
    EXPECT_TRUE(routing.route(2)->isRouteHighlighted() && routing.route(3)->isRouteHighlighted());
    // Routes between the same places get distinct names.
    EXPECT_EQ(column(routing.summaryDlg()->m_pRoutesSummaryTreeWidget, 0).size(), 2);
    const QStringList names = column(routing.summaryDlg()->m_pRoutesSummaryTreeWidget, 0);
    EXPECT_NE(names[0], names[1]);
    EXPECT_TRUE(names[0].endsWith(QStringLiteral(" (2)")) || names[1].endsWith(QStringLiteral(" (2)")) ||
                names[0].endsWith(QStringLiteral(" (3)")) || names[1].endsWith(QStringLiteral(" (3)")));
}

TEST(RoutingDialog, FourPointsEnableTheRouteControls)
{
    WayfindFixture fixture;
    REQUIRE_WAYFIND_FIXTURE(fixture);
    rtg_qt::RoutingDlg& dialog = *fixture.routing().inputDlg();
    EXPECT_FALSE(dialog.m_pFindRoutePushButton->isEnabled());
    EXPECT_FALSE(dialog.m_pSelectAllPushButton->isEnabled());
    fixture.view().click(QStringLiteral("setDepartureMPV"), WayfindFixture::between(0, 0, 1, 0));
    fixture.view().click(QStringLiteral("setWaypointMPV"), WayfindFixture::between(1, 2, 2, 2));
    fixture.view().click(QStringLiteral("setWaypointMPV"), WayfindFixture::between(2, 1, 2, 2));
    fixture.view().click(QStringLiteral("setDestinationMPV"), WayfindFixture::between(3, 3, 3, 2));

    QTreeWidget* list = dialog.m_pRoutingPointsTreeWidget;
    EXPECT_EQ(column(list, 0), (QStringList{"start", "through", "through", "end"}));
    EXPECT_EQ(column(list, 3), (QStringList{"departure", "waypoint", "waypoint", "destination"}));
    EXPECT_TRUE(dialog.m_pFindRoutePushButton->isEnabled());
    EXPECT_TRUE(dialog.m_pOptimizeWaypointsPushButton->isEnabled());
    EXPECT_TRUE(dialog.m_pReverseRoutePushButton->isEnabled());
    EXPECT_TRUE(dialog.m_pSelectAllPushButton->isEnabled());
    EXPECT_FALSE(dialog.m_pMoveUpPushButton->isEnabled());
    EXPECT_FALSE(dialog.m_pDeletePushButton->isEnabled());
    EXPECT_EQ(dialog.m_pVehicleProfilesComboBox->currentData().toString(), QStringLiteral("__default_car"));
    // The stored mode "fastest" is none of the three offered: no mode is current.
    EXPECT_EQ(dialog.m_pOptimizationModesComboBox->currentIndex(), -1);

    list->topLevelItem(1)->setSelected(true);
    EXPECT_TRUE(dialog.m_pMoveUpPushButton->isEnabled());
    EXPECT_TRUE(dialog.m_pDeletePushButton->isEnabled());
    dialog.show();
    saveScreenshot(dialog, QStringLiteral("routing_dialog_four_points.png"));

    // With every row selected nothing can move.
    dialog.selectAllRoutingPoints();
    EXPECT_FALSE(dialog.m_pMoveUpPushButton->isEnabled());
    EXPECT_TRUE(dialog.m_pDeletePushButton->isEnabled());

    // Turning the GPS departure on replaces the departure row.
    dialog.setUseGPSPositionAsRouteDeparture(true);
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("<Current GPS position>"));
    EXPECT_EQ(list->topLevelItem(0)->text(4), QStringLiteral("-1"));
    EXPECT_FALSE(dialog.m_pOptimizeWaypointsPushButton->isEnabled());
    // Setting a departure turns it off again.
    fixture.view().click(QStringLiteral("setDepartureMPV"), WayfindFixture::between(0, 1, 1, 1));
    EXPECT_FALSE(dialog.m_pUseGpsPositionAsDepartureCheckBox->isChecked());
}

// Each vehicle keeps the optimisation chosen for it: the pedestrian's own (shortest) does not stay
// with the car after it, and the choices come back at the next start.
TEST(RoutingDialog, EachVehicleKeepsTheOptimisationChosenForIt)
{
    const auto data = [](routing::ARouting::OptimizationMode mode) { return QVariant(static_cast<int>(mode)); };
    std::string written;
    {
        WayfindFixture fixture("<maxresulttabs>3</maxresulttabs><optimization_mode>fastest-transit</optimization_mode>");
        REQUIRE_WAYFIND_FIXTURE(fixture);
        rtg_qt::RoutingDlg& dialog = *fixture.routing().inputDlg();
        QComboBox* vehicles = dialog.m_pVehicleProfilesComboBox;
        QComboBox* modes = dialog.m_pOptimizationModesComboBox;
        const auto chooseVehicle = [&](const char* key) { vehicles->setCurrentIndex(vehicles->findData(QLatin1String(key))); };
        const auto chooseMode = [&](routing::ARouting::OptimizationMode mode) {
            ASSERT_TRUE(modes->isEnabled());
            modes->setCurrentIndex(modes->findData(static_cast<int>(mode)));
            emit modes->activated(modes->currentIndex());
        };
        EXPECT_EQ(vehicles->currentData().toString(), QStringLiteral("__default_car"));
        EXPECT_EQ(modes->currentData(), data(routing::ARouting::omFastestTransit));

        chooseVehicle("__default_pedestrian");
        EXPECT_EQ(modes->currentData(), data(routing::ARouting::omShortestTransit));
        EXPECT_FALSE(modes->isEnabled());
        chooseVehicle("__default_car");
        EXPECT_TRUE(modes->isEnabled());
        EXPECT_EQ(modes->currentData(), data(routing::ARouting::omFastestTransit)) << "the pedestrian's mode stayed with the car";

        chooseMode(routing::ARouting::omCheapestTransit);
        // A vehicle without a choice of its own starts with the stored mode.
        chooseVehicle("__default_truck");
        EXPECT_EQ(modes->currentData(), data(routing::ARouting::omFastestTransit));
        chooseMode(routing::ARouting::omShortestTransit);
        chooseVehicle("__default_pedestrian");
        chooseVehicle("__default_car");
        EXPECT_EQ(modes->currentData(), data(routing::ARouting::omCheapestTransit));
        chooseVehicle("__default_truck");
        EXPECT_EQ(modes->currentData(), data(routing::ARouting::omShortestTransit));
        // Closed with the pedestrian chosen: its own mode is not stored as the others'.
        chooseVehicle("__default_pedestrian");
        fixture.closeMap();
        const beacon::ROperator root(fixture.application().sfsDoc(), nullptr);
        EXPECT_EQ(root.read(L"/RTG/vehicle_type", std::wstring(), std::nothrow), L"__default_pedestrian");
        EXPECT_EQ(root.read(L"/RTG/optimization_mode", std::wstring(), std::nothrow), L"fastest-transit");
        beacon::ROperator chosen;
        for (chosen.init(fixture.application().sfsDoc(), L"/RTG/vehicle_optimization"); chosen.isValid(); chosen.next())
            written += "<vehicle_optimization><vehicle>" +
                       QString::fromStdWString(chosen.read(L"vehicle", std::wstring(), std::nothrow)).toStdString() +
                       "</vehicle><mode>" + QString::fromStdWString(chosen.read(L"mode", std::wstring(), std::nothrow)).toStdString() +
                       "</mode></vehicle_optimization>";
        EXPECT_NE(written.find("<vehicle>__default_car</vehicle><mode>cheapest-transit</mode>"), std::string::npos) << written;
        EXPECT_NE(written.find("<vehicle>__default_truck</vehicle><mode>shortest-transit</mode>"), std::string::npos) << written;
    }
    // The next start: each vehicle comes back with its own mode.
    WayfindFixture fixture("<maxresulttabs>3</maxresulttabs><vehicle_type>__default_pedestrian</vehicle_type>"
                           "<optimization_mode>fastest-transit</optimization_mode>" + written);
    REQUIRE_WAYFIND_FIXTURE(fixture);
    rtg_qt::RoutingDlg& dialog = *fixture.routing().inputDlg();
    EXPECT_EQ(dialog.m_pVehicleProfilesComboBox->currentData().toString(), QStringLiteral("__default_pedestrian"));
    dialog.m_pVehicleProfilesComboBox->setCurrentIndex(dialog.m_pVehicleProfilesComboBox->findData(QStringLiteral("__default_car")));
    EXPECT_EQ(dialog.m_pOptimizationModesComboBox->currentData(), data(routing::ARouting::omCheapestTransit));
    dialog.m_pVehicleProfilesComboBox->setCurrentIndex(dialog.m_pVehicleProfilesComboBox->findData(QStringLiteral("__default_truck")));
    EXPECT_EQ(dialog.m_pOptimizationModesComboBox->currentData(), data(routing::ARouting::omShortestTransit));
}

// The map looks for a picture named without a folder in the atlas's "sign.mca", which the atlas
// builder packs from the style's signs: every kind of routing point has its picture there.
TEST(RoutingPoints, EveryKindHasItsPictureWhereTheMapLooksForIt)
{
    struct Pictures : profileRtgPoint {
        using profileRtgPoint::iconOf;
    };
    for (const char* type : {"departure", "waypoint", "destination", "home"}) {
        const wchar_t* icon = Pictures::iconOf(type);
        ASSERT_NE(icon, nullptr) << type;
        const QImage picture(QStringLiteral(ORBISK_SIGN_PICTURES) + QString::fromWCharArray(icon));
        EXPECT_FALSE(picture.isNull()) << type << ": " << QString::fromWCharArray(icon).toStdString();
        EXPECT_TRUE(picture.hasAlphaChannel()) << type;
    }
}

TEST(RoutingTexts, TimesAndModes)
{
    struct Case {
        unsigned seconds;
        const char* withSeconds;
        const char* withoutSeconds;
    };
    for (const Case& c : {Case{3725, "1:02:05 hr:min:sec", "1:02 hr:min"}, Case{65, "1:05 min:sec", "1 min"},
                          Case{20, "20 sec", "< 1 min"}, Case{3607, "1:00:7 hr:min:sec", "1:00 hr:min"},
                          Case{0, "0 sec", "< 1 min"}}) {
        EXPECT_EQ(rtg_qt::RoutingSubsystem::formatTime(c.seconds, true), QLatin1String(c.withSeconds)) << c.seconds;
        EXPECT_EQ(rtg_qt::RoutingSubsystem::formatTime(c.seconds, false), QLatin1String(c.withoutSeconds)) << c.seconds;
    }
    EXPECT_EQ(rtg_qt::RoutingSubsystem::optimizationModeName(routing::ARouting::omFastestTransit), QStringLiteral("fastest"));
    EXPECT_EQ(rtg_qt::RoutingSubsystem::optimizationModeName(routing::ARouting::omFastest), QString());
}

// A route over an atlas that the atlas builder made runs over the sheet's own road entities: each
// edge the engine found is a road entity of the sheet, each joins the next where the roads meet,
// and the footway the car may not take is not among them.
TEST(RoutingOnAnAtlas, TheRouteRunsOverTheRoadEntitiesOfTheSheet)
{
    using routing_test::at;
    using routing_test::tag;
    routing_test::Extract extract;
    extract.node(1, 0, 0).node(2, 2, 0).node(3, 4, 0).node(4, 6, 0).node(5, 8, 0);
    extract.node(6, 4, -3).node(7, 4, 3).node(8, 4, 6);
    extract.way(10, {1, 2, 3, 4, 5}, tag("highway", "residential") + tag("name", "Rue A"));
    extract.way(11, {6, 3, 7, 8}, tag("highway", "residential") + tag("name", "Rue B"));
    extract.way(12, {2, 7}, tag("highway", "footway"));
    WayfindFixture fixture("<maxresulttabs>3</maxresulttabs>", extract.xml());
#ifndef ATLAS_BUILDER
    GTEST_SKIP() << "the atlas builder was not built";
#endif
    REQUIRE_WAYFIND_FIXTURE(fixture);
    // Rue A is cut at the footway and at Rue B, Rue B at Rue A and at the footway.
    ASSERT_EQ(fixture.roads().size(), 7u);

    rtg_qt::RoutingSubsystem& routing = fixture.routing();
    fixture.view().click(QStringLiteral("setDepartureMPV"), pointAt(1, 0.2));
    fixture.view().click(QStringLiteral("computeRouteToMPV"), pointAt(4.2, 5));
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().shown.join(QLatin1Char('|')).toStdString();
    const rtg::Route* route = routing.route(1);
    ASSERT_NE(route, nullptr);

    const std::vector<std::vector<TmPoint<int>>> driven = drivenRoads(fixture, *route);
    // Rue A from the footway to Rue B, then Rue B north to its end: four pieces.
    ASSERT_EQ(driven.size(), 4u);
    for (std::size_t k = 0; k + 1 < driven.size(); ++k)
        EXPECT_EQ(driven[k].back(), driven[k + 1].front()) << "edge " << k;
    EXPECT_EQ(driven[1], (std::vector<TmPoint<int>>{at(2, 0), at(4, 0)}));
    EXPECT_EQ(driven[3].back(), at(4, 6));
}

// Ends that only a footway joins: the car's request fails and says that no road open to cars
// connects them, naming them; the pedestrian walks it, and a truck is told the same as the car.
TEST(RoutingOnAnAtlas, AFailedRouteSaysThatNoRoadOpenToTheVehicleJoinsItsEnds)
{
    using routing_test::tag;
    routing_test::Extract extract;
    extract.node(1, 0, 0).node(2, 2, 0).node(3, 4, 0).node(4, 6, 0);
    extract.way(10, {1, 2}, tag("highway", "residential"));
    extract.way(11, {2, 3}, tag("highway", "footway"));
    extract.way(12, {3, 4}, tag("highway", "residential"));
    WayfindFixture fixture("<maxresulttabs>3</maxresulttabs>", extract.xml());
#ifndef ATLAS_BUILDER
    GTEST_SKIP() << "the atlas builder was not built";
#endif
    REQUIRE_WAYFIND_FIXTURE(fixture);
    rtg_qt::RoutingSubsystem& routing = fixture.routing();
    fixture.view().click(QStringLiteral("setDepartureMPV"), pointAt(1, 0.2));
    fixture.view().click(QStringLiteral("setDestinationMPV"), pointAt(5, 0.2));
    messages().shown.clear();

    EXPECT_EQ(routing.findRoute(routing::VehiclesProfile(routing::ARouting::vtCar), L" "), 0u);
    ASSERT_EQ(messages().shown.size(), 1);
    const QString told = messages().shown.front();
    EXPECT_TRUE(told.startsWith(QStringLiteral("Failed to find the route."))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("No road open to cars connects"))) << told.toStdString();
    // The points by the names the routing panel lists them under.
    const std::vector<kanagom::usrObject> points = routing.routingPointsProfile()->getOrderedRtgPoints(L" ", true, nullptr);
    ASSERT_EQ(points.size(), 2u);
    const auto quoted = [](const kanagom::usrObject& point) {
        return QStringLiteral("\u201C%1\u201D").arg(QString::fromStdWString(user_entity::read(&point, "name", std::wstring())));
    };
    EXPECT_TRUE(told.contains(quoted(points[0]) + QStringLiteral(" and ") + quoted(points[1]))) << told.toStdString();

    messages().shown.clear();
    EXPECT_EQ(routing.findRoute(routing::VehiclesProfile(routing::ARouting::vtTruck), L" "), 0u);
    ASSERT_EQ(messages().shown.size(), 1);
    EXPECT_TRUE(messages().shown.front().contains(QStringLiteral("No road open to this truck connects")))
        << messages().shown.front().toStdString();

    messages().shown.clear();
    EXPECT_NE(routing.findRoute(routing::VehiclesProfile(routing::ARouting::vtPedestrian), L" "), 0u);
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().shown.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(routing.unjoinedStage());
}

// A route that leaves the boulevard by a link road with destinations reads the link's signpost on
// its way: the road numbers, then the places, each a row, standing on the boulevard before the
// link; a route that stays on the boulevard reads none.
TEST(RoutingOnAnAtlas, TheRouteReadsTheSignpostOfTheLinkItTakes)
{
    using routing_test::tag;
    routing_test::Extract extract;
    extract.node(1, 0, 0).node(2, 4, 0).node(3, 8, 0).node(4, 6, -2).node(5, 10, -4);
    extract.way(10, {1, 2, 3}, tag("highway", "primary") + tag("name", "Boulevard Charles III"));
    extract.way(11, {2, 4, 5},
                tag("highway", "primary_link") + tag("oneway", "yes") + tag("destination", "Nice;Menton") +
                    tag("destination:ref", "A 8"));
    WayfindFixture fixture("<maxresulttabs>3</maxresulttabs>", extract.xml());
#ifndef ATLAS_BUILDER
    GTEST_SKIP() << "the atlas builder was not built";
#endif
    REQUIRE_WAYFIND_FIXTURE(fixture);
    rtg_qt::RoutingSubsystem& routing = fixture.routing();
    fixture.view().click(QStringLiteral("setDepartureMPV"), pointAt(1, 0.2));
    fixture.view().click(QStringLiteral("computeRouteToMPV"), pointAt(9.5, -3.5));
    fixture.view().click(QStringLiteral("setDepartureMPV"), pointAt(1, 0.2));
    fixture.view().click(QStringLiteral("computeRouteToMPV"), pointAt(7, 0.2));
    auto* toTheLink = const_cast<rtg::Route*>(routing.route(1));
    auto* along = const_cast<rtg::Route*>(routing.route(2));
    ASSERT_NE(toTheLink, nullptr);
    ASSERT_NE(along, nullptr);

    AtlasTree atlas(filedriver::FilePath(fixture.builtAtlas().wstring()));
    atlas.setSheetState(AtlasComposer::SheetOpen);
    tie_engine::driverTtr driver(atlas, true, true);
    tie::base db;
    db.registerDriver(&driver);
    {
        tie_deps::Signpost signposts(atlas, db);
        rtg::RouteEdge edge(toTheLink, 0, 0), manoeuvre;
        std::vector<std::wstring> texts;
        for (const auto& row : toTheLink->nextSignpost(edge, manoeuvre, signposts))
            for (const tie_deps::ASignpost::Element& element : row)
                texts.push_back(element.text);
        EXPECT_EQ(texts, (std::vector<std::wstring>{L"A 8", L"Nice", L"Menton"}));
        EXPECT_TRUE(edge.valid());
        EXPECT_TRUE(manoeuvre.valid());

        rtg::RouteEdge straight(along, 0, 0), none;
        EXPECT_TRUE(along->nextSignpost(straight, none, signposts).empty());
        EXPECT_FALSE(straight.valid());
    }
    db.unRegisterDriver(&driver);
}

// A truck of the default profile (4 m high) does not pass under a bridge of 3.5 m: it takes the
// longer road round, where a car crosses the bridge.
TEST(RoutingOnAnAtlas, ATallTruckGoesRoundALowBridgeThatACarCrosses)
{
    using routing_test::at;
    using routing_test::tag;
    routing_test::Extract extract;
    extract.node(1, 0, 0).node(2, 2, 0).node(3, 4, 0).node(4, 6, 0).node(5, 2, 4).node(6, 4, 4);
    extract.way(10, {1, 2}, tag("highway", "residential") + tag("name", "Quai Ouest"));
    extract.way(11, {2, 3},
                tag("highway", "residential") + tag("bridge", "yes") + tag("maxheight", "3.5") + tag("name", "Pont Bas"));
    extract.way(12, {3, 4}, tag("highway", "residential") + tag("name", "Quai Est"));
    extract.way(13, {2, 5, 6, 3}, tag("highway", "residential") + tag("name", "Chemin Haut"));
    WayfindFixture fixture("<maxresulttabs>3</maxresulttabs>", extract.xml());
#ifndef ATLAS_BUILDER
    GTEST_SKIP() << "the atlas builder was not built";
#endif
    REQUIRE_WAYFIND_FIXTURE(fixture);
    rtg_qt::RoutingSubsystem& routing = fixture.routing();
    fixture.view().click(QStringLiteral("setDepartureMPV"), pointAt(1, 0.2));
    fixture.view().click(QStringLiteral("setDestinationMPV"), pointAt(5, 0.2));

    const unsigned car = routing.findRoute(routing::VehiclesProfile(routing::ARouting::vtCar), L" ");
    const unsigned truck = routing.findRoute(routing::VehiclesProfile(routing::ARouting::vtTruck), L" ");
    EXPECT_TRUE(messages().shown.isEmpty()) << messages().shown.join(QLatin1Char('|')).toStdString();
    ASSERT_NE(routing.route(car), nullptr);
    ASSERT_NE(routing.route(truck), nullptr);
    const std::vector<TmPoint<int>> bridge{at(2, 0), at(4, 0)};
    const std::vector<TmPoint<int>> detour{at(2, 0), at(2, 4), at(4, 4), at(4, 0)};
    const auto byCar = drivenRoads(fixture, *routing.route(car));
    const auto byTruck = drivenRoads(fixture, *routing.route(truck));
    ASSERT_EQ(byCar.size(), 3u);
    ASSERT_EQ(byTruck.size(), 3u);
    EXPECT_EQ(byCar[1], bridge);
    EXPECT_EQ(byTruck[1], detour);
    EXPECT_GT(const_cast<rtg::Route*>(routing.route(truck))->length(),
              const_cast<rtg::Route*>(routing.route(car))->length() + 500);
}
