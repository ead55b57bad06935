/*
 * Drives the cursors that reach a document's tree by path: ROperator reads and moves, RWOperator
 * changes nodes that exist, and RWBOperator also builds the missing ones on the way. Each test
 * loads the same settings text into a fresh Doc, and the cursors opened on that Doc share its
 * tree, so what one writes another reads. Where a call has a std::nothrow form, that form answers
 * failure with false, a default or an empty text, while the plain one throws.
 */
#include "beacon/doc.h"
#include "beacon/r_operator.h"
#include "beacon/rw_operator.h"
#include "beacon/rwb_operator.h"
#include "tests/beacon/beacon_test_support.h"
#include "tests/common/log_capture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using beacon::ROperator;
using beacon::RWBOperator;
using beacon::RWOperator;

namespace {

// Several tests lean on the irregular spots: the note and the capitalised VEHICLE among the
// vehicles for stepping between siblings, the texts in list for skipping what is no element, and
// the two a elements in twin for an ambiguous path.
const char* const kSettings = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                              "<sfs>\n"
                              "  <APP>\n"
                              "    <openmapatstartup>1</openmapatstartup>\n"
                              "    <empty></empty>\n"
                              "    <language>cs</language>\n"
                              "    <ratio>2.5</ratio>\n"
                              "    <junk>abc</junk>\n"
                              "  </APP>\n"
                              "  <vehicles>\n"
                              "    <vehicle><id>5</id><name>Truck</name></vehicle>\n"
                              "    <vehicle><id>7</id><name>Van</name></vehicle>\n"
                              "    <note/>\n"
                              "    <VEHICLE><id>9</id><name>Car</name></VEHICLE>\n"
                              "  </vehicles>\n"
                              "  <list a=\"1\">x<one/>y<two/><three/>z</list>\n"
                              "  <twin><a/><a/></twin>\n"
                              "</sfs>\n";

class Operators : public testing::Test {
protected:
    void SetUp() override
    {
        orbisk::test::writeFile(m_dir / "settings.xml", kSettings);
        m_doc.init(path().c_str());
    }
    std::wstring path() const { return wide(m_dir / "settings.xml"); }
    std::wstring text() const { return m_doc.implementation().toText(); }

    // Members are destroyed in reverse order, so the document goes before the folder that holds
    // its file.
    orbisk::test::TempDir m_dir;
    beacon::Doc m_doc;
};

TEST_F(Operators, ReadTypedValuesOrDefaults)
{
    const ROperator app(&m_doc, L"/app");
    ASSERT_TRUE(app.isValid());
    // The path said /app: names match without regard to case, and nodeName() gives the spelling in
    // the file.
    EXPECT_EQ(app.nodeName(), L"APP");
    // The second argument's type picks the conversion, an int here and a double for ratio. It
    // serves as the fallback only together with std::nothrow; without it the empty node below
    // throws despite its 0.
    EXPECT_EQ(app.read(L"openmapatstartup", 0), 1);
    EXPECT_EQ(app.read(L"OpenMapAtStartup", 0, std::nothrow), 1);
    EXPECT_EQ(app.read(L"ratio", 0.0), 2.5);
    EXPECT_EQ(app.read(L"language"), L"cs");
    // A leading slash starts from the root element even though the cursor stands on APP.
    EXPECT_EQ(app.read(L"/APP/language", std::wstring()), L"cs");
    EXPECT_TRUE(app.pathExist(L"empty"));
    EXPECT_FALSE(app.pathExist(L"missing"));

    // Empty and missing nodes give the default (not 0), or throw.
    EXPECT_EQ(app.read(L"empty", 42, std::nothrow), 42);
    EXPECT_EQ(app.read(L"missing", 42u, std::nothrow), 42u);
    EXPECT_EQ(app.read(L"missing", std::wstring(L"en"), std::nothrow), L"en");
    EXPECT_EQ(app.read(L"missing", std::nothrow), L"");
    EXPECT_EQ(thrown([&] { app.read(L"empty", 0); }), "Velmora exception: Can't read.");
    EXPECT_EQ(thrown([&] { app.read(L"missing"); }), "Velmora exception: Can't read.");
    // A text that is no number converts as the number conversion does.
    EXPECT_EQ(app.read(L"junk", 7, std::nothrow), 0);

    const ROperator language(app, L"language");
    EXPECT_EQ(language.read(), L"cs");
    EXPECT_EQ(language.read(std::nothrow), L"cs");
    EXPECT_EQ(ROperator().read(std::nothrow), L"");
}

TEST_F(Operators, NullPathStandsOnTheRootElement)
{
    const ROperator root(&m_doc, nullptr);
    EXPECT_TRUE(root.isValid());
    EXPECT_EQ(root.nodeName(), L"sfs");
    EXPECT_EQ(root.read(L"/APP/language"), L"cs");
    // The cursor stands on sfs, so the relative path and the one with a slash reach the same node.
    EXPECT_EQ(root.read(L"APP/language"), L"cs");
}

TEST_F(Operators, KeyedInitFindsTheListEntry)
{
    // The search compares the id child of each vehicle with 7 but leaves the cursor on the vehicle
    // itself, so its name can be read next.
    ROperator van(&m_doc, L"/vehicles/vehicle", L"id", L"7", nullptr, nullptr);
    ASSERT_TRUE(van.isValid());
    EXPECT_EQ(van.read(L"name"), L"Van");

    ROperator none;
    EXPECT_FALSE(none.init(&m_doc, L"/vehicles/vehicle", L"id", L"8"));
    // After a failed keyed search the cursor is on the node above the root element, named xml.
    EXPECT_EQ(none.nodeName(), L"xml");
    EXPECT_FALSE(ROperator(&m_doc, L"/nothing").isValid());
    EXPECT_FALSE(ROperator(nullptr, L"/APP").isValid());
}

TEST_F(Operators, NextAndPrevVisitSiblingsOfTheSameName)
{
    ROperator vehicle(&m_doc, L"/vehicles/vehicle");
    EXPECT_EQ(vehicle.read(L"name"), L"Truck");
    EXPECT_TRUE(vehicle.atFirst());
    EXPECT_TRUE(vehicle.next());
    EXPECT_EQ(vehicle.read(L"name"), L"Van");
    // The postfix operator steps and returns whether it moved, as next() does. The step from Van
    // to Car passes over note and accepts VEHICLE, as the match ignores case.
    EXPECT_TRUE(vehicle++);
    EXPECT_EQ(vehicle.read(L"name"), L"Car");
    EXPECT_TRUE(vehicle.atLast());
    EXPECT_TRUE(vehicle.prev());
    EXPECT_EQ(vehicle.read(L"name"), L"Van");
    EXPECT_TRUE(vehicle.next());
    // Stepping past the last vehicle does not stay on Car: the cursor becomes invalid and drops to
    // the xml node, so a loop has to read each entry before it steps.
    EXPECT_FALSE(vehicle.next());
    EXPECT_FALSE(vehicle.isValid());
    EXPECT_EQ(vehicle.nodeName(), L"xml");
}

TEST_F(Operators, WildcardCursorVisitsEveryChild)
{
    ROperator child(&m_doc, L"/list/*");
    // The star stays with the cursor as its way of visiting, so next() takes a sibling of any
    // name. The first name is read here because next() moves before the loop body runs.
    std::wstring seen = child.nodeName();
    while (child.next())
        seen += L"," + child.nodeName();
    EXPECT_EQ(seen, L"one,two,three");

    // Neighbours are elements only, attributes and texts around them notwithstanding.
    ROperator one(&m_doc, L"/list/one");
    EXPECT_TRUE(one.atFirst());
    // There is a single one element, yet it is not the last: atFirst, atLast, toFirst and toLast
    // count neighbours of any name, while next() on a cursor opened by name looks for that name.
    EXPECT_FALSE(one.atLast());
    one.toLast();
    EXPECT_EQ(one.nodeName(), L"three");
    EXPECT_TRUE(one.atLast());
    one.toFirst();
    EXPECT_EQ(one.nodeName(), L"one");

    // A copy visits by name; an assigned cursor keeps its own way of visiting.
    ROperator wildcard(&m_doc, L"/list/*");
    ROperator copy(wildcard);
    EXPECT_TRUE(copy.isValid());
    // The copy stands on one and looks for another element of that name, which list does not have.
    EXPECT_FALSE(copy.next());
    wildcard = ROperator(&m_doc, L"/list/two");
    // Had the assignment brought the other cursor's way of visiting along, this would look for a
    // second two and fail.
    EXPECT_TRUE(wildcard.next());
    EXPECT_EQ(wildcard.nodeName(), L"three");
}

TEST_F(Operators, SetPathMovesOnlyWhenItFinds)
{
    ROperator cursor(&m_doc, L"/APP");
    EXPECT_FALSE(cursor.setPath(L"missing", std::nothrow));
    EXPECT_FALSE(cursor.isValid());
    // The cursor is marked invalid but still stands on APP, which is why the relative ../vehicles
    // below can start from there.
    EXPECT_EQ(cursor.nodeName(), L"APP");
    EXPECT_EQ(thrown([&] { cursor.setPath(L"missing"); }), "Velmora exception: Can't set path.");
    EXPECT_TRUE(cursor.setPath(L"../vehicles"));
    EXPECT_EQ(cursor.nodeName(), L"vehicles");
    // The cursor is both the starting point and the target, so init has to take its node before it
    // overwrites it.
    EXPECT_TRUE(cursor.init(cursor, L"note"));
    EXPECT_EQ(cursor.nodeName(), L"note");
    EXPECT_FALSE(cursor.init(cursor, L"nothing"));
    // A failed init from another cursor leaves no node at all and an empty name, unlike a failed
    // setPath, which keeps its place.
    EXPECT_EQ(cursor.nodeName(), L"");
    cursor.clean();
    EXPECT_FALSE(cursor.isValid());
}

TEST_F(Operators, WritesNeedExistingNodes)
{
    RWOperator app(&m_doc, L"/APP");
    EXPECT_TRUE(app.write(L"language", std::wstring(L"de")));
    EXPECT_EQ(app.read(L"language"), L"de");
    EXPECT_TRUE(app.write(L"empty", 5));
    EXPECT_EQ(app.read(L"empty", 0), 5);

    const std::wstring before = text();
    // The %s must come out in the message as it went in, which shows that the path is not used as
    // a format.
    EXPECT_EQ(thrown([&] { app.write(L"missing/%s", 5); }), "Velmora exception: Path 'missing/%s' not found.");
    EXPECT_FALSE(app.write(L"missing", 5, std::nothrow));
    // The whole text is compared, so a refused write may not leave even an empty node behind.
    EXPECT_EQ(text(), before);

    RWOperator nowhere;
    EXPECT_EQ(thrown([&] { nowhere.write(L"x", 1); }), "Velmora exception: Not initialized.");
    EXPECT_FALSE(nowhere.write(L"x", 1, std::nothrow));
}

TEST_F(Operators, TypedWritesReadBack)
{
    RWBOperator types(&m_doc, L"/APP");
    // The first write builds the types element under APP and the later ones find it there. The
    // values sit at or near the ends of their types, where a conversion through a narrower one
    // would show.
    types.write(L"types/u64", ULLONG_MAX);
    types.write(L"types/s64", LLONG_MIN);
    types.write(L"types/ulong", 4000000000ul);
    // This value does not fit 32 bits, so the test needs a platform whose long has 64.
    types.write(L"types/long", -4000000000l);
    types.write(L"types/uint", 4294967295u);
    types.write(L"types/int", 1234567);
    types.write(L"types/ushort", static_cast<unsigned short>(65535));
    types.write(L"types/short", static_cast<short>(-5));
    // The last argument is the number of decimals: 1.5 with 3 is stored as 1.500, and 3.14159 with
    // 2 as 3.14, so the double reads back rounded.
    types.write(L"types/float", 1.5f, 3);
    types.write(L"types/double", 3.14159, std::nothrow, 2);
    EXPECT_EQ(types.read(L"types/u64"), L"18446744073709551615");
    EXPECT_EQ(types.read(L"types/int"), L"1234567");
    EXPECT_EQ(types.read(L"types/float"), L"1.500");
    EXPECT_EQ(types.read(L"types/double"), L"3.14");

    EXPECT_EQ(types.read(L"types/u64", 0ull), ULLONG_MAX);
    EXPECT_EQ(types.read(L"types/s64", 0ll), LLONG_MIN);
    EXPECT_EQ(types.read(L"types/ulong", 0ul), 4000000000ul);
    EXPECT_EQ(types.read(L"types/long", 0l), -4000000000l);
    EXPECT_EQ(types.read(L"types/uint", 0u), 4294967295u);
    // The cast selects the unsigned short read; a bare 0 would ask for an int.
    EXPECT_EQ(types.read(L"types/ushort", static_cast<unsigned short>(0)), 65535);
    EXPECT_EQ(types.read(L"types/short", static_cast<short>(0)), -5);
    EXPECT_EQ(types.read(L"types/float", 0.0f), 1.5f);
    EXPECT_EQ(types.read(L"types/double", 0.0, std::nothrow), 3.14);
}

TEST_F(Operators, BuildingWritesCreateMissingNodesAndSave)
{
    RWBOperator app(&m_doc, L"/APP");
    EXPECT_TRUE(app.write(L"a/b", 1));
    // The leading slash builds from the root element, so GPS becomes a neighbour of APP and not
    // its child.
    EXPECT_TRUE(app.write(L"/GPS/port", std::wstring(L"ttyS0"), std::nothrow));
    // The second write finds the nodes the first one made and replaces the 1, so the saved text
    // holds a single a element.
    EXPECT_TRUE(app.write(L"a/b", 2));
    m_doc.save();

    // A second document reads the file again, so the values checked come from the disk and not
    // from the tree in memory.
    beacon::Doc reread;
    reread.init(path().c_str());
    const ROperator check(&reread, L"/");
    EXPECT_EQ(check.read(L"APP/a/b", 0), 2);
    EXPECT_EQ(check.read(L"GPS/port"), L"ttyS0");
    // The line break and indent that stood before the closing tag stay in place, and the new
    // element follows them with no white space of its own.
    EXPECT_NE(reread.implementation().toText().find(L"<junk>abc</junk>\n  <a><b>2</b></a></APP>"), std::wstring::npos);
}

// A building write walks its path once: a vehicle's element is written field by field, and a second
// lookup of each field over the element's children made the save of a large fleet twice as slow.
TEST_F(Operators, BuildingWritesWalkTheirPathOnce)
{
    RWBOperator element(&m_doc, L"/APP");
    for (int i = 0; i < 100; ++i) {
        // createNode moves the cursor onto the new filler, so the next line climbs back to APP;
        // without it the fillers would nest instead of lying side by side.
        element.createNode(L".", L"filler");
        element.setPath(L"..");
    }
    // Each step of "deep/value" visits the APP children once, then the one child of deep.
    const std::size_t before = beacon::XPathNode::nodesVisited();
    EXPECT_TRUE(element.write(L"deep/value", 1));
    const std::size_t created = beacon::XPathNode::nodesVisited() - before;
    EXPECT_TRUE(element.write(L"deep/value", 2));
    const std::size_t rewritten = beacon::XPathNode::nodesVisited() - before - created;
    // APP now has 105 child elements, its own 5 and the 100 fillers. One walk over them fits under
    // 120, while a second would take the count past 200.
    EXPECT_LT(created, 120u);
    EXPECT_LT(rewritten, 120u);
    EXPECT_EQ(ROperator(&m_doc, L"/APP/deep/value").read(L".", 0), 2);

    // Two slashes start the lookup again at the top: the value goes where a read finds it.
    EXPECT_TRUE(element.write(L"deep//sfs/APP/language", std::wstring(L"en")));
    // The top is above the root element, so the path written after the two slashes had to name
    // sfs, which ordinary paths leave out.
    EXPECT_EQ(ROperator(&m_doc, L"/APP").read(L"language"), L"en");
}

TEST_F(Operators, BuildingStopsAtAmbiguousOrImpossibleSteps)
{
    RWBOperator twin(&m_doc, L"/twin");
    // Two a elements match the first step, and the write throws instead of picking one or adding a
    // third.
    EXPECT_EQ(thrown([&] { twin.write(L"a/b", 1); }), "Velmora exception: Too many candidates on the way.");
    {
        LogCapture log;
        EXPECT_FALSE(twin.write(L"a/b", 1, std::nothrow));
        EXPECT_NE(log.text().find("Exception velm::exception& e caught: beacon/src/rwb_operator.cpp("), std::string::npos);
        EXPECT_NE(log.text().find(" message:'Velmora exception: Too many candidates on the way.'"), std::string::npos);
    }
    RWBOperator root(&m_doc, L"/");
    // Two steps up from the root element lead out of the tree, so there is no parent to hold x.
    EXPECT_EQ(thrown([&] { root.createNode(L"../../x"); }), "Velmora exception: Can't create node.");
    RWBOperator().createNode(L"x"); // no node: nothing to do
}

TEST_F(Operators, CreateAndRemoveNodes)
{
    RWBOperator cursor(&m_doc, L"/");
    cursor.createNode(L"APP", L"extra");
    // The first argument of createNode leads to the parent and the second names the child, and the
    // cursor ends on the new node. The parent must exist: nowhere below is not built but reported.
    EXPECT_EQ(cursor.nodeName(), L"extra");
    EXPECT_TRUE(ROperator(&m_doc, L"/APP/extra").isValid());
    EXPECT_EQ(thrown([&] { cursor.createNode(L"nowhere", L"x"); }), "Velmora exception: Can't set path.");

    RWBOperator two(&m_doc, L"/list/two");
    two.removeNode(L".");
    // Removing the node the cursor stands on moves it to the parent, so it stays usable.
    EXPECT_EQ(two.nodeName(), L"list");
    // Only the element goes; the text y before it stays.
    EXPECT_NE(text().find(L"<list a=\"1\">x<one/>y<three/>z</list>"), std::wstring::npos);

    RWBOperator vehicles(&m_doc, L"/vehicles");
    vehicles.removeNode(L"nothing");
    // One call removes every match, VEHICLE included, since the lookup below ignores case and
    // would still find it. The call above, which matches nothing, passes quietly.
    vehicles.removeNode(L"vehicle");
    EXPECT_FALSE(ROperator(&m_doc, L"/vehicles/vehicle").isValid());
    EXPECT_TRUE(ROperator(&m_doc, L"/vehicles/note").isValid());
}

} // namespace
