// Search: a street name and Enter in the search panel's name field, a point of interest and the
// Search! button, and a result double-clicked: the map moves there and highlights it.

#include "tests/journeys/journey.h"
#include "tests/journeys/map_view.h"

#include <gtest/gtest.h>

using namespace orbisk::journeys;

namespace {

const QString kStreet = QStringLiteral("Boulevard Albert 1er");
const QString kPlace = QStringLiteral("Grimaldi Forum");

// Types the text into the value cell of the panel's "Name" row, as a person edits a table cell.
void typeName(Journey& journey, const QString& text)
{
    Screen& screen = journey.screen();
    const Widget table = screen.waitFor(named(QStringLiteral("m_pSearchTableWidget")), QStringLiteral("the search table"));
    const std::optional<Row> row = table.row(QStringLiteral("Name"));
    check(row && row->cells.size() > 1, QStringLiteral("the search table has no \"Name\" row"));
    screen.click(row->cells.at(1).center(), 1, 2);
    screen.key(QStringLiteral("ctrl+a"));
    screen.type(text);
}

// The result tab in front shows the category and the name among its results.
void expectResult(Journey& journey, const QString& category, const QString& name)
{
    Screen& screen = journey.screen();
    const Widget categories = screen.waitFor(
        [&](const Widget& w) {
            if (w.name != QLatin1String("m_pCategoriesTreeWidget"))
                return false;
            return std::any_of(w.rows.begin(), w.rows.end(), [&](const Row& r) { return r.text(0).startsWith(category); });
        },
        QStringLiteral("the category \"%1\" among the results").arg(category));
    const Row row = *std::find_if(categories.rows.begin(), categories.rows.end(),
                                  [&](const Row& r) { return r.text(0).startsWith(category); });
    if (!row.selected)
        screen.click(row.rect.center());
    screen.waitFor([&](const Widget& w) { return w.name == QLatin1String("m_pSearchResultsTreeWidget") && w.row(name); },
                   QStringLiteral("\"%1\" among the results").arg(name));
}

TEST(Journey, Search)
{
    Journey journey(QStringLiteral("search"));
    Screen& screen = journey.screen();
    travel(journey, [&] {
        journey.step(QStringLiteral("start the program on the sample atlas"), [&] { journey.start(); });
        journey.step(QStringLiteral("open the search panel"), [&] {
            screen.clickTab(QStringLiteral("Search"));
            screen.waitFor(named(QStringLiteral("PanelDbsDlg")), QStringLiteral("the search panel"));
        });
        journey.step(QStringLiteral("a street name and Enter in the name field"), "search-enter-crash", Journey::OnFault::stop, [&] {
            typeName(journey, kStreet);
            screen.key(QStringLiteral("Return"));
            expectResult(journey, QStringLiteral("Streets"), kStreet);
        });
        journey.step(QStringLiteral("a point of interest and the Search! button"), [&] {
            typeName(journey, kPlace);
            screen.click(screen.waitFor(named(QStringLiteral("m_searchPushButton")), QStringLiteral("the Search! button")));
            expectResult(journey, QStringLiteral("Points of interest"), kPlace);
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
    });
}

} // namespace
