// The open map's base and the context actions on a selection of user objects.

#include "bss/a_map.h"
#include "bss/a_subsystem.h"
#include "bss/profile_highlights_ufo.h"
#include "bss/user_objects_actions.h"
#include "common/convertor/convertor_common.h"
#include "kanagom/attribute.h"
#include "kanagom/effector.h"
#include "kanagom/profile.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object_loose.h"
#include "tests/bss/bss_test_support.h"
#include "tie_deps/map_database_effectors.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

using bss::UserObjectsActions;
using kanagom::usrObjectLoose;
using orbisk::test::TestApplication;
using orbisk::test::TestMap;

namespace {

// Fills a menu with one action named after each list, as the program's action holder would.
class MenuApplication : public TestApplication {
public:
    // Widgets that are not menus are ignored. The override would hide the base's other overloads
    // of this name, hence the using line below it.
    void populateActionList(const QString& name, QWidget* target) override
    {
        if (auto* menu = qobject_cast<QMenu*>(target))
            menu->addAction(name);
    }
    using TestApplication::populateActionList;
};

// Enough of the map content for highlights to start and end.
const kanagom::_operation_dscr kBlockOnly[] = {{"block_redraw", "bool", ""}, {nullptr, nullptr, nullptr}};

// Declares the single operation block_redraw and answers each call with success without drawing.
// The highlight test registers it in the tube before it makes a map.
class BlockOnlyMeat : public kanagom::effector {
public:
    BlockOnlyMeat() { parse_dscr(kBlockOnly, false); }
    std::string name() const override { return "EffectorMeat"; }
    bool operation(int, kanagom::_posCursor*&, const std::vector<const kanagom::attribute*>&,
                   const std::vector<kanagom::attribute*>&) override
    {
        return true;
    }
    bool isOperationAvailable(int, kanagom::_posCursor*&) override { return true; }
};

class CopyingSubsystem : public bss::ASubsystem {
public:
    using ASubsystem::ASubsystem;
    // The class has no Q_OBJECT of its own: the slot text is found in ASubsystem's meta-object,
    // and the virtual call then lands in this override.
    void getUserObjectsCopyMenus() override
    {
        // Made without a parent, so whoever takes the signal takes over the menu. The first menu
        // test checks that it goes with the context menu.
        auto* text = new QMenu;
        text->addAction("Plain text");
        emit newUserObjectsCopyMenu("Text", text);
    }
};

// parse_dscr gets a bare pointer without a length, so the table has to end with the row of nulls
// and atNull.
const kanagom::_attr_dscr kPinRows[] = {
    {"position", kanagom::atCoord, L"Position", nullptr, -1, nullptr, true, nullptr, true},
    {nullptr, kanagom::atNull, nullptr, nullptr, 0, nullptr, false, nullptr, false},
};
const kanagom::_attr_dscr kLineRows[] = {
    {"coordinates", kanagom::atCoordArray, L"Coordinates", nullptr, -1, nullptr, true, nullptr, true},
    {nullptr, kanagom::atNull, nullptr, nullptr, 0, nullptr, false, nullptr, false},
};
// Nothing but the closing row: notes have neither position nor coordinates, which gives the zoom
// test an object that cannot be placed.
const kanagom::_attr_dscr kNoteRows[] = {
    {nullptr, kanagom::atNull, nullptr, nullptr, 0, nullptr, false, nullptr, false},
};
const kanagom::_action_dscr kPlaceActions[] = {
    {"highlight", "", L"Highlight", nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

// User objects of one kind; records the highlights they join and the order they leave in.
class Places : public kanagom::profile {
public:
    // The list is kept by reference and shared by the three kinds, so it shows the order of
    // leaving across pins, lines and notes. It must outlive the profile.
    Places(std::string name, const kanagom::_attr_dscr* rows, kanagom::tube* store, std::vector<unsigned>& gone)
        : profile(store), m_name(std::move(name)), m_gone(gone)
    {
        parse_dscr(rows, kPlaceActions, false);
    }
    std::string name() const override { return m_name; }
    bool actionDo(int, const kanagom::attrSet*) override { return false; }
    // Runs when an object joins a highlight; params must not be null. The highlight is itself a
    // stored user object, so its name is looked up in the store by the id given in highlight_id.
    // An entry reads like "7 in User object #1", with "?" in place of the name when the id finds
    // nothing.
    bool actionDo(kanagom::usrObject& object, int, const kanagom::attrSet* params) override
    {
        const unsigned highlight = params->attrc("highlight_id").value(0u);
        usrObjectLoose filter;
        *filter.attp("_id") = highlight;
        const std::vector<kanagom::usrObject> found = base()->fetch(filter);
        highlighted.push_back(
            std::to_string(object.attrc("_id").value(0u)) + " in " +
            (found.empty() ? std::string("?")
                           : QString::fromStdWString(found.front().attrc("highlight_name").value(L"")).toStdString()));
        return true;
    }
    bool actionDestroy(kanagom::usrObject& object) override
    {
        m_gone.push_back(object.attrc("_id").value(0u));
        return true;
    }
    bool actIsEnabled(kanagom::usrObject&, int) const override { return true; }

    std::vector<std::string> highlighted;

private:
    std::string m_name;
    std::vector<unsigned>& m_gone;
};

class ContextActions : public ::testing::Test {
protected:
    ContextActions()
    {
        QObject::connect(actions, &UserObjectsActions::adaptView, [this](Rect32bit r) { views.push_back(r); });
        QObject::connect(actions, &UserObjectsActions::setBlockState, [this](BlockState s) { blocks.push_back(s); });
    }
    // An empty filter matches every user object. Erasing reaches actionDestroy of the profiles,
    // which writes to gone, so it has to happen in the destructor's body, while the members still
    // exist.
    ~ContextActions() override { application.tube()->erase(usrObjectLoose()); }

    unsigned pin(int x, int y)
    {
        kanagom::usrObject object(&pins, 0);
        object.attr("position") = TmPoint<int>(x, y);
        return put(object);
    }
    unsigned line(std::vector<TmPoint<int>> points)
    {
        kanagom::usrObject object(&lines, 0);
        object.attr("coordinates") = points;
        return put(object);
    }
    unsigned note()
    {
        kanagom::usrObject object(&notes, 0);
        return put(object);
    }
    unsigned put(const kanagom::usrObject& object)
    {
        // The id is read only after insert, which sets it in the object handed in although that is
        // a const reference. A result of 0 would mean that no id was set.
        EXPECT_TRUE(application.tube()->insert(object));
        return object.attrc("_id").value(0u);
    }

    // A subsystem answering "Copy as" with a submenu of one entry, wired by signature as the
    // circuit document does.
    void answerCopyAs()
    {
        copier = std::make_unique<CopyingSubsystem>(application);
        QObject::connect(actions, SIGNAL(getUserObjectsCopyMenus()), copier.get(), SLOT(getUserObjectsCopyMenus()));
        QObject::connect(copier.get(), SIGNAL(newUserObjectsCopyMenu(QString, QMenu*)), actions,
                         SLOT(newUserObjectsCopyMenu(QString, QMenu*)));
    }

    std::vector<unsigned> selectedIds() const
    {
        std::vector<unsigned> ids;
        for (const kanagom::usrObject& object : actions->selectedUserObjects())
            ids.push_back(object.attrc("_id").value(0u));
        return ids;
    }

    static QStringList texts(const QMenu& menu)
    {
        QStringList entries;
        for (const QAction* action : menu.actions())
            entries.append(action->isSeparator() ? "--" : action->text());
        return entries;
    }

    // The order of the members matters: actions and the profiles are taken from application, and
    // the profiles refer to gone, so these two have to be built before the profiles and destroyed
    // after them.
    MenuApplication application;
    UserObjectsActions* actions = application.userObjectsActions();
    std::vector<unsigned> gone;
    Places pins{"pins", kPinRows, application.tube(), gone};
    Places lines{"lines", kLineRows, application.tube(), gone};
    Places notes{"notes", kNoteRows, application.tube(), gone};
    std::vector<Rect32bit> views;
    std::vector<BlockState> blocks;
    std::unique_ptr<bss::ASubsystem> copier;
};

} // namespace

TEST_F(ContextActions, MenusForNoIdsForIdsAndWithCopyEntries)
{
    const unsigned first = pin(10, 20);
    const unsigned second = note();

    QMenu onlyList;
    actions->populateActionList("MAP-CTX", &onlyList, {});
    EXPECT_EQ(texts(onlyList), QStringList{"MAP-CTX"}) << "no ids: only the named list";
    EXPECT_TRUE(actions->selectedUserObjects().empty());

    QMenu nobodyAnswers;
    actions->populateActionList("", &nobodyAnswers, {first});
    EXPECT_EQ(texts(nobodyAnswers), QStringList{"APP-USEROBJECTSCTX"}) << "no copy entries: no \"Copy as\"";

    answerCopyAs();
    // The program's pushpins answer with an action list of their own.
    QObject::connect(actions, &UserObjectsActions::getUserObjectsCopyMenus,
                     [this] { actions->newUserObjectsCopyMenu(QString("PUSHPINS-COPY")); });
    auto full = std::make_unique<QMenu>();
    // An id without a stored object is skipped.
    actions->populateActionList("MAP-CTX", full.get(), {second, 9999, first});
    // The named list, the object actions and the copy entries follow each other, with separators
    // only between parts that are there: the two menus above have one part each and no separator.
    EXPECT_EQ(texts(*full), (QStringList{"MAP-CTX", "--", "APP-USEROBJECTSCTX", "--", "Copy as"}));
    const QMenu* copyAs = full->actions().last()->menu();
    ASSERT_NE(copyAs, nullptr);
    // Qt calls receivers in the order they were connected, so the subsystem's entry comes before
    // the one of the pushpins.
    ASSERT_EQ(texts(*copyAs), (QStringList{"Text", "PUSHPINS-COPY"}));
    // A QPointer turns null when its menu is destroyed, which allows the check after full is gone.
    // The plain pointer copyAs must not be used by then.
    const QPointer<QMenu> handedIn = copyAs->actions().first()->menu();
    EXPECT_EQ(texts(*handedIn), QStringList{"Plain text"});
    EXPECT_EQ(selectedIds(), (std::vector<unsigned>{second, first})) << "a new menu starts a new selection";
    full.reset();
    EXPECT_TRUE(handedIn.isNull()) << "the subsystem's submenu goes with the context menu";
}

// The selection outlives an empty "Copy as" menu for the menu's own actions, and ends with the
// context menu or at the next list.
TEST_F(ContextActions, SelectionLivesWithItsContextMenu)
{
    const unsigned first = pin(100, 200);
    const unsigned second = pin(300, 600);
    auto menu = std::make_unique<QMenu>();
    actions->populateActionList("", menu.get(), {first});
    EXPECT_EQ(selectedIds(), std::vector<unsigned>{first});

    auto older = std::make_unique<QMenu>();
    actions->populateActionList("", older.get(), {first});
    // The latest list decides whose selection it is. It belongs to menu again from here on, so the
    // end of older must not empty it.
    actions->populateActionList("", menu.get(), {first, second});
    older.reset();
    EXPECT_EQ(selectedIds(), (std::vector<unsigned>{first, second})) << "an older menu going changes nothing";

    menu.reset();
    EXPECT_TRUE(actions->selectedUserObjects().empty());
    actions->zoomToUserObjects();
    EXPECT_TRUE(views.empty());
}

TEST_F(ContextActions, ZoomShowsTheSelectionWithAnEighthAround)
{
    answerCopyAs();
    QMenu menu;
    actions->populateActionList("", &menu, {pin(1000, 2000), line({{200, 400}, {1800, 1200}}), note()});
    actions->zoomToUserObjects();
    // Border 200,400 - 1800,2000: 1600 by 1600, grown by 200 on each side.
    ASSERT_EQ(views.size(), 1u);
    // Both kinds of place count: 200, 400 and 1800 come from the line, 2000 from the y of the pin,
    // and the note is passed over.
    EXPECT_EQ(views[0], Rect32bit(0, 200, 2000, 2200));

    QMenu withoutPlaces;
    // The line does have coordinates, but the array is empty, so it has no border to give.
    actions->populateActionList("", &withoutPlaces, {note(), line({})});
    actions->zoomToUserObjects();
    EXPECT_EQ(views.size(), 1u) << "neither a position nor coordinates: nothing to show";
}

TEST_F(ContextActions, DeleteErasesTheSelectionInOrderWithDrawingBlocked)
{
    const unsigned a = pin(1, 1), b = line({{0, 0}, {5, 5}}), c = note();
    QMenu menu;
    actions->populateActionList("", &menu, {c, a, b});
    actions->deleteUserObjects();
    // The objects were stored as a, b, c but selected as c, a, b: they leave in the order of the
    // selection, not of the store.
    EXPECT_EQ(gone, (std::vector<unsigned>{c, a, b}));
    EXPECT_TRUE(actions->selectedUserObjects().empty());
    EXPECT_TRUE(application.tube()->fetch(usrObjectLoose()).empty());
    // One pair of states for three objects: the block is switched once for the whole deletion, not
    // for each object.
    EXPECT_EQ(blocks, (std::vector<BlockState>{33, 32}));
}

TEST_F(ContextActions, HighlightsAreNumberedAndNeedAMap)
{
    const unsigned a = pin(1, 1), b = note();
    QMenu menu;
    actions->populateActionList("", &menu, {a, b});
    actions->highlightUserObjects();
    EXPECT_TRUE(blocks.empty()) << "no map, nothing happens";

    BlockOnlyMeat meat;
    application.tube()->registerEffector(&meat);
    {
        TestMap map(application);
        actions->initMap(&map);
        actions->highlightUserObjects();
        actions->highlightUserObjects();
        // The map ends with this block while actions lives on, so actions has to let go of it
        // first.
        actions->initMap(nullptr);
    }
    // The effector is a local of this test, so it is taken out of the tube before it goes out of
    // scope.
    application.tube()->releaseEffector(&meat);
    const std::string one = "User object #1", two = "User object #2";
    // Each call makes a highlight of its own, #1 and then #2, and both selected objects join the
    // same one within a call. The earlier call without a map used up no number.
    EXPECT_EQ(pins.highlighted,
              (std::vector<std::string>{std::to_string(a) + " in " + one, std::to_string(a) + " in " + two}));
    EXPECT_EQ(notes.highlighted,
              (std::vector<std::string>{std::to_string(b) + " in " + one, std::to_string(b) + " in " + two}));
    EXPECT_EQ(blocks, (std::vector<BlockState>{33, 32, 33, 32}));
}

TEST(MapBase, OwnsItsEffectorsAndHighlightsForItsLifetime)
{
    TestApplication application;
    kanagom::tube& store = *application.tube();
    // The words are static and outlast a map. Another text is put in first, so the check of "out"
    // below shows that making a map sets the words anew, not just that nobody had changed them.
    convertor::ConvertorCommon::localise(L"out", L"elsewhere");
    {
        TestMap map(application);
        EXPECT_EQ(map.mapDoc(), nullptr);
        EXPECT_EQ(store.eff("effectorDataConversion"), map.dataConversionEffector());
        EXPECT_NE(store.eff("effectorObjLookup"), nullptr);
        EXPECT_EQ(convertor::ConvertorCommon::word(L"out"), L"Out of coordinate range") << "untranslated source text";
        EXPECT_EQ(convertor::ConvertorCommon::word(L"north_long"), L"north");

        ASSERT_NE(map.highlightsProfile(), nullptr);
        // The store belongs to application and outlives the map, so this object would stay behind
        // if the map did not remove its highlights.
        EXPECT_TRUE(store.insert(kanagom::usrObject(map.highlightsProfile(), 0)));
    }
    usrObjectLoose highlights;
    *highlights.attp("_profile") = std::string("highlights");
    EXPECT_TRUE(store.fetch(highlights).empty()) << "the next map starts without highlights";
    // A name that is no longer registered gives null, so these two checks show that the map took
    // its effectors out of the store when it went.
    EXPECT_EQ(store.eff("effectorDataConversion"), nullptr);
    EXPECT_EQ(store.eff("effectorObjLookup"), nullptr);
}
