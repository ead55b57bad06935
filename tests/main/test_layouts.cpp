// Window layouts: the description in the settings document, the geometry and state file beside
// the user's settings, the layouts menu's numbering and the "Layouts" dialog.

#include "main/layout_selector.h"
#include "main/layouts_manager.h"
#include "tests/common/disk_faults.h"
#include "tests/main/frame_fixture.h"

#include <QComboBox>
#include <QDir>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace orbisk::test;

namespace {

// Checks how the layouts manager keeps a window layout in two places: toolbars, actions and menu
// visibility in the settings document, geometry and state in a file in the user's folder. That
// file is one byte with the length of the geometry, the geometry, then the window state. Tests
// change the window, save it with writeCurrentLayout, change it again and apply, or damage the
// file or document in between. Without a name both calls work on the layout in use; with one, on a
// named layout. Message boxes gather in the shared list s_boxes, which is cleared before a new
// count.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Pairs each toolbar's object name, which is the id in its dockLayout element, with its title, so
// one comparison covers identity, caption and order.
QStringList toolbarTitles(QMainWindow& window)
{
    QStringList titles;
    for (const QToolBar* toolbar : window.findChildren<QToolBar*>())
        titles << toolbar->objectName() + "=" + toolbar->windowTitle();
    return titles;
}

} // namespace

TEST(Layouts, FirstStartAppliesTheDefaultAndTheFirstWriteMakesTheCurrentLayout)
{
    FrameFixture frame;
    auto& window = frame.window();
    EXPECT_EQ(toolbarTitles(window), QStringList({"mainToolbar=Main", "toolbar2=Zoom", "toolbar7=Fleet"}));
    ASSERT_EQ(FrameFixture::s_boxes.size(), 1) << "the default file is missing";
    EXPECT_TRUE(FrameFixture::s_boxes[0].startsWith("Error: Failed to open default.dat\n"));

    auto* manager = window.layoutsManager();
    EXPECT_EQ(manager->currentLayout().fileName(), "_current_layout.dat");
    window.resize(640, 480);
    // Saving without a name adds the _current_layout entry behind the default one, and the default
    // entry stays.
    manager->writeCurrentLayout();
    const QByteArray bytes = fileBytes(manager->getUserDataPath() + "_current_layout.dat");
    const QByteArray geometry = window.saveGeometry();
    ASSERT_FALSE(bytes.isEmpty());
    // The cast matters where char is signed: a length above 127 would otherwise compare as
    // negative.
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), geometry.size());
    EXPECT_EQ(bytes.mid(1, geometry.size()), geometry);
    // The state has no length of its own and runs to the end of the file. The window has not
    // changed since the save, so saving its state again must give the same bytes.
    EXPECT_EQ(bytes.mid(1 + geometry.size()), window.saveState(0));
    EXPECT_EQ(manager->layoutIds(), QStringList({"_default_layout", "_current_layout"}));
    const std::string text = frame.settingsText();
    EXPECT_NE(text.find("<id>_current_layout</id><fileName>_current_layout.dat</fileName>"
                        "<menu_visible>1</menu_visible><dockLayout><id>mainToolbar</id><name>Main</name>"
                        "<action_id>OPEN</action_id><action_id>SEPARATOR</action_id><action_id>PRINT</action_id>"
                        "</dockLayout><dockLayout><id>toolbar2</id><name>Zoom</name><action_id>ZOOM_IN</action_id>"
                        "<action_id>NO_SUCH</action_id></dockLayout>"),
              std::string::npos)
        << "unknown actions are kept for the day they exist\n"
        << text;
}

// Saving under a name takes a new file number each time, even for a name already in use. A gets
// file 1, B file 2, and the second A file 3; the old A entry is dropped and the new one appended,
// leaving B, A with files 2 and 3.
TEST(Layouts, NamedLayoutsGetFreshFilesAndMoveToTheEnd)
{
    FrameFixture frame;
    auto* manager = frame.window().layoutsManager();
    manager->writeCurrentLayout("A");
    manager->writeCurrentLayout("B");
    manager->writeCurrentLayout("A");
    EXPECT_EQ(manager->layoutIds(), QStringList({"_default_layout", "B", "A"}));
    EXPECT_EQ(manager->userLayoutFileNames(), QStringList({"_user_layout2.dat", "_user_layout3.dat"}));
    // File 1 is still on disk although no layout names it any more.
    for (int n : {1, 2, 3}) {
        const QByteArray bytes = fileBytes(manager->getUserDataPath() + QString("_user_layout%1.dat").arg(n));
        ASSERT_FALSE(bytes.isEmpty()) << n;
        EXPECT_EQ(static_cast<unsigned char>(bytes[0]), frame.window().saveGeometry().size()) << n;
    }
    // The layout in use still writes to its own file.
    EXPECT_EQ(manager->currentLayout().fileName(), "_current_layout.dat");
    manager->writeCurrentLayout();
    EXPECT_TRUE(QFile::exists(manager->getUserDataPath() + "_current_layout.dat"));
    // The file of the layout in use is not counted among the user's layouts.
    EXPECT_EQ(manager->userLayoutFileNames().size(), 2);
}

TEST(Layouts, ApplyingRestoresGeometryAndRejectsShortOrStrayFiles)
{
    FrameFixture frame;
    auto& window = frame.window();
    auto* manager = window.layoutsManager();
    window.resize(700, 500);
    manager->writeCurrentLayout("Wide");
    window.resize(500, 300);
    EXPECT_TRUE(manager->apply("Wide"));
    EXPECT_EQ(window.size(), QSize(700, 500));
    // Applying a named layout does not make it the one in use, so later unnamed saves leave the
    // file of "Wide" alone.
    EXPECT_EQ(manager->currentLayout().fileName(), "_current_layout.dat");
    EXPECT_FALSE(manager->apply("Nowhere"));
    // A name that is not found still clears the toolbars of the layout before it, and at once, as
    // no event loop runs between the call and this search.
    EXPECT_TRUE(window.findChildren<QToolBar*>().isEmpty()) << "the previous toolbars went";

    // A size byte beyond the end of the file: nothing of the window changes.
    const QString path = manager->getUserDataPath() + "_user_layout1.dat";
    QByteArray bytes = fileBytes(path);
    window.resize(500, 300);
    // Three ways to be too short: a length of 200 with at most 20 bytes behind it, a whole
    // geometry with no state after it, and a file without even the length byte.
    for (const QByteArray& broken :
         {QByteArray(1, char(200)) + bytes.mid(1, 20), bytes.left(1 + bytes[0]), QByteArray()}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(broken);
        file.close();
        EXPECT_FALSE(manager->apply("Wide"));
        // In the second case the geometry is complete and would bring back 700 by 500, so the
        // missing state has to be noticed before the geometry is used.
        EXPECT_EQ(window.size(), QSize(500, 300));
    }
    FrameFixture::s_boxes.clear();
    EXPECT_FALSE(manager->apply("_default_layout"));
    EXPECT_EQ(FrameFixture::s_boxes.size(), 1);
}

TEST(Layouts, FileNamesThatLeaveTheUserFolderAreNotFollowed)
{
    FrameFixture frame("<layout><id>_current_layout</id><fileName>../../escape.dat</fileName></layout>");
    auto* manager = frame.window().layoutsManager();
    FrameFixture::s_boxes.clear();
    // A file name with a path in it is refused without a message, unlike the missing default file.
    EXPECT_FALSE(manager->apply());
    EXPECT_TRUE(FrameFixture::s_boxes.isEmpty());
    // The next save does not reuse the refused name: it writes to the standard file and puts that
    // name into the document.
    manager->writeCurrentLayout();
    EXPECT_TRUE(QFile::exists(manager->getUserDataPath() + "_current_layout.dat"));
    EXPECT_FALSE(QFile::exists(manager->getUserDataPath() + "../../escape.dat"));
    EXPECT_NE(frame.settingsText().find("<fileName>_current_layout.dat</fileName>"), std::string::npos);
}

TEST(Layouts, HiddenMenuBarIsPartOfTheLayout)
{
    FrameFixture frame;
    auto& window = frame.window();
    window.menuBar()->hide();
    window.layoutsManager()->writeCurrentLayout("Bare");
    window.menuBar()->show();
    window.layoutsManager()->apply("Bare");
    // isHidden tells whether the menu bar itself was hidden; isVisible would also be false if the
    // window were not on screen.
    EXPECT_TRUE(window.menuBar()->isHidden());
}

TEST(Layouts, DialogSavesTrimmedNamesAndListsOnlyUserLayouts)
{
    FrameFixture frame(std::string(kDefaultLayout) +
                       "<layout><id>_current_layout</id><fileName>_current_layout.dat</fileName></layout>"
                       "<layout><id>Night</id><fileName>_user_layout1.dat</fileName></layout>");
    auto* manager = frame.window().layoutsManager();
    tavila::LayoutSelector dialog(manager, &frame.window());
    QComboBox* combo = dialog.m_layoutComboBox;
    // Of the three layouts in the document only Night is listed; the default and the one in use
    // cannot be chosen or deleted here.
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->itemText(0), "Night");
    // One digit each for apply, save and delete, in that order: "010" means that only saving is
    // possible.
    auto enabled = [&] {
        return QString("%1%2%3")
            .arg(dialog.m_applyLayoutPushButton->isEnabled())
            .arg(dialog.m_saveLayoutPushButton->isEnabled())
            .arg(dialog.m_deleteLayoutPushButton->isEnabled());
    };
    EXPECT_EQ(combo->currentText(), "Night") << "a saved layout is offered first";
    EXPECT_EQ(enabled(), "111");
    combo->setEditText("  Evening ");
    // No layout is called Evening yet, so there is nothing to apply or delete. Once it is saved,
    // without the spaces around it, all three buttons are on.
    EXPECT_EQ(enabled(), "010");
    dialog.show();
    FrameFixture::screenshot(dialog, "layouts_dialog");
    QTest::mouseClick(dialog.m_saveLayoutPushButton, Qt::LeftButton);
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1), "Evening");
    EXPECT_EQ(manager->layoutIds().last(), "Evening");
    EXPECT_EQ(enabled(), "111");

    combo->setEditText("Night");
    QTest::mouseClick(dialog.m_deleteLayoutPushButton, Qt::LeftButton);
    EXPECT_EQ(combo->count(), 1);
    EXPECT_FALSE(manager->layoutIds().contains("Night"));
    // Evening is still listed, but after a deletion it is not taken up in the place of Night, so
    // no button has a name to work on.
    EXPECT_EQ(enabled(), "000");
}

// With only the default layout there is nothing to offer, so a numbered name is filled in that can
// be saved at once but not applied or deleted.
TEST(Layouts, WithoutSavedLayoutsTheDialogProposesANameToSaveUnder)
{
    FrameFixture frame;
    tavila::LayoutSelector dialog(frame.window().layoutsManager(), &frame.window());
    EXPECT_EQ(dialog.m_layoutComboBox->currentText(), "Layout 1");
    EXPECT_TRUE(dialog.m_saveLayoutPushButton->isEnabled());
    EXPECT_FALSE(dialog.m_applyLayoutPushButton->isEnabled());
    QTest::mouseClick(dialog.m_closePushButton, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(Layouts, ADocumentThatCannotTakeTheLayoutIsReportedAndNothingIsWritten)
{
    // Two "APP" elements: the writer cannot tell where the layout goes.
    FrameFixture frame("</APP><APP>");
    auto* manager = frame.window().layoutsManager();
    EXPECT_NO_THROW(manager->writeCurrentLayout("Twice"));
    // The failure must leave no half of a layout: neither an entry in the document nor a file in
    // the user's folder.
    EXPECT_FALSE(manager->layoutIds().contains("Twice"));
    EXPECT_FALSE(QFile::exists(manager->getUserDataPath() + "_user_layout1.dat"));
    EXPECT_EQ(manager->currentLayout().fileName(), "");
}

// Saves of the layout in use killed midway (while writing, flushing or renaming the new file)
// leave that file beside the layout; the next save removes what killed ones left.
TEST(Layouts, ASaveKilledMidwayLeavesNoTemporaryOnceTheNextSaveHasRun)
{
    FrameFixture frame;
    auto* manager = frame.window().layoutsManager();
    manager->writeCurrentLayout();
    const QString folder = manager->getUserDataPath();
    // The wildcard also finds temporary files, whose names begin like the layout's own.
    const auto layoutFiles = [&folder] { return QDir(folder).entryList({"_current_layout*"}, QDir::Files, QDir::Name); };
    ASSERT_EQ(layoutFiles(), QStringList({"_current_layout.dat"}));
    for (int kill = 0; kill < 30; ++kill) {
        // The remainder cycles through the three moments, so 30 rounds kill the save ten times at
        // each.
        const auto moment = static_cast<KillingDisk::Moment>(kill % 3);
        const pid_t child = ::fork();
        // The child saves into the same folder as the parent. It should die inside the save; if it
        // survives, _exit ends it without running the test framework's cleanup a second time, and
        // the parent sees a normal exit.
        if (child == 0) {
            KillingDisk disk("_current_layout", moment);
            manager->writeCurrentLayout();
            ::_exit(0);
        }
        // A failed fork returns -1, which waitpid would take to mean any child.
        ASSERT_GT(child, 0);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the save ended before the moment " << moment;
        // One leftover: this save's, the earlier ones' having gone with it.
        EXPECT_EQ(layoutFiles().size(), 2) << kill << ": " << layoutFiles().join(", ").toStdString();
    }
    manager->writeCurrentLayout();
    EXPECT_EQ(layoutFiles(), QStringList({"_current_layout.dat"}));
    // After all the killed saves the layout must still be whole enough to apply, not merely
    // present.
    EXPECT_TRUE(manager->apply());
}
