// Pushpins: added through the map's context menu, renamed in the object list, deleted through the
// context menu, and after a restart what is left is what the user left.

#include "tests/journeys/journey.h"
#include "tests/journeys/panels.h"

#include <gtest/gtest.h>

using namespace orbisk::journeys;

namespace {

// Adds a pushpin at the point through the map's context menu and its dialog.
void addPushpin(Journey& journey, QPoint at, const QString& name)
{
    Screen& screen = journey.screen();
    screen.contextMenu(at, {QStringLiteral("Add pushpin...")});
    // The field is looked up by its object name, so the dialog has to be up before anything is
    // typed.
    const Widget field = screen.waitFor(named(QStringLiteral("m_nameLineEdit")), QStringLiteral("the pushpin's name field"));
    // The typing below names no target and goes wherever the keyboard is, so a field without focus
    // is clicked first.
    if (!field.focus)
        screen.click(field);
    screen.type(name);
    screen.press(QStringLiteral("OK"), QStringLiteral("Pushpin"));
    // Returning only once the dialog is gone lets the caller's next right-click land on the map
    // instead of on a window still in front of it.
    screen.waitForNone(named(QStringLiteral("TavilaPushpinDlg")), QStringLiteral("the pushpin dialog"));
}

// The pushpins that the object list shows (Objects > User objects, the kind "Pushpins"), by name or
// as the list shows them, from top to bottom.
QStringList listedPushpins(Journey& journey, bool byName = true)
{
    Screen& screen = journey.screen();
    // The menu is used only when the tree is not on screen yet, so this function can be called
    // again and again, also from inside a polling loop.
    if (!screen.find(named(QStringLiteral("m_pUserObjectsGroupsTreeWidget"))))
        screen.menu({QStringLiteral("Objects"), QStringLiteral("User objects")});
    // Both the tree and its "Pushpins" row are waited for, because the row is dereferenced below
    // without a test.
    const Widget kinds = screen.waitFor(
        [](const Widget& w) { return w.name == QLatin1String("m_pUserObjectsGroupsTreeWidget") && w.row(QStringLiteral("Pushpins")); },
        QStringLiteral("the kind \"Pushpins\" in the object list"));
    const Row pushpins = *kinds.row(QStringLiteral("Pushpins"));
    // The second tree is read for the selected kind; a kind that is already selected is not
    // clicked again.
    if (!pushpins.selected)
        screen.click(pushpins.rect.center());
    QStringList names;
    const Widget list = screen.waitFor(named(QStringLiteral("m_pUserObjectsTreeWidget")), QStringLiteral("the list of pushpins"));
    for (const Row& row : list.rows)
        names << row.text(0);
    // Sorting makes a comparison independent of the order of the rows; callers that test the order
    // itself pass false.
    if (byName)
        names.sort();
    return names;
}

// Each step builds on the one before: "Second pin" and "Harbour pin" are added, "Harbour pin"
// becomes "Quay pin", "Second pin" is deleted, and "Quay pin" alone has to survive the restart.
TEST(Journey, Pushpin)
{
    Journey journey(QStringLiteral("pushpin"));
    Screen& screen = journey.screen();
    travel(journey, [&] {
        journey.step(QStringLiteral("start the program on the sample atlas"), [&] { journey.start(); });
        const QPoint centre = journey.mapView().centre();
        // Screen points, taken once and used to the end: the first lies left of and below the
        // centre, the second right of and above it, 200 pixels apart across. They meet their
        // pushpins only while the map stays where it is, also over the restart.
        const QPoint first = centre + QPoint(-90, 30);
        const QPoint second = centre + QPoint(110, -40);
        journey.step(QStringLiteral("right-click > Add pushpin: two pushpins on the map"), [&] {
            // The later one first by name: the list shows them sorted, not in the order they came.
            addPushpin(journey, second, QStringLiteral("Second pin"));
            addPushpin(journey, first, QStringLiteral("Harbour pin"));
            const QStringList shown = bubbleNames(journey, first);
            check(shown.contains(QStringLiteral("Harbour pin")), QStringLiteral("the bubble at the pushpin shows: %1").arg(shown.join(QStringLiteral(", "))));
            check(listedPushpins(journey) == QStringList({QStringLiteral("Harbour pin"), QStringLiteral("Second pin")}),
                  QStringLiteral("the object list shows: %1").arg(listedPushpins(journey).join(QStringLiteral(", "))));
        });
        journey.step(QStringLiteral("the object list shows the pushpins sorted by name"), [&] {
            // Unsorted here: in the order of adding, the list would read "Second pin", "Harbour
            // pin" and the check would fail.
            const QStringList shown = listedPushpins(journey, false);
            check(shown == QStringList({QStringLiteral("Harbour pin"), QStringLiteral("Second pin")}),
                  QStringLiteral("the object list shows, from top to bottom: %1").arg(shown.join(QStringLiteral(", "))));
        });
        journey.step(QStringLiteral("rename a pushpin in the object list"), [&] {
            const Widget list = screen.waitFor(named(QStringLiteral("m_pUserObjectsTreeWidget")), QStringLiteral("the list of pushpins"));
            const std::optional<Row> row = list.row(QStringLiteral("Harbour pin"));
            check(bool(row), QStringLiteral("\"Harbour pin\" is not listed"));
            // The double-click goes to the name's own cell and opens it for editing.
            screen.click(row->cells.at(0).center(), 1, 2);
            // Selecting the old text makes the typing replace it; otherwise the new name would be
            // mixed with "Harbour pin".
            screen.key(QStringLiteral("ctrl+a"));
            screen.type(QStringLiteral("Quay pin"));
            screen.key(QStringLiteral("Return"));
            check(Screen::waitUntil([&] { return listedPushpins(journey).contains(QStringLiteral("Quay pin")); }, 5000),
                  QStringLiteral("the list shows: %1").arg(listedPushpins(journey).join(QStringLiteral(", "))));
            // The same point is asked again, so the new name has to reach the pushpin on the map
            // as well as the list.
            const QStringList shown = bubbleNames(journey, first);
            check(shown.contains(QStringLiteral("Quay pin")), QStringLiteral("the bubble at the pushpin shows: %1").arg(shown.join(QStringLiteral(", "))));
        });
        journey.step(QStringLiteral("right-click a pushpin > Delete"), [&] {
            screen.contextMenu(second, {QStringLiteral("Delete")});
            // Until the pin leaves the object list a question may come up: it is answered Yes.
            QStringList listed;
            check(Screen::waitUntil([&] {
                // This looks once without waiting, so a delete that asks nothing passes straight
                // on to reading the list.
                if (screen.find([](const Widget& w) { return w.window && w.is(QStringLiteral("QMessageBox")); }))
                    screen.press(QStringLiteral("Yes"));
                // The last reading is kept outside the lambda for the exact comparison after the
                // wait.
                listed = listedPushpins(journey);
                return !listed.contains(QStringLiteral("Second pin"));
            }, 20000), QStringLiteral("the deleted pushpin stays in the object list: %1").arg(listed.join(QStringLiteral(", "))));
            // Equality also catches a delete that took the renamed pushpin along or left another
            // entry behind.
            check(listed == QStringList{QStringLiteral("Quay pin")},
                  QStringLiteral("after the delete the list shows: %1").arg(listed.join(QStringLiteral(", "))));
            const QStringList shown = bubbleNames(journey, second);
            check(!shown.contains(QStringLiteral("Second pin")), QStringLiteral("the deleted pushpin is still on the map"));
        });
        journey.step(QStringLiteral("quit and restart: what is left is what the user left"), [&] {
            journey.quit();
            journey.start();
            // The one name expected covers three things: the rename was kept, the deleted pushpin
            // did not return, and nothing is listed twice.
            check(listedPushpins(journey) == QStringList{QStringLiteral("Quay pin")},
                  QStringLiteral("after the restart the list shows: %1").arg(listedPushpins(journey).join(QStringLiteral(", "))));
        });
        // Only the quit follows, and it does not depend on what the bubble shows.
        journey.step(QStringLiteral("after the restart a click on the pushpin names it"), "pushpin-bubble-after-restart",
                     Journey::OnFault::goOn, [&] {
            const QStringList shown = bubbleNames(journey, first);
            check(shown.contains(QStringLiteral("Quay pin")), QStringLiteral("the bubble at the pushpin shows: %1").arg(shown.join(QStringLiteral(", "))));
        });
        journey.step(QStringLiteral("quit"), [&] { journey.quit(); });
    });
}

} // namespace
