// The subsystems' dialogs as tabs of the two docks: order from the remembered layout text,
// output groups, hiding, destruction, maximizing.

#include "tests/main/frame_fixture.h"

#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orbisk::test;

namespace {

// Joins the tab texts from left to right, as "Ex,Why"; without tabs the result is empty.
QString tabs(const QTabWidget* tabWidget)
{
    QStringList texts;
    for (int i = 0; i < tabWidget->count(); ++i)
        texts << tabWidget->tabText(i);
    return texts.join(',');
}

} // namespace

// A layout record reads [subsystem,dialog,visible]. Here A's dialog starts hidden and B's shown,
// and the records also fix the order of the tabs.
TEST(DialogDocks, RememberedLayoutOrdersAndHidesInputTabs)
{
    FrameFixture frame;
    auto* keeper = frame.subsystems();
    keeper->applyInputDialogsLayout("[A,x,0],[B,y,1]");
    // The dialogs are declared after the frame and so destroyed before it. The other way round,
    // the window would still be their parent and would delete widgets that live on the stack.
    QWidget x, y, z;
    keeper->newInputDialog("A", "Ex", "x", &x);
    keeper->newInputDialog("B", "Why", "y", &y);
    EXPECT_EQ(tabs(frame.window().inputTabWidget()), "Why");
    QMenu* showHide = frame.window().menuBar()->findChild<QMenu*>("showHideMenu");
    // The circuit document gives this menu just "Cascade"; the entries checked below are put in
    // when the menu is about to show, so the signal is sent by hand. Main, Zoom and Fleet are the
    // toolbar names of kDefaultLayout.
    emit showHide->aboutToShow();
    EXPECT_EQ(menuEntries(*showHide), "Input Windows | Output Windows | - | Main | Zoom | Fleet | - | Ex | Why*");

    keeper->newInputDialog("C", "Zed", "z", &z);
    EXPECT_EQ(tabs(frame.window().inputTabWidget()), "Why,Zed") << "a dialog no text names comes last";

    // The index counts records, not tabs: 0 is the hidden Ex, although Why is the first tab at
    // this point. Switching also writes the layout text, with the new dialog C added at its end.
    keeper->switchInputDialogVisible(0);
    EXPECT_EQ(tabs(frame.window().inputTabWidget()), "Ex,Why,Zed");
    EXPECT_NE(frame.settingsText().find("<inputdialogslayout>[A,x,1],[B,y,1],[C,z,1]</inputdialogslayout>"),
              std::string::npos);
}

TEST(DialogDocks, SwitchingWritesPlaceholdersTooAndIgnoresRecordsWithoutDialog)
{
    FrameFixture frame;
    auto* keeper = frame.subsystems();
    // Blanks around the fields are dropped and "junk" is skipped, which leaves the records A, GONE
    // and B at the indexes 0, 1 and 2.
    keeper->applyInputDialogsLayout("[ A , x ,1],[GONE,old,1] , junk [B,y,one]");
    QWidget y;
    keeper->newInputDialog("B", "Why", "y", &y);
    EXPECT_EQ(tabs(frame.window().inputTabWidget()), "") << "\"one\" is no 1";
    keeper->switchInputDialogVisible(0); // a placeholder: nothing happens
    keeper->switchInputDialogVisible(7);
    // Neither the placeholder nor the index past the end may cause a write.
    EXPECT_EQ(frame.settingsText().find("inputdialogslayout"), std::string::npos);
    keeper->switchInputDialogVisible(2);
    EXPECT_EQ(tabs(frame.window().inputTabWidget()), "Why");
    EXPECT_NE(frame.settingsText().find("[A,x,1],[GONE,old,1],[B,y,1]"), std::string::npos);
}

// A new tab goes behind the last one of its own subsystem with the same or a lower group number.
// "other" has group 1 but belongs to T, so it stays behind all tabs of S.
TEST(DialogDocks, OutputDialogsStandByGroupWithinTheirSubsystem)
{
    FrameFixture frame;
    auto* keeper = frame.subsystems();
    QWidget two, one, three, other, same;
    keeper->newOutputDialog("S", "two", 2, &two);
    keeper->newOutputDialog("S", "one", 1, &one);
    keeper->newOutputDialog("S", "three", 3, &three);
    keeper->newOutputDialog("T", "other", 1, &other);
    keeper->newOutputDialog("S", "same", 2, &same);
    const QTabWidget* output = frame.window().outputTabWidget();
    EXPECT_EQ(tabs(output), "one,two,same,three,other");
    EXPECT_EQ(output->currentIndex(), 2) << "the new tab is current";

    keeper->hideOutputDialog("S", "two");
    EXPECT_EQ(tabs(output), "one,same,three,other");
    // Showing again places the dialog like a new one: "two" lands behind "same", its equal in
    // group 2, and does not get its old place back.
    keeper->showOutputDialog("S", "two");
    EXPECT_EQ(tabs(output), "one,same,two,three,other") << "back among its group, not at the end";

    EXPECT_TRUE(keeper->activateOutputDialog("ANY", "other")) << "the text alone names the tab";
    EXPECT_EQ(output->currentIndex(), 4);
    EXPECT_FALSE(keeper->activateOutputDialog("S", "none"));
}

TEST(DialogDocks, DestroyedDialogLosesItsTabAndComesBackWhereTheTextSays)
{
    FrameFixture frame;
    auto* keeper = frame.subsystems();
    keeper->applyInputDialogsLayout("[A,x,1],[B,y,1]");
    QWidget y;
    // On the heap, because the test deletes it while the frame is still alive.
    auto* x = new QWidget;
    keeper->newInputDialog("A", "Ex", "x", x);
    keeper->newInputDialog("B", "Why", "y", &y);
    auto* results = new QWidget;
    keeper->newOutputDialog("S", "Results", 1, results);
    delete x;
    delete results;
    EXPECT_EQ(tabs(frame.window().inputTabWidget()), "Why");
    EXPECT_EQ(tabs(frame.window().outputTabWidget()), "");
    EXPECT_TRUE(frame.window().outputDock()->isHidden());
    // The entry of the deleted dialog is gone from the list, but the layout text still names A
    // before B, which is why its successor below gets the first tab.
    ASSERT_EQ(keeper->m_inputDialogs.size(), 1);

    QWidget again;
    keeper->newInputDialog("A", "Ex", "x", &again);
    EXPECT_EQ(tabs(frame.window().inputTabWidget()), "Ex,Why");
}

TEST(DialogDocks, MaximizedDialogFillsTheDockAndComesBackToItsTab)
{
    FrameFixture frame;
    auto* keeper = frame.subsystems();
    QWidget x, y;
    keeper->newInputDialog("A", "Ex", "x", &x);
    keeper->newInputDialog("B", "Why", "y", &y);
    auto* dock = frame.window().inputDock();
    // The dialog's id alone picks the dialog; the subsystem given here does not exist.
    keeper->maximizeInputDialog("whatever", "x");
    EXPECT_EQ(dock->widget(), &x);
    EXPECT_EQ(tabs(frame.window().inputTabWidget()), "Why");
    keeper->activateInputDialog("B", "y"); // tabs are still addressed while maximized
    keeper->restoreInputDialog();
    EXPECT_EQ(dock->widget(), frame.window().inputTabWidget());
    EXPECT_EQ(tabs(frame.window().inputTabWidget()), "Ex,Why");
    // Being maximized takes the tab away without marking the dialog hidden.
    EXPECT_TRUE(keeper->m_inputDialogs[0]->visible);

    QString subsystem, dialog;
    keeper->activateInputDialog("B", "y");
    keeper->getActiveInputDialog(subsystem, dialog);
    EXPECT_EQ(subsystem + "/" + dialog, "B/y");
}

TEST(DialogDocks, ChoosingAnInputTabAnnouncesItsDialogButRebuildsStaySilent)
{
    FrameFixture frame;
    auto& window = frame.window();
    auto* keeper = frame.subsystems();
    window.show();
    QWidget x, y;
    keeper->newInputDialog("A", "Ex", "x", &x);
    keeper->newInputDialog("B", "Why", "y", &y);
    // The spy starts after both dialogs were added, so signals from adding them are not counted.
    QSignalSpy activated(&window, &tavila::TavilaMainWindow::inputDialogActivated);
    keeper->rebuildInputTabs();
    keeper->switchInputDialogVisible(0);
    // The second switch brings Ex back, leaving the tabs as "Ex,Why" for the choice below.
    keeper->switchInputDialogVisible(0);
    EXPECT_EQ(activated.count(), 0);

    window.inputTabWidget()->setCurrentIndex(1);
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated[0][0].value<const QWidget*>(), &y);

    // Activating a hidden dialog gives it its tab back, without touching the remembered text.
    keeper->switchInputDialogVisible(0);
    // Taken while Ex is hidden, so the comparison shows that activating the dialog does not write
    // its new state.
    const std::string before = frame.settingsText();
    keeper->activateInputDialog("A", "x");
    EXPECT_EQ(tabs(window.inputTabWidget()), "Ex,Why");
    EXPECT_EQ(window.inputTabWidget()->currentIndex(), 0);
    EXPECT_EQ(frame.settingsText(), before);
}
