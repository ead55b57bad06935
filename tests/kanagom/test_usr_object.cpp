/*
 * Checks usrObject, a handle whose copies share one body of attributes. Attaching a profile lays
 * out the attributes and runs its create action; losing the last handle, changing the profile or
 * clearing runs its destroy action, and TestProfile counts both so that tests can compare them.
 * New bodies draw their "_id" from one shared counter, which the fixture resets around each test
 * so that exact numbers can be expected. The later tests build objects from a variable argument
 * list and call actions, which need a profile that sits on a tube.
 */
#include "kanagom/usr_object.h"

#include "kanagom/attribute.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object_loose.h"
#include "tests/common/log_capture.h"
#include "tests/kanagom/kanagom_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kanagom;
using kanagom::test::kThingRows;
using kanagom::test::namesInIndexOrder;
using kanagom::test::TestProfile;
using kanagom::test::thrownMessage;

namespace {

// Meant to be used against kThingRows: "name" has a type that lets an object's value carry over,
// while "colour" is new and brings its own default, "green".
const _attr_dscr kLabelRows[] = {
    {"name", atWstring, L"Name", nullptr, 64, nullptr, true, L"label", true},
    {"colour", atEnum, L"Colour", nullptr, -1, "red,green", true, L"green", true},
    {nullptr, atNull, nullptr, nullptr, 0, nullptr, false, nullptr, false},
};

// The position in the table is the action's index: "show" is 0 and "hide" is 1. The row of nulls
// ends the table.
const _action_dscr kThingActions[] = {
    {"show", nullptr, L"Show", nullptr},
    {"hide", nullptr, L"Hide", nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

class UsrObjectTest : public ::testing::Test {
protected:
    // The numbers expected below count from 1, so objects made by earlier tests must not have
    // advanced the counter.
    void SetUp() override { usrObject::resetUniqueId(); }
    void TearDown() override { usrObject::resetUniqueId(); }
};

} // namespace

TEST_F(UsrObjectTest, ANewObjectOfAProfileIsLaidOutByIt)
{
    TestProfile things("things", kThingRows);
    const usrObject thing(&things, 0);
    // The two built-in attributes come first, then the profile's rows in table order.
    EXPECT_EQ(namesInIndexOrder(thing), (std::vector<std::string>{"_profile", "_id", "name", "size"}));
    EXPECT_EQ(thing.attrc("_profile").value(""), "things");
    EXPECT_EQ(thing.attrc("_id").value(0u), 1u);
    // The fallback L"x" differs from the expected text, so this tells an attribute that holds an
    // empty text from one without a value.
    EXPECT_EQ(thing.attrc("name").value(L"x"), L"");
    EXPECT_EQ(thing.attrc("size").value(0u), 3u);
    EXPECT_EQ(thing.prof(), &things);
    EXPECT_EQ(things.m_created, 1);
}

TEST_F(UsrObjectTest, EveryNewBodyTakesTheNextNumber)
{
    const usrObject first;
    const usrObject second;
    EXPECT_EQ(first.attrc("_id").value(0u), 1u);
    EXPECT_EQ(second.attrc("_id").value(0u), 2u);
    EXPECT_EQ(namesInIndexOrder(first), (std::vector<std::string>{"_profile", "_id"}));
    EXPECT_EQ(first.attrc("_profile").value("x"), "");

    // Fresh object attributes make bodies too, so numbers are unique but not consecutive.
    const attribute holder(atObject);
    EXPECT_EQ(holder.objectConstValue().attrc("_id").value(0u), 3u);
    // Asking for a number uses it up: 1 and 2 went to the two objects, 3 to the body inside
    // holder, 4 goes to this call, and the next object gets 5.
    EXPECT_EQ(usrObject::uniqueId(), 4u);
    const usrObject fifth;
    EXPECT_EQ(fifth.attrc("_id").value(0u), 5u);

    // Copying a handle makes no new body and so takes no number.
    const usrObject shared(first);
    EXPECT_EQ(shared.attrc("_id").value(0u), 1u);
}

TEST_F(UsrObjectTest, HandlesShareTheBodyAndTheLastOneRunsTheDestroyAction)
{
    TestProfile things("things", kThingRows);
    {
        usrObject first(&things, 0);
        {
            usrObject second(first);
            second.attr("size") = 9u;
            EXPECT_EQ(first.attrc("size").value(0u), 9u);
            usrObject third;
            // The assignment lets go of the body third was created with and joins the shared one,
            // so "extra" set below is visible through first.
            third = second;
            third.attr("extra") = true;
            EXPECT_TRUE(first.attrExists("extra"));
            EXPECT_EQ(first, third);
        }
        // Two of the three handles are gone, but first still holds the body, so the destroy action
        // must wait.
        EXPECT_EQ(things.m_destroyed, 0);
        usrObject& alias = first;
        // Self-assignment must not let go of the body it is about to take; first is its only
        // handle here.
        first = alias;
        EXPECT_EQ(first.attrc("size").value(0u), 9u);
    }
    EXPECT_EQ(things.m_created, 1);
    EXPECT_EQ(things.m_destroyed, 1);
}

TEST_F(UsrObjectTest, AssigningAnotherObjectReleasesTheOldBody)
{
    TestProfile things("things", kThingRows);
    usrObject handle(&things, 0);
    // The handle was the only one on its body, so the destroy action runs during the assignment.
    handle = usrObject();
    EXPECT_EQ(things.m_destroyed, 1);

    attribute holder(usrObject(&things, 0));
    // The temporary handle is gone by now, but the attribute holds one of its own, so the count
    // stays at 1 until reset.
    EXPECT_EQ(things.m_destroyed, 1);
    holder.reset();
    EXPECT_EQ(things.m_destroyed, 2);
}

// Walking down a chain of objects: the body the handle leaves holds the only other handle.
TEST_F(UsrObjectTest, AHandleTakesOverAnObjectHeldOnlyByItsOldBody)
{
    TestProfile things("things", kThingRows);
    usrObject node(&things, 0);
    node.attr("next") = usrObject(&things, 0);
    node.attr("next").objectValue().attr("size") = 8u;
    // The right side is a reference into the body that this assignment gives up. The new body has
    // to be secured before the old one is released, or the reference would dangle.
    node = node.attrc("next").objectConstValue();
    EXPECT_EQ(node.attrc("size").value(0u), 8u);
    EXPECT_EQ(node.prof(), &things);
    // Only the outer object is destroyed; the inner one lives on through node.
    EXPECT_EQ(things.m_destroyed, 1);
}

TEST_F(UsrObjectTest, AFailingDestroyActionIsReportedNotThrownFromTheLastHandle)
{
    TestProfile things("things", kThingRows);
    things.m_throwOnDestroy = true;
    // Must exist before the object dies, because the report is written while its last handle goes
    // away.
    LogCapture log;
    // The braces end the handle's life inside the macro, so an exception leaving its destruction
    // would be seen here.
    EXPECT_NO_THROW({ usrObject doomed(&things, 0); });
    EXPECT_EQ(things.m_destroyed, 1);
    EXPECT_NE(log.text().find("caught: kanagom/usr_object.cpp("), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("TestProfile::actionDestroy refused"), std::string::npos) << log.text();
}

TEST_F(UsrObjectTest, ConstructorsFromSets)
{
    TestProfile things("things", kThingRows);
    usrObjectLoose loose;
    loose.attr("_id") = 77u;
    loose.attr("size") = 5u;
    loose.attr("colour") = "red";

    const usrObject fromLoose(loose, &things);
    // The 77 from the loose set is not taken over: an object built with a profile argument gets a
    // fresh number.
    EXPECT_EQ(fromLoose.attrc("_id").value(0u), 1u);
    EXPECT_EQ(fromLoose.attrc("size").value(0u), 5u);
    // "colour" has no row in the profile, so it follows the profile's attributes. "size" has one
    // and takes its place there, with the set's 5 instead of the default 3.
    EXPECT_EQ(namesInIndexOrder(fromLoose), (std::vector<std::string>{"_profile", "_id", "name", "size", "colour"}));
    EXPECT_EQ(things.m_created, 1);

    usrObjectLoose withoutId;
    withoutId.attr("size") = 4u;
    const usrObject noProfile(withoutId, nullptr);
    // Without a profile there is no layout to impose: the set's own attribute stays first and the
    // missing built-in ones are added after it.
    EXPECT_EQ(namesInIndexOrder(noProfile), (std::vector<std::string>{"size", "_id", "_profile"}));
    EXPECT_EQ(noProfile.attrc("_id").value(0u), 2u);

    // The cast picks the constructor that copies a plain set instead of sharing the handle's body.
    // It copies "_id" as it stands, attaches no profile and runs no create action.
    const usrObject copyOfSet(static_cast<const attrSet&>(fromLoose));
    EXPECT_EQ(copyOfSet.attrc("_id").value(0u), 1u);
    EXPECT_EQ(copyOfSet.prof(), nullptr);
    EXPECT_EQ(namesInIndexOrder(copyOfSet), namesInIndexOrder(fromLoose));
    EXPECT_EQ(things.m_created, 1);
    EXPECT_NE(copyOfSet, fromLoose);

    const usrObject copyOfLoose(static_cast<const attrSet&>(withoutId));
    // This constructor adds nothing, so a set without the built-in attributes gives an object
    // without them, unlike the constructor that takes a profile argument.
    EXPECT_FALSE(copyOfLoose.attrExists("_id"));
    EXPECT_FALSE(copyOfLoose.attrExists("_profile"));
}

TEST_F(UsrObjectTest, DeepCopyHasItsOwnNumberAndRunsTheCreateAction)
{
    TestProfile things("things", kThingRows);
    usrObject original(&things, 0);
    original.attr("name") = L"pin";
    const usrObject copy = usrObject::deepCopy(original);
    EXPECT_NE(copy.attrc("_id").value(0u), original.attrc("_id").value(0u));
    EXPECT_EQ(copy.attrc("name").value(L""), L"pin");
    EXPECT_EQ(copy.prof(), &things);
    EXPECT_EQ(things.m_created, 2);
    EXPECT_NE(copy, original);
    original.attr("name") = L"changed";
    EXPECT_EQ(copy.attrc("name").value(L""), L"pin");

    // Copied after the renaming, so the number is the only difference from original. Once that is
    // made equal the two compare equal although their bodies are separate: comparison goes by
    // content.
    usrObject sameId = usrObject::deepCopy(original);
    sameId.attr("_id") = original.attrc("_id").value(0u);
    EXPECT_EQ(sameId, original);
}

TEST_F(UsrObjectTest, MovingBetweenProfilesKeepsValuesAndRunsBothActions)
{
    TestProfile things("things", kThingRows);
    TestProfile labels("labels", kLabelRows);
    usrObject object(&things, 0);
    object.attr("name") = L"kept";
    object.setProf(&labels);
    EXPECT_EQ(things.m_destroyed, 1);
    EXPECT_EQ(labels.m_created, 1);
    EXPECT_EQ(object.prof(), &labels);
    EXPECT_EQ(object.attrc("_profile").value(""), "labels");
    // The new profile's rows come first, and "size", which it does not know, moves to the end with
    // its value 3. "name" keeps its text instead of taking the default "label".
    EXPECT_EQ(namesInIndexOrder(object), (std::vector<std::string>{"_profile", "_id", "name", "colour", "size"}));
    EXPECT_EQ(object.attrc("name").value(L""), L"kept");
    EXPECT_EQ(object.attrc("colour").value(""), "green");
    EXPECT_EQ(object.attrc("size").value(0u), 3u);

    // Values of one kind copied into an object of another, attribute by attribute.
    usrObjectLoose source;
    source.attr("colour") = attribute("red", "red,green");
    source.attr("weight") = 2.0;
    // Copying works when both sides have the attribute. "weight" exists only in source and "name"
    // only in object, so those two calls return false and change nothing.
    EXPECT_TRUE(labels.actionCopyAttributeValue(object, source, "colour"));
    EXPECT_EQ(object.attrc("colour").value(""), "red");
    EXPECT_FALSE(labels.actionCopyAttributeValue(object, source, "weight"));
    EXPECT_FALSE(labels.actionCopyAttributeValue(object, source, "name"));
    EXPECT_EQ(object.attrc("name").value(L""), L"kept");
}

TEST_F(UsrObjectTest, AFailedLayoutLeavesTheObjectWithoutAProfile)
{
    TestProfile things("things", kThingRows);
    TestProfile labels("labels", kLabelRows);
    usrObject object(&things, 0);
    // An unsigned value where the labels profile wants an enumeration, so the layout cannot keep
    // it; the message gives the tags as 7 for the wanted type and 1 for the present one.
    object.attr("colour") = 1u;
    EXPECT_EQ(thrownMessage([&] { object.setProf(&labels); }),
              "usrObjectLoose::setProf attribute 'colour' of the profile 'labels' has different type (7) than an "
              "original type (1)");
    // The old profile is left before the new layout is tried. When that throws, things has run its
    // destroy action, labels has not run its create action, and the object keeps its values
    // without a profile.
    EXPECT_EQ(object.prof(), nullptr);
    EXPECT_EQ(object.attrc("_profile").value("x"), "");
    EXPECT_EQ(object.attrc("colour").value(0u), 1u);
    EXPECT_EQ(things.m_destroyed, 1);
    EXPECT_EQ(labels.m_created, 0);
}

TEST_F(UsrObjectTest, ClearDetachesAndEmptiesTheObject)
{
    TestProfile things("things", kThingRows);
    usrObject object(&things, 0);
    object.clear();
    EXPECT_EQ(things.m_destroyed, 1);
    EXPECT_EQ(object.prof(), nullptr);
    // Clearing removes "_id" and "_profile" as well, whereas a failed layout leaves "_profile" in
    // place but empty.
    EXPECT_EQ(object.numOfAttrs(), 0u);
}

TEST_F(UsrObjectTest, ObjectsMatchFiltersThroughTheirBodies)
{
    TestProfile things("things", kThingRows);
    usrObject object(&things, 0);
    object.attr("name") = L"Market";
    usrObjectLoose filter;
    filter.attr("_profile") = "things";
    filter.attr("name") = L"mar";
    EXPECT_FALSE(object.match(filter, smExact));
    EXPECT_TRUE(object.match(filter, smPrefix));
}

TEST_F(UsrObjectTest, VariableListConstructor)
{
    TestProfile things("things", kThingRows);
    // The containers below are passed by address, so they have to live until the constructor has
    // read them.
    const std::vector<unsigned> uints{1, 2};
    const std::vector<int> ints{-1};
    const std::vector<unsigned short> ushorts{3};
    const std::vector<short> shorts{-3};
    const std::vector<bool> bools{true};
    const std::vector<double> doubles{0.5};
    const std::vector<std::string> strings{"s"};
    const std::vector<std::wstring> wstrings{L"w"};
    const std::vector<TmPoint<int>> points{TmPoint<int>(1, 2)};
    const DbsIds row(1, 2, 3);
    const std::vector<MpvIds> entities{MpvIds(1, 2, 3, 4)};

    // Each attribute is a name, a type tag and its values, and the tag decides what is read next:
    // atEnum takes the choices and then the chosen one, atCoord takes two numbers, and the other
    // tags used here take one value. A value that does not fit its tag would upset the reading of
    // all that follows. A null in the place of a name ends the list.
    const usrObject object(
        &things, "u", atUint, 4000000000u, "i", atInt, -5, "us", atUshort, 65535, "s", atShort, -2, "b", atBool, 2, "d",
        atDouble, 2.5, "e", atEnum, "red,green,blue", "green", "str", atString, "text", "w", atWstring, L"wide", "c",
        atCoord, 50, 14, "p", atFilePath, L"icon.png", "ua", atUintArray, &uints, "ia", atIntArray, &ints, "usa",
        atUshortArray, &ushorts, "sa", atShortArray, &shorts, "ba", atBoolArray, &bools, "da", atDoubleArray, &doubles,
        "sta", atStringArray, &strings, "wa", atWstringArray, &wstrings, "ca", atCoordArray, &points, "dbs", atDbsIds,
        &row, "mpv", atMpvIdsArray, &entities, "size", atUint, 8u, "size", atUint, 9u, nullptr);

    // Above 2147483647, the largest 32-bit signed value, so reading it as a signed number would
    // show here.
    EXPECT_EQ(object.attrc("u").value(0u), 4000000000u);
    EXPECT_EQ(object.attrc("i").value(0), -5);
    // 65535 is the largest 16-bit unsigned value and would turn into -1 if it were stored as
    // signed.
    EXPECT_EQ(object.attrc("us").value(static_cast<unsigned short>(0)), 65535);
    EXPECT_EQ(object.attrc("s").value(static_cast<short>(0)), -2);
    // Passed as 2: a nonzero number counts as true.
    EXPECT_TRUE(object.attrc("b").value(false));
    EXPECT_EQ(object.attrc("d").value(0.0), 2.5);
    EXPECT_EQ(object.attrc("e"), attribute("green", "red,green,blue"));
    EXPECT_EQ(object.attrc("str").value(""), "text");
    EXPECT_EQ(object.attrc("w").value(L""), L"wide");
    // Latitude first: the point whose lat is 50 and lon is 14.
    EXPECT_EQ(object.attrc("c").coordConstValue(), TmPoint<int>(14, 50));
    EXPECT_EQ(object.attrc("p").type(), atFilePath);
    EXPECT_EQ(object.attrc("p").value(L""), L"icon.png");
    EXPECT_EQ(object.attrc("ua").uintArray(), uints);
    EXPECT_EQ(object.attrc("ia").intArray(), ints);
    EXPECT_EQ(object.attrc("usa").ushortArray(), ushorts);
    EXPECT_EQ(object.attrc("sa").shortArray(), shorts);
    attribute expectedBools;
    expectedBools = bools;
    EXPECT_EQ(object.attrc("ba"), expectedBools);
    attribute expectedDoubles;
    expectedDoubles = doubles;
    EXPECT_EQ(object.attrc("da"), expectedDoubles);
    EXPECT_EQ(object.attrc("sta").stringArray(), strings);
    EXPECT_EQ(object.attrc("wa").wstringArray(), wstrings);
    EXPECT_EQ(object.attrc("ca").coordArray(), points);
    EXPECT_EQ(object.attrc("dbs").dbsConstValue(), row);
    EXPECT_EQ(object.attrc("mpv").mpvArray(), entities);
    // Named twice in the list, with 8 and then 9: the later value wins, and both override the
    // profile's default.
    EXPECT_EQ(object.attrc("size").value(0u), 9u);
    EXPECT_EQ(object.attrc("_id").value(0u), 1u);
    EXPECT_EQ(object.attrc("_profile").value(""), "things");
    // The profile's rows keep their places ahead of the listed extras: "_profile", "_id" and
    // "name" take 0 to 2.
    EXPECT_EQ(namesInIndexOrder(object)[3], "size");
    EXPECT_EQ(things.m_created, 1);
}

TEST_F(UsrObjectTest, VariableListRefusesTagsItCannotRead)
{
    TestProfile things("things", kThingRows);
    // The first null stands where the value would be and the second ends the list; the tag itself
    // is refused.
    EXPECT_EQ(thrownMessage([&] { (void)usrObject(&things, "o", atObject, nullptr, nullptr); }),
              "usrObject::usrObject unsupported attribute type type=11");
    // The tag can be read here, but the profile declares "size" as unsigned (1) and the list gives
    // a string (8), so the layout refuses it.
    EXPECT_EQ(thrownMessage([&] { (void)usrObject(&things, "size", atString, "big", nullptr); }),
              "usrObjectLoose::setProf attribute 'size' of the profile 'things' has different type (1) than an "
              "original type (8)");
    // Both attempts fail before the create action.
    EXPECT_EQ(things.m_created, 0);
}

TEST_F(UsrObjectTest, ActionsNeedAProfileOnATube)
{
    tube store;
    TestProfile onTube("things", kThingRows, kThingActions, &store);
    TestProfile loose("loose", kThingRows, kThingActions);
    usrObject plain;
    usrObject ofLooseProfile(&loose, 0);
    usrObject working(&onTube, 0);

    // One object has no profile and the other has a profile without a tube; both are refused with
    // the same messages. The overloads taking std::nothrow answer false instead.
    for (usrObject* object : {&plain, &ofLooseProfile}) {
        EXPECT_EQ(thrownMessage([&] { object->apply("show"); }),
                  "usrObject::apply  cannot use null profile .. loose object");
        EXPECT_EQ(thrownMessage([&] { object->apply(0); }),
                  "usrObject::apply  cannot use null profile .. loose object");
        EXPECT_EQ(thrownMessage([&] { object->isActionEnabled("show"); }),
                  "usrObject::isActionEnabled  cannot use null profile .. loose object");
        EXPECT_EQ(thrownMessage([&] { object->isActionEnabled(0); }),
                  "usrObject::isActionEnabled  cannot use null profile .. loose object");
        EXPECT_FALSE(object->apply("show", std::nothrow));
        EXPECT_FALSE(object->apply(0, std::nothrow));
        EXPECT_FALSE(object->isActionEnabled("show", std::nothrow));
        EXPECT_FALSE(object->isActionEnabled(0, std::nothrow));
    }
    // The refusal comes before the profile is asked to do anything.
    EXPECT_TRUE(loose.m_actions.empty());

    usrObjectLoose params;
    EXPECT_TRUE(working.apply("hide", &params));
    EXPECT_FALSE(working.apply("unknown"));
    EXPECT_TRUE(working.apply(0, std::nothrow));
    // "hide" arrives as 1, the unknown name as -1 and the direct index as 0. An unknown name
    // therefore still reaches the profile, and the call returns false.
    EXPECT_EQ(onTube.m_actions, (std::vector<int>{1, -1, 0}));
    // The caller's pointer is handed on as it is, without a copy, and a call without parameters
    // passes null.
    EXPECT_EQ(onTube.m_params, (std::vector<const attrSet*>{&params, nullptr, nullptr}));
    EXPECT_TRUE(working.isActionEnabled("show"));
    EXPECT_FALSE(working.isActionEnabled("hide", std::nothrow));
    EXPECT_FALSE(working.isActionEnabled(-1));
}
