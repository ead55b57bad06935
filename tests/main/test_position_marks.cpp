// Position marks in the settings document, the "Position Marks" dialog and the map chooser over
// an atlas of continents, countries, states and regions.

#include "atlas/atlas_tree.h"
#include "main/position_marks.h"
#include "main/tavila_choose_map_dlg.h"
#include "main/tavila_position_marks_dlg.h"
#include "tests/atlas/atlas_fixture.h"
#include "tests/main/frame_fixture.h"

#include <QTest>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

using namespace orbisk::test;
using tavila::PositionMarks;

namespace {

TEST(PositionMarks, SetReplacesByNameAndTheListSurvivesTheSettingsDocument)
{
    FrameFixture frame;
    PositionMarks marks;
    // After the name and the comma-separated sheet ids come latitude, longitude, zoom and
    // rotation, in the order in which they are saved.
    marks.set(L"Harbour", "monaco_vel", 157000, 26000, 1000, 0);
    marks.set(L"Palace", "monaco_vel,andorra_vel", 156800, 25900, 2500, 30);
    marks.set(L"Harbour", "monaco_vel", 157100, 26100, 500, 90);
    ASSERT_EQ(marks.size(), 2u);
    // Harbour was replaced where it stood, at index 0, so Palace keeps index 1. Erasing and
    // appending would have swapped them.
    EXPECT_EQ(marks.indexOf(L"Palace"), 1);
    EXPECT_EQ(marks.indexOf(L"palace"), -1) << "names compare exactly";
    int zoom = 0;
    // Values that are not wanted are passed as null pointers. Here only the zoom is filled in.
    EXPECT_TRUE(marks.find(L"Harbour", nullptr, nullptr, nullptr, &zoom));
    EXPECT_EQ(zoom, 500) << "the second view under a name replaces the first";
    // Valid indices are 0 and 1. One past the end gives false instead of reading outside the list.
    EXPECT_FALSE(marks.get(2));

    marks.save(&frame.settings());
    const std::string text = frame.settingsText();
    // Searching for one unbroken string fixes the order of the elements and the absence of white
    // space between them, besides the values.
    EXPECT_NE(text.find("<position_mark><name>Harbour</name><map_id>monaco_vel</map_id><latitude>157100</latitude>"
                        "<longitude>26100</longitude><zoom>500</zoom><rotation>90</rotation></position_mark>"),
              std::string::npos)
        << text;

    PositionMarks read;
    // load must empty the list first: this mark would otherwise make the count below 3.
    read.set(L"Stale", "", 0, 0, 0, 0);
    read.load(&frame.settings());
    ASSERT_EQ(read.size(), 2u);
    std::wstring name;
    std::string sheets;
    int latitude = 0, longitude = 0, rotation = 0;
    ASSERT_TRUE(read.get(1, &name, &sheets, &latitude, &longitude, &zoom, &rotation));
    EXPECT_EQ(name, L"Palace");
    EXPECT_EQ(sheets, "monaco_vel,andorra_vel");
    EXPECT_EQ(std::tuple(latitude, longitude, zoom, rotation), std::tuple(156800, 25900, 2500, 30));

    // Saving again replaces the document's marks instead of adding to them.
    read.erase(L"Harbour");
    // Erasing an unknown name changes nothing, so one mark is left to be saved.
    read.erase(L"No such mark");
    read.save(&frame.settings());
    PositionMarks again;
    again.load(&frame.settings());
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].name, L"Palace");
}

TEST(PositionMarks, AMarkWithAMissingOrEmptyValueIsLeftOutAndTheOthersLoad)
{
    // The settings hold four marks: a complete one, one without its zoom element, one whose map_id
    // is present but empty, and a complete one that repeats the first name. The second and third
    // are dropped without stopping the load.
    FrameFixture frame(
        "<position_mark><name>Good</name><map_id>a</map_id><latitude>1</latitude><longitude>2</longitude>"
        "<zoom>3</zoom><rotation>4</rotation></position_mark>"
        "<position_mark><name>No zoom</name><map_id>a</map_id><latitude>1</latitude><longitude>2</longitude>"
        "<rotation>4</rotation></position_mark>"
        "<position_mark><name>Empty sheets</name><map_id></map_id><latitude>1</latitude><longitude>2</longitude>"
        "<zoom>3</zoom><rotation>4</rotation></position_mark>"
        "<position_mark><name>Good</name><map_id>b</map_id><latitude>5</latitude><longitude>6</longitude>"
        "<zoom>7</zoom><rotation>8</rotation></position_mark>");
    PositionMarks marks;
    marks.load(&frame.settings());
    ASSERT_EQ(marks.size(), 2u) << "a document with two marks of one name gives both";
    // Loading keeps both marks called "Good" in document order, unlike set, which would have put
    // sheet "b" in place of "a".
    EXPECT_EQ(marks[0].sheets, "a");
    EXPECT_EQ(marks[1].sheets, "b");
}

// The dialog

class MarksDialog : public ::testing::Test {
protected:
    // Number 2 is taken and 1 is free, so a proposal made by counting the marks, or by going on
    // from the highest number, would differ from the first free one.
    void SetUp() override
    {
        marks.set(L"Position mark 2", "a", 1, 2, 3, 4);
        marks.set(L"Harbour", "a", 1, 2, 3, 4);
    }

    // The dialogs work on this very list, as the deletion below shows, so it has to outlive them.
    // As a member of the fixture it does.
    PositionMarks marks;
};

TEST_F(MarksDialog, ProposesTheFirstFreeNumberAndEnablesWhatTheNameAllows)
{
    tavila::TavilaPositionMarksDlg dialog(marks, nullptr, nullptr);
    EXPECT_EQ(dialog.m_positionMarksComboBox->currentText(), QStringLiteral("Position mark 1"));
    // The proposed name is not yet that of a mark, so there is no position to show.
    EXPECT_FALSE(dialog.m_showPositionPushButton->isEnabled());
    EXPECT_FALSE(dialog.m_savePositionPushButton->isEnabled()) << "no map is open";

    // Blanks around the name are dropped before the lookup, so this finds "Harbour".
    dialog.m_positionMarksComboBox->setEditText(QStringLiteral("  Harbour "));
    EXPECT_TRUE(dialog.m_showPositionPushButton->isEnabled());
    EXPECT_TRUE(dialog.m_deletePositionPushButton->isEnabled());
    dialog.m_positionMarksComboBox->setEditText(QStringLiteral("   "));
    EXPECT_FALSE(dialog.m_deletePositionPushButton->isEnabled());

    marks.set(L"Position mark 1", "a", 1, 2, 3, 4);
    // With 1 and 2 both taken the first free number is 3. A new dialog is built to obtain a new
    // proposal.
    tavila::TavilaPositionMarksDlg next(marks, nullptr, nullptr);
    EXPECT_EQ(next.m_positionMarksComboBox->currentText(), QStringLiteral("Position mark 3"));
    FrameFixture::screenshot(next, QStringLiteral("position_marks_dialog"));
}

TEST_F(MarksDialog, ShowingAcceptsWithTheNameAndDeletingRemovesTheMark)
{
    tavila::TavilaPositionMarksDlg dialog(marks, nullptr, nullptr);
    // The box lists the marks in their stored order, with Harbour second. Sorted by name it would
    // come first.
    dialog.m_positionMarksComboBox->setCurrentIndex(1);
    dialog.m_deletePositionPushButton->click();
    EXPECT_EQ(marks.indexOf(L"Harbour"), -1);
    EXPECT_EQ(dialog.m_positionMarksComboBox->findText(QStringLiteral("Harbour")), -1);

    dialog.m_positionMarksComboBox->setEditText(QStringLiteral("Position  mark 2"));
    // click() does nothing on a disabled button. Enabling it by hand makes sure that the handler
    // runs and has to tidy the doubled blank itself.
    dialog.m_showPositionPushButton->setEnabled(true);
    dialog.m_showPositionPushButton->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << "the name is taken with single blanks";
    EXPECT_EQ(dialog.chosenName(), QStringLiteral("Position mark 2"));
}

// The map chooser

class Chooser : public ::testing::Test {
protected:
    // Builds Europe with Czechia (Bohemia: Praha and Plzen, Moravia: Brno) and Germany (Bavaria:
    // Munich), and an Antarctica without sheets. The file must be written before the tree reads
    // it. Europe and Czechia are then marked as installed and Brno as open, which gives the dialog
    // its first tick.
    void SetUp() override
    {
        using atlas_fixture::sheet;
        const auto level = [](const char* word) { return std::string("<level>") + word + "</level>"; };
        const auto region = [&](const std::string& id, const std::string& caption) {
            return sheet(id, "<caption>" + caption + "</caption>" + level("region"));
        };
        const std::string czech =
            sheet("cz", "<caption>Czechia</caption>" + level("country") +
                            sheet("cz_bohemia", "<caption>Bohemia</caption>" + level("state") + region("cz_praha", "Praha") +
                                                    region("cz_plzen", "Plzen")) +
                            sheet("cz_moravia", "<caption>Moravia</caption>" + level("state") + region("cz_brno", "Brno")));
        const std::string germany = sheet("de", "<caption>Germany</caption>" + level("country") +
                                                    sheet("de_bavaria", "<caption>Bavaria</caption>" +
                                                                            level("state") + region("de_munich", "Munich")));
        atlas_fixture::writeDescription(
            m_dir / "atlas.xml",
            sheet("earth", "<caption>Earth</caption>" + level("earth") +
                               sheet("europe", "<caption>Europe</caption>" + level("continent") + czech + germany) +
                               sheet("antarctica", "<caption>Antarctica</caption>" + level("continent"))));
        atlas = std::make_unique<AtlasTree>(filedriver::FilePath((m_dir / "atlas.xml").wstring()));
        atlas->setInstalledSheets(L"europe,cz", true);
        atlas->setSheetState(L"cz_brno", AtlasComposer::SheetOpen);
    }

    // Finds a row by the sheet id in column 2, which the dialog hides from the user. The iterator
    // also visits collapsed and hidden rows, so regions are found too. It takes only a non-const
    // tree, hence the cast, and an unknown id gives null.
    static QTreeWidgetItem* item(const QTreeWidget* tree, const QString& id)
    {
        for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it)
            if ((*it)->text(2) == id)
                return *it;
        return nullptr;
    }

    // Declared before the atlas and so destroyed after it: the directory with the description
    // stays as long as the tree read from it.
    TempDir m_dir;
    std::unique_ptr<AtlasTree> atlas;
    PositionMarks marks;
};

TEST_F(Chooser, ListsTheSheetsWithTheirStatusAndTickingAStateReturnsItsRegions)
{
    tavila::TavilaChooseMapDlg dialog(atlas.get(), marks, nullptr);
    const QTreeWidget* tree = dialog.m_pMapsTreeWidget;
    ASSERT_EQ(tree->topLevelItemCount(), 1) << "a continent without sheets is not listed";
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded()) << "a single continent is expanded";
    EXPECT_TRUE(dialog.mapsPageCurrent()) << "without marks the maps page is shown";
    EXPECT_FALSE(dialog.m_pTabWidget->isTabEnabled(1));
    EXPECT_TRUE(dialog.m_pOkPushButton->isEnabled());

    QTreeWidgetItem* czech = item(tree, QStringLiteral("cz"));
    QTreeWidgetItem* germany = item(tree, QStringLiteral("de"));
    ASSERT_TRUE(czech && germany);
    EXPECT_EQ(czech->text(1), QStringLiteral("installed"));
    EXPECT_EQ(germany->text(1), QStringLiteral("not installed"));
    EXPECT_EQ(germany->foreground(1).color(), QColor(128, 0, 0));
    EXPECT_EQ(germany->foreground(0).color(), QColor(128, 128, 128));
    EXPECT_FALSE(germany->flags() & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(item(tree, QStringLiteral("de_bavaria"))->flags() & Qt::ItemIsUserCheckable)
        << "below a country that cannot be ticked nothing can";
    // Regions are rows of the tree that are kept out of sight. They still carry ticks, and mapIds
    // collects them.
    EXPECT_TRUE(item(tree, QStringLiteral("cz_praha"))->isHidden());
    EXPECT_TRUE(tree->isColumnHidden(2));
    // Sorted by name; the open region shows its state partly ticked.
    EXPECT_EQ(czech->child(0)->text(0), QStringLiteral("Bohemia"));
    // Brno is the only region of Moravia, so the state is ticked in full. Bohemia has no ticked
    // region, which leaves the country partly ticked.
    EXPECT_EQ(item(tree, QStringLiteral("cz_moravia"))->checkState(0), Qt::Checked);
    EXPECT_EQ(czech->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(dialog.mapIds(true), QStringList{QStringLiteral("cz_brno")});

    // Ticking the state passes down to its hidden regions. They come back sorted by caption within
    // it, Plzen before Praha although the file has them the other way round, and ahead of Brno in
    // Moravia.
    item(tree, QStringLiteral("cz_bohemia"))->setCheckState(0, Qt::Checked);
    EXPECT_EQ(dialog.mapIds(true), (QStringList{QStringLiteral("cz_plzen"), QStringLiteral("cz_praha"),
                                                QStringLiteral("cz_brno")}));
    FrameFixture::screenshot(dialog, QStringLiteral("choose_map_dialog"));

    // Unticking the country clears both states and, through them, all three regions.
    czech->setCheckState(0, Qt::Unchecked);
    EXPECT_TRUE(dialog.mapIds(true).isEmpty()) << "nothing ticked: the caller closes the map";
    // Nothing is ticked by now, so the 4 are Plzen, Praha, Brno and Munich. A region counts even
    // when its country is not installed.
    EXPECT_EQ(dialog.mapIds(false).size(), 4) << "the three regions and the one of Germany";
}

TEST_F(Chooser, WithMarksThePositionMarksPageOpensAndADoubleClickOnAMarkAccepts)
{
    marks.set(L"Harbour", "cz", 1, 2, 3, 4);
    marks.set(L"Airport", "cz", 1, 2, 3, 4);
    tavila::TavilaChooseMapDlg dialog(atlas.get(), marks, nullptr);
    // A stored mark is enough to bring its page to the front, where the OK button depends on a
    // selection.
    EXPECT_FALSE(dialog.mapsPageCurrent());
    EXPECT_FALSE(dialog.m_pOkPushButton->isEnabled()) << "no mark is selected yet";
    QTreeWidget* tree = dialog.m_pPositionMarksTreeWidget;
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    // The marks are listed by name: Airport comes first although it was set second.
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Airport"));

    // Emitting the signal by hand selects nothing, as a real double click would have done, so the
    // handler is tried without a selection. A result of 0 is the initial value and means that the
    // dialog was not accepted.
    emit tree->itemDoubleClicked(tree->topLevelItem(0), 0);
    EXPECT_EQ(dialog.result(), 0) << "a double click with nothing selected does nothing";
    // Selecting the row enables the button at once. The second emit then finds a selection, and
    // the name returned is that of the selected row.
    tree->topLevelItem(1)->setSelected(true);
    EXPECT_TRUE(dialog.m_pOkPushButton->isEnabled());
    emit tree->itemDoubleClicked(tree->topLevelItem(1), 0);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.selectedPositionMarkName(), QStringLiteral("Harbour"));
}

} // namespace
