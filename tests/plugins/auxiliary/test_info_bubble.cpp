// The information subsystem as the program meets it: map objects named for the other subsystems
// (user objects from the store, map database rows through the id converter and the lookups, "(N/A)"
// for what cannot be named), bubbles opened by clicks and mouse stops and paged through, placed
// beside the cursor within the screen, and the settings page writing its two switches only when
// applied. Over the Monaco sample atlas, a bubble names the street under the cursor.

#include "atlas/atlas_tree.h"
#include "common/data_version.h"
#include "common/xpath_node.h"
#include "infobubble/tos_bubble.h"
#include "infobubble/tos_settings.h"
#include "infobubble/tos_sys.h"
#include "beacon/r_operator.h"
#include "magma/category_set.h"
#include "magma/data_provider.h"
#include "magma/find_processor.h"
#include "tests/bss/bss_test_support.h"
#include "tests/kanagom/kanagom_fixtures.h"
#include "tie_base/base.h"
#include "tie_base/query.h"
#include "tie_base/node_predicate.h"
#include "tie_deps/dbs_config.h"
#include "tools/atlas_builder/atlas_builder.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

using tos::TosBubble;
using tos::TosSys;

// Given to entity() as the sheet, this index marks a user object instead of a piece of the map
// database, and the entity number then selects the object in StubSys::userObjects.
const std::uint16_t kUser = velm::atlasID2Index("user");

// The row with the null key ends the table. The rows differ on purpose: "hidden" is a bool and
// "secret" has no label, and the tests expect both in the full field list but neither in the
// description of a bubble.
const kanagom::_attr_dscr kPinRows[] = {
    {"name", kanagom::atWstring, L"Name", nullptr, 64, nullptr, true, nullptr, true},
    {"note", kanagom::atWstring, L"Note", nullptr, 64, nullptr, true, nullptr, true},
    {"size", kanagom::atUint, L"Size", nullptr, -1, nullptr, false, nullptr, true},
    {"level", kanagom::atInt, L"Level", nullptr, -1, nullptr, false, nullptr, true},
    {"hidden", kanagom::atBool, L"Hidden", nullptr, -1, nullptr, true, nullptr, true},
    {"secret", kanagom::atWstring, nullptr, nullptr, -1, nullptr, false, nullptr, true},
    {nullptr, kanagom::atNull, nullptr, nullptr, 0, nullptr, false, nullptr, false},
};

// A database row as the stub lookup gives it.
struct Row {
    // The alternative name replaces an empty name; otherwise it goes before the description. Name
    // "Quai", alternative "N7" and description "Port" are shown as "Quai" with "N7, Port".
    std::wstring name, type, description, alternative;
};

// The subsystem over stubbed map data: entities convert to the rows the test gives, rows read
// the texts it gives, and user objects come from a list.
class StubSys : public TosSys {
public:
    using TosSys::TosSys;

    // An entity with no entry here converts to no row, just like one with an empty list.
    std::map<std::uint16_t, std::vector<DbsIds>> converted; // by entity number
    std::map<std::uint32_t, Row> rows;                      // by row number
    std::map<std::uint16_t, kanagom::usrObject> userObjects; // by entity number
    std::wstring typeId = L"street";
    bool throwing = false;

protected:
    // Looks at the entity number alone, so entity(1, 3) and entity(9, 3) give the same rows
    // whatever their category. Rows are appended to what the caller's list already holds.
    void entityRows(const MpvIdsEx& entity, std::vector<DbsIds>& out) override
    {
        if (throwing)
            throw std::runtime_error("lookup gone");
        const auto found = converted.find(entity.m_entity);
        if (found != converted.end())
            out.insert(out.end(), found->second.begin(), found->second.end());
    }
    bool rowTexts(const DbsIds& row, std::wstring& name, std::wstring& type, std::wstring& description,
                  std::wstring& alternative) override
    {
        // A row number that the test did not fill in gets an empty Row from the map's operator[],
        // so the lookup still succeeds and all four texts are empty.
        const Row& r = rows[row.m_row];
        name = r.name;
        type = r.type;
        description = r.description;
        alternative = r.alternative;
        return true;
    }
    // One id serves all categories. It is lower case, unlike the "Street" in the rows, so a test
    // can tell whether a type came from the category or from the row.
    std::wstring categoryId(std::uint32_t) const override { return typeId; }
    std::vector<std::wstring> categoryColumns(std::uint32_t) const override { return {L"NAME", L"KIND"}; }
    std::vector<std::wstring> categoryNames(std::uint32_t) const override { return {L"Name", L"Kind"}; }
    std::vector<std::wstring> rowInfo(const DbsIds& row) override
    {
        // The first text is a heading with no column of its own: there are three texts for two
        // columns, and the field list test expects values to start with the row's name.
        return {L"Streets", rows[row.m_row].name, rows[row.m_row].type};
    }
    bool namesReady() const override { return true; }
    bool findUserObject(const MpvIds& entity, kanagom::usrObject& found) const override
    {
        // An unknown number returns false and leaves the output object as it was.
        const auto object = userObjects.find(entity.m_entity);
        if (object == userObjects.end())
            return false;
        found = object->second;
        return true;
    }
};

struct Named {
    QString name, type, description;
    // 7 is a mark, not a real id: if it is still there after the call, translateMpv returned
    // without writing the ids. That differs from -1, which it writes when a lookup finds no row.
    int idTyp = 7, idObj = 7;
};

Named named(TosSys& sys, const MpvIdsEx& ids)
{
    Named n;
    sys.translateMpv(ids, n.name, n.type, n.description, n.idTyp, n.idObj);
    return n;
}

// The number comes second here but last in MpvIds. The default flag 0x10 asks for the description;
// with 0 a database row is named without one. Sheet 3 is the default.
MpvIdsEx entity(std::uint16_t category, std::uint16_t number, std::uint8_t flags = 0x10, std::uint16_t sheet = 3)
{
    return MpvIdsEx(MpvIds(category, sheet, 0, number), 0, flags);
}

// The subsystem with a settings document and a map window that answers its request.
struct World {
    // The argument is the inner XML of the TOS element, so a test can switch a trigger off or
    // leave its element out.
    explicit World(const std::string& tos = "<overTrigger>yes</overTrigger><clickTrigger>yes</clickTrigger>")
        : settings("<settings><TOS>" + tos + "</TOS></settings>")
    {
        // The documents are handed over before xmlDocumentsChanged below tells the subsystem to
        // take up its settings.
        application.setDocuments(settings.get(), nullptr);
        mapWindow.resize(400, 300);
        // The subsystem asks for the map window by a signal with a reference parameter. The lambda
        // is called directly within the emit, so the pointer is filled in when the emit returns.
        QObject::connect(&sys, &TosSys::cbkGetActiveWidget, &sys, [this](QWidget*& window) { window = &mapWindow; });
        sys.xmlDocumentsChanged(false, true, false);
        profile.setUserName(L"Pushpins");
    }
    // The level is fixed at -2 to cover a negative number, and "hidden" is left unset so that its
    // value reads as empty text.
    kanagom::usrObject pin(const wchar_t* name, const wchar_t* note, unsigned size)
    {
        kanagom::usrObject object(&profile, 0);
        object.attr("name") = kanagom::attribute(name, kanagom::atWstring);
        object.attr("note") = kanagom::attribute(note, kanagom::atWstring);
        object.attr("size") = kanagom::attribute(size);
        object.attr("level") = kanagom::attribute(-2);
        object.attr("secret") = kanagom::attribute(L"hush", kanagom::atWstring);
        return object;
    }
    // Flattens each listed entity to "name|type|description", so that one comparison checks the
    // count, the order and the texts.
    QStringList shown() const
    {
        QStringList texts;
        for (int i = 0; i < sys.entityCount(); ++i) {
            QString name, type, description;
            sys.entityInfo(i, name, type, description);
            texts << name + "|" + type + "|" + description;
        }
        return texts;
    }

    // The order of the members matters: sys is built from application, and since destruction runs
    // in reverse, application outlives it.
    orbisk::test::TestApplication application;
    orbisk::test::FixtureDoc settings;
    StubSys sys{application};
    QWidget mapWindow;
    kanagom::test::TestProfile profile{"pins", kPinRows};
};

void screenshot(QWidget& widget, const QString& name)
{
    QDir().mkpath(QStringLiteral(ORBISK_SCREENSHOT_DIR));
    widget.grab().save(QStringLiteral(ORBISK_SCREENSHOT_DIR "/%1.png").arg(name));
}

} // namespace

TEST(TosSys, IsMadeByItsIdentifier)
{
    orbisk::test::TestApplication application;
    bss::ASubsystem* sys = createSys("TOSSYS", &application);
    EXPECT_NE(dynamic_cast<TosSys*>(sys), nullptr);
    destroySys(sys);
    // The identifier is matched with regard to case, so lower case creates nothing. Destroying
    // null, as below, must do no harm.
    EXPECT_EQ(createSys("tossys", &application), nullptr);
    destroySys(nullptr);
}

TEST(TosSys, NamesMapDatabaseRows)
{
    World w;
    // Entity 1 is the plain case, 2 has no row, 3 has a row whose sheet is 0xFFFF, and 4 and 5
    // carry alternative names. Row 41 gets no texts because entity 3 must be refused before they
    // are read.
    w.sys.converted = {{1, {DbsIds(5, 3, 40)}},        {2, {}}, {3, {DbsIds(5, 0xFFFF, 41)}},
                       {4, {DbsIds(5, 3, 42)}},        {5, {DbsIds(5, 3, 43)}}};
    w.sys.rows = {{40, {L"Rue Grimaldi", L"Street", L"Monaco", L""}},
                  {42, {L"", L"Street", L"Monaco", L"D6007"}},
                  {43, {L"Quai", L"Street", L"Port", L"N7"}}};

    const Named street = named(w.sys, entity(1, 1));
    EXPECT_EQ(street.name, "Rue Grimaldi");
    EXPECT_EQ(street.type, "Street");
    EXPECT_EQ(street.description, "Monaco");
    // The ids come from the converted row, DbsIds(5, 3, 40), not from the entity: 5 is its
    // category and 40 its row number.
    EXPECT_EQ(street.idTyp, 5);
    EXPECT_EQ(street.idObj, 40);
    EXPECT_EQ(named(w.sys, entity(1, 1, 0)).description, "") << "without the flag no description";

    // The expected ids tell two failures apart. With -1 the entity was taken for a database object
    // and no usable row was found; with 7 the call left the marks of Named untouched.
    struct Case {
        const char* what;
        MpvIdsEx ids;
        const char* name;
        const char* type;
        const char* description;
        int idTyp, idObj;
    } cases[] = {
        {"no row", entity(1, 2), "(N/A)", "(N/A)", "", -1, -1},
        {"row of no sheet", entity(1, 3), "(N/A)", "(N/A)", "", -1, -1},
        {"alternative name as name", entity(1, 4), "D6007", "Street", "Monaco", 5, 42},
        {"alternative name before the description", entity(1, 5), "Quai", "Street", "N7, Port", 5, 43},
        {"not a database category", entity(300, 1), "(N/A)", "(N/A)", "", 7, 7},
        {"unknown user object", entity(2, 9, 0, kUser), "(N/A)", "(N/A)", "", 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Named n = named(w.sys, c.ids);
        EXPECT_EQ(n.name, c.name);
        EXPECT_EQ(n.type, c.type);
        EXPECT_EQ(n.description, c.description);
        EXPECT_EQ(n.idTyp, c.idTyp);
        EXPECT_EQ(n.idObj, c.idObj);
    }

    // An exception in the lookups reaches no caller: the object is not named.
    w.sys.throwing = true;
    const Named failed = named(w.sys, entity(1, 1));
    EXPECT_EQ(failed.name, "(N/A)");
    // A failing lookup ends like a missing row, with -1 written and not the mark 7 left in place.
    EXPECT_EQ(failed.idObj, -1);
}

TEST(TosSys, NamesUserObjectsWithTheirOwnValues)
{
    World w;
    w.sys.userObjects = {{11, w.pin(L"Home", L"blue door", 3)}, {12, w.pin(L"Depot", L"", 8)}};
    const Named home = named(w.sys, entity(2, 11, 0, kUser));
    EXPECT_EQ(home.name, "Home");
    EXPECT_EQ(home.type, "Pushpins");
    // The parts are joined by semicolons in the order of kPinRows: note "blue door", size 3, level
    // -2. The name is left out because it has its own place.
    EXPECT_EQ(home.description, "blue door;3;-2") << "named attributes but the name, texts and numbers only";
    // For a user object the ids are those of the entity itself, its category 2 and its number 11,
    // as no row stands behind it.
    EXPECT_EQ(home.idTyp, 2);
    EXPECT_EQ(home.idObj, 11);

    QString type;
    QStringList fields, userNames, values;
    int idTyp = -1, idObj = -1;
    w.sys.translateMpv(entity(2, 12, 0, kUser), type, fields, userNames, values, idTyp, idObj);
    EXPECT_EQ(type, "Pushpins");
    // The first two entries are skipped, as this test checks only the profile's own attributes.
    // Here "hidden" and "secret" do appear, since this form lists all the fields and not just the
    // readable ones.
    EXPECT_EQ(fields.mid(2), (QStringList{"name", "note", "size", "level", "hidden", "secret"}));
    EXPECT_EQ(values.mid(2), (QStringList{"Depot", "", "8", "-2", "", "hush"}));
    EXPECT_EQ(idObj, 12);

    // Two objects under the cursor: each description holds only its own values.
    w.sys.mpvLselection({entity(2, 11, 0, kUser), entity(2, 12, 0, kUser), entity(2, 13, 0, kUser)});
    // Three entities were selected but number 13 is in no list, so it is dropped without a "(N/A)"
    // entry. The empty note of the depot keeps its place, which gives the leading semicolon in
    // ";8;-2".
    EXPECT_EQ(w.shown(), (QStringList{"Home|Pushpins|blue door;3;-2", "Depot|Pushpins|;8;-2"}));
}

TEST(TosSys, FieldListsOfADatabaseRow)
{
    World w;
    w.sys.converted = {{1, {DbsIds(5, 3, 40)}}};
    w.sys.rows = {{40, {L"Rue Grimaldi", L"Street", L"", L""}}};
    // The old contents of type and fields must be replaced: an "old" left at the front would break
    // the comparison of fields below.
    QString type = "x";
    QStringList fields{"old"}, userNames, values;
    int idTyp = -1, idObj = -1;
    w.sys.translateMpv(entity(1, 1), type, fields, userNames, values, idTyp, idObj);
    // The type is the id of the category, lower case, and not the text "Street" that the row
    // holds.
    EXPECT_EQ(type, "street");
    EXPECT_EQ(fields, (QStringList{"NAME", "KIND"}));
    EXPECT_EQ(userNames, (QStringList{"Name", "Kind"}));
    EXPECT_EQ(values, (QStringList{"Rue Grimaldi", "Street"}));
    EXPECT_EQ(idObj, 40);

    // The variables are used again on purpose: an entity with no row has to empty the lists that
    // the first call filled.
    w.sys.translateMpv(entity(1, 2), type, fields, userNames, values, idTyp, idObj);
    EXPECT_EQ(type, "(N/A)");
    EXPECT_TRUE(fields.isEmpty() && values.isEmpty());
}

TEST(TosSys, ABubbleListsEachDatabaseObjectOnce)
{
    World w;
    // Two pieces of one street, a house, a piece that names nothing.
    w.sys.converted = {{1, {DbsIds(5, 3, 40)}}, {2, {DbsIds(5, 3, 40)}}, {3, {DbsIds(8, 3, 7)}}, {4, {}}};
    w.sys.rows = {{40, {L"Rue Grimaldi", L"Street", L"", L""}}, {7, {L"12", L"House", L"", L""}}};
    // Entities 1 and 2 both convert to row 40 of category 5 and are merged, entity 4 converts to
    // nothing, and number 3 is the house. Four pieces thus make two entries, in the order of their
    // first appearance.
    w.sys.mpvLselection({entity(1, 1), entity(1, 2), entity(1, 4), entity(9, 3)});
    ASSERT_NE(w.sys.bubble(), nullptr);
    EXPECT_EQ(w.shown(), (QStringList{"Rue Grimaldi|Street|", "12|House|"}));
    EXPECT_EQ(w.sys.bubble()->m_textNum->text(), "entity 1 of 2");

    // Nothing nameable: the old bubble goes and none opens.
    w.sys.mpvLselection({entity(1, 4)});
    EXPECT_EQ(w.sys.bubble(), nullptr);
    EXPECT_EQ(w.sys.entityCount(), 0);
}

TEST(TosSys, TriggersFollowTheSettings)
{
    // Only mouse stops are on here. The click switch also rules invoke(), so neither of the first
    // two calls may open a bubble, while the mouse stop with the same entity does.
    World w("<overTrigger>yes</overTrigger><clickTrigger>no</clickTrigger>");
    w.sys.converted = {{1, {DbsIds(5, 3, 40)}}};
    w.sys.rows = {{40, {L"Rue Grimaldi", L"Street", L"", L""}}};
    EXPECT_TRUE(w.sys.overTrigger());
    EXPECT_FALSE(w.sys.clickTrigger());
    w.sys.mpvLselection({entity(1, 1)});
    EXPECT_EQ(w.sys.bubble(), nullptr);
    w.sys.invoke(QString("Pin"), QString("at the gate"));
    EXPECT_EQ(w.sys.bubble(), nullptr);
    w.sys.mouseStopInfo(entity(1, 1));
    ASSERT_NE(w.sys.bubble(), nullptr);

    // A change of the view closes the bubble.
    const int touched[9] = {};
    w.sys.viewTouched(touched);
    EXPECT_EQ(w.sys.bubble(), nullptr);

    // This world has no overTrigger element at all, which must count as switched off.
    World clicks("<clickTrigger>yes</clickTrigger>");
    clicks.sys.invoke(QString("Pin"), QString("at the gate"));
    ASSERT_NE(clicks.sys.bubble(), nullptr);
    // The two texts given to invoke() become type and description; the name is the fixed "User
    // object".
    EXPECT_EQ(clicks.shown(), QStringList{"User object|Pin|at the gate"});
    // No rows are set in this world, so a mouse stop that was acted on would find nothing to show;
    // the bubble must stay open.
    clicks.sys.mouseStopInfo(entity(1, 1));
    EXPECT_NE(clicks.sys.bubble(), nullptr) << "mouse stops do not touch the bubble when they are off";
}

TEST(TosBubble, PlacedBesideTheCursorWithinTheScreen)
{
    const QSize screen(1000, 800);
    const QSize bubble(150, 70);
    // The bubble keeps 20 pixels from the cursor on both axes: 10 + 20 = 30 at the left, 990 - 20
    // - 150 = 820 at the right, 790 - 20 - 70 = 700 at the bottom. The tip picture is 25 pixels
    // square with one corner at the cursor, hence 990 - 25 = 965 and 790 - 25 = 765.
    struct Case {
        const char* what;
        QPoint cursor;
        QPoint position;
        const char* tip;
        QPoint pointer;
    } cases[] = {
        {"top left", {10, 10}, {30, 30}, ":/images/bubbleplt", {10, 10}},
        {"top right", {990, 10}, {820, 30}, ":/images/bubbleprt", {965, 10}},
        {"bottom left", {10, 790}, {30, 700}, ":/images/bubbleplb", {10, 765}},
        {"bottom right", {990, 790}, {820, 700}, ":/images/bubbleprb", {965, 765}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TosBubble::Placement p = TosBubble::place(screen, bubble, c.cursor);
        EXPECT_EQ(p.position, c.position);
        EXPECT_EQ(p.tip, c.tip);
        EXPECT_EQ(p.pointerPosition, c.pointer);
    }
    // Too wide for any corner: at the right edge, below the cursor when it fits, else above.
    const TosBubble::Placement below = TosBubble::place(screen, QSize(900, 70), QPoint(500, 100));
    // At the right edge x is 1000 - 900 = 100, and the bubble starts 5 pixels below the cursor,
    // 100 + 5 = 105. No tip is drawn, since the bubble no longer sits at a corner of the cursor.
    EXPECT_EQ(below.position, QPoint(100, 105));
    EXPECT_TRUE(below.tip.isEmpty());
    // Below, it would reach 780 + 5 + 70 = 855, past the screen's 800, so it goes above: 780 - 5 -
    // 70 = 705.
    EXPECT_EQ(TosBubble::place(screen, QSize(900, 70), QPoint(500, 780)).position, QPoint(100, 705));
}

TEST(TosBubble, PagesThroughItsEntities)
{
    World w;
    w.sys.converted = {{1, {DbsIds(5, 3, 1)}}, {2, {DbsIds(5, 3, 2)}}, {3, {DbsIds(5, 3, 3)}}};
    w.sys.rows = {{1, {L"One", L"Street", L"", L""}}, {2, {L"Two", L"Street", L"", L""}}, {3, {L"Three", L"Street", L"", L""}}};
    w.sys.mpvLselection({entity(1, 1), entity(1, 2), entity(1, 3)});
    TosBubble* b = w.sys.bubble();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->isVisible());
    EXPECT_TRUE(b->pointer()->isVisible());
    EXPECT_EQ(b->pointer()->size(), QSize(25, 25)) << "the tip picture was found";
    EXPECT_EQ(b->m_textNum->text(), "entity 1 of 3");
    EXPECT_FALSE(b->m_buttonPrev->isEnabled());
    EXPECT_TRUE(b->m_buttonNext->isEnabled());
    // Two clicks reach the last page. The third meets a disabled button and must not run past the
    // end.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(b->m_buttonNext, Qt::LeftButton);
    EXPECT_EQ(b->m_textNum->text(), "entity 3 of 3");
    EXPECT_EQ(b->m_textName->text(), "Three");
    EXPECT_FALSE(b->m_buttonNext->isEnabled());
    EXPECT_TRUE(b->m_buttonPrev->isEnabled());
    QTest::mouseClick(b->m_buttonPrev, Qt::LeftButton);
    EXPECT_EQ(b->m_textName->text(), "Two");
    EXPECT_EQ(b->m_textDesc->toolTip(), "Two");

    // The menu button closes the bubble and asks the map view for its menu.
    QSignalSpy menu(&w.sys, &TosSys::copyMouseContextMenu);
    // The QPointer turns null when the bubble is destroyed, which the plain pointer b cannot show;
    // b must not be used after the click on the menu button.
    QPointer<TosBubble> watched(b);
    QTest::mouseClick(b->m_buttonMenu, Qt::LeftButton);
    EXPECT_EQ(menu.size(), 1);
    // The bubble is deleted later, by a posted event, and no event loop runs in the test. Without
    // this call it would still exist at the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(w.sys.entityCount(), 0);

    // With a single entity there is no page in either direction, so both buttons are off.
    w.sys.mpvLselection({entity(1, 2)});
    ASSERT_NE(w.sys.bubble(), nullptr);
    EXPECT_FALSE(w.sys.bubble()->m_buttonPrev->isEnabled());
    EXPECT_FALSE(w.sys.bubble()->m_buttonNext->isEnabled());

    // Moving the map window closes it.
    w.mapWindow.show();
    watched = w.sys.bubble();
    // The target is offset from the present position, because a move to the same place would send
    // no move event.
    w.mapWindow.move(w.mapWindow.pos() + QPoint(5, 5));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

TEST(TosBubble, LeavesTheKeyboardWhereItWasAndNoKeyPressesItsButtons)
{
    World w;
    w.sys.converted = {{1, {DbsIds(5, 3, 1)}}};
    w.sys.rows = {{1, {L"One", L"Street", L"", L""}}};
    w.sys.mpvLselection({entity(1, 1)});
    TosBubble* b = w.sys.bubble();
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isVisible());
    // Opened by a resting mouse, it does not take the keyboard from the map or a field being typed
    // into (the display honours this; the test platform activates every window it shows).
    EXPECT_TRUE(b->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(b->pointer()->testAttribute(Qt::WA_ShowWithoutActivating));

    // Even with the bubble itself active (clicked), Space, the map's pan key, or Enter opens no menu.
    QSignalSpy menu(&w.sys, &TosSys::copyMouseContextMenu);
    QPointer<TosBubble> watched(b);
    b->activateWindow();
    // Keys go to the active window, so the test waits until the bubble is really active; otherwise
    // the presses below would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(b));
    // Space comes again after Tab because Tab may move the focus: a button that it reached would
    // be pressed by the second Space.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Tab, Qt::Key_Space}) {
        // When no widget has the focus, the key goes to the bubble itself, as Qt would deliver it
        // to the active window.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : b;
        EXPECT_FALSE(qobject_cast<QPushButton*>(target)) << "a key reaches a button of the bubble";
        QTest::keyClick(target, key);
    }
    // Carries out any deletion that is waiting, so that the check on watched below also catches a
    // bubble that was closed but not yet destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(menu.size(), 0);
    EXPECT_FALSE(watched.isNull());
}

TEST(TosBubble, KeepsTheApplicationsStyleSheet)
{
    World w;
    w.sys.converted = {{1, {DbsIds(5, 3, 1)}}};
    w.sys.rows = {{1, {L"One", L"Street", L"", L""}}};
    w.sys.mpvLselection({entity(1, 1)});
    ASSERT_NE(w.sys.bubble(), nullptr);
    // With no style sheet set on the application, the bubble brings its own, recognised here by
    // the selector of its caption frame.
    EXPECT_TRUE(w.sys.bubble()->styleSheet().contains("#m_frameCaption"));
    qApp->setStyleSheet("QLabel{color:black;}");
    // The selection is repeated so that a bubble is opened with the application's sheet in place;
    // it must then set none of its own, which would override that sheet.
    w.sys.mpvLselection({entity(1, 1)});
    ASSERT_NE(w.sys.bubble(), nullptr);
    EXPECT_TRUE(w.sys.bubble()->styleSheet().isEmpty());
    // The application object is shared by the tests of this program, so the sheet is taken off
    // again.
    qApp->setStyleSheet(QString());
}

TEST(TosSettings, WritesYesOrNoOnlyWhenApplied)
{
    // The capital in "Yes" is deliberate: only the exact text "yes" ticks a box, so the two boxes
    // start out different.
    orbisk::test::FixtureDoc doc("<settings><TOS><overTrigger>Yes</overTrigger><clickTrigger>yes</clickTrigger></TOS></settings>");
    {
        tos::TosSettings page(doc.get(), nullptr);
        EXPECT_FALSE(page.overCheck->isChecked()) << "the comparison is case-sensitive";
        EXPECT_TRUE(page.leftCheck->isChecked());
        // The box is changed and the page destroyed at the end of the block without
        // applyChanges(); the document must keep both old texts, including the capital.
        page.leftCheck->setChecked(false);
    }
    // Made once and read before and after applying: its reads go to the document, so the later
    // ones see what the page wrote.
    const beacon::ROperator settings(doc.get(), nullptr);
    EXPECT_EQ(settings.read(L"/TOS/overTrigger", std::nothrow), L"Yes") << "closing without Apply writes nothing";
    EXPECT_EQ(settings.read(L"/TOS/clickTrigger", std::nothrow), L"yes");

    tos::TosSettings page(doc.get(), nullptr);
    // The new page starts from the unchanged document, with the first box clear and the second
    // ticked. Applying writes both switches, touched or not, so "Yes" turns into "no" while "yes"
    // stays.
    page.applyChanges();
    EXPECT_EQ(settings.read(L"/TOS/overTrigger", std::nothrow), L"no");
    EXPECT_EQ(settings.read(L"/TOS/clickTrigger", std::nothrow), L"yes");

    orbisk::test::TestApplication application;
    application.setDocuments(doc.get(), nullptr);
    TosSys sys(application);
    // QSignalSpy can record an argument only if its type is known to the meta-object system, and
    // the page arrives as a QWidget pointer.
    qRegisterMetaType<QWidget*>();
    QSignalSpy pages(&sys, &bss::ASubsystem::addSettingsWidget);
    sys.getSettingsWidgets();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0][0].toString(), "Bubble");
    EXPECT_EQ(pages[0][1].value<QPixmap>().size(), QSize(32, 32));
    // The page is handed over by the signal, and with no dialog here to take it the test has to
    // delete it.
    delete pages[0][2].value<QWidget*>();
}

// ---------------------------------------------------------------------------------------------
// Over the sample atlas

namespace {

// Hands each text back unchanged, so the database configuration is set up with the atlas's own
// wording.
class SameText : public tie_deps::TranslateCbk {
public:
    std::wstring translate(const std::wstring& text) override { return text; }
};

class DocMap : public orbisk::test::TestMap {
public:
    // The document pointer is stored after the base is built. In the test below the document is
    // declared before the map and so outlives it.
    DocMap(bss::AnApplication& application, beacon::Doc* doc) : TestMap(application) { m_pMapDoc = doc; }
};

} // namespace

// Runs the real lookups over an atlas built from map data: a road is found by position, named
// through the subsystem, and the name is compared with the one read from the street table by a
// separate query.
TEST(TosSysMonaco, ABubbleNamesTheStreetUnderTheCursor)
{
    ORBISK_REQUIRE_SHARED_DATA(extract, "osm/monaco.osm.pbf");
    // Declared before the atlas, so the directory with the built files is removed only after the
    // atlas object is gone.
    orbisk::test::TempDir dir;
    const atlasgen::AtlasReport report = atlasgen::buildAtlas(extract, dir.path());
    AtlasTree atlas(filedriver::FilePath(report.description.wstring()));
    atlas.setInstalledSheets(L"", true);

    // Only the application and the map window of this world are used. The plain TosSys made
    // further down does the naming, as the stub would answer from its empty tables.
    World w;
    w.application.setAtlas(&atlas);
    SameText translate;
    // The database configuration comes from the atlas, so the atlas is set first; the sheet is
    // then opened under the id that the builder reported, and the tie base is started after both.
    w.application.dbsConfig()->init(atlas.item(L"dbs_config"), translate, {L"D"}, nullptr);
    w.application.openSheets({QString::fromStdString(report.sheetId)});
    w.application.initTieBase();
    orbisk::test::FixtureDoc mapDocument("<map/>");
    DocMap map(w.application, mapDocument.get());
    TosSys sys(w.application);
    QObject::connect(&sys, &TosSys::cbkGetActiveWidget, &sys, [&](QWidget*& window) { window = &w.mapWindow; });
    sys.setMap(&map);
    sys.xmlDocumentsChanged(true, true, true);
    ASSERT_TRUE(sys.clickTrigger());

    // The road nearest to the middle of the sheet, as the map view hands it on a click.
    magma::CategorySet categories;
    magma::DataProvider provider(categories);
    categories.configure(atlas, beacon::XPathNode(atlas.item(L"mpv_map").c_str(), beacon::XPathNode::FromFile), true);
    provider.configure(atlas, true);
    magma::FindProcessor finder(provider);
    finder.setMapBoundary(report.boundary);
    const TmPoint<int> middle(report.boundary.ctx(), report.boundary.cty());
    std::vector<MpvDistance> found;
    ASSERT_TRUE(finder.entities(1, 0xFFFF, middle, 1, 0, found));
    ASSERT_EQ(found.size(), 1u);

    QString name, type, description;
    int idTyp = -1, idObj = -1;
    sys.translateMpv(found[0].m_ids, name, type, description, idTyp, idObj);
    // The id started at -1, the value also written for an object without a row, so a number from
    // zero up shows that a row was found.
    ASSERT_GE(idObj, 0);
    // The name is the one the street's row holds.
    const std::string relation = report.sheetId + "/streets";
    std::wstring rowName;
    {
    // The query selects row number and name with a condition that holds for all rows, and the loop
    // picks the match. Its own block ends it long before the tie base is freed.
    tie::query q(w.application.base(),
                 tie::scheme(tie::_select, {tie::relItem(relation)},
                             {tie::projItem(tie::reference(relation, "ROWNO")), tie::projItem(tie::reference(relation, "NAME"))},
                             {}, tie::predItem(tie::trueNode()), tie::_cross));
    ASSERT_TRUE(q.exec());
    while (q.fetch()) {
        // idObj is a row number of the streets relation, so it can be compared with ROWNO
        // directly.
        if (q.output()[0].getInt() == idObj)
            rowName = q.output()[1].getWstring();
    }
    }
    // An empty text would mean that no row had the number, or that the street has no name; the
    // comparison after it would then say little.
    ASSERT_FALSE(rowName.empty());
    EXPECT_EQ(name.toStdWString(), rowName);
    EXPECT_NE(type, "(N/A)");

    // Routing's form, through the map data holder's find processor, names it alike.
    sys.mpvLselection({found[0].m_ids});
    ASSERT_NE(sys.bubble(), nullptr);
    EXPECT_EQ(sys.bubble()->m_textName->text(), name);

    // What the user sees: the bubble and its tip beside the cursor over a plain map window.
    TosBubble& bubble = *sys.bubble();
    // The 60 extra pixels leave a margin of 30 on each side of the bubble, which is drawn at 30,
    // 30. The tip goes at 10, 10, the same offsets that place() gives for a cursor there, and the
    // small cross marks that cursor.
    QPixmap picture(bubble.width() + 60, bubble.height() + 60);
    picture.fill(QColor(0xf2, 0xef, 0xe9));
    QPainter painter(&picture);
    painter.drawPixmap(10, 10, bubble.pointer()->grab());
    painter.drawPixmap(30, 30, bubble.grab());
    painter.setPen(Qt::black);
    painter.drawLine(6, 10, 14, 10);
    painter.drawLine(10, 6, 10, 14);
    // Painting is ended before the picture is saved, so that the file holds all of it.
    painter.end();
    QDir().mkpath(QStringLiteral(ORBISK_SCREENSHOT_DIR));
    picture.save(QStringLiteral(ORBISK_SCREENSHOT_DIR "/bubble_monaco.png"));

    // The subsystem lets go of its things first, while the tie base that its lookups use is still
    // there.
    sys.free();
    w.application.freeTieBase();
}
