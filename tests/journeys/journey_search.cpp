// Search: a street name and Enter in the search panel's name field, a point of interest and the
// Search! button, and a result double-clicked: the map moves there and highlights it; a postcode
// of the sample found in the postcode panel and shown on the map; the named points of interest
// nearest to a place clicked on the map.

#include "tests/journeys/journey.h"
#include "tests/journeys/map_view.h"
#include "tests/journeys/panels.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace orbisk::journeys;

namespace {

const QString kStreet = QStringLiteral("Boulevard Albert 1er");
const QString kPlace = QStringLiteral("Grimaldi Forum");
// A street mapped in many pieces: cut at its junctions, on two carriageways. (The sample's "Rue
// Grimaldi" is two results, rightly: one in Monaco, a footway of that name in Roquebrune-Cap-Martin.)
const QString kPiecedStreet = QStringLiteral("Avenue Princesse Grace");
// The postcode of the principality's addresses.
const QString kPostcode = QStringLiteral("98000");
// A name with a space, typed after working on the map: the space bar also holds the map's move tool.
const QString kSpacedStreet = QStringLiteral("Rue Grimaldi");

// Search > Nearest objects... and a click on the map: the named points of interest nearest to
// the place, with their distances; a double-click goes to one and highlights it.
void nearestObjects(Journey& journey)
{
    Screen& screen = journey.screen();
    // The list once the search has finished: every row has its distance.
    const auto results = [&] {
        return screen.waitFor(
            [](const Widget& w) {
                const int distance = int(w.headers.indexOf(QStringLiteral("Distance")));
                return w.name == QLatin1String("m_pSearchResultsTreeWidget") && distance >= 0 && !w.rows.empty() &&
                       std::all_of(w.rows.begin(), w.rows.end(), [&](const Row& r) { return !r.text(distance).isEmpty(); });
            },
            QStringLiteral("the nearest objects"), 90000);
    };
    journey.step(QStringLiteral("Search > Nearest objects... and a click on the map list the named places nearby"), [&] {
        screen.menu({QStringLiteral("Search"), QStringLiteral("Nearest objects...")});
        const Widget map = journey.mapView();
        screen.click(map.centre() + QPoint(map.rect.width() / 4, map.rect.height() / 4));
        const Widget listed = results();
        const int name = int(listed.headers.indexOf(QStringLiteral("Name")));
        const int distance = int(listed.headers.indexOf(QStringLiteral("Distance")));
        for (const Row& row : listed.rows)
            check(!row.text(name).isEmpty() && row.text(name) != QLatin1String("(N/A)") && !row.text(distance).isEmpty(),
                  QStringLiteral("a nearest object without a name or a distance: %1").arg(row.texts.join(QLatin1Char('|'))));
    });
    journey.step(QStringLiteral("double-click a nearest object: the map goes there and highlights it"), [&] {
        const MapPosition before = mapPosition(journey);
        screen.click(results().rows.front().rect.center(), 1, 2);
        check(Screen::waitUntil([&] { return mapPosition(journey).text != before.text; }),
              QStringLiteral("the map did not move: %1").arg(before.text));
        settledPosition(journey);
        const QImage map = journey.settled(journey.mapView().rect);
        // Search results take the colours of their scheme in turn: any of them.
        int shown = 0;
        for (const QRgb colour : {qRgb(0xE6, 0x51, 0x00), qRgb(0x6A, 0x1B, 0x9A), qRgb(0x00, 0x89, 0x7B), qRgb(0xC6, 0x28, 0x28),
                                  qRgb(0x15, 0x65, 0xC0)})
            shown += pixelsNear(map, map.rect().center(), 24, colour, 40);
        journey.keepScreen(QStringLiteral("nearest_object"));
        check(shown > 30, QStringLiteral("no highlight at the centre of the map (%1 pixels of its colours)").arg(shown));
    });
}

// The postcode's row shown on the map, by a double-click and by its context menu: the map moves to
// the postcode's area and marks it.
void postcodeOnMap(Journey& journey)
{
    Screen& screen = journey.screen();
    // The postcode mark's blue, counted over the map.
    const auto marks = [&] {
        const QImage map = journey.settled(journey.mapView().rect);
        return int(share(map, qRgb(0x15, 0x65, 0xC0), 30) * map.width() * map.height());
    };
    const auto postcodeRow = [&] {
        const Widget results = screen.waitFor(named(QStringLiteral("m_pSearchResultsTreeWidget")), QStringLiteral("the results"));
        const std::optional<Row> row = results.row(kPostcode);
        check(bool(row), QStringLiteral("the postcode's row is gone"));
        return *row;
    };
    // The principality's addresses lie around its middle.
    const auto inMonaco = [](const MapPosition& at) { return at.near(43.738, 7.424, 0.02); };
    journey.step(QStringLiteral("double-click the postcode: the map moves to its area and marks it"), [&] {
        // Elsewhere first, as a user who looked around.
        const Widget map = journey.mapView();
        screen.wheel(map.rect.topLeft() + QPoint(20, 20), 4, false);
        const MapPosition before = settledPosition(journey);
        const int unmarked = marks();
        screen.click(postcodeRow().rect.center(), 1, 2);
        check(Screen::waitUntil([&] { return mapPosition(journey).text != before.text; }),
              QStringLiteral("the map did not move: %1").arg(before.text));
        const MapPosition after = settledPosition(journey);
        check(inMonaco(after), QStringLiteral("the map is not at the postcode's area: %1").arg(after.text));
        const int shown = marks();
        journey.keepScreen(QStringLiteral("postcode_shown"));
        check(shown > unmarked + 30, QStringLiteral("no mark of the postcode (%1 pixels of its blue, %2 before)").arg(shown).arg(unmarked));
    });
    journey.step(QStringLiteral("right-click the postcode > Show on map: the map comes back to it"), [&] {
        const Widget map = journey.mapView();
        screen.drag(map.centre(), map.centre() + QPoint(map.rect.width() / 3, map.rect.height() / 3), 2);
        const MapPosition away = settledPosition(journey);
        screen.contextMenu(postcodeRow().rect.center(), {QStringLiteral("Show on map")});
        check(Screen::waitUntil([&] { return mapPosition(journey).text != away.text; }),
              QStringLiteral("the map did not move: %1").arg(away.text));
        const MapPosition after = settledPosition(journey);
        check(inMonaco(after), QStringLiteral("the map is not at the postcode's area: %1").arg(after.text));
    });
}

// ---- Streets of one name in different towns: each row shows its town. ----
// The sample's "Rue Grimaldi" is a street of Monaco and a footway of another town: two rows, each
// naming its own town, so that a user can tell them apart.
void checkRowsShowTheirTowns(Journey& journey, const QString& name)
{
    typeSearchName(journey, name);
    journey.screen().key(QStringLiteral("Return"));
    expectSearchResult(journey, QStringLiteral("Streets"), name);
    const Widget results =
        journey.screen().waitFor(named(QStringLiteral("m_pSearchResultsTreeWidget")), QStringLiteral("the results"));
    const int town = int(results.headers.indexOf(QStringLiteral("Town")));
    check(town >= 0, QStringLiteral("the results show no town: %1").arg(results.headers.join(QLatin1Char(','))));
    QStringList towns;
    for (const Row& row : results.rows)
        if (row.holds(name))
            towns << row.text(town);
    towns.removeDuplicates();
    check(towns.size() >= 2 && !towns.contains(QString()),
          QStringLiteral("the rows of \"%1\" name the towns \"%2\"").arg(name, towns.join(QStringLiteral("\", \""))));
}
// ---- end of the streets' towns ----

TEST(Journey, Search)
{
    Journey journey(QStringLiteral("search"));
    Screen& screen = journey.screen();
    travel(journey, [&] {
        journey.step(QStringLiteral("start the program on the sample atlas"), [&] { journey.start(); });
        journey.step(QStringLiteral("work on the map, then Ctrl+F and a name with a space: the space is text, the map keeps its tool"), [&] {
            const bool moving = moveToolChosen(screen);
            const Widget map = journey.mapView();
            const MapPosition before = mapPosition(journey);
            // A middle drag moves the map and gives it the keyboard.
            screen.drag(map.centre(), map.centre() + QPoint(80, 40), 2);
            check(Screen::waitUntil([&] { return mapPosition(journey).text != before.text; }),
                  QStringLiteral("a middle drag did not move the map: %1").arg(before.text));
            screen.key(QStringLiteral("ctrl+f"));
            screen.waitFor(named(QStringLiteral("PanelDbsDlg")), QStringLiteral("the search panel"));
            screen.type(kSpacedStreet);
            const Match field = [](const Widget& w) { return w.focus && w.is(QStringLiteral("QLineEdit")); };
            check(Screen::waitUntil([&] {
                      const std::optional<Widget> typed = screen.find(field);
                      return typed && typed->text == kSpacedStreet;
                  }),
                  QStringLiteral("the name reads \"%1\", not \"%2\"")
                      .arg(screen.find(field) ? screen.find(field)->text : QStringLiteral("(no field)"), kSpacedStreet));
            check(moveToolChosen(screen) == moving, QStringLiteral("the space changed the map's tool"));
            screen.key(QStringLiteral("Return"));
            expectSearchResult(journey, QStringLiteral("Streets"), kSpacedStreet);
        });
        journey.step(QStringLiteral("Search > Find (Ctrl+F), a name typed at once and Enter"), [&] {
            screen.key(QStringLiteral("ctrl+f"));
            screen.waitFor(named(QStringLiteral("PanelDbsDlg")), QStringLiteral("the search panel"));
            screen.typeInField(kStreet);
            screen.key(QStringLiteral("Return"));
            expectSearchResult(journey, QStringLiteral("Streets"), kStreet);
        });
        journey.step(QStringLiteral("open the search panel"), [&] {
            screen.clickTab(QStringLiteral("Search"));
            screen.waitFor(named(QStringLiteral("PanelDbsDlg")), QStringLiteral("the search panel"));
        });
        journey.step(QStringLiteral("a street name and Enter in the name field"), "search-enter-crash", Journey::OnFault::stop, [&] {
            typeSearchName(journey, kStreet);
            screen.key(QStringLiteral("Return"));
            expectSearchResult(journey, QStringLiteral("Streets"), kStreet);
        });
        journey.step(QStringLiteral("a street mapped in pieces is one result"), [&] {
            typeSearchName(journey, kPiecedStreet);
            screen.key(QStringLiteral("Return"));
            expectSearchResult(journey, QStringLiteral("Streets"), kPiecedStreet);
            const Widget results = screen.waitFor(named(QStringLiteral("m_pSearchResultsTreeWidget")), QStringLiteral("the results"));
            const auto rows = std::count_if(results.rows.begin(), results.rows.end(),
                                            [&](const Row& r) { return r.holds(kPiecedStreet); });
            check(rows == 1, QStringLiteral("\"%1\" is listed %2 times").arg(kPiecedStreet).arg(rows));
        });
        journey.step(QStringLiteral("a name of streets in two towns: each row shows its town"),
                     [&] { checkRowsShowTheirTowns(journey, kSpacedStreet); });
        journey.step(QStringLiteral("a point of interest and the Search! button"), [&] {
            typeSearchName(journey, kPlace);
            screen.click(screen.waitFor(named(QStringLiteral("m_searchPushButton")), QStringLiteral("the Search! button")));
            expectSearchResult(journey, QStringLiteral("Points of interest"), kPlace);
        });
        journey.step(QStringLiteral("double-click a result: the map moves there and highlights it"), [&] {
            const MapPosition before = mapPosition(journey);
            const Widget results = screen.waitFor(named(QStringLiteral("m_pSearchResultsTreeWidget")), QStringLiteral("the results"));
            screen.click(results.row(kPlace)->rect.center(), 1, 2);
            check(Screen::waitUntil([&] { return mapPosition(journey).text != before.text; }),
                  QStringLiteral("the map did not move: %1").arg(before.text));
            const MapPosition after = mapPosition(journey);
            // The forum's entrance on the sample atlas.
            check(after.near(43.7436, 7.4315, 0.003), QStringLiteral("the map is not at the %1: %2").arg(kPlace, after.text));
            const QImage map = journey.settled(journey.mapView().rect);
            check(highlighted(map, map.rect().center(), 24) > 30,
                  QStringLiteral("no highlight at the centre of the map"));
        });
        journey.step(QStringLiteral("a postcode and Find in the postcode panel"), [&] {
            screen.menu({QStringLiteral("Search"), QStringLiteral("Postcode...")});
            screen.click(screen.waitFor(named(QStringLiteral("m_PostcodeLineEdit")), QStringLiteral("the postcode field")));
            screen.type(kPostcode);
            screen.click(screen.waitFor(named(QStringLiteral("m_FindPushButton")), QStringLiteral("the Find button")));
            expectSearchResult(journey, QStringLiteral("Postcode area"), kPostcode);
        });
        postcodeOnMap(journey);
        nearestObjects(journey);
    });
}

} // namespace
