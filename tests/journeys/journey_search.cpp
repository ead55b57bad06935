// Search: a street name and Enter in the search panel's name field, a point of interest and the
// Search! button, and a result double-clicked: the map moves there and highlights it; a postcode
// of the sample found in the postcode panel.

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

// Whether the map's tool bar shows the move tool chosen.
bool moveToolChosen(const Screen& screen)
{
    const Widget button = screen.waitFor(ofClass(QStringLiteral("QToolButton")) && showing(QStringLiteral("Move with the mouse")),
                                         QStringLiteral("the move tool's button"));
    check(button.checked.has_value(), QStringLiteral("the move tool's button cannot be chosen"));
    return *button.checked;
}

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
    });
}

} // namespace
