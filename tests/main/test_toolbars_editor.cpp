// The toolbars editor over "_current_layout": numbering of new toolbars, what OK writes back, and
// the main window's round trip through it.

#include "main/layouts_manager.h"
#include "main/toolbars_editor.h"
#include "tests/main/frame_fixture.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace orbisk::test;

namespace {

// The default layout's toolbars, as "_current_layout".
const std::string kCurrent = [] {
    // The 15 is the length of "_default_layout"; only the id changes, so both layouts hold the
    // same toolbars.
    std::string layout = kDefaultLayout;
    layout.replace(layout.find("_default_layout"), 15, "_current_layout");
    return layout;
}();

// The toolbars tree as "id:title[entry ids]".
QString tree(const QTreeWidget* widget)
{
    // Column 0 of the tree holds the title and column 1 the id. Toolbars are joined by blanks, so
    // cutting the result at blanks works only up to the first title that has one itself, such as
    // "New toolbar".
    QStringList toolbars;
    for (int i = 0; i < widget->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* toolbar = widget->topLevelItem(i);
        QStringList entries;
        for (int e = 0; e < toolbar->childCount(); ++e)
            entries << toolbar->child(e)->text(1);
        toolbars << toolbar->text(1) + ":" + toolbar->text(0) + "[" + entries.join(',') + "]";
    }
    return toolbars.join(' ');
}

// The "dockLayout" elements of "_current_layout" as written, one string.
std::string written(FrameFixture& frame)
{
    // Cuts from the layout's id up to the next closing tag, so other layouts in the settings stay
    // out of the comparison. Without that id the result is empty.
    const std::string text = frame.settingsText();
    const auto begin = text.find("<id>_current_layout</id>");
    const auto end = text.find("</layout>", begin);
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin);
}

// Opens the editor directly on the frame's settings and actions, without the main window's
// customize(), so the tests can click its buttons and look at the document after OK or Cancel.
class Editor : public testing::Test {
protected:
    Editor() : frame(kCurrent, false), editor(&frame.settings(), frame.actionHolder()->actions(), nullptr) {}

    // Declared before the editor, which is built from the frame's settings and actions and so must
    // be created after it and destroyed before it.
    FrameFixture frame;
    tavila::ToolbarsEditor editor;
};

} // namespace

TEST_F(Editor, ShowsTheLayoutsToolbarsAndEveryAction)
{
    EXPECT_EQ(tree(editor.m_pToolbarsTreeWidget),
              "mainToolbar:Main[OPEN,SEPARATOR,PRINT] toolbar2:Zoom[ZOOM_IN] toolbar7:Fleet[VEHICLES]");
    QStringList groups;
    for (int g = 0; g < editor.m_pActionsTreeWidget->topLevelItemCount(); ++g) {
        const QTreeWidgetItem* group = editor.m_pActionsTreeWidget->topLevelItem(g);
        QStringList actions;
        for (int a = 0; a < group->childCount(); ++a)
            actions << group->child(a)->text(0);
        // Actions and groups are sorted before comparing, so this test does not depend on the
        // order in which the editor lists them.
        actions.sort();
        groups << group->text(0) + ":" + actions.join(',');
    }
    groups.sort();
    EXPECT_EQ(groups.join(' '), "Map:Add mark,Cascade,Layouts...,Open map,Print,Zoom in Tracking:Route,Vehicles")
        << "actions without a picture of their own are offered too";
    const QTreeWidgetItem* separator = editor.m_pToolbarsTreeWidget->topLevelItem(0)->child(1);
    EXPECT_EQ(separator->text(0), QString(12, QChar(0x2500))) << "a separator shows as a line";

    editor.m_pAddToolbarPushButton->click();
    const QTreeWidgetItem* added = editor.m_pToolbarsTreeWidget->topLevelItem(3);
    // The new number follows the highest one in use: with toolbar2 and toolbar7 present it is 8,
    // and the gap between them is not filled.
    EXPECT_EQ(added->text(1), "toolbar8");
    EXPECT_EQ(added->text(0), "New toolbar");
    // From here on the editor is only arranged for the screenshot, with a toolbar selected and
    // both groups open.
    editor.m_pToolbarsTreeWidget->setCurrentItem(editor.m_pToolbarsTreeWidget->topLevelItem(2));
    editor.m_pActionsTreeWidget->topLevelItem(0)->setExpanded(true);
    editor.m_pActionsTreeWidget->topLevelItem(1)->setExpanded(true);
    editor.show();
    FrameFixture::screenshot(editor, "toolbars_editor");
}

TEST_F(Editor, AddActionTakesTheSelectedGroupsMissingActionsInOrder)
{
    QTreeWidget* actions = editor.m_pActionsTreeWidget;
    // The group is found by its title, as its place in the tree is not taken for granted.
    QTreeWidgetItem* tracking = nullptr;
    for (int g = 0; g < actions->topLevelItemCount(); ++g)
        if (actions->topLevelItem(g)->text(0) == "Tracking")
            tracking = actions->topLevelItem(g);
    ASSERT_TRUE(tracking);
    QString order;
    // The expected ids are read from the tree before the click, so the check follows whatever
    // order the group has.
    for (int a = 0; a < tracking->childCount(); ++a)
        order += (order.isEmpty() ? "" : ",") + tracking->child(a)->text(1);

    editor.m_pToolbarsTreeWidget->setCurrentItem(editor.m_pToolbarsTreeWidget->topLevelItem(1));
    // Selecting the group stands for all its actions: ZOOM_IN plus the two of Tracking make the
    // three entries expected below.
    tracking->setSelected(true);
    EXPECT_TRUE(editor.m_pAddActionPushButton->isEnabled());
    editor.m_pAddActionPushButton->click();
    EXPECT_EQ(editor.m_pToolbarsTreeWidget->topLevelItem(1)->childCount(), 3);
    EXPECT_EQ(tree(editor.m_pToolbarsTreeWidget).section(' ', 1, 1), "toolbar2:Zoom[ZOOM_IN," + order + "]");
    EXPECT_FALSE(editor.m_pAddActionPushButton->isEnabled()) << "the toolbar has them all now";

    // An entry selected: only removing it makes sense.
    editor.m_pToolbarsTreeWidget->setCurrentItem(editor.m_pToolbarsTreeWidget->topLevelItem(1)->child(0));
    // With an entry and not a toolbar selected, there is no adding a separator.
    EXPECT_FALSE(editor.m_pAddSeparatorPushButton->isEnabled());
    EXPECT_TRUE(editor.m_pRemovePushButton->isEnabled());
}

TEST_F(Editor, OkWritesRenamedAndNewToolbarsAndDropsRemovedEditorToolbars)
{
    QTreeWidget* toolbars = editor.m_pToolbarsTreeWidget;
    toolbars->topLevelItem(0)->setText(0, "Essentials");
    // The two new toolbars become toolbar8 and toolbar9 at positions 3 and 4, so the rename and
    // the separator below go to toolbar9.
    editor.m_pAddToolbarPushButton->click();
    editor.m_pAddToolbarPushButton->click();
    toolbars->topLevelItem(4)->setText(0, "Kept");
    toolbars->setCurrentItem(toolbars->topLevelItem(4));
    editor.m_pAddSeparatorPushButton->click();
    // Remove the two adjacent editor toolbars toolbar2 and toolbar7.
    for (int i = 0; i < 2; ++i) {
        // Position 1 both times: once toolbar2 is gone, toolbar7 moves up from position 2 into its
        // place.
        toolbars->setCurrentItem(toolbars->topLevelItem(1));
        editor.m_pRemovePushButton->click();
    }
    EXPECT_EQ(tree(toolbars),
              "mainToolbar:Essentials[OPEN,SEPARATOR,PRINT] toolbar8:New toolbar[] toolbar9:Kept[SEPARATOR]");
    editor.m_pOkPushButton->click();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    // The renamed toolbar is changed where it stands. The two removed elements leave their line
    // breaks and indents behind, and the new ones follow after them on one line. The new toolbars
    // keep the numbers 8 and 9 although 7 is free again, and one without entries is still written.
    EXPECT_EQ(written(frame),
              "<id>_current_layout</id><fileName>default.dat</fileName><menu_visible>1</menu_visible>\n"
              "    <dockLayout><id>mainToolbar</id><name>Essentials</name><action_id>OPEN</action_id>"
              "<action_id>SEPARATOR</action_id><action_id>PRINT</action_id></dockLayout>\n"
              "    \n    \n  <dockLayout><id>toolbar8</id><name>New toolbar</name></dockLayout>"
              "<dockLayout><id>toolbar9</id><name>Kept</name><action_id>SEPARATOR</action_id></dockLayout>");
}

TEST_F(Editor, RemoveAllKeepsOnlyTheLayoutsOwnToolbars)
{
    // This empties the tree, yet after OK mainToolbar is still in the document with its old name
    // and entries; only the numbered toolbars are dropped.
    editor.m_pRemoveAllPushButton->click();
    EXPECT_EQ(editor.m_pToolbarsTreeWidget->topLevelItemCount(), 0);
    editor.m_pOkPushButton->click();
    const std::string text = written(frame);
    EXPECT_NE(text.find("<dockLayout><id>mainToolbar</id><name>Main</name><action_id>OPEN</action_id>"
                        "<action_id>SEPARATOR</action_id><action_id>PRINT</action_id></dockLayout>"),
              std::string::npos);
    EXPECT_EQ(text.find("toolbar2"), std::string::npos);
    EXPECT_EQ(text.find("toolbar7"), std::string::npos);
}

TEST_F(Editor, CancelLeavesTheDocumentAlone)
{
    // Taken before any click. Removing works on the tree alone, so the text must be the same after
    // Cancel.
    const std::string before = written(frame);
    editor.m_pRemoveAllPushButton->click();
    editor.m_pCancelPushButton->click();
    EXPECT_EQ(editor.result(), QDialog::Rejected);
    EXPECT_EQ(written(frame), before);
}

TEST(ToolbarsEditorRoundTrip, CustomizeRebuildsTheToolbarsFromTheEditedLayout)
{
    // The settings need both layouts here, the default one and the current one the editor works
    // on.
    FrameFixture frame(kDefaultLayout + kCurrent);
    auto& window = frame.window();
    window.resize(720, 520);
    // The editor runs modally: act in it once it is up.
    QTimer::singleShot(0, [] {
        // The timer is set before customize(), which does not return until the dialog closes; the
        // dialog's own event loop then runs this code. Renaming comes before removing, while
        // toolbar7 is still at position 2.
        auto* editor = qobject_cast<tavila::ToolbarsEditor*>(QApplication::activeModalWidget());
        ASSERT_TRUE(editor);
        editor->m_pToolbarsTreeWidget->topLevelItem(2)->setText(0, "Vehicles");
        editor->m_pToolbarsTreeWidget->setCurrentItem(editor->m_pToolbarsTreeWidget->topLevelItem(1));
        editor->m_pRemovePushButton->click();
        editor->m_pOkPushButton->click();
    });
    window.customize();
    QStringList titles;
    // Looks at every toolbar the window owns, so an old one left over from before the rebuild
    // would show up as an extra title.
    for (const QToolBar* toolbar : window.findChildren<QToolBar*>())
        titles << toolbar->objectName() + "=" + toolbar->windowTitle();
    EXPECT_EQ(titles, QStringList({"mainToolbar=Main", "toolbar7=Vehicles"}));
    EXPECT_EQ(window.size(), QSize(720, 520)) << "the state saved before editing comes back";
}
