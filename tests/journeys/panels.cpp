/*
 * Carries out the panel actions that journeys share, using only clicks, keys and fresh looks at
 * the widget tree. A Widget is a snapshot, so after each action that changes a panel the code
 * looks the widget up again instead of trusting the copy it clicked. Most actions end by waiting
 * for the effect to show, and a missing effect fails the step through check. The bubble reader is
 * the milder one: it returns an empty list when no bubble opens.
 */
#include "tests/journeys/panels.h"

namespace orbisk::journeys {

void typeSearchName(Journey& journey, const QString& text)
{
    Screen& screen = journey.screen();
    const Widget table = screen.waitFor(named(QStringLiteral("m_pSearchTableWidget")), QStringLiteral("the search table"));
    const std::optional<Row> row = table.row(QStringLiteral("Name"));
    // Cell 0 holds the label and cell 1 the value, so a row with a single cell could not be edited
    // below.
    check(row && row->cells.size() > 1, QStringLiteral("the search table has no \"Name\" row"));
    // The double click opens the cell's editor, and ctrl+a selects its old text so that typing
    // replaces it. typeInField needs a focused line editor, which this provides.
    screen.click(row->cells.at(1).center(), 1, 2);
    screen.key(QStringLiteral("ctrl+a"));
    screen.typeInField(text);
}

void expectSearchResult(Journey& journey, const QString& category, const QString& name)
{
    Screen& screen = journey.screen();
    const auto shows = [&] {
        return bool(screen.find([&](const Widget& w) { return w.name == QLatin1String("m_pSearchResultsTreeWidget") && w.row(name); }));
    };
    // Waiting for a matching category first separates a search that found nothing from one that
    // lacks the name. An empty category matches whatever row comes first.
    const Widget categories = screen.waitFor(
        [&](const Widget& w) {
            if (w.name != QLatin1String("m_pCategoriesTreeWidget"))
                return false;
            return std::any_of(w.rows.begin(), w.rows.end(), [&](const Row& r) { return r.text(0).startsWith(category); });
        },
        QStringLiteral("the category \"%1\" among the results").arg(category));
    // The categories in turn until one lists the name; a category lists its results as its row is
    // chosen.
    QStringList tried;
    const auto chooseNext = [&] {
        // The tree is read anew on each call because rows can move as results arrive; the first
        // snapshot serves only if the tree is momentarily not found.
        const std::optional<Widget> now = screen.find(named(QStringLiteral("m_pCategoriesTreeWidget")));
        for (const Row& row : now ? now->rows : categories.rows) {
            const QString label = row.text(0);
            // The selected row is passed over because shows() has just looked at its results.
            // Labels already tried are remembered by text, so each is clicked once at most.
            if (!label.startsWith(category) || row.selected || tried.contains(label))
                continue;
            tried << label;
            screen.click(row.rect.center());
            // Waits for the selection to arrive before the results are judged; if it does not, the
            // outer wait simply goes on.
            Screen::waitUntil([&] {
                const std::optional<Widget> chosen = screen.find(named(QStringLiteral("m_pCategoriesTreeWidget")));
                return chosen && chosen->row(label) && chosen->row(label)->selected;
            });
            return;
        }
    };
    // The condition acts as well as looks: each round tries at most one further category, then
    // checks the results again, within 30 s.
    check(Screen::waitUntil([&] {
        if (shows())
            return true;
        chooseNext();
        return shows();
    }, 30000), QStringLiteral("\"%1\" is not among the results").arg(name));
}

QStringList bubbleNames(Journey& journey, QPoint at)
{
    Screen& screen = journey.screen();
    QStringList names;
    // A click that only brought the window forward is given again.
    std::optional<Widget> first;
    for (int attempt = 0; attempt < 2 && !first; ++attempt) {
        screen.click(at);
        Screen::waitUntil([&] { return bool(first = screen.find(named(QStringLiteral("m_textName")))); });
    }
    if (!first)
        return names;
    names << first->text;
    // "entity 1 of 3": the others come with the next button.
    const std::optional<Widget> count = screen.find(named(QStringLiteral("m_textNum")));
    // The last word is the total: "entity 1 of 3" gives 3, so the loop presses next twice. Without
    // a counter, one name is assumed.
    const int total = count ? count->text.section(QLatin1Char(' '), -1).toInt() : 1;
    for (int i = 1; i < total; ++i) {
        screen.click(*screen.find(named(QStringLiteral("m_buttonNext"))));
        Screen::waitUntil([&] {
            const std::optional<Widget> num = screen.find(named(QStringLiteral("m_textNum")));
            // The space after the number matters: "entity 1 " does not match "entity 10 of 12".
            // Waiting for the counter keeps the previous entity's name from being read twice.
            return num && num->text.startsWith(QStringLiteral("entity %1 ").arg(i + 1));
        });
        if (const std::optional<Widget> name = screen.find(named(QStringLiteral("m_textName"))))
            names << name->text;
    }
    if (const std::optional<Widget> close = screen.find(named(QStringLiteral("m_buttonClose"))))
        screen.click(*close);
    return names;
}

void chooseInCombo(const Screen& screen, const QString& objectName, const QString& entry)
{
    const Widget combo = screen.waitFor(named(objectName), objectName);
    const auto wanted = std::find_if(combo.items.begin(), combo.items.end(), [&](const QString& item) { return item.startsWith(entry); });
    check(wanted != combo.items.end(), QStringLiteral("%1 offers no \"%2\": %3").arg(objectName, entry, combo.items.join(QStringLiteral(", "))));
    // An entry already chosen needs no click, and the list stays closed.
    if (combo.text == *wanted)
        return;
    // The open list searches as the entry is typed; Return takes it.
    screen.click(combo);
    screen.waitFor([](const Widget& w) { return w.window && w.is(QStringLiteral("QComboBoxPrivateContainer")); },
                   QStringLiteral("the list of %1").arg(objectName));
    screen.type(*wanted);
    screen.key(QStringLiteral("Return"));
    check(Screen::waitUntil([&] {
        const std::optional<Widget> now = screen.find(named(objectName));
        return now && now->text == *wanted;
    }), QStringLiteral("%1 did not take \"%2\"").arg(objectName, *wanted));
}

void closeDock(const Screen& screen, const QString& objectName)
{
    const Widget dock = screen.waitFor(named(objectName), QStringLiteral("the dock %1").arg(objectName));
    // Docks share this object name for their close buttons, so the one lying inside this dock's
    // rectangle is taken.
    const std::optional<Widget> close = screen.find([&](const Widget& w) {
        return w.name == QLatin1String("qt_dockwidget_closebutton") && dock.rect.contains(w.rect);
    });
    check(bool(close), QStringLiteral("the dock %1 has no close button").arg(objectName));
    screen.click(*close);
    screen.waitForNone(named(objectName), QStringLiteral("the dock %1").arg(objectName));
}

} // namespace orbisk::journeys
