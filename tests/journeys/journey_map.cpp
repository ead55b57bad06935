// The map: moved with a middle drag, zoomed with the wheel and a drawn rectangle, moved with a
// left drag after choosing the move tool, as the Help page says; the whole map, the overview's
// layers, a second window,
// and after a restart the window, the docks and the view as the user left them.

#include "tests/journeys/journey.h"
#include "tests/journeys/panels.h"
#include "tests/journeys/map_view.h"
#include "tests/support/test_support.h"

#include <QThread>

#include <gtest/gtest.h>

using namespace orbisk::journeys;

namespace {

// A drag of the map by (right, down) pixels moves its centre west and north.
void expectDragged(const MapPosition& before, const MapPosition& after, const QString& how)
{
    check(after.valid && before.valid, QStringLiteral("no position in the title: %1").arg(after.text));
    check(after.scale == before.scale, QStringLiteral("%1 changed the scale: %2 -> %3").arg(how, before.text, after.text));
    check(after.longitude < before.longitude && after.latitude > before.latitude,
          QStringLiteral("%1 did not move the map with the mouse: %2 -> %3").arg(how, before.text, after.text));
}

// The positions of the map windows, each from its title.
std::vector<MapPosition> mapWindows(const Screen& screen)
{
    std::vector<MapPosition> windows;
    for (const Widget& w : screen.findAll(ofClass(QStringLiteral("QMdiSubWindow"))))
        windows.push_back(mapPosition(w.title));
    std::sort(windows.begin(), windows.end(), [](const MapPosition& a, const MapPosition& b) { return a.text < b.text; });
    return windows;
}

// The view once it has moved and settled; the view as it is when it does not move in the time a
// person gives a busy program to redraw.
MapPosition waitForMove(Journey& journey, const MapPosition& before)
{
    Screen::waitUntil([&] { return mapPosition(journey).text != before.text; }, 30000);
    return settledPosition(journey);
}

// Space held as a person holds it for a drag, past the keyboard's repeat delay (the display
// repeats keys): the map keeps the move tool for as long as it is down, then gives the chosen one
// back.
void spaceDrag(Journey& journey, QPoint centre, QPoint shift)
{
    journey.step(QStringLiteral("with the zoom tool, Space held down past the repeat delay and a left drag move the map"), [&] {
        Screen& screen = journey.screen();
        screen.menu({QStringLiteral("Map"), QStringLiteral("Zoom with the mouse")});
        check(Screen::waitUntil([&] { return !moveToolChosen(screen); }, 5000), QStringLiteral("the zoom tool is not chosen"));
        const MapPosition before = settledPosition(journey);
        // The key goes up whatever the step meets, or it would stay down for the steps after.
        struct Space {
            const Screen& screen;
            bool down = false;
            void press(bool on)
            {
                screen.display().xdotool({on ? QStringLiteral("keydown") : QStringLiteral("keyup"), QStringLiteral("space")});
                down = on;
            }
            ~Space()
            {
                if (down)
                    press(false);
            }
        } space{screen};
        space.press(true);
        check(Screen::waitUntil([&] { return moveToolChosen(screen); }, 5000), QStringLiteral("Space did not choose the move tool"));
        // The key stays down well past the 660 ms after which the display repeats it.
        QThread::msleep(1500);
        check(moveToolChosen(screen), QStringLiteral("held past the repeat delay, Space lost the move tool"));
        screen.drag(centre - shift / 2, centre + shift / 2, 1);
        expectDragged(before, waitForMove(journey, before), QStringLiteral("a left drag with Space held"));
        space.press(false);
        check(Screen::waitUntil([&] { return !moveToolChosen(screen); }, 5000),
              QStringLiteral("the zoom tool did not come back when Space was let go"));
    });
}

TEST(Journey, Map)
{
    Journey journey(QStringLiteral("map"));
    Screen& screen = journey.screen();
    travel(journey, [&] {
        journey.step(QStringLiteral("start the program on the sample atlas"), [&] { journey.start(); });
        const QPoint centre = journey.mapView().centre();
        const QPoint shift(120, 70);
        journey.step(QStringLiteral("a middle drag moves the map"), [&] {
            const MapPosition before = settledPosition(journey);
            screen.drag(centre - shift / 2, centre + shift / 2, 2);
            expectDragged(before, waitForMove(journey, before), QStringLiteral("a middle drag"));
        });
        journey.step(QStringLiteral("the wheel zooms about the pointer"), [&] {
            const MapPosition before = settledPosition(journey);
            // Up and to the right of the centre: zooming in about it moves the centre north-east.
            screen.wheel(centre + QPoint(150, -80), 2, true);
            const MapPosition after = waitForMove(journey, before);
            check(after.scale < before.scale, QStringLiteral("the wheel did not zoom in: %1 -> %2").arg(before.text, after.text));
            check(after.longitude > before.longitude && after.latitude > before.latitude,
                  QStringLiteral("the zoom was not about the pointer: %1 -> %2").arg(before.text, after.text));
            screen.wheel(centre + QPoint(150, -80), 2, false);
            const MapPosition back = waitForMove(journey, after);
            check(back.scale > after.scale, QStringLiteral("the wheel did not zoom out: %1 -> %2").arg(after.text, back.text));
        });
        journey.step(QStringLiteral("as the Help page says, a left drag draws a rectangle and a click inside it shows it"), [&] {
            const MapPosition before = settledPosition(journey);
            // Up and to the right of the centre: the view goes there, closer.
            const QPoint corner = centre + QPoint(40, -100);
            screen.drag(corner, corner + shift, 1);
            // A pause, so that the click is not taken for the second of a double click.
            QThread::msleep(300);
            screen.click(corner + shift / 2);
            const MapPosition after = waitForMove(journey, before);
            check(after.scale < before.scale / 2, QStringLiteral("the rectangle was not shown: %1 -> %2").arg(before.text, after.text));
            check(after.longitude > before.longitude && after.latitude > before.latitude,
                  QStringLiteral("the view is not where the rectangle was: %1 -> %2").arg(before.text, after.text));
            journey.keepScreen(QStringLiteral("zoomed_to_rectangle"));
            screen.menu({QStringLiteral("Map"), QStringLiteral("Zoom out")});
            waitForMove(journey, after);
        });
        journey.step(QStringLiteral("with Map > Move with the mouse, a left drag moves the map"), [&] {
            screen.menu({QStringLiteral("Map"), QStringLiteral("Move with the mouse")});
            const MapPosition before = settledPosition(journey);
            screen.drag(centre - shift / 2, centre + shift / 2, 1);
            expectDragged(before, waitForMove(journey, before), QStringLiteral("a left drag"));
        });
        spaceDrag(journey, centre, shift);
        journey.step(QStringLiteral("Map > Whole map shows the whole atlas"), [&] {
            screen.wheel(centre, 4, true);
            const MapPosition zoomed = waitForMove(journey, mapPosition(journey));
            screen.menu({QStringLiteral("Map"), QStringLiteral("Whole map")});
            const MapPosition whole = waitForMove(journey, zoomed);
            check(whole.scale > zoomed.scale, QStringLiteral("the whole map is not smaller: %1").arg(whole.text));
            // The sample atlas spans 7.349-7.491 E and 43.715-43.770 N: its middle is in the middle
            // of the view, and the whole atlas shows, with sea to its south-east.
            check(whole.near(43.7424, 7.4200, 0.004),
                  QStringLiteral("the view is not on the atlas's middle 43.7424 N, 7.4200 E: %1").arg(whole.text));
            const QImage map = journey.settled(journey.mapView().rect);
            check(share(map, kSea) > 0.05, QStringLiteral("the whole map shows no sea"));
            journey.keepScreen(QStringLiteral("whole_map"));
        });
        journey.step(QStringLiteral("the overview's Select layers lists every layer of the atlas"), [&] {
            // The layers the sample atlas's map document names.
            const std::string document = orbisk::test::readFile(std::filesystem::path(ORBISK_SAMPLE_ATLAS) / "style" / "map.xml");
            int layers = 0;
            for (std::size_t at = document.find("<category "); at != std::string::npos; at = document.find("<category ", at + 1))
                ++layers;
            screen.clickTab(QStringLiteral("Overview"));
            screen.press(QStringLiteral("Select layers"));
            const Widget list = screen.waitFor(named(QStringLiteral("m_layerBrowser")), QStringLiteral("the layers dialog"));
            journey.keepScreen(QStringLiteral("select_layers"));
            check(int(list.rows.size()) == layers,
                  QStringLiteral("the dialog lists %1 of the atlas's %2 layers").arg(list.rows.size()).arg(layers));
            check(bool(list.row(QStringLiteral("roads"))), QStringLiteral("the dialog does not list the roads"));
            screen.press(QStringLiteral("Cancel"), QStringLiteral("Select Layers"));
            screen.waitForNone(named(QStringLiteral("m_layerBrowser")), QStringLiteral("the layers dialog"));
        });
        journey.step(QStringLiteral("a second window on the map"), [&] {
            screen.menu({QStringLiteral("Map"), QStringLiteral("New map window")});
            check(Screen::waitUntil([&] { return screen.findAll(ofClass(QStringLiteral("WidgetView"))).size() == 2; }),
                  QStringLiteral("no second map window"));
            // Side by side, each shows the map.
            screen.menu({QStringLiteral("Window"), QStringLiteral("Tile")});
            std::vector<Widget> tiled;
            check(Screen::waitUntil([&] {
                tiled = screen.findAll(ofClass(QStringLiteral("WidgetView")));
                return tiled.size() == 2 && !tiled[0].rect.intersects(tiled[1].rect);
            }), QStringLiteral("the map windows are not side by side"));
            for (const Widget& view : tiled)
                check(colours(journey.settled(view.rect)) > 200, QStringLiteral("a map window shows no map"));
        });
        QRect window;
        std::vector<MapPosition> views;
        journey.step(QStringLiteral("close the output dock and quit"), [&] {
            closeDock(screen, QStringLiteral("outputDock"));
            // The user puts the window elsewhere by its title bar.
            const QRect placed = journey.mainWindow().rect;
            const QPoint titleBar(placed.center().x(), placed.top() - 8);
            screen.drag(titleBar, titleBar + QPoint(-160, -70));
            check(Screen::waitUntil([&] { return journey.mainWindow().rect.topLeft() == placed.topLeft() + QPoint(-160, -70); }),
                  QStringLiteral("the window did not follow its title bar"));
            window = journey.mainWindow().rect;
            views = mapWindows(screen);
            journey.quit();
        });
        journey.step(QStringLiteral("restart: the window where it was"), "frame-creep", Journey::OnFault::goOn, [&] {
            journey.start();
            // The window manager places the window as it maps it.
            QRect again;
            Screen::waitUntil([&] { return (again = journey.mainWindow().rect) == window; });
            check(again == window, QStringLiteral("the window moved or changed its size: %1,%2 %3x%4 -> %5,%6 %7x%8")
                                       .arg(window.x()).arg(window.y()).arg(window.width()).arg(window.height())
                                       .arg(again.x()).arg(again.y()).arg(again.width()).arg(again.height()));
        });
        journey.step(QStringLiteral("restart: the closed dock stays closed"), [&] {
            check(!screen.find(named(QStringLiteral("outputDock"))), QStringLiteral("the output dock is open again"));
        });
        journey.step(QStringLiteral("restart: the view comes back"), [&] {
            const auto cameBack = [&](const std::vector<MapPosition>& again) {
                if (again.size() != views.size())
                    return false;
                for (std::size_t i = 0; i < views.size(); ++i)
                    if (!again[i].near(views[i].latitude, views[i].longitude, 0.0005) ||
                        std::abs(again[i].scale - views[i].scale) > views[i].scale * 0.03)
                        return false;
                return true;
            };
            std::vector<MapPosition> again;
            Screen::waitUntil([&] { return cameBack(again = mapWindows(screen)); }, 30000);
            check(again.size() == views.size(), QStringLiteral("%1 map windows came back of %2").arg(again.size()).arg(views.size()));
            for (std::size_t i = 0; i < views.size(); ++i)
                check(again[i].near(views[i].latitude, views[i].longitude, 0.0005) &&
                          std::abs(again[i].scale - views[i].scale) <= views[i].scale * 0.03,
                      QStringLiteral("the view did not come back: %1 -> %2").arg(views[i].text, again[i].text));
        });
        journey.step(QStringLiteral("quit again"), [&] { journey.quit(); });
    });
}

} // namespace
