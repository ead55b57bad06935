// The object browser as the program meets it: made by identifier, its two tabs announced and
// hidden, the highlights of the open map listed by group with their objects, shown, hidden and
// deleted through the store's actions, the user objects edited in place, and the highlight colour
// schemes written back by the settings page.

#include "bss/a_map.h"
#include "kanagom/highlights_profile.h"
#include "kanagom/tube.h"
#include "objectdesk/object_row.h"
#include "objectdesk/result_highlight.h"
#include "objectdesk/result_user.h"
#include "objectdesk/ufo_settings.h"
#include "objectdesk/ufo_sys.h"
#include "profiles/user_entity_core_profile.h"
#include "tests/bss/bss_test_support.h"
#include "tests/kanagom/kanagom_fixtures.h"
#include "widgets/velm_item_delegate.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace {

using kanagom::test::TestProfile;

// The actions the tabs apply, recorded by the profile of the stored objects.
const kanagom::_action_dscr kActions[] = {
    {"show", nullptr, nullptr, nullptr},         {"hide", nullptr, nullptr, nullptr},
    {"remove", nullptr, nullptr, nullptr},       {"select", nullptr, nullptr, nullptr},
    {"unselect", nullptr, nullptr, nullptr},     {"recolor", nullptr, nullptr, nullptr},
    {"set_flag", nullptr, nullptr, nullptr},     {"set_name", nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

// The profile's attribute table, ended by the entry with a null name. addHighlight() below fills
// the first five entries; "route", "visible" and "color" are left as the store makes them.
const kanagom::_attr_dscr kHighlightRows[] = {
    {"group_name", kanagom::atWstring, nullptr, nullptr, -1, nullptr, false, nullptr, true},
    {"highlight_name", kanagom::atWstring, nullptr, nullptr, -1, nullptr, false, nullptr, true},
    {"names", kanagom::atWstringArray, nullptr, nullptr, -1, nullptr, false, nullptr, true},
    {"highlight_data", kanagom::atUshortArray, nullptr, nullptr, -1, nullptr, false, nullptr, true},
    {"expandable", kanagom::atBool, nullptr, nullptr, -1, nullptr, false, nullptr, true},
    {"route", kanagom::atBool, nullptr, nullptr, -1, nullptr, false, nullptr, true},
    {"visible", kanagom::atBool, nullptr, nullptr, -1, nullptr, false, nullptr, true},
    {"color", kanagom::atUint, nullptr, nullptr, -1, nullptr, false, nullptr, true},
    {nullptr, kanagom::atNull, nullptr, nullptr, 0, nullptr, false, nullptr, false},
};

// The order of these entries is the order of the tab's columns, and the tests address cells by
// number: 0 name, 1 hidden, 2 size, 3 flag, then 4 for the object's id, which the tab adds. "size"
// differs from the other three in its seventh value, and the tests expect its cell to have no
// editor. Moving or inserting an entry shifts the column numbers used below.
const kanagom::_attr_dscr kPinRows[] = {
    {"name", kanagom::atWstring, L"Name", nullptr, 64, nullptr, true, nullptr, true},
    {"hidden", kanagom::atBool, L"Hidden", nullptr, -1, nullptr, true, L"no", true},
    {"size", kanagom::atUint, L"Size", nullptr, -1, nullptr, false, L"3", true},
    {"flag", kanagom::atBool, L"Flag", nullptr, -1, nullptr, true, L"yes", true},
    {nullptr, kanagom::atNull, nullptr, nullptr, 0, nullptr, false, nullptr, false},
};

// Records each action with copies of its "ids" and "hidden" parameters: the store hands the
// profile a parameter set that lives only for the call.
class Recorder : public TestProfile {
public:
    using TestProfile::TestProfile;
    // The action number is used as an index into kActions, so a Recorder must be built with that
    // table; with another one the recorded names would be wrong or the read out of range.
    bool actionDo(kanagom::usrObject& object, int action, const kanagom::attrSet* params) override
    {
        // Stays empty when the action carries no "ids", so such an action is still recorded, with
        // an empty list.
        std::vector<unsigned> ids;
        if (params != nullptr && params->getNames().count("ids") != 0)
            ids = params->attrc("ids").uintArray();
        applied.emplace_back(kActions[action].name, ids);
        // Flags and names are added just for actions that carry them. Their positions therefore do
        // not match those in applied: the first flag may belong to the third action.
        if (params != nullptr && params->getNames().count("flag") != 0)
            flags.push_back(params->attrc("flag").value(true));
        if (params != nullptr && params->getNames().count("name") != 0)
            names.push_back(params->attrc("name").value(L""));
        // The base class gets the same object and action but no parameters; what the tests check
        // has been copied by now.
        return TestProfile::actionDo(object, action, nullptr);
    }
    // In the order of the calls, and growing until someone empties it; Desk::applied() does so for
    // the highlights, while the tests of the pins look at the last entry.
    std::vector<std::pair<std::string, std::vector<unsigned>>> applied;
    std::vector<bool> flags;
    std::vector<std::wstring> names;
};

// What a person sees of a tab, for looking at after a run.
void screenshot(QWidget& widget, const QString& name)
{
    // The fixed size comes before show() and grab(), so pictures of different runs can be
    // compared. The widget stays shown afterwards, and a test that needs its own size sets it
    // itself.
    widget.resize(620, 200);
    widget.show();
    QDir().mkpath(QStringLiteral(ORBISK_SCREENSHOT_DIR));
    widget.grab().save(QStringLiteral(ORBISK_SCREENSHOT_DIR "/%1.png").arg(name));
}

// A map without a window around it: the callback that asks for the parent of the map's views
// answers with none.
class OpenMap : public bss::AMap {
public:
    using AMap::AMap;
    void cbkGetMapViewParent(QMdiArea*& workspace) override { workspace = nullptr; }
};

// One highlight item: its user-object number, colour and visibility, ten words as the profile keeps them.
struct Item {
    // Thirty-two bits, stored as two words with the high one first. Number 0 has a case of its own
    // in the test of expandable highlights.
    unsigned number;
    unsigned colour;
    bool visible;
};

// Packs the items one after another, ten words each, so item n starts at word 10 * n. The item {5,
// 0xFF0000, true} becomes 0, 5, 0, 0, 0, 0, 0, 255, 0, 1: number 5 in words 0 and 1, the colour
// split into 0x00FF and 0x0000 in words 7 and 8, and the visibility in word 9.
std::vector<unsigned short> itemsData(const std::vector<Item>& items)
{
    std::vector<unsigned short> data;
    for (const Item& item : items) {
        // Words 2 to 6 are left at zero; the tests put nothing there.
        std::vector<unsigned short> words(10, 0);
        words[0] = static_cast<unsigned short>(item.number >> 16);
        words[1] = static_cast<unsigned short>(item.number & 0xFFFF);
        words[7] = static_cast<unsigned short>(item.colour >> 16);
        words[8] = static_cast<unsigned short>(item.colour & 0xFFFF);
        words[9] = item.visible ? 1 : 0;
        data.insert(data.end(), words.begin(), words.end());
    }
    return data;
}

// The object browser over an open map whose store holds highlights of a recording profile.
struct Desk {
    // The application, the map and the subsystem are members and exist already when this body
    // runs. The profiles are made before init(), and the subsystem gets its name and its map
    // before init() as well.
    Desk()
    {
        // The profiles reach the store, so that actions run through it.
        highlights = std::make_unique<Recorder>("highlights", kHighlightRows, kActions, application.tube());
        pins = std::make_unique<Recorder>("pins", kPinRows, kActions, application.tube());
        sys.setObjectName("UFOSYS");
        sys.setMap(&map);
        sys.init();
    }
    // Takes things down in the reverse of the order they were set up: the subsystem lets go first,
    // then the stored objects are erased, and after this body the members go, from sys back to the
    // application.
    ~Desk()
    {
        sys.free();
        // The objects go before their profiles.
        for (const char* name : {"highlights", "pins"}) {
            // A loose object with just "_profile" set serves as the pattern for erase(): it stands
            // for the whole content of that profile.
            kanagom::usrObjectLoose all;
            all.attr("_profile") = std::string(name);
            application.tube()->erase(all);
        }
    }

    // Stores one highlight and returns its id. The names are looked up by object number, not by
    // position among the items: with {"zero", "one", "two", "three"} an item numbered 2 is listed
    // as "two". The tab is not told here; a test calls newHighlight() for that.
    unsigned addHighlight(const wchar_t* group, const wchar_t* name, const std::vector<Item>& items, bool expandable,
                          const std::vector<std::wstring>& names = {})
    {
        kanagom::usrObject highlight(highlights.get(), 0);
        highlight.attr("group_name") = std::wstring(group);
        highlight.attr("highlight_name") = std::wstring(name);
        highlight.attr("names") = names;
        highlight.attr("highlight_data") = itemsData(items);
        highlight.attr("expandable") = expandable;
        application.tube()->insert(highlight);
        // The id is read after the insert, from the same object that was handed to the store; 0
        // would mean that it has none.
        return highlight.attrc("_id").value(0u);
    }

    // The name of each action applied, with its "ids"; forgotten once read.
    std::vector<std::pair<std::string, std::vector<unsigned>>> applied()
    {
        // The exchange leaves an empty list behind, so a later call reports just what was applied
        // since this one.
        return std::exchange(highlights->applied, {});
    }

    // The order of these members matters. The application comes first, since the profiles use its
    // tube and the map and the subsystem take it by reference, and being first it is destroyed
    // last.
    orbisk::test::TestApplication application;
    std::unique_ptr<Recorder> highlights;
    std::unique_ptr<Recorder> pins;
    OpenMap map{application};
    UfoSys sys{application};
};

// The given column of the direct children in their present order; callers that do not care for the
// order sort the result.
QStringList childTexts(const QTreeWidgetItem* row, int column)
{
    QStringList out;
    for (int i = 0; i < row->childCount(); ++i)
        out.append(row->child(i)->text(column));
    return out;
}

} // namespace

// Follows the subsystem from its factory to free(). The counts of the spied signals add up over
// the whole test, so a call put in between changes the numbers expected after it.
TEST(UfoSys, IsMadeByItsIdentifierAndStartsWithHiddenTabs)
{
    orbisk::test::TestApplication application;
    // The identifier is matched with its case: the small letters find nothing.
    EXPECT_EQ(createSys("ufosys", &application), nullptr);
    bss::ASubsystem* made = createSys("UFOSYS", &application);
    ASSERT_NE(dynamic_cast<UfoSys*>(made), nullptr);
    // What createSys() made is given back through destroySys(), not deleted here.
    destroySys(made);

    UfoSys sys(application);
    sys.setObjectName("UFOSYS");
    // The spies have to be connected before init(), because the tabs are announced from within it.
    QSignalSpy tabs(&sys, &bss::ASubsystem::newOutputDialog);
    QSignalSpy hidden(&sys, &bss::ASubsystem::hideOutputDialog);
    QSignalSpy users(&sys, &UfoSys::userObjectsTabVisible);
    QSignalSpy highlights(&sys, &UfoSys::highlightsTabVisible);
    sys.init();
    ASSERT_EQ(tabs.size(), 2);
    // Argument 1 of the announcement is the tab's title and argument 2 its index, 0 for the user
    // objects and 1 for the highlights.
    EXPECT_EQ(tabs[0][1].toString(), "User Objects");
    EXPECT_EQ(tabs[0][2].toInt(), 0);
    EXPECT_EQ(tabs[1][1].toString(), "User Highlights");
    EXPECT_EQ(tabs[1][2].toInt(), 1);
    // One hide request for each of the two tabs, so neither shows until it is asked for.
    EXPECT_EQ(hidden.size(), 2);
    ASSERT_EQ(users.size(), 1);
    EXPECT_FALSE(users[0][0].toBool());

    sys.showHighlightsTab(true);
    sys.showHighlightsTab(false);
    // One signal came from init() and one from each of the two calls, which is why the checks
    // below start at index 1.
    ASSERT_EQ(highlights.size(), 3);
    EXPECT_TRUE(highlights[1][0].toBool());
    EXPECT_FALSE(highlights[2][0].toBool());

    // Deleting the widget directly stands for an owner that destroys the tab. The subsystem has to
    // notice: it reports the visibility a fourth time and gives up its pointer, or the next calls
    // would work on a deleted widget.
    delete sys.highlightsTab(); // closed from outside
    EXPECT_EQ(highlights.size(), 4);
    EXPECT_EQ(sys.highlightsTab(), nullptr);
    sys.xmlDocumentsChanged(true, false, false); // nothing left to reload
    sys.free();
}

// Follows a plain, not expandable highlight through the tab. The store holds it before
// newHighlight() names it, and its data reach the second list when its group is selected.
TEST(ResultHighlight, ObjectsOfAHighlightAreListedOnceAndShownThroughTheStore)
{
    Desk desk;
    // Object 5 is there twice on purpose: three items must give the id text "5,7", and the actions
    // below must name 5 once.
    desk.addHighlight(L"Search", L"Streets", {{5, 0xFF0000, true}, {5, 0xFF0000, true}, {7, 0xFF0000, true}}, false);
    ResultHighlight& tab = *desk.sys.highlightsTab();
    tab.newHighlight("Search", "Streets");
    ASSERT_EQ(tab.m_pHighlightsGroupsTreeWidget->topLevelItemCount(), 1);
    tab.m_pHighlightsGroupsTreeWidget->topLevelItem(0)->setSelected(true);
    ASSERT_EQ(tab.m_pHighlightsDataTreeWidget->topLevelItemCount(), 1);
    QTreeWidgetItem* row = tab.m_pHighlightsDataTreeWidget->topLevelItem(0);
    EXPECT_EQ(row->text(ResultHighlight::ObjectIds), "5,7");
    // The box is checked from the start because the three items are visible.
    EXPECT_EQ(row->checkState(0), Qt::Checked);
    EXPECT_EQ(row->childCount(), 0);

    // Each line is a real change of the box, first off and then on, so each applies one action.
    row->setCheckState(0, Qt::Unchecked);
    row->setCheckState(0, Qt::Checked);
    using Applied = std::vector<std::pair<std::string, std::vector<unsigned>>>;
    // Reading the record also empties it; the later check that nothing was applied depends on
    // that.
    EXPECT_EQ(desk.applied(), (Applied{{"hide", {5, 7}}, {"show", {5, 7}}}));

    // Deselecting the group empties the list; selecting it again reloads it.
    tab.m_pHighlightsGroupsTreeWidget->clearSelection();
    EXPECT_EQ(tab.m_pHighlightsDataTreeWidget->topLevelItemCount(), 0);
    tab.m_pHighlightsGroupsTreeWidget->topLevelItem(0)->setSelected(true);
    EXPECT_EQ(tab.m_pHighlightsDataTreeWidget->topLevelItemCount(), 1);

    // The highlight's name fits but the group does not, so the row must keep its check mark: both
    // parts identify a highlight.
    tab.highlightVisibilityChanged("Other", "Streets", false);
    EXPECT_EQ(tab.m_pHighlightsDataTreeWidget->topLevelItem(0)->checkState(0), Qt::Checked);
    // Here the box changes because the profile reports it, not because a person clicked. If the
    // tab took this for a click, it would send "hide" back to the store.
    tab.highlightVisibilityChanged("Search", "Streets", false);
    EXPECT_EQ(tab.m_pHighlightsDataTreeWidget->topLevelItem(0)->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(desk.applied().empty()) << "the profile's own news applies nothing";
    tab.highlightDeleted("Search", "Streets");
    EXPECT_EQ(tab.m_pHighlightsDataTreeWidget->topLevelItemCount(), 0);
}

// Two expandable highlights in one group: one that opens into a row per object, and one that stays
// a single row because of its last item. Then one child is deleted, and the parent row has to be
// worked out again from the objects left.
TEST(ResultHighlight, ExpandableHighlightsListTheirObjectsAndDeleteThemOneByOne)
{
    Desk desk;
    // Object 2 differs from the others in both colour and visibility, so its removal changes what
    // the parent row shows.
    desk.addHighlight(L"Search", L"Pins", {{1, 0x00FF00, true}, {2, 0x0000FF, false}, {3, 0x00FF00, true}}, true,
                      {L"zero", L"one", L"two", L"three"});
    desk.addHighlight(L"Search", L"Ends in zero", {{4, 0x00FF00, true}, {0, 0x00FF00, true}}, true);
    ResultHighlight& tab = *desk.sys.highlightsTab();
    tab.newHighlight("Search", "Pins");
    tab.m_pHighlightsGroupsTreeWidget->topLevelItem(0)->setSelected(true);
    ASSERT_EQ(tab.m_pHighlightsDataTreeWidget->topLevelItemCount(), 2);
    EXPECT_TRUE(tab.m_pHighlightsDataTreeWidget->rootIsDecorated());
    // value(0) gives a null pointer when no row matches, which the two assertions below catch
    // before the rows are used.
    QTreeWidgetItem* pins = tab.m_pHighlightsDataTreeWidget->findItems("Pins", Qt::MatchExactly, 0).value(0);
    QTreeWidgetItem* zero = tab.m_pHighlightsDataTreeWidget->findItems("Ends in zero", Qt::MatchExactly, 0).value(0);
    ASSERT_NE(pins, nullptr);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->childCount(), 0) << "a last item numbered 0 makes a single row";
    QStringList children = childTexts(pins, 0);
    // The order of the children is not part of this test, so the names are sorted before they are
    // compared: "one", "three", "two".
    children.sort();
    EXPECT_EQ(children, (QStringList{"one", "three", "two"}));
    QTreeWidgetItem* two = nullptr;
    for (int i = 0; i < pins->childCount(); ++i)
        if (pins->child(i)->text(0) == "two")
            two = pins->child(i);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->checkState(0), Qt::Unchecked);
    EXPECT_EQ(pins->background(1).style(), Qt::NoBrush) << "its objects have two colours";
    pins->setExpanded(true);
    screenshot(tab, "highlights_tab");

    // Just the child is selected, not its parent, so the action must carry the id 2 alone and the
    // highlight itself must stay.
    two->setSelected(true);
    tab.deleteSelectedHighlights();
    using Applied = std::vector<std::pair<std::string, std::vector<unsigned>>>;
    EXPECT_EQ(desk.applied(), (Applied{{"remove", {2}}}));
    children = childTexts(pins, 0);
    children.sort();
    EXPECT_EQ(children, (QStringList{"one", "three"}));
    // The id text of the parent is rebuilt from 1, 2, 3 without the deleted object.
    EXPECT_EQ(pins->text(ResultHighlight::ObjectIds), "1,3");
    EXPECT_EQ(pins->background(1).color(), QColor(0, 255, 0)) << "the objects left share one colour";
}

// Follows the user objects' tab from the first object of a profile to the last: listing, the kinds
// of editor, a yes/no edit that reaches the profile as an action, and the removal of the category.
// Column numbers follow kPinRows.
TEST(ResultUser, EditingABooleanCellSetsTheValueAndTellsOfTheChange)
{
    Desk desk;
    kanagom::usrObject pin(desk.pins.get(), 0);
    pin.attr("name") = std::wstring(L"Home");
    pin.attr("flag") = true;
    desk.application.tube()->insert(pin);
    const unsigned id = pin.attrc("_id").value(0u);
    // This one has no name; its "hidden" attribute is what must keep it off the list.
    kanagom::usrObject hidden(desk.pins.get(), 0);
    hidden.attr("hidden") = true;
    desk.application.tube()->insert(hidden);

    // QSignalSpy can keep an argument of this pointer type once the type is registered, so this
    // has to come before the spies on the tab's signals.
    qRegisterMetaType<const UserEntityCoreProfile*>();
    ResultUser& tab = *desk.sys.userObjectsTab();
    QSignalSpy created(&tab, &ResultUser::userCategoryCreated);
    // The tests pass true, false for a new object, true, true for a changed one and false, true
    // for one that was erased. The object has to be in the store already when the tab is told of
    // it.
    tab.userObjectChanged("pins", id, true, false);
    ASSERT_EQ(tab.m_pUserObjectsGroupsTreeWidget->topLevelItemCount(), 1);
    EXPECT_EQ(created.size(), 1);
    // Selecting the profile's row is what fills the list of objects; until then just the category
    // is there.
    tab.m_pUserObjectsGroupsTreeWidget->topLevelItem(0)->setSelected(true);
    QTreeWidget& objects = *tab.m_pUserObjectsTreeWidget;
    ASSERT_EQ(objects.topLevelItemCount(), 1) << "the hidden object is not listed";
    ASSERT_EQ(objects.columnCount(), 5) << "name, hidden, size, flag and the hidden id: "
                                        << objects.headerItem()->text(0).toStdString() << "/"
                                        << objects.headerItem()->text(1).toStdString() << "/" << objects.headerItem()->text(2).toStdString();
    QTreeWidgetItem* row = objects.topLevelItem(0);
    EXPECT_EQ(row->text(0), "Home");
    // Nobody set "hidden" on this pin: the text is the default given in kPinRows.
    EXPECT_EQ(row->text(1), "no");
    EXPECT_EQ(row->data(1, qex::VelmItemDelegate::EditorKindRole).toUInt(), 4u);
    EXPECT_EQ(row->data(2, qex::VelmItemDelegate::EditorKindRole).toUInt(), 0u) << "size is not editable";
    // An editor's delegate works with model indexes and not with items, so the same value has to
    // come out of the model too.
    EXPECT_EQ(objects.model()->index(0, 1).data(qex::VelmItemDelegate::EditorKindRole).toUInt(), 4u)
        << "as the editor asks for it";
    // The id column is out of sight but still filled; it ties a row to its stored object, and the
    // tests below read ids from it.
    EXPECT_TRUE(objects.isColumnHidden(4));

    screenshot(tab, "user_objects_tab");
    QSignalSpy edited(&tab, &ResultUser::userObjectEdited);
    EXPECT_EQ(row->text(3), "yes");
    row->setData(3, qex::VelmItemDelegate::EditorDataRole, 0); // as the yes/no editor writes "no"
    // Asserted rather than expected, because back() on an empty vector is undefined.
    ASSERT_FALSE(desk.pins->applied.empty());
    EXPECT_EQ(desk.pins->applied.back().first, "set_flag");
    // One value, and a false one: the edit was applied a single time and did not arrive as the old
    // "yes".
    EXPECT_EQ(desk.pins->flags, std::vector<bool>{false});
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(edited[0][1].toUInt(), id);
    // The same pair of values that the tests hand to userObjectChanged() for an object that
    // existed before and still does.
    EXPECT_TRUE(edited[0][2].toBool());
    EXPECT_TRUE(edited[0][3].toBool());

    // The last object of the profile goes: its row goes, the category is removed.
    QSignalSpy removed(&tab, &ResultUser::userCategoryRemoved);
    kanagom::usrObjectLoose all;
    all.attr("_profile") = std::string("pins");
    // This takes the hidden pin as well. Were it still stored, the profile would not be empty when
    // the tab hears of the removal.
    desk.application.tube()->erase(all);
    tab.userObjectChanged("pins", id, false, true);
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(tab.m_pUserObjectsGroupsTreeWidget->topLevelItemCount(), 0);
    EXPECT_EQ(objects.topLevelItemCount(), 0);
}

// A picture path's cell shows the .png beside an .ico path and no icon for any other path, also
// when an object's path changes from one to the other.
TEST(ResultUser, OnlyAnIcoPathShowsTheIconOfItsPng)
{
    const kanagom::_attr_dscr rows[] = {
        {"name", kanagom::atWstring, L"Name", nullptr, 64, nullptr, true, nullptr, true},
        {"icon", kanagom::atFilePath, L"Icon", nullptr, -1, nullptr, true, nullptr, true},
        {nullptr, kanagom::atNull, nullptr, nullptr, 0, nullptr, false, nullptr, false},
    };
    // Declared before the Desk, so the folder and its picture are still there while the tab
    // exists; the folder is deleted with this object.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // Just mark.png is written. There is no mark.ico on the disk, so an icon in that row can come
    // from nowhere but the picture beside it.
    ASSERT_TRUE(picture.save(folder.filePath(QStringLiteral("mark.png"))));
    Desk desk;
    {
        // The profile lives in this inner block and goes before the Desk does. The Desk's
        // destructor does not know it, so its objects have to be erased before the block ends.
        Recorder marks("marks", rows, kActions, desk.application.tube());
        // The store shares the objects' bodies: a change of one is the stored object's.
        std::vector<kanagom::usrObject> stored;
        for (const QString& file : {QStringLiteral("mark.ico"), QStringLiteral("mark.png")}) {
            // The reference is used within this round and no longer, since the next emplace_back()
            // may move the elements.
            kanagom::usrObject& mark = stored.emplace_back(&marks, 0);
            mark.attr("name") = file.toStdWString();
            // The type is given along with the text, matching the atFilePath that the table
            // declares for "icon".
            mark.attr("icon").setValue(folder.filePath(file).toStdWString(), kanagom::atFilePath);
            desk.application.tube()->insert(mark);
        }
        const unsigned ico = stored[0].attrc("_id").value(0u);
        ResultUser& tab = *desk.sys.userObjectsTab();
        tab.userObjectChanged("marks", ico, true, false);
        ASSERT_EQ(tab.m_pUserObjectsGroupsTreeWidget->topLevelItemCount(), 1);
        tab.m_pUserObjectsGroupsTreeWidget->topLevelItem(0)->setSelected(true);
        QTreeWidget& objects = *tab.m_pUserObjectsTreeWidget;
        ASSERT_EQ(objects.topLevelItemCount(), 2);
        // Looks the row up by name at each call and keeps no pointer, as a row may be replaced
        // when its object changes. The result is null when no row has that name, so the next line
        // checks both before they are used.
        const auto row = [&](const QString& name) { return objects.findItems(name, Qt::MatchExactly).value(0); };
        ASSERT_TRUE(row(QStringLiteral("mark.ico")) && row(QStringLiteral("mark.png")));
        EXPECT_FALSE(row(QStringLiteral("mark.ico"))->icon(1).isNull());
        EXPECT_TRUE(row(QStringLiteral("mark.png"))->icon(1).isNull());

        // The object's path changes to a .png: its row shows no icon any more.
        stored[0].attr("icon").setValue(folder.filePath(QStringLiteral("other.png")).toStdWString(),
                                        kanagom::atFilePath);
        // The body shared with the store has changed already; this call is what makes the tab read
        // it again. The name is untouched, so the row is still found as "mark.ico".
        tab.userObjectChanged("marks", ico, true, true);
        ASSERT_EQ(objects.topLevelItemCount(), 2);
        EXPECT_TRUE(row(QStringLiteral("mark.ico"))->icon(1).isNull());

        kanagom::usrObjectLoose all;
        all.attr("_profile") = std::string("marks");
        desk.application.tube()->erase(all);
        // These objects were made with the profile "marks", so they have to go before it does, at
        // the end of this block.
        stored.clear();
        tab.userObjectChanged("marks", ico, false, true);
    }
}

// The rows keep the text of the sorted column to compare: the order must stay the list's own, which
// a plain list of the same texts shows, through stable sorts both ways and after a cell changes.
namespace {

// Names with capitals, accents, digits, a ligature, a character beyond U+FFFF and twins.
const std::vector<std::wstring> kNamesToSort = {L"Pin 10",   L"pin 9", L"\u00C4pfel", L"apple",  L"Apple",
                                                L"",         L"Zebra", L"zebra",      L"Pin 10", L"\U0001D538lpha",
                                                L"\uFB01sh", L"apple"};

// The tab's list of one pushpin for each name, stored in that order.
QTreeWidget& listedPins(Desk& desk, const std::vector<std::wstring>& names)
{
    // Zero stands for "no pin stored yet", so the id of the first pin alone is kept.
    unsigned first = 0;
    for (const std::wstring& name : names) {
        kanagom::usrObject pin(desk.pins.get(), 0);
        pin.attr("name") = name;
        desk.application.tube()->insert(pin);
        if (first == 0)
            first = pin.attrc("_id").value(0u);
    }
    ResultUser& tab = *desk.sys.userObjectsTab();
    // Telling the tab of one pin is enough: it creates the category, and selecting that lists the
    // profile's objects, the other pins included. The returned list belongs to the tab and lives
    // as long as the Desk.
    tab.userObjectChanged("pins", first, true, false);
    tab.m_pUserObjectsGroupsTreeWidget->topLevelItem(0)->setSelected(true);
    return *tab.m_pUserObjectsTreeWidget;
}

} // namespace

// A text typed into a cell goes to its object through the profile and is announced once; the row
// then takes its place in the sorted list. A character beyond U+FFFF is listed whole.
TEST(ResultUser, EditingATextCellSavesItAndTheRowTakesItsPlace)
{
    Desk desk;
    QTreeWidget& objects = listedPins(desk, {L"Alpha", L"Mole \U0001F600", L"Zulu"});
    ResultUser& tab = *desk.sys.userObjectsTab();
    ASSERT_EQ(objects.topLevelItemCount(), 3);
    // The id of "Alpha" is noted before the edit; its row is recognised by it after the name and
    // the place have changed.
    const QString first = objects.topLevelItem(0)->text(4);
    const auto names = [&] {
        QStringList out;
        for (int i = 0; i < objects.topLevelItemCount(); ++i)
            out.append(objects.topLevelItem(i)->text(0));
        return out;
    };
    const QString mole = QString::fromStdWString(L"Mole \U0001F600");
    // Five units for "Mole " and two for the character beyond U+FFFF, which UTF-16 stores as a
    // surrogate pair. A size of 6 would mean that half of it was lost.
    ASSERT_EQ(mole.size(), 7);
    EXPECT_EQ(names(), (QStringList{"Alpha", mole, "Zulu"}));
    EXPECT_EQ(objects.topLevelItem(0)->text(1), "no");
    EXPECT_FALSE(first.isEmpty());

    // Connected after the list was filled, so the counts below hold the edits alone.
    QSignalSpy changed(&objects, &QTreeWidget::itemChanged);
    QSignalSpy edited(&tab, &ResultUser::userObjectEdited);
    // As the text editor writes its text.
    ASSERT_TRUE(objects.model()->setData(objects.model()->index(0, 0), QStringLiteral("Zz top"), Qt::EditRole));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][1].toInt(), 0) << "the column edited";
    ASSERT_FALSE(desk.pins->applied.empty());
    EXPECT_EQ(desk.pins->applied.back().first, "set_name");
    // The profile gets the text exactly as typed, and once.
    EXPECT_EQ(desk.pins->names, std::vector<std::wstring>{L"Zz top"});
    EXPECT_EQ(edited.size(), 1);
    // The row went from index 0 to index 2: "Zulu" stays ahead of "Zz top" because u comes before
    // z.
    EXPECT_EQ(names(), (QStringList{mole, "Zulu", "Zz top"}));
    EXPECT_EQ(objects.topLevelItem(2)->text(4), first) << "the id goes with its row";
    EXPECT_EQ(objects.topLevelItem(2)->text(1), "no") << "the other cells stay";

    // The same text again is no change.
    objects.model()->setData(objects.model()->index(2, 0), QStringLiteral("Zz top"), Qt::EditRole);
    // Still the one signal from before. Without this an editor closed with its text untouched
    // would apply an action again.
    EXPECT_EQ(changed.size(), 1);
}

// A row keeps its cells in one block: a cell without a text stays without one, an empty text stays
// empty, characters beyond U+FFFF and editor kinds come back as written, and a cell changed in a
// listed row is announced with its own column, once, and not when its text stays the same.
TEST(ObjectRow, KeepsItsCellsAsWrittenAndAnnouncesEachChangedCell)
{
    using objectdesk::ObjectRow;
    using Delegate = qex::VelmItemDelegate;
    // Five cells are announced and four are passed over or written, in column order: a text, a
    // gap, an empty text and a number as text. Column 4 is never mentioned, which must come out
    // the same as a gap.
    ObjectRow::CellWriter cells;
    cells.start(5);
    cells.add(Delegate::TextEditor, std::wstring_view(L"Caf\u00e9 \U0001F600"));
    cells.skip();
    cells.add(Delegate::NoEditor, QStringView());
    cells.addLatin1(Delegate::UnsignedEditor, "42");
    // Nobody owns the row until addTopLevelItem() below hands it to the list, which then deletes
    // it.
    auto* row = new ObjectRow();
    row->setCells(cells); // the last cell is left without a text
    EXPECT_EQ(row->text(0), QString::fromStdWString(L"Caf\u00e9 \U0001F600"));
    EXPECT_EQ(row->data(0, Delegate::EditorKindRole).toUInt(), unsigned(Delegate::TextEditor));
    // An invalid value, not an empty string: a cell without a text has neither a text nor an
    // editor kind.
    EXPECT_FALSE(row->data(1, Qt::DisplayRole).isValid());
    EXPECT_FALSE(row->data(1, Delegate::EditorKindRole).isValid());
    // The contrast to column 1: text() would be empty for both, so the value itself is asked
    // whether it is valid.
    ASSERT_TRUE(row->data(2, Qt::DisplayRole).isValid());
    EXPECT_TRUE(row->text(2).isEmpty());
    EXPECT_EQ(row->data(2, Delegate::EditorKindRole).toUInt(), unsigned(Delegate::NoEditor));
    EXPECT_EQ(row->text(3), "42");
    EXPECT_TRUE(row->cellIs(3, u"42"));
    // The comparison covers the whole cell; "4" is just the beginning of "42" and must not match.
    EXPECT_FALSE(row->cellIs(3, u"4"));
    EXPECT_FALSE(row->data(4, Qt::DisplayRole).isValid());

    QTreeWidget list;
    // Three columns more than the row has cells, so that column 6 below is one the list knows but
    // the row has not written.
    list.setColumnCount(8);
    list.addTopLevelItem(row);
    QSignalSpy changed(&list, &QTreeWidget::itemChanged);
    row->setText(3, QStringLiteral("43"));
    // The same text a second time must stay silent. Of the four calls here three are announced,
    // with the columns 3, 2 and 6.
    row->setText(3, QStringLiteral("43"));
    // A change of the editor kind alone counts as a change of the cell, though the text stays
    // empty.
    row->setData(2, Delegate::EditorKindRole, unsigned(Delegate::RealEditor));
    row->setText(6, QStringLiteral("beyond")); // a cell past the written ones
    ASSERT_EQ(changed.size(), 3);
    EXPECT_EQ(changed[0][1].toInt(), 3);
    EXPECT_EQ(changed[1][1].toInt(), 2);
    EXPECT_EQ(changed[2][1].toInt(), 6);
    EXPECT_EQ(row->text(3), "43");
    EXPECT_EQ(row->data(2, Delegate::EditorKindRole).toUInt(), unsigned(Delegate::RealEditor));
    EXPECT_EQ(row->text(6), "beyond");
    // Writing column 6 makes the row longer, and column 5, passed over on the way, must come out
    // without a text and not with an empty one.
    EXPECT_FALSE(row->data(5, Qt::DisplayRole).isValid());
    EXPECT_EQ(row->text(0), QString::fromStdWString(L"Caf\u00e9 \U0001F600")) << "the other cells stay";
    EXPECT_FALSE(row->data(1, Qt::DisplayRole).isValid());
    // Views read the model, so the changed text has to arrive there and not just in the item.
    EXPECT_EQ(list.model()->index(0, 3).data().toString(), "43") << "as the list's model gives it";
}

// Uses a QTreeWidget with ordinary items as the measure: both lists start in the same order and go
// through the same sorts, and after each one they must agree row by row. The expected order is
// thus never written down here, and the test holds under any default locale.
TEST(ResultUser, SortingKeepsTheOrderOfThePlainList)
{
    Desk desk;
    const std::vector<std::wstring>& names = kNamesToSort;
    QTreeWidget& objects = listedPins(desk, names);
    ASSERT_EQ(objects.topLevelItemCount(), static_cast<int>(names.size()));
    const int idColumn = objects.columnCount() - 1;

    QStringList shown;
    for (int i = 0; i < objects.topLevelItemCount(); ++i)
        shown.append(objects.topLevelItem(i)->text(0));
    for (const std::wstring& name : names)
        EXPECT_TRUE(shown.contains(QString::fromStdWString(name))) << "as Qt converts " << shown.join('|').toStdString();

    // The plain list starts from the tab's order, names and ids alike.
    QTreeWidget plain;
    plain.setColumnCount(objects.columnCount());
    for (int i = 0; i < objects.topLevelItemCount(); ++i) {
        auto* row = new QTreeWidgetItem();
        // Just the names and the ids are copied, since those are the two columns sorted and
        // compared.
        row->setText(0, objects.topLevelItem(i)->text(0));
        row->setText(idColumn, objects.topLevelItem(i)->text(idColumn));
        plain.addTopLevelItem(row);
    }
    // The id is joined to the name, because twins such as the two "Pin 10" would otherwise look
    // the same in either order.
    const auto ids = [idColumn](const QTreeWidget& list) {
        QStringList out;
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            out.append(list.topLevelItem(i)->text(0) + QLatin1Char('#') + list.topLevelItem(i)->text(idColumn));
        return out.join(QLatin1Char(' ')).toStdString();
    };
    // Without this the setText() below would emit itemChanged, and the tab would take it for an
    // edit by the user.
    const QSignalBlocker blocker(&objects);
    const auto sortBoth = [&](int column, Qt::SortOrder order) {
        objects.sortItems(column, order);
        plain.sortItems(column, order);
        EXPECT_EQ(ids(objects), ids(plain)) << "column " << column << (order == Qt::AscendingOrder ? " up" : " down");
    };
    // Turns the rows round by id first, so the sorts by name begin with a different order of the
    // twins. Whichever twin stands first now has to stay first, which a sort that is not stable
    // could miss.
    sortBoth(idColumn, Qt::DescendingOrder);
    sortBoth(0, Qt::AscendingOrder);
    sortBoth(0, Qt::DescendingOrder);
    // Both lists were just found equal, so row 3 is the same pin in each. The new text must
    // replace the one kept for comparing, or the next sorts would still use the old name.
    objects.topLevelItem(3)->setText(0, QStringLiteral("aardvark"));
    plain.topLevelItem(3)->setText(0, QStringLiteral("aardvark"));
    sortBoth(0, Qt::AscendingOrder);
    sortBoth(idColumn, Qt::AscendingOrder);
    sortBoth(0, Qt::DescendingOrder);
}

// The order itself, under the C locale: code units (case, accents and digits as they are coded), equal
// names in the order they stood, both ways round; a name edited in a sorted list moves to its place.
TEST(ResultUser, SortingOrdersNamesByCodeUnitsAndKeepsEqualNamesInTheirOrder)
{
    // Sets the default for the whole process, so the order expected below does not depend on the
    // machine's language.
    QLocale::setDefault(QLocale::c());
    Desk desk;
    // Each row is named by its place in the table.
    QTreeWidget& objects = listedPins(desk, kNamesToSort);
    ASSERT_EQ(objects.topLevelItemCount(), static_cast<int>(kNamesToSort.size()));
    const int idColumn = objects.columnCount() - 1;
    // Maps each id to the pin's place in kNamesToSort. The first loop just collects the ids; the
    // map keeps them in rising order, so counting through it gives the places 0 to 11.
    std::map<unsigned, int> placeOf;
    for (int i = 0; i < objects.topLevelItemCount(); ++i)
        placeOf[objects.topLevelItem(i)->text(idColumn).toUInt()] = 0;
    int place = 0;
    for (auto& [id, at] : placeOf) // ids grow in the order the pins were stored
        at = place++;
    const auto shown = [&] {
        std::vector<int> out;
        for (int i = 0; i < objects.topLevelItemCount(); ++i)
            out.push_back(placeOf.at(objects.topLevelItem(i)->text(idColumn).toUInt()));
        return out;
    };
    // Places, not names: the empty name (5) leads, then "Apple", both "Pin 10" (0, 8), "Zebra",
    // both "apple" (3, 11), "pin 9", "zebra" and the accented name (2). Place 9 comes before 10
    // because its first UTF-16 unit is 0xD835, below 0xFB01, although its code point is the
    // greater one.
    const std::vector<int> ascending = {5, 4, 0, 8, 6, 3, 11, 1, 7, 2, 9, 10};
    // Not the reverse of the list above: the twins 3, 11 and 0, 8 stand in the same order in both.
    const std::vector<int> descending = {10, 9, 2, 7, 1, 3, 11, 6, 0, 8, 4, 5};
    // Covers a change of direction both ways and the same order asked for twice in a row, which
    // must move nothing. The last one is ascending, as the edits below need.
    for (const Qt::SortOrder order :
         {Qt::AscendingOrder, Qt::DescendingOrder, Qt::DescendingOrder, Qt::AscendingOrder, Qt::AscendingOrder}) {
        objects.sortItems(0, order);
        EXPECT_EQ(shown(), order == Qt::AscendingOrder ? ascending : descending);
    }

    // "apple" (place 3) becomes "Zebra": the list moves it after the "Zebra" that was there.
    objects.topLevelItem(5)->setText(0, QStringLiteral("Zebra"));
    // The same numbers as before the edit. Place 3 was right behind "Zebra" (6) already, and as
    // its new twin it belongs there, ahead of the remaining "apple" (11).
    EXPECT_EQ(shown(), (std::vector<int>{5, 4, 0, 8, 6, 3, 11, 1, 7, 2, 9, 10}));
    objects.topLevelItem(2)->setText(0, QStringLiteral("zzz")); // "Pin 10" (place 0)
    // Place 0 goes from index 2 to index 8: after "zebra", as its second letter is greater, and
    // before the accented name, whose first unit 0xC4 is above that of z.
    EXPECT_EQ(shown(), (std::vector<int>{5, 4, 8, 6, 3, 11, 1, 7, 0, 2, 9, 10}));
    objects.sortItems(0, Qt::DescendingOrder);
    // The new twins keep their order going down as well: 6 before 3, as they stood in the
    // ascending list.
    EXPECT_EQ(shown(), (std::vector<int>{10, 9, 2, 0, 7, 1, 11, 6, 3, 8, 4, 5}));
}

// A click on a column's header sorts the list the other way round; the selected rows stay selected
// and the current row stays current, wherever they move.
TEST(ResultUser, AHeaderClickSortsAndKeepsTheSelectionAndTheCurrentRow)
{
    QLocale::setDefault(QLocale::c());
    Desk desk;
    QTreeWidget& objects = listedPins(desk, {L"delta", L"alpha", L"echo", L"charlie", L"bravo", L"alpha"});
    ResultUser& tab = *desk.sys.userObjectsTab();
    tab.resize(600, 300);
    tab.show();
    // The click below needs a shown window with its header laid out, since the point to click is
    // taken from the section's position.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
    const auto names = [&] {
        QStringList out;
        for (int i = 0; i < objects.topLevelItemCount(); ++i)
            out.append(objects.topLevelItem(i)->text(0));
        return out.join(' ').toStdString();
    };
    objects.sortItems(0, Qt::AscendingOrder);
    ASSERT_EQ(names(), "alpha alpha bravo charlie delta echo");
    // Pointers to the items, not row numbers: the rows move, and these tell which one went where.
    // The second "alpha" also shows whether the twins were swapped.
    QTreeWidgetItem* secondAlpha = objects.topLevelItem(1);
    QTreeWidgetItem* charlie = objects.topLevelItem(3);
    QTreeWidgetItem* echo = objects.topLevelItem(5);
    // NoUpdate makes "charlie" current without selecting it, so the current row and the selected
    // rows can be checked apart.
    objects.setCurrentItem(charlie, 0, QItemSelectionModel::NoUpdate);
    secondAlpha->setSelected(true);
    echo->setSelected(true);

    QHeaderView& header = *objects.header();
    // The middle of the section, away from its edges, where a press would resize the column
    // instead of sorting it.
    const QPoint name(header.sectionViewportPosition(0) + header.sectionSize(0) / 2, header.height() / 2);
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, name);
    EXPECT_EQ(header.sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(names(), "echo delta charlie bravo alpha alpha");
    EXPECT_EQ(objects.currentItem(), charlie);
    // The last of six rows: going down, the two "alpha" are at the end, and the second still
    // follows the first.
    EXPECT_EQ(objects.indexOfTopLevelItem(secondAlpha), 5) << "equal names keep their order";
    const QList<QTreeWidgetItem*> selected = objects.selectedItems();
    EXPECT_EQ(selected.size(), 2);
    EXPECT_TRUE(selected.contains(secondAlpha));
    EXPECT_TRUE(selected.contains(echo));
    // The selection model is asked by row as well: "echo" is at row 0 now, while row 4 has the
    // "alpha" that was not selected.
    EXPECT_TRUE(objects.selectionModel()->isRowSelected(0, QModelIndex()));
    EXPECT_FALSE(objects.selectionModel()->isRowSelected(4, QModelIndex()));
    screenshot(tab, "user_objects_sorted_down");

    QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, name);
    EXPECT_EQ(names(), "alpha alpha bravo charlie delta echo");
    EXPECT_EQ(objects.currentItem(), charlie);
    EXPECT_EQ(objects.indexOfTopLevelItem(secondAlpha), 1);
    EXPECT_EQ(objects.selectedItems().size(), 2);
    EXPECT_TRUE(echo->isSelected());
}

// Picking a profile lists its objects sorted as the header shows: by the first column from A to Z
// at first, then by the column and order the user chose last, from one profile to the next.
TEST(ResultUser, APickedProfileListsItsObjectsSortedAsTheHeaderShows)
{
    // The header's sort state belongs to the list and not to the profile, so the test switches
    // between two profiles with the same columns and looks at the rows and the arrow after each
    // switch.
    QLocale::setDefault(QLocale::c());
    Desk desk;
    // Declared after the Desk and so destroyed before it; its objects are erased at the end of the
    // test, because the Desk clears just its own two profiles.
    Recorder boats("boats", kPinRows, kActions, desk.application.tube());
    // Stores the pins of one profile and returns the first id, which is what userObjectChanged()
    // needs to create the category.
    const auto store = [&](kanagom::profile* profile, const std::vector<std::pair<std::wstring, unsigned>>& pins) {
        unsigned first = 0;
        for (const auto& [name, size] : pins) {
            kanagom::usrObject pin(profile, 0);
            pin.attr("name") = name;
            pin.attr("size") = size;
            desk.application.tube()->insert(pin);
            if (first == 0)
                first = pin.attrc("_id").value(0u);
        }
        return first;
    };
    ResultUser& tab = *desk.sys.userObjectsTab();
    tab.userObjectChanged("pins", store(desk.pins.get(), {{L"delta", 2}, {L"alpha", 7}, {L"charlie", 1}, {L"bravo", 5}}),
                          true, false);
    tab.userObjectChanged("boats", store(&boats, {{L"yawl", 3}, {L"ketch", 9}, {L"sloop", 4}}), true, false);
    tab.resize(700, 300);
    tab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
    QTreeWidget& profiles = *tab.m_pUserObjectsGroupsTreeWidget;
    QTreeWidget& objects = *tab.m_pUserObjectsTreeWidget;
    QHeaderView& header = *objects.header();
    // Clicks the row whose third column holds the profile's name, as a user would, and returns how
    // many objects are listed then. The two profiles have four and three objects, so a click that
    // changed nothing would show in the count.
    const auto pick = [&](const QString& profile) {
        for (int i = 0; i < profiles.topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = profiles.topLevelItem(i);
            if (row->text(2) == profile)
                QTest::mouseClick(profiles.viewport(), Qt::LeftButton, {}, profiles.visualItemRect(row).center());
        }
        return objects.topLevelItemCount();
    };
    const auto shown = [&] {
        QStringList out;
        for (int i = 0; i < objects.topLevelItemCount(); ++i)
            out.append(objects.topLevelItem(i)->text(0) + QLatin1Char('/') + objects.topLevelItem(i)->text(2));
        return out.join(' ').toStdString();
    };
    // Column -1 stands for a header without an arrow, so a hidden arrow cannot pass for one on
    // column 0.
    const auto arrow = [&] {
        return header.isSortIndicatorShown() ? std::make_pair(header.sortIndicatorSection(), header.sortIndicatorOrder())
                                             : std::make_pair(-1, Qt::AscendingOrder);
    };

    ASSERT_EQ(pick("pins"), 4);
    // The sizes 7, 5, 1, 2 are in no order, so this can be nothing but the sort by name.
    EXPECT_EQ(shown(), "alpha/7 bravo/5 charlie/1 delta/2");
    EXPECT_EQ(arrow(), std::make_pair(0, Qt::AscendingOrder));
    ASSERT_EQ(pick("boats"), 3);
    EXPECT_EQ(shown(), "ketch/9 sloop/4 yawl/3");
    EXPECT_EQ(arrow(), std::make_pair(0, Qt::AscendingOrder));

    // Two clicks on "Size": from 1 to 9, then from 9 to 1.
    ASSERT_EQ(objects.headerItem()->text(2), "Size");
    const QPoint size(header.sectionViewportPosition(2) + header.sectionSize(2) / 2, header.height() / 2);
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, size);
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, size);
    // For the boats the sizes going down, 9, 4, 3, give the same rows as the names going up. The
    // arrow checked next tells the two apart, and so does the list of pins after it.
    EXPECT_EQ(shown(), "ketch/9 sloop/4 yawl/3");
    EXPECT_EQ(arrow(), std::make_pair(2, Qt::DescendingOrder));
    ASSERT_EQ(pick("pins"), 4);
    // By size going down: "delta" with 2 comes before "charlie" with 1, which the order by name
    // would turn round.
    EXPECT_EQ(shown(), "alpha/7 bravo/5 delta/2 charlie/1");
    EXPECT_EQ(arrow(), std::make_pair(2, Qt::DescendingOrder));
    screenshot(tab, "user_objects_picked_sorted");

    // Back to the names, from Z to A: kept for the next profile as well.
    const QPoint name(header.sectionViewportPosition(0) + header.sectionSize(0) / 2, header.height() / 2);
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, name);
    // The first click on another column may leave either direction, so a second one follows just
    // when the names do not go down yet.
    if (header.sortIndicatorOrder() != Qt::DescendingOrder)
        QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, name);
    ASSERT_EQ(pick("boats"), 3);
    EXPECT_EQ(shown(), "yawl/3 sloop/4 ketch/9");
    EXPECT_EQ(arrow(), std::make_pair(0, Qt::DescendingOrder));

    // The boats leave the store while their profile still exists; it is destroyed at the end of
    // this body, before the Desk.
    kanagom::usrObjectLoose all;
    all.attr("_profile") = std::string("boats");
    desk.application.tube()->erase(all);
}

// Under a language's collation, the rows sort as locale-aware comparison orders their names.
TEST(ResultUser, SortingFollowsTheDefaultLocalesCollation)
{
    // The expected order comes from localeAwareCompare() under the same default locale, not from a
    // fixed list, so the test holds whatever collation data the platform has.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Desk desk;
    const std::vector<std::wstring> names = {L"Zebra", L"\u00C4pfel", L"apple", L"Apple", L"\uFB01sh", L"pin 9",
                                             L"Pin 10", L"", L"\U0001D538lpha", L"zebra", L"\u00E9t\u00E9"};
    QTreeWidget& objects = listedPins(desk, names);
    ASSERT_EQ(objects.topLevelItemCount(), static_cast<int>(names.size()));
    QStringList expected;
    for (const std::wstring& name : names)
        expected.append(QString::fromStdWString(name));
    std::stable_sort(expected.begin(), expected.end(),
                     [](const QString& a, const QString& b) { return a.localeAwareCompare(b) < 0; });
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        objects.sortItems(0, order);
        QStringList shown;
        for (int i = 0; i < objects.topLevelItemCount(); ++i)
            shown.append(objects.topLevelItem(i)->text(0));
        // The descending list is turned round, so both directions can be held against the one
        // expected list.
        if (order == Qt::DescendingOrder)
            std::reverse(shown.begin(), shown.end());
        // Rows that collate equal may stand either way round.
        for (int i = 0; i < shown.size(); ++i)
            EXPECT_EQ(shown[i].localeAwareCompare(expected[i]), 0) << shown.join('|').toStdString();
    }
    // Puts back the C locale that the other sorting tests set, so the German one does not stay the
    // default.
    QLocale::setDefault(QLocale::c());
}

// Takes a settings document through the page and back: read it, change one thing in each set and
// the flash option, apply, save, and look at the text. Of its three sets the second has no name
// and the third no colours.
TEST(UfoSettings, ApplyWritesTheColourSchemesItRead)
{
    orbisk::test::FixtureDoc settings(
        "<settings><UFO><selection_set><id>a</id><name>First</name><move_map>1</move_map><zoom_up>0</zoom_up>"
        "<zoom_down>1</zoom_down><color>#FF0000</color><color>#00FF00</color><color>#0000FF</color></selection_set>"
        "<selection_set><id>broken</id><move_map>1</move_map></selection_set>"
        "<selection_set><id>b</id><name>Second</name><move_map>0</move_map><zoom_up>1</zoom_up>"
        "<zoom_down>0</zoom_down></selection_set></UFO></settings>");
    orbisk::test::TestApplication application;
    // The documents are in place before the subsystem and the page are made; the page shows its
    // sets right after construction.
    application.setDocuments(settings.get(), nullptr);
    UfoSys sys(application);
    UfoSettings page(&sys);
    ASSERT_EQ(page.selectionSets().size(), 2u) << "the set without a name is left out";
    EXPECT_EQ(page.m_pSelectionSetsComboBox->count(), 2);
    EXPECT_TRUE(page.m_pFlashObjects->isChecked()) << "flashing is on when the document says nothing";
    EXPECT_EQ(page.m_pHilightColorsTreeWidget->topLevelItemCount(), 3);

    // The first set is current, so this drops its third colour. The change must survive the switch
    // to the other set, since applyChanges() comes later.
    page.m_pHilightColorsCountSpinBox->setValue(2);
    page.m_pSelectionSetsComboBox->setCurrentIndex(1);
    // Runs the slot by its name after the index has changed, so the colour list shows the second
    // set before it is counted.
    QMetaObject::invokeMethod(&page, "currentSelectionSetChanged");
    EXPECT_EQ(page.m_pHilightColorsTreeWidget->topLevelItemCount(), 1) << "a set without colours shows one";
    page.m_pFlashObjects->setChecked(false);
    // Changes the document in memory; the test saves that to a file of its own to read the result.
    page.applyChanges();

    const orbisk::test::TempDir dir;
    ASSERT_TRUE(settings.get()->implementation().saveDocument((dir / "saved.xml").wstring().c_str()));
    QString xml = QString::fromStdString(orbisk::test::readFile(dir / "saved.xml"));
    // Takes out the line breaks with the blanks around them, so the checks can compare whole
    // elements as one string however the writer indents.
    xml.remove(QRegularExpression("\\s*\\n\\s*"));
    // The nameless set is not in the page's list, yet writing the other sets back must not remove
    // it from the document.
    EXPECT_TRUE(xml.contains("<selection_set><id>broken</id>")) << "what the page could not read stays";
    EXPECT_TRUE(xml.contains("<selection_set><id>a</id><name>First</name><move_map>1</move_map><zoom_up>0</zoom_up>"
                             "<zoom_down>1</zoom_down><color>#FF0000</color><color>#00FF00</color></selection_set>"))
        << xml.toStdString();
    // The check ends at the opening tag: the set that had no colours is written with one, whose
    // value is left open here.
    EXPECT_TRUE(xml.contains("<id>b</id><name>Second</name><move_map>0</move_map><zoom_up>1</zoom_up><zoom_down>0"
                             "</zoom_down><color>"))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains("<flash_highlights>no</flash_highlights>")) << xml.toStdString();
}
