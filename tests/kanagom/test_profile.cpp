/*
 * Checks how a profile builds its attribute and action tables, answers questions about them by
 * index, and reaches effector operations through a tube. Static descriptor tables go in through
 * the TestProfile constructor or parse_dscr; two fixed attributes come first, so the first table
 * row lands at index 2. An operation is found by name through the profile's tube, which yields an
 * _effOper, and oper then runs that on the effector. RecordingEffector keeps the calls it gets, so
 * the tests can compare what was passed. The last tests drive a tube and an effector directly,
 * without a profile.
 */
#include "kanagom/profile.h"

#include "kanagom/attribute.h"
#include "kanagom/tube.h"
#include "tests/kanagom/kanagom_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace kanagom;
using kanagom::test::RecordingEffector;
using kanagom::test::TestProfile;
using kanagom::test::thrownMessage;

namespace {

// Ends an attribute table. The tables are passed without a length, so the row with the null name
// has to come last or parsing would run past the array.
const _attr_dscr kEnd = {nullptr, atNull, nullptr, nullptr, 0, nullptr, false, nullptr, false};

// The null user name of size is what makes it invisible to the user, and its default is given as
// text although its type is atUint.
const _attr_dscr kNameAndSize[] = {
    {"name", atWstring, L"Name", L"What it is called", 32, nullptr, true, nullptr, true},
    {"size", atUint, nullptr, nullptr, -1, nullptr, false, L"3", false},
    kEnd,
};

// Repeats size with another type and a user name, so a test can tell whether the old row or the
// new one survived. The doubled comma in the value list of colour produces an empty item that must
// not show up as a valid value.
const _attr_dscr kSizeAndColour[] = {
    {"size", atInt, L"Other size", nullptr, 0, nullptr, true, nullptr, true},
    {"colour", atEnum, L"Colour", nullptr, 0, "a,,b", true, nullptr, true},
    kEnd,
};

const _action_dscr kShow[] = {
    {"show", "EffectorMeat", L"Show", L"Shows it"},
    {nullptr, nullptr, nullptr, nullptr},
};

// The repeated show has no texts here: if it replaced the row from kShow, the user name L"Show"
// would be lost and the check on it would fail.
const _action_dscr kShowAndHide[] = {
    {"show", nullptr, nullptr, nullptr},
    {"hide", nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

// Collects the names in index order, so comparing the result checks positions as well as content.
std::vector<std::string> attributeNames(const profile& prof)
{
    std::vector<std::string> names;
    for (int i = 0; i < prof.numOfAttrs(); ++i)
        names.push_back(prof.attrName(i));
    return names;
}

} // namespace

// The last argument of parse_dscr chooses between extending the tables (true) and rebuilding them
// (false).
TEST(ProfileTables, ParsingStartsWithTheFixedAttributesAndSkipsKnownNames)
{
    TestProfile prof("things", kNameAndSize, kShow);
    EXPECT_EQ(attributeNames(prof), (std::vector<std::string>{"_profile", "_id", "name", "size"}));
    // When extending, a name already present keeps its first description: size stays atUint at
    // index 3, and only colour is added, at index 4. Actions follow the same rule.
    prof.parse_dscr(kSizeAndColour, kShowAndHide, true);
    EXPECT_EQ(attributeNames(prof), (std::vector<std::string>{"_profile", "_id", "name", "size", "colour"}));
    EXPECT_EQ(prof.attrType(3), atUint);
    ASSERT_EQ(prof.numOfActions(), 2);
    EXPECT_EQ(prof.actName(0), "show");
    EXPECT_EQ(prof.actName(1), "hide");
    EXPECT_EQ(prof.actUserName(0), L"Show");

    // Rebuilding drops name and the earlier size, so size moves from index 3 to 2 and now has the
    // type atInt. The null action table leaves no actions, not the previous ones.
    prof.parse_dscr(kSizeAndColour, nullptr, false);
    EXPECT_EQ(attributeNames(prof), (std::vector<std::string>{"_profile", "_id", "size", "colour"}));
    EXPECT_EQ(prof.attrType(2), atInt);
    EXPECT_EQ(prof.numOfActions(), 0);

    // Null tables are valid input and leave just the two fixed attributes.
    prof.parse_dscr(nullptr, nullptr, false);
    EXPECT_EQ(attributeNames(prof), (std::vector<std::string>{"_profile", "_id"}));
}

TEST(ProfileTables, TheFixedAttributesAreHiddenAndNeverSaved)
{
    const TestProfile prof("things", kNameAndSize);
    const struct {
        int index;
        atTypeTag type;
    } fixed[] = {{0, atString}, {1, atUint}};
    for (const auto& row : fixed) {
        EXPECT_EQ(prof.attrType(row.index), row.type);
        EXPECT_EQ(prof.attrMaxSize(row.index), -1);
        EXPECT_FALSE(prof.attrIsUserVisible(row.index));
        EXPECT_FALSE(prof.attrIsUserEditable(row.index));
        EXPECT_FALSE(prof.attrIsSerialisable(row.index));
        EXPECT_EQ(prof.attrDefaultValue(row.index), L"");
        EXPECT_TRUE(prof.attrValidValues(row.index).empty());
    }
    // Lookup by name is case-sensitive, and both an unknown name and a null pointer give -1
    // instead of throwing, unlike the accessors that take an index.
    EXPECT_EQ(prof.attrIdx("_profile"), 0);
    EXPECT_EQ(prof.attrIdx("_id"), 1);
    EXPECT_EQ(prof.attrIdx("size"), 3);
    EXPECT_EQ(prof.attrIdx("Size"), -1);
    EXPECT_EQ(prof.attrIdx(nullptr), -1);
}

TEST(ProfileTables, DescriptionsReadAndChange)
{
    TestProfile prof("things", kNameAndSize, kShow);
    // Extending with a null action table keeps show, which the action checks below rely on. The
    // attribute indexes are now 2 for name, 3 for size and 4 for colour.
    prof.parse_dscr(kSizeAndColour, nullptr, true);
    EXPECT_EQ(prof.attrUserName(2), L"Name");
    EXPECT_EQ(prof.attrUserDescription(2), L"What it is called");
    EXPECT_EQ(prof.attrMaxSize(2), 32);
    EXPECT_TRUE(prof.attrIsUserVisible(2));
    EXPECT_FALSE(prof.attrIsUserVisible(3));
    EXPECT_EQ(prof.attrDefaultValue(3), L"3");
    // The text "a,,b" splits into two values, because the empty item between the commas is
    // dropped.
    EXPECT_EQ(prof.attrValidValues(4), (std::vector<std::string>{"a", "b"}));

    prof.attrSetUserEditable(3, true);
    prof.attrSetSerialisable(3, true);
    EXPECT_TRUE(prof.attrIsUserEditable(3));
    EXPECT_TRUE(prof.attrIsSerialisable(3));
    // Visibility follows the user name: size had none and was hidden, and giving it one makes it
    // visible. A null description reads back as an empty string.
    prof.attrLocaliseName(3, L"Gr\u00f6\u00dfe");
    prof.attrLocaliseDescription(3, nullptr);
    EXPECT_EQ(prof.attrUserName(3), L"Gr\u00f6\u00dfe");
    EXPECT_TRUE(prof.attrIsUserVisible(3));
    EXPECT_EQ(prof.attrUserDescription(3), L"");

    EXPECT_TRUE(prof.actIsUserVisible(0));
    EXPECT_EQ(prof.actUserDescription(0), L"Shows it");
    // The same rule in the other direction: an empty user name hides an action, while its
    // description can still be changed and read.
    prof.actLocaliseName(0, L"");
    prof.actLocaliseDescription(0, L"Zeigt es");
    EXPECT_FALSE(prof.actIsUserVisible(0));
    EXPECT_EQ(prof.actUserDescription(0), L"Zeigt es");
    EXPECT_EQ(prof.actIdx("show"), 0);
    EXPECT_EQ(prof.actIdx("hide"), -1);
}

// Every index accessor refuses an index outside its table, negative ones included.
TEST(ProfileTables, IndexesOutsideTheTablesThrowNamingTheProfile)
{
    TestProfile prof("things", kNameAndSize, kShow);
    // The operation text is the name as the exception message spells it, which for
    // attrUserDescription is just Description. onActions selects the table whose size bounds the
    // index.
    const struct {
        const char* operation;
        std::function<void(int)> call;
        bool onActions;
    } rows[] = {
        {"attrType", [&](int i) { prof.attrType(i); }, false},
        {"attrName", [&](int i) { prof.attrName(i); }, false},
        {"attrMaxSize", [&](int i) { prof.attrMaxSize(i); }, false},
        {"attrValidValues", [&](int i) { prof.attrValidValues(i); }, false},
        {"attrIsUserVisible", [&](int i) { prof.attrIsUserVisible(i); }, false},
        {"attrIsUserEditable", [&](int i) { prof.attrIsUserEditable(i); }, false},
        {"attrIsSerialisable", [&](int i) { prof.attrIsSerialisable(i); }, false},
        {"attrSetUserEditable", [&](int i) { prof.attrSetUserEditable(i, true); }, false},
        {"attrSetSerialisable", [&](int i) { prof.attrSetSerialisable(i, true); }, false},
        {"attrUserName", [&](int i) { prof.attrUserName(i); }, false},
        {"Description", [&](int i) { prof.attrUserDescription(i); }, false},
        {"attrDefaultValue", [&](int i) { prof.attrDefaultValue(i); }, false},
        {"attrLocaliseName", [&](int i) { prof.attrLocaliseName(i, L"x"); }, false},
        {"attrLocaliseDescription", [&](int i) { prof.attrLocaliseDescription(i, L"x"); }, false},
        {"actName", [&](int i) { prof.actName(i); }, true},
        {"actIsUserVisible", [&](int i) { prof.actIsUserVisible(i); }, true},
        {"actUserName", [&](int i) { prof.actUserName(i); }, true},
        {"actUserDescription", [&](int i) { prof.actUserDescription(i); }, true},
        {"actLocaliseName", [&](int i) { prof.actLocaliseName(i, L"x"); }, true},
        {"actLocaliseDescription", [&](int i) { prof.actLocaliseDescription(i, L"x"); }, true},
    };
    for (const auto& row : rows) {
        // With two fixed and two parsed attributes the size is 4, so -1 and 4 must throw and 3
        // must not. For the single action the refused indexes are -1 and 1, and 0 is accepted.
        const int size = row.onActions ? prof.numOfActions() : prof.numOfAttrs();
        const std::string message = std::string("profile::") + row.operation + " overflow name=things";
        EXPECT_EQ(thrownMessage([&] { row.call(-1); }), message);
        EXPECT_EQ(thrownMessage([&] { row.call(size); }), message);
        EXPECT_EQ(thrownMessage([&] { row.call(size - 1); }), "<nothing thrown>") << row.operation;
    }
    // The accepted call of the attrLocaliseName row wrote this text to the last attribute, which
    // shows that the setters really ran.
    EXPECT_EQ(prof.attrUserName(3), L"x");
}

TEST(ProfileCopies, ACopyStartsWithoutADisplayNameAnAssignedOneTakesIt)
{
    tube store;
    TestProfile source("things", kNameAndSize, kShow, &store);
    source.setUserName(L"Things");

    // Copy construction takes the tables and the tube pointer but not the display name, so a copy
    // needs its own setUserName.
    const TestProfile copy(source);
    EXPECT_EQ(copy.userName(), L"");
    EXPECT_EQ(copy.base(), &store);
    EXPECT_EQ(attributeNames(copy), attributeNames(source));
    EXPECT_EQ(copy.numOfActions(), 1);

    // Starts with another name and no table rows, so everything checked below must have come from
    // the assignment.
    TestProfile assigned("other", nullptr);
    assigned = source;
    EXPECT_EQ(assigned.userName(), L"Things");
    EXPECT_EQ(assigned.base(), &store);
    EXPECT_EQ(attributeNames(assigned), attributeNames(source));

    assigned.setBase(nullptr);
    EXPECT_EQ(assigned.base(), nullptr);
}

TEST(ProfileEffectors, OperationsAreResolvedThroughTheTube)
{
    // Declared before the profile that keeps its address, so it is destroyed after that profile.
    tube store;
    RecordingEffector recorder;
    TestProfile onTube("things", kNameAndSize, nullptr, &store);
    TestProfile loose("loose", kNameAndSize);

    // The tube is asked at the time of each call: the same profile finds nothing before
    // registration and finds the recorder after it. A profile without a tube gets null.
    EXPECT_EQ(onTube.eff("recorder"), nullptr);
    store.registerEffector(&recorder);
    EXPECT_EQ(onTube.eff("recorder"), &recorder);
    EXPECT_EQ(loose.eff("recorder"), nullptr);

    // The code is the position of the operation in the effector's table, so echo is 0 and fail is
    // 1.
    const _effOper echo = onTube.operCode("recorder", "echo");
    EXPECT_EQ(echo.m_pEffector, &recorder);
    EXPECT_EQ(echo.m_code, 0);
    EXPECT_EQ(onTube.operCode(&recorder, "fail").m_code, 1);

    // eff answers null for a missing effector, but operCode throws. A missing tube has its own
    // message, separate from that of an unknown name. The cast on the null pointer selects the
    // effector overload over the one that takes a name.
    const struct {
        const char* what;
        std::function<void()> call;
        const char* message;
    } failures[] = {
        {"null effector", [&] { onTube.operCode(static_cast<effector*>(nullptr), "echo"); },
         "profile::operCode no engine to ask to."},
        {"unknown effector", [&] { onTube.operCode("nobody", "echo"); }, "profile::operCode no engine to ask to."},
        {"unknown operation", [&] { onTube.operCode(&recorder, "nope"); }, "profile::operCode no operationName='nope'"},
        {"loose profile", [&] { loose.operCode("recorder", "echo"); },
         "profile::operCode no tube to ask to (loose profile)"},
    };
    for (const auto& row : failures)
        EXPECT_EQ(thrownMessage(row.call), row.message) << row.what;

    store.releaseEffector(&recorder);
    EXPECT_EQ(onTube.eff("recorder"), nullptr);
}

namespace {

// Only the address of this cursor matters: the rows below check that the same pointer arrives at
// the effector.
class MarkerCursor : public _posCursor {
public:
    bool isValid(const effector*) const override { return true; }
    int kind() const override { return 1; }
};

} // namespace

// Each form of oper hands the operation the lists it describes; only the first passes the
// caller's cursor.
TEST(ProfileEffectors, EveryFormOfOperPassesItsLists)
{
    RecordingEffector recorder;
    TestProfile prof("things", kNameAndSize);
    // Built by hand, because the profile has no tube to resolve the name through; oper needs only
    // the effector and the code.
    const _effOper echo{&recorder, 0};
    const attribute in(5u);
    attribute out;
    const std::vector<const attribute*> ins{&in};
    const std::vector<attribute*> outs{&out};
    MarkerCursor marker;
    _posCursor* cursor = &marker;

    const struct {
        const char* what;
        std::function<bool()> call;
        std::size_t inputs;
        std::size_t outputs;
        _posCursor* cursor;
    } rows[] = {
        {"cursor and lists", [&] { return prof.oper(echo, cursor, ins, outs); }, 1, 1, &marker},
        {"lists", [&] { return prof.oper(echo, ins, outs); }, 1, 1, nullptr},
        {"inputs", [&] { return prof.oper(echo, ins); }, 1, 0, nullptr},
        {"inputs and one output", [&] { return prof.oper(echo, ins, &out); }, 1, 1, nullptr},
        {"one output", [&] { return prof.oper(echo, &out); }, 0, 1, nullptr},
        {"one input", [&] { return prof.oper(echo, &in); }, 1, 0, nullptr},
        {"one input and outputs", [&] { return prof.oper(echo, &in, outs); }, 1, 1, nullptr},
        {"one input and one output", [&] { return prof.oper(echo, &in, &out); }, 1, 1, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The recorder and out are shared by the rows, so both are emptied first; otherwise an
        // earlier call or a leftover 5 could satisfy the checks.
        recorder.m_calls.clear();
        out.reset();
        EXPECT_TRUE(row.call());
        ASSERT_EQ(recorder.m_calls.size(), 1u);
        const RecordingEffector::Call& call = recorder.m_calls[0];
        EXPECT_EQ(call.code, 0);
        EXPECT_EQ(call.in.size(), row.inputs);
        EXPECT_EQ(call.out.size(), row.outputs);
        EXPECT_EQ(call.cursor, row.cursor);
        // Echo can copy the 5 only when it has both an input and an output. With one of them
        // missing, out is still null and value returns the given default 0.
        EXPECT_EQ(out.value(0u), row.inputs == 1 && row.outputs == 1 ? 5u : 0u);
    }

    // Code 1 is the failing operation, whose false is passed on. A default-constructed _effOper
    // also gives false, not an exception.
    EXPECT_FALSE(prof.oper(_effOper{&recorder, 1}, ins));
    EXPECT_FALSE(prof.oper(_effOper{}, ins));
}

TEST(Tube, TheLaterEffectorOfANameWins)
{
    tube store;
    RecordingEffector first("same");
    RecordingEffector second("same");
    store.registerEffector(&first);
    store.registerEffector(&second);
    EXPECT_EQ(store.eff("same"), &second);
    // The copy has its own registrations, so the release on store below does not reach it.
    const tube copy(store);
    // Release goes by name, not by pointer: giving it first also removes second, which held the
    // name at that moment.
    store.releaseEffector(&first);
    EXPECT_EQ(store.eff("same"), nullptr);
    EXPECT_EQ(copy.eff("same"), &second);
    EXPECT_EQ(store.eff(nullptr), nullptr);
}

TEST(Effector, OperationTablesByName)
{
    RecordingEffector recorder;
    EXPECT_EQ(recorder.numOfOperations(), 2);
    EXPECT_EQ(recorder.opCode("echo"), 0);
    EXPECT_EQ(recorder.opCode("fail"), 1);
    EXPECT_EQ(recorder.opCode("Echo"), -1);
    EXPECT_EQ(recorder.opCode(nullptr), -1);
    // Unlike the attribute tables of a profile, an extended operation table keeps repeated names:
    // 2 + 2 rows make 4. Lookup returns the first match, so echo stays 0, and more gets 3.
    const _operation_dscr more[] = {{"echo", "", ""}, {"more", "", ""}, {nullptr, nullptr, nullptr}};
    recorder.parse_dscr(more, true);
    EXPECT_EQ(recorder.numOfOperations(), 4);
    EXPECT_EQ(recorder.opCode("echo"), 0);
    EXPECT_EQ(recorder.opCode("more"), 3);
    // Replacing the table renumbers it, so more moves from 3 to 1 and codes fetched earlier no
    // longer fit.
    recorder.parse_dscr(more, false);
    EXPECT_EQ(recorder.opCode("more"), 1);
}
