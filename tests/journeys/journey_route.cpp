// Routes: a departure by right-click and "Route to..." at the destination; car, truck and
// pedestrian, the car keeping its own optimisation after the pedestrian's and after a restart; the
// itinerary's rows with street names and towns; a road closed from the itinerary's context menu
// shows on the map and changes the route, and keeps its colour when other routes came and went and
// after a restart; the itinerary printed to PDF; and an old route leaves the map when its tab
// closes.

#include "tests/journeys/journey.h"
#include "tests/journeys/map_view.h"

#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

using namespace orbisk::journeys;

namespace {

// The sample style's main roads: a route's points go on them.
const QRgb kMainRoads[] = {qRgb(0xFC, 0xD0, 0x7A), qRgb(0xF8, 0xEE, 0xA4), qRgb(0xF2, 0xA9, 0x6B)};

// The main-road pixel of the map nearest to the point (screen coordinates).
QPoint onMainRoad(const QImage& map, QPoint mapOrigin, QPoint near)
{
    const QImage rgb = map.convertToFormat(QImage::Format_RGB32);
    const QPoint local = near - mapOrigin;
    for (int radius = 0; radius < 120; radius += 2)
        for (int y = std::max(0, local.y() - radius); y <= std::min(rgb.height() - 1, local.y() + radius); ++y)
            for (int x = std::max(0, local.x() - radius); x <= std::min(rgb.width() - 1, local.x() + radius); ++x)
                for (const QRgb road : kMainRoads)
                    if (pixelsNear(rgb, QPoint(x, y), 1, road, 4) == 9)
                        return mapOrigin + QPoint(x, y);
    throw StepFailed(QStringLiteral("no main road near the point"));
}

// The closed roads' colour of the default settings ("#8E24AA") or its inverse, counted over more
// than a period of the highlights' blinking: the most seen in one picture.
int closedRoadPixels(const Journey& journey, const QRect& area)
{
    int most = 0;
    for (int i = 0; i < 6; ++i) {
        const QImage map = journey.screen().grab().copy(area);
        // Blinking shows the colour and its inverse in turn.
        const double seen = std::max(share(map, qRgb(0x8E, 0x24, 0xAA), 24), share(map, qRgb(0x71, 0xDB, 0x55), 24));
        most = std::max(most, int(seen * map.width() * map.height()));
        QThread::msleep(250);
    }
    return most;
}

// Waits until the point is taken (`taken` holds), answering the question that a point off the
// roads' allowed area raises first, as a user who meant it.
void confirmPoint(const Screen& screen, const QString& what, const std::function<bool()>& taken)
{
    std::optional<Widget> box;
    const auto answered = [&] {
        box = screen.find([](const Widget& w) {
            return w.is(QStringLiteral("QMessageBox")) && w.text.contains(QStringLiteral("restricted area"));
        });
        return box || taken();
    };
    check(Screen::waitUntil(answered, 60000), QStringLiteral("the %1 was not taken").arg(what));
    if (box) {
        screen.press(QStringLiteral("Yes"), box->windowTitle);
        check(Screen::waitUntil(taken, 60000), QStringLiteral("the %1 was not taken after the question").arg(what));
    }
}

// The routing panel lists a point of the user's in the role ("start", "end"), not the home point.
bool pointListed(const Screen& screen, const QString& role)
{
    const std::optional<Widget> list = screen.find(named(QStringLiteral("m_pRoutingPointsTreeWidget")));
    return list && std::any_of(list->rows.begin(), list->rows.end(), [&](const Row& row) {
               return row.text(0) == role && row.text(1) != QLatin1String("<Home point>");
           });
}

// The itinerary in front, once its last row is there.
Widget itinerary(const Screen& screen)
{
    return screen.waitFor(
        [](const Widget& w) {
            return w.name == QLatin1String("m_pRouteItineraryTreeWidget") && w.row(QStringLiteral("Route end"));
        },
        QStringLiteral("the itinerary"), 60000);
}

// The total of a route's itinerary: its last row's distance and time.
QString total(const Widget& itinerary)
{
    const Row end = *itinerary.row(QStringLiteral("Route end"));
    return end.texts.mid(5).join(QLatin1Char(' ')).simplified();
}

QStringList routeTabs(const Screen& screen)
{
    QStringList tabs;
    for (const Widget& bar : screen.findAll(ofClass(QStringLiteral("QTabBar"))))
        for (const Entry& tab : bar.tabs)
            if (tab.text.startsWith(QStringLiteral("Route ")))
                tabs << tab.text;
    return tabs;
}

void chooseVehicle(const Screen& screen, const QString& vehicle)
{
    screen.click(screen.waitFor(named(QStringLiteral("m_pVehicleProfilesComboBox")), QStringLiteral("the vehicle choice")));
    const Widget list = screen.waitFor(
        [&](const Widget& w) { return w.is(QStringLiteral("QComboBoxListView")) && w.row(vehicle); },
        QStringLiteral("the vehicle \"%1\"").arg(vehicle));
    screen.click(list.row(vehicle)->rect.center());
}

// The car chosen in the routing panel shows the optimisation it had at the first start ("fastest",
// the default settings'), open to change.
void expectCarOptimisation(const Screen& screen, const QString& when)
{
    chooseVehicle(screen, QStringLiteral("Defaul Car "));
    const Match modes = named(QStringLiteral("m_pOptimizationModesComboBox"));
    Widget mode;
    Screen::waitUntil([&] {
        mode = screen.waitFor(modes, QStringLiteral("the optimisation choice"));
        return mode.enabled && mode.text == QLatin1String("fastest");
    });
    check(mode.enabled && mode.text == QLatin1String("fastest"),
          QStringLiteral("%1 the car's optimisation reads \"%2\"%3 instead of \"fastest\"")
              .arg(when, mode.text, mode.enabled ? QString() : QStringLiteral(" (disabled)")));
}

// ---- The time of a car route across the sample's towns: what a person would believe. ----
// A text of numbers with units ("8.50 km", "285 m", "1 h 5 min", "< 1 min") in metres or seconds.
double measured(const QString& text)
{
    static const std::pair<QString, double> kUnits[] = {{QStringLiteral("km"), 1000}, {QStringLiteral("m"), 1},
                                                        {QStringLiteral("h"), 3600}, {QStringLiteral("min"), 60},
                                                        {QStringLiteral("s"), 1}};
    double total = 0, number = 0;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool isNumber = false;
        const double value = QString(word).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&isNumber);
        if (isNumber) {
            number = value;
            continue;
        }
        for (const auto& [unit, size] : kUnits)
            if (word == unit)
                total += number * size;
    }
    return total;
}

// The average speed of the itinerary's route end row, km/h: its distance over its total time.
double averageKmh(const Widget& itinerary)
{
    const Row end = *itinerary.row(QStringLiteral("Route end"));
    const auto column = [&](const QString& header) {
        const int found = int(itinerary.headers.indexOf(header));
        check(found >= 0, QStringLiteral("the itinerary has no %1 column").arg(header));
        return end.text(found);
    };
    const double metres = measured(column(QStringLiteral("Distance")));
    const double seconds = measured(column(QStringLiteral("Total time")));
    check(metres > 0 && seconds > 0, QStringLiteral("the route end reads %1").arg(end.texts.join(QLatin1Char(' '))));
    return metres / seconds * 3.6;
}

// The sample's car route runs down the corniche roads from La Turbie through Beausoleil's and
// Roquebrune's streets: town speeds on most of it, no open road's 60 to 90 km/h on average.
void checkBelievableCarTime(const Widget& itinerary)
{
    const double kmh = averageKmh(itinerary);
    check(kmh >= 12 && kmh <= 50,
          QStringLiteral("the car drives at %1 km/h on average: %2").arg(kmh, 0, 'f', 1).arg(total(itinerary)));
}
// ---- end of the car route's time ----

const QString kClosedRoadMark = QStringLiteral("Closed road");

// The place of the closed road kept as a position mark (File > Position marks > Remember map
// position..., Ctrl+B), as a user who wants to look at it again.
void rememberClosedRoad(Journey& journey)
{
    journey.step(QStringLiteral("remember the closed road's place as a position mark"), [&] {
        Screen& screen = journey.screen();
        screen.key(QStringLiteral("ctrl+b"));
        screen.waitFor([](const Widget& w) { return w.window && w.is(QStringLiteral("QInputDialog")); },
                       QStringLiteral("the name of the position mark"));
        screen.typeInField(kClosedRoadMark);
        screen.key(QStringLiteral("Return"));
        screen.waitForNone([](const Widget& w) { return w.window && w.is(QStringLiteral("QInputDialog")); },
                           QStringLiteral("the name of the position mark"));
    });
}

// Back at the closed road after other routes were drawn and gone, and after a restart: it keeps
// the closed roads' colour.
void closedRoadKeepsItsColour(Journey& journey)
{
    Screen& screen = journey.screen();
    const auto expectClosedRoad = [&](const QString& when) {
        const MapPosition before = mapPosition(journey);
        screen.menu({QStringLiteral("File"), QStringLiteral("Position marks"), kClosedRoadMark});
        Screen::waitUntil([&] { return mapPosition(journey).text != before.text; }, 5000);
        settledPosition(journey);
        const Widget view = journey.mapView();
        journey.settled(view.rect);
        const int shown = closedRoadPixels(journey, view.rect);
        journey.keepScreen(QStringLiteral("closed_road_") + when);
        check(shown > 20, QStringLiteral("%1: the closed road is not in its colour (%2 pixels)").arg(when).arg(shown));
    };
    journey.step(QStringLiteral("the closed road keeps its colour after other routes came and went"), [&] {
        expectClosedRoad(QStringLiteral("later"));
    });
    journey.step(QStringLiteral("after a restart the closed road keeps its colour"), [&] {
        journey.quit();
        journey.start();
        expectClosedRoad(QStringLiteral("restarted"));
    });
}

TEST(Journey, Route)
{
    Journey journey(QStringLiteral("route"));
    Screen& screen = journey.screen();
    travel(journey, [&] {
        journey.step(QStringLiteral("start the program on the sample atlas"), [&] { journey.start(); });
        QString carTotal;
        journey.step(QStringLiteral("a departure by right-click and Route to... at the destination"), [&] {
            // The routing panel in front shows the points as they are taken.
            screen.menu({QStringLiteral("Routing"), QStringLiteral("Routing panel")});
            screen.waitFor(named(QStringLiteral("m_pRoutingPointsTreeWidget")), QStringLiteral("the routing panel"));
            const Widget view = journey.mapView();
            const QImage map = journey.settled(view.rect);
            const QPoint from = onMainRoad(map, view.rect.topLeft(), view.rect.topLeft() + QPoint(view.rect.width() / 4, view.rect.height() / 2));
            const QPoint to = onMainRoad(map, view.rect.topLeft(), view.rect.topLeft() + QPoint(view.rect.width() * 3 / 4, view.rect.height() / 2));
            screen.contextMenu(from, {QStringLiteral("Routing"), QStringLiteral("Departure")});
            confirmPoint(screen, QStringLiteral("departure"), [&] { return pointListed(screen, QStringLiteral("start")); });
            screen.contextMenu(to, {QStringLiteral("Routing"), QStringLiteral("Route to...")});
            confirmPoint(screen, QStringLiteral("destination"), [&] { return pointListed(screen, QStringLiteral("end")); });
            const Widget rows = itinerary(screen);
            check(rows.rows.size() > 3, QStringLiteral("the itinerary has %1 rows").arg(rows.rows.size()));
            carTotal = total(rows);
            journey.keepScreen(QStringLiteral("car_route"));
        });
        journey.step(QStringLiteral("the itinerary names the streets"), [&] {
            const Widget rows = itinerary(screen);
            const int column = int(rows.headers.indexOf(QStringLiteral("Name")));
            check(column >= 0, QStringLiteral("the itinerary has no Name column: %1").arg(rows.headers.join(QLatin1Char(','))));
            int named = 0;
            for (const Row& row : rows.rows)
                named += !row.text(column).isEmpty() && row.text(column) != QLatin1String("N/A");
            check(named * 2 >= int(rows.rows.size()) - 2, QStringLiteral("most rows name no street"));
        });
        journey.step(QStringLiteral("the itinerary names the towns"), [&] {
            const Widget rows = itinerary(screen);
            // Every street of the sample atlas lies in a town it names.
            const int column = int(rows.headers.indexOf(QStringLiteral("Town")));
            const int name = int(rows.headers.indexOf(QStringLiteral("Name")));
            int streets = 0;
            int towns = 0;
            for (const Row& row : rows.rows) {
                if (row.text(name).isEmpty() || row.text(name) == QLatin1String("N/A"))
                    continue;
                ++streets;
                towns += column >= 0 && !row.text(column).isEmpty() && row.text(column) != QLatin1String("N/A");
            }
            check(towns * 2 >= streets, QStringLiteral("%1 of %2 street rows name a town").arg(towns).arg(streets));
        });
        journey.step(QStringLiteral("the car's route takes a time a person would believe"),
                     [&] { checkBelievableCarTime(itinerary(screen)); });
        journey.step(QStringLiteral("a truck and a pedestrian"), [&] {
            screen.clickTab(QStringLiteral("Routing"));
            for (const QString& vehicle : {QStringLiteral("Defaul Truck "), QStringLiteral("Defaul Pedestrian ")}) {
                const QStringList before = routeTabs(screen);
                chooseVehicle(screen, vehicle);
                screen.press(QStringLiteral("Find route"));
                check(Screen::waitUntil([&] { return routeTabs(screen) != before; }, 60000),
                      QStringLiteral("no route for the %1").arg(vehicle.trimmed()));
                itinerary(screen);
            }
            check(total(itinerary(screen)) != carTotal, QStringLiteral("the pedestrian's route takes what the car's does: %1").arg(carTotal));
        });
        journey.step(QStringLiteral("back to the car: it keeps its own optimisation, not the pedestrian's"), [&] {
            expectCarOptimisation(screen, QStringLiteral("after the pedestrian's route"));
            // The pedestrian again, for the steps that follow.
            chooseVehicle(screen, QStringLiteral("Defaul Pedestrian "));
        });
        journey.step(QStringLiteral("print the itinerary to PDF: the rows are in the file"), "print-route", Journey::OnFault::goOn, [&] {
            const Widget rows = itinerary(screen);
            const std::filesystem::path pdf = journey.temporary() / "route.pdf";
            screen.click(screen.waitFor(named(QStringLiteral("m_pPrintToolButton")), QStringLiteral("the print button")));
            // The print dialog: the file printer, its file name, Print.
            const Widget dialog = screen.waitFor([](const Widget& w) { return w.window && w.is(QStringLiteral("QPrintDialog")); },
                                                 QStringLiteral("the print dialog"));
            if (const std::optional<Widget> file = screen.find(named(QStringLiteral("filename")))) {
                screen.click(*file, 1, 3);
                screen.key(QStringLiteral("ctrl+a"));
                screen.type(QString::fromStdString(pdf.string()));
            }
            screen.press(QStringLiteral("Print"), dialog.title);
            check(Screen::waitUntil([&] { return std::filesystem::exists(pdf) && std::filesystem::file_size(pdf) > 0; }, 30000),
                  QStringLiteral("no PDF was written"));
            QProcess text;
            text.start(QStringLiteral("pdftotext"), {QString::fromStdString(pdf.string()), QStringLiteral("-")});
            text.waitForFinished();
            const QString printed = QString::fromUtf8(text.readAllStandardOutput());
            const int column = int(rows.headers.indexOf(QStringLiteral("Name")));
            for (const Row& row : rows.rows)
                if (row.text(column) != QLatin1String("N/A") && !row.text(column).isEmpty())
                    check(printed.contains(row.text(column).remove(QStringLiteral(",..."))),
                          QStringLiteral("the PDF lacks the row \"%1\"").arg(row.text(column)));
        });
        QString beforeClosing;
        QStringList closedRow;
        journey.step(QStringLiteral("close a road from the itinerary's context menu"), [&] {
            const Widget rows = itinerary(screen);
            beforeClosing = total(rows);
            const Row middle = rows.rows.at(rows.rows.size() / 2);
            closedRow = middle.texts;
            // A double click shows the row's roads on the map.
            screen.click(middle.rect.center(), 1, 2);
            journey.settled(journey.mapView().rect);
            screen.contextMenu(middle.rect.center(), {QStringLiteral("Close road for routing")});
            screen.waitFor([](const Widget& w) { return w.is(QStringLiteral("QMessageBox")) && w.text.contains(QStringLiteral("Route closed")); },
                           QStringLiteral("the message that the road is closed"));
            screen.press(QStringLiteral("OK"));
        });
        journey.step(QStringLiteral("the closed road shows on the map"), "closed-road-not-shown", Journey::OnFault::goOn, [&] {
            const Widget rows = itinerary(screen);
            const Widget view = journey.mapView();
            // The road before it on the map: its highlight leaves the closed road, which lies at its
            // end. The closed row may have opened its sub-rows when it was shown, so it is found by
            // its texts.
            const auto closed = std::find_if(rows.rows.begin(), rows.rows.end(), [&](const Row& row) { return row.texts == closedRow; });
            check(closed != rows.rows.begin() && closed != rows.rows.end(), QStringLiteral("the closed row is not in the itinerary"));
            const auto before = std::find_if(std::make_reverse_iterator(closed), rows.rows.rend(), [](const Row& row) { return row.depth == 0; });
            check(before != rows.rows.rend(), QStringLiteral("no row before the closed one"));
            screen.click(before->rect.center(), 1, 2);
            journey.settled(view.rect);
            const int shown = closedRoadPixels(journey, view.rect);
            journey.keepScreen(QStringLiteral("closed_road"));
            check(shown > 20, QStringLiteral("the closed road is not drawn (%1 pixels of its colour)").arg(shown));
        });
        rememberClosedRoad(journey);
        journey.step(QStringLiteral("find the route again: it avoids the closed road"), "closed-road-route-unchanged", Journey::OnFault::goOn, [&] {
            screen.press(QStringLiteral("Find route"));
            check(Screen::waitUntil([&] { return total(itinerary(screen)) != beforeClosing; }, 60000),
                  QStringLiteral("the route did not change"));
            journey.keepScreen(QStringLiteral("rerouted"));
        });
        journey.step(QStringLiteral("old routes leave the map when their tabs close"), [&] {
            const Widget view = journey.mapView();
            const QImage with = journey.settled(view.rect);
            while (const std::optional<Widget> close = screen.find(named(QStringLiteral("m_pCloseTabToolButton"))))
                screen.click(*close);
            // The routes' lines go: a good part of the picture changes back to the map under them.
            const QImage without = journey.settled(view.rect);
            const double gone = changedShare(with, without);
            check(gone > 0.01, QStringLiteral("the routes stay on the map after their tabs closed (%1 of the map changed)").arg(gone));
        });
        closedRoadKeepsItsColour(journey);
        journey.step(QStringLiteral("after a restart the car keeps its own optimisation"), [&] {
            screen.menu({QStringLiteral("Routing"), QStringLiteral("Routing panel")});
            expectCarOptimisation(screen, QStringLiteral("after a restart"));
        });
        journey.step(QStringLiteral("quit"), [&] { journey.quit(); });
    });
}

} // namespace
