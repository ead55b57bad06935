/*
 * Feeds small interface documents to an ActionHolder and checks what comes out as actions, menus,
 * toolbars and lists of names. The fixture reads the action definitions first and the lists after
 * them, since the lists refer to actions by id. Filled menus are turned into one line of text by a
 * recursive helper, so a whole tree compares as a single string. The last two tests build their
 * own holders, for lists that refer back to each other and for a definition that fails.
 */
#include "app/action.h"
#include "app/action_holder.h"
#include "tests/bss/bss_test_support.h"

#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QWidget>

#include <gtest/gtest.h>

using orbisk::test::FixtureDoc;

namespace {

// The entries are chosen for their edge cases. FILE names an action that doesn't exist and a list,
// LATER, that is defined only after it; BAR has no name of its own; BLANK holds nothing but a
// separator once its unknown action is dropped. DAY and NIGHT share an exclusion group inside an
// action group that has no name.
const char* const kInterface = R"(<cir><user_interface>
  <action_group><name>Map</name>
    <action_define><id>OPEN</id><name>Open</name><description>Opens a map</description>
      <enabled>TRUE</enabled><accel>Ctrl+O</accel></action_define>
    <action_define><id>CLOSE</id><name>Close</name><enabled>true</enabled></action_define>
    <action_define><id>PRINT</id><name>Print</name></action_define>
    <action_define><id>GRID</id><name>Grid</name><toggle>yes</toggle></action_define>
    <action_define><id>LEGEND</id><name>Legend</name><toggle>on</toggle></action_define>
  </action_group>
  <action_group>
    <action_define><id>DAY</id><name>Day</name><exclusion_group>LIGHT</exclusion_group></action_define>
    <action_define><id>NIGHT</id><name>Night</name><exclusion_group>LIGHT</exclusion_group></action_define>
  </action_group>
  <action_list><id>VIEW</id><name>View</name>
    <action_id>GRID</action_id><action_id>LEGEND</action_id></action_list>
  <action_list><id>FILE</id><name>File</name>
    <action_id>SEPARATOR</action_id><default_id>PRINT</default_id><note>passed over</note>
    <action_id>NO_SUCH</action_id><action_id>SEPARATOR</action_id>
    <action_sublist>VIEW</action_sublist><action_sublist>LATER</action_sublist></action_list>
  <action_list><id>BAR</id><action_sublist>FILE</action_sublist><action_id>OPEN</action_id></action_list>
  <action_list><id>BLANK</id><action_id>SEPARATOR</action_id><action_id>NO_SUCH</action_id></action_list>
  <action_list><id>LATER</id><action_id>OPEN</action_id></action_list>
</user_interface></cir>)";

// What a menu shows, one entry per item: "-" for a separator, "text>" + sub-menu for a sub-menu.
QString shown(const QWidget& widget)
{
    QStringList items;
    // A sub-menu without actions ends the recursion and shows as empty brackets, as in "Two>[]". A
    // menu that contained itself would never end here, so the holder has to cut such cycles while
    // filling.
    for (QAction* action : widget.actions()) {
        if (action->isSeparator())
            items << "-";
        else if (action->menu())
            items << action->text() + ">[" + shown(*action->menu()) + "]";
        else
            items << action->objectName();
    }
    return items.join(' ');
}

// Each test gets a freshly read document and holder, so one test may delete or check actions
// without the next one noticing.
class Actions : public testing::Test {
protected:
    Actions() : m_doc(kInterface)
    {
        // The third argument is a folder for images; no definition in this document names one.
        m_holder.readActions(m_doc.get(), &m_parent, "/images/");
        m_holder.readActionLists(m_doc.get());
    }

    FixtureDoc m_doc;
    QWidget m_parent;
    // Declared last and so destroyed first: the holder is gone before m_parent deletes the actions
    // that are still its children.
    app::ActionHolder m_holder;
};

} // namespace

TEST_F(Actions, DefinitionsSetTextStateAndGroup)
{
    const QAction* open = m_holder.action("OPEN");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), "Open");
    EXPECT_EQ(open->statusTip(), "Opens a map");
    EXPECT_EQ(open->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(open->parent(), &m_parent);
    // The set group name is the name of the enclosing action_group, not an exclusion group. The
    // cast is needed because the holder hands out plain QAction pointers.
    EXPECT_EQ(static_cast<const app::Action*>(open)->setGroupName(), "Map");

    // Enabled, checkable and checked are independent: LEGEND is checked from the start although it
    // is disabled, and a missing enabled element leaves an action disabled, as with PRINT.
    const struct {
        const char* id;
        bool enabled, checkable, checked;
    } cases[] = {
        {"OPEN", true, false, false},   {"CLOSE", false, false, false}, // "TRUE" exactly
        {"PRINT", false, false, false}, {"GRID", false, true, false},   // any toggle text
        {"LEGEND", false, true, true},                                  // "on" checks
    };
    for (const auto& c : cases) {
        const QAction* action = m_holder.action(c.id);
        EXPECT_EQ(action->isEnabled(), c.enabled) << c.id;
        EXPECT_EQ(action->isCheckable(), c.checkable) << c.id;
        EXPECT_EQ(action->isChecked(), c.checked) << c.id;
    }
}

TEST_F(Actions, AnActionSendsItsOwnName)
{
    auto* grid = qobject_cast<app::Action*>(m_holder.action("GRID"));
    QStringList heard;
    QObject::connect(grid, &app::Action::triggeredNamed, [&](const QString& name) { heard << "triggered " + name; });
    QObject::connect(grid, &app::Action::toggledNamed,
                     [&](const QString& name, bool on) { heard << "toggled " + name + (on ? " on" : " off"); });
    // GRID has no enabled element and so starts disabled; it is switched on before the trigger.
    grid->setEnabled(true);
    grid->trigger();
    // A checkable action changes its state before it reports the trigger, so the toggle is heard
    // first. GRID starts unchecked, hence "on".
    EXPECT_EQ(heard, QStringList({"toggled GRID on", "triggered GRID"}));
}

TEST_F(Actions, AnExclusionGroupChecksOneAtATime)
{
    // The group is found under the text of the exclusion_group elements; the enclosing
    // action_group plays no part in it.
    auto* group = qobject_cast<app::ActionGroup*>(m_holder.actionGroup("LIGHT"));
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->isExclusive());
    group->setOn("DAY");
    EXPECT_TRUE(m_holder.action("DAY")->isChecked());
    group->setOn("NIGHT");
    EXPECT_TRUE(m_holder.action("NIGHT")->isChecked());
    EXPECT_FALSE(m_holder.action("DAY")->isChecked());
    // An id outside the group changes nothing: NIGHT stays checked instead of the group being
    // cleared.
    group->setOn("NO_SUCH");
    EXPECT_TRUE(m_holder.action("NIGHT")->isChecked());
}

TEST_F(Actions, ListsFillMenusMenuBarsToolbarsAndNameLists)
{
    QMenu menu;
    m_holder.populateActionList("FILE", &menu);
    // An unknown action and a list defined later are passed over.
    EXPECT_EQ(shown(menu), "- PRINT - View>[GRID LEGEND]");
    // Four of the seven entries that name something remain: separator, PRINT, separator and the
    // VIEW sub-list. NO_SUCH and LATER aren't counted, and the note element isn't an entry at all.
    EXPECT_EQ(m_holder.actionListItemsCount("FILE"), 4u);
    // Index 3 is the sub-menu. It shows the list's name, "View", but carries the list's id as its
    // object name.
    EXPECT_EQ(menu.actions().at(3)->menu()->objectName(), "VIEW");

    QMenuBar bar;
    m_holder.populateActionList("BAR", &bar);
    EXPECT_EQ(shown(bar), "File>[- PRINT - View>[GRID LEGEND]] OPEN");

    QToolBar toolBar;
    m_holder.populateActionList("FILE", &toolBar);
    // A toolbar takes the separators and actions but no sub-menus, so FILE loses its View entry
    // here.
    EXPECT_EQ(shown(toolBar), "- PRINT -");
    QWidget plain;
    m_holder.populateActionList("FILE", &plain);
    // A widget that is neither menu, menu bar nor toolbar is left without actions.
    EXPECT_TRUE(plain.actions().isEmpty());

    QStringList names{"kept"};
    m_holder.populateActionList("NO_SUCH", names);
    // An unknown list leaves the caller's names as they were.
    EXPECT_EQ(names, QStringList{"kept"});
    m_holder.populateActionList("FILE", names);
    // A known list replaces the names, so "kept" is gone. Separators appear under their literal
    // id, and sub-lists are left out.
    EXPECT_EQ(names, QStringList({"SEPARATOR", "PRINT", "SEPARATOR"}));
}

TEST_F(Actions, AListOfSeparatorsOnlyIsNotKept)
{
    // Dropping NO_SUCH leaves BLANK with a lone separator, and it has no name either. A list with
    // a name survives in the same state, as SHOWN does further down.
    EXPECT_EQ(m_holder.actionListItemsCount("BLANK"), 0u);
    QMenu menu;
    m_holder.populateActionList("BLANK", &menu);
    EXPECT_TRUE(menu.actions().isEmpty());
}

TEST_F(Actions, TheDefaultActionFiresEvenWhenDisabled)
{
    auto* print = qobject_cast<app::Action*>(m_holder.action("PRINT"));
    ASSERT_FALSE(print->isEnabled());
    QStringList heard;
    QObject::connect(print, &app::Action::triggeredNamed, [&](const QString& name) { heard << name; });
    m_holder.activateDefaultAction("FILE");
    // VIEW has only plain entries, so this call adds nothing to what was heard.
    m_holder.activateDefaultAction("VIEW"); // no default action
    EXPECT_EQ(heard, QStringList{"PRINT"});
    // Firing the action leaves it disabled; a caller can't tell afterwards that it was ever
    // enabled.
    EXPECT_FALSE(print->isEnabled());
}

TEST_F(Actions, ADeletedActionLeavesTheHolder)
{
    // The holder notices the deletion by itself: the lookup gives null, and the entry disappears
    // from FILE, whose two separators remain.
    delete m_holder.action("PRINT");
    EXPECT_EQ(m_holder.action("PRINT"), nullptr);
    QStringList names;
    m_holder.populateActionList("FILE", names);
    EXPECT_EQ(names, QStringList({"SEPARATOR", "SEPARATOR"}));

    delete m_holder.action("DAY");
    qobject_cast<app::ActionGroup*>(m_holder.actionGroup("LIGHT"))->setOn("DAY"); // forgotten: nothing happens
    delete m_holder.actionGroup("LIGHT");
    EXPECT_EQ(m_holder.actionGroup("LIGHT"), nullptr);
}

// Menus of the lists as documents hold them: a list read again may name a list that names it
// (filling a menu still ends); a titled list is a menu that its owner fills when the program runs,
// kept however it is read, and a sub-menu (found by its list's name) wherever another list names it.
TEST(ActionLists, MenusOfListsReadAgainOrFilledAtRunTime)
{
    // In the first case ONE is read as A alone, TWO then refers to it, and the second reading
    // makes ONE hold A and TWO. Filling ONE gives A and the menu Two, where ONE would come round
    // again and is left out: "A Two>[]". In the second case REPORTS has no entries and SHOWN only
    // a separator, yet both appear in CTX because they have names.
    const struct {
        const char* lists;
        const char* list;
        const char* menu;
    } cases[] = {
        {"<action_list><id>ONE</id><name>One</name><action_id>A</action_id></action_list>"
         "<action_list><id>TWO</id><name>Two</name><action_sublist>ONE</action_sublist></action_list>"
         "<action_list><id>ONE</id><name>One</name><action_id>A</action_id><action_sublist>TWO</action_sublist></action_list>",
         "ONE", "A Two>[]"},
        {"<action_list><id>REPORTS</id><name>Reports</name></action_list>"
         "<action_list><id>SHOWN</id><name>Shown</name><action_id>SEPARATOR</action_id></action_list>"
         "<action_list><id>CTX</id><action_id>A</action_id><action_sublist>REPORTS</action_sublist>"
         "<action_sublist>SHOWN</action_sublist></action_list>",
         "CTX", "A Reports>[] Shown>[-]"},
    };
    for (const auto& c : cases) {
        FixtureDoc doc(std::string("<cir><user_interface><action_group>"
                                   "<action_define><id>A</id><name>A</name></action_define></action_group>") +
                       c.lists + "</user_interface></cir>");
        // Parent, holder and menu are made anew for each case, so lists of one document can't leak
        // into the next.
        QWidget parent;
        app::ActionHolder holder;
        holder.readActions(doc.get(), &parent, QString());
        holder.readActionLists(doc.get());
        QMenu menu;
        holder.populateActionList(c.list, &menu);
        EXPECT_EQ(shown(menu), c.menu) << c.list;
        // The search goes through nested menus too, so a sub-menu without an object name is caught
        // at any depth.
        for (QMenu* submenu : menu.findChildren<QMenu*>())
            EXPECT_FALSE(submenu->objectName().isEmpty()) << c.list;
    }
}

TEST(ActionLists, ADefinitionWithoutNameFails)
{
    FixtureDoc doc("<cir><user_interface><action_group>"
                   "<action_define><id>A</id></action_define></action_group></user_interface></cir>");
    QWidget parent;
    app::ActionHolder holder;
    // The missing name ends the whole reading with an exception; the definition isn't skipped the
    // way an unknown entry of a list is.
    EXPECT_EQ(thrown([&] { holder.readActions(doc.get(), &parent, QString()); }), "Velmora exception: Can't read.");
}
