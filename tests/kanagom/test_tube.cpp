/*
 * Drives a tube, which looks up its effectors by name and relies on the one called "whole" to
 * insert, search, erase and run mass actions. The fixture registers a wholeSimple under that name
 * and builds two profiles on the same tube, so its tests start from an empty store. Tests fill the
 * store through put, select objects with loose attribute sets as filters, and check the outcome
 * through the tube, the profiles' records or the storage itself. A search opened by hand yields a
 * cursor that is passed to fetch and finally to release.
 */
#include "kanagom/tube.h"

#include "kanagom/attribute.h"
#include "kanagom/usr_object_loose.h"
#include "kanagom/whole_simple.h"
#include "tests/kanagom/kanagom_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kanagom;
using kanagom::test::kThingRows;
using kanagom::test::RecordingEffector;
using kanagom::test::TestProfile;
using kanagom::test::thrownMessage;

namespace {

// The row of nulls ends the table. "check" sits at index 0, so actionDo receives 0 for it and a
// negative index for an unknown name.
const _action_dscr kActions[] = {
    {"check", nullptr, L"Check", nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

// "check" fails for objects of size 0 and throws for size 99.
class CheckingProfile : public TestProfile {
public:
    CheckingProfile(std::string name, tube* base) : TestProfile(std::move(name), kThingRows, kActions, base) {}
    bool actionDo(usrObject& object, int action, const attrSet* params) override
    {
        TestProfile::actionDo(object, action, params);
        // Recorded before the throw and the return below, so m_seen also lists the objects on
        // which the action fails, in the order visited.
        m_seen.push_back(object.attrc("size").value(0u));
        m_reasons.push_back(params ? params->attrc("reason").value("") : "<none>");
        if (m_seen.back() == 99)
            VELM_THROW(velm::exception("CheckingProfile::actionDo refused"));
        // The index test makes an unknown action fail even on an object whose size is not 0.
        return action >= 0 && m_seen.back() != 0;
    }
    std::vector<unsigned> m_seen;
    std::vector<std::string> m_reasons;
};

// The loose set holds just this one attribute, with no "_id" or "_profile" of its own, so nothing
// else narrows the match.
usrObjectLoose filterOf(const char* name, const attribute& value)
{
    usrObjectLoose filter;
    filter.attr(name) = value;
    return filter;
}

std::vector<unsigned> sizesOf(const std::vector<usrObject>& objects)
{
    std::vector<unsigned> sizes;
    for (const usrObject& object : objects)
        sizes.push_back(object.attrc("size").value(0u));
    return sizes;
}

class TubeTest : public ::testing::Test {
protected:
    // The body runs after all members are built, so storage can be registered although it is
    // declared last.
    TubeTest() { store.registerEffector(&storage); }

    // An object of the profile with that size, put in the store.
    usrObject put(TestProfile& kind, unsigned size)
    {
        usrObject object(&kind, 0);
        object.attr("size") = size;
        EXPECT_TRUE(store.insert(object));
        // The returned handle shares the stored body. When a caller drops it, the store is left
        // with the last handle, which the m_destroyed count in the erasing test relies on.
        return object;
    }

    // The storage goes first: its last handles run the profiles' destroy actions.
    tube store;
    // The profiles take the address of store, so it has to be declared before them and outlive
    // them.
    CheckingProfile things{"things", &store};
    CheckingProfile others{"others", &store};
    wholeSimple storage;
};

} // namespace

TEST_F(TubeTest, TheRegistryKeepsTheLaterEffectorOfANameAndForgetsReleasedOnes)
{
    RecordingEffector first("engine");
    RecordingEffector second("engine");
    store.registerEffector(&first);
    store.registerEffector(&second);
    EXPECT_EQ(store.eff("engine"), &second);
    store.releaseEffector(&second);
    // Registering the second effector replaced the first for good: releasing the second does not
    // bring the first back.
    EXPECT_EQ(store.eff("engine"), nullptr);
    EXPECT_EQ(store.eff("whole"), &storage);

    // A copy shares the effectors.
    const tube copy(store);
    EXPECT_EQ(copy.eff("whole"), &storage);

    const std::string noStorage =
        "tube::whole cannot perform mass operations without 'whole' effector previously registered";
    store.releaseEffector(&storage);
    EXPECT_EQ(thrownMessage([&] { store.fetch(usrObjectLoose()); }), noStorage);
    EXPECT_EQ(thrownMessage([&] { store.erase(usrObjectLoose()); }), noStorage);
    EXPECT_EQ(thrownMessage([&] { store.setSearchMode(smPrefix); }), noStorage);
    EXPECT_EQ(thrownMessage([&] { store.insert(usrObject()); }), noStorage) << "a released storage takes no inserts";
    // Releasing only unregisters the storage; the fixture still owns it, so it can be asked
    // directly whether the refused insert left anything behind.
    EXPECT_EQ(storage.size(), 0u);
}

TEST_F(TubeTest, OneObjectInsertedTwiceIsFoundTwiceAsTheSameBody)
{
    // This handle is kept for the whole test, so the body survives the erase and can be inserted
    // again.
    const usrObject object = put(things, 5);
    ASSERT_TRUE(store.insert(object));
    put(things, 6);
    const std::vector<usrObject> found = store.fetch(filterOf("_id", object.attrc("_id")));
    ASSERT_EQ(found.size(), 2u);
    found[0].attrc("size"); // both handles share the stored body
    // The cast only lifts the constness of the vector's handle; the write goes to the shared body,
    // so object and found[1] see 7 too.
    const_cast<usrObject&>(found[0]).attr("size") = 7u;
    EXPECT_EQ(object.attrc("size").value(0u), 7u);
    EXPECT_EQ(found[1].attrc("size").value(0u), 7u);

    // Erase counts stored entries, not distinct bodies: one object inserted twice gives 2, and
    // only the object of size 6 remains.
    EXPECT_EQ(store.erase(filterOf("_id", object.attrc("_id"))), 2u);
    EXPECT_TRUE(store.fetch(filterOf("_id", object.attrc("_id"))).empty());
    EXPECT_EQ(storage.size(), 1u);
    ASSERT_TRUE(store.insert(object));
    EXPECT_EQ(store.fetch(filterOf("_id", object.attrc("_id"))).size(), 1u) << "stored again after erasing";
}

TEST_F(TubeTest, ErasingRemovesTheMatchesAndKeepsTheOthersInOrder)
{
    EXPECT_TRUE(store.fetch(usrObjectLoose()).empty());
    EXPECT_EQ(store.erase(usrObjectLoose()), 0u);

    put(things, 1);
    put(others, 2);
    put(things, 3);
    put(others, 4);
    put(things, 5);
    // Sizes 1, 3 and 5 belong to things and go; 2 and 4 belong to others and stay in their
    // insertion order.
    EXPECT_EQ(store.erase(filterOf("_profile", attribute("things"))), 3u);
    EXPECT_EQ(sizesOf(store.fetch(usrObjectLoose())), (std::vector<unsigned>{2, 4}));
    EXPECT_EQ(things.m_destroyed, 3) << "the store held the last handles";

    // By identifier: only that object goes, also when another object has the same size.
    const usrObject kept = put(others, 4);
    const usrObject doomed = put(others, 4);
    EXPECT_EQ(store.erase(filterOf("_id", doomed.attrc("_id"))), 1u);
    // Two remain: the object of size 4 left from the first round and kept.
    EXPECT_EQ(store.fetch(filterOf("size", attribute(4u))).size(), 2u);
    EXPECT_EQ(store.fetch(filterOf("_id", kept.attrc("_id"))).size(), 1u);
    EXPECT_TRUE(store.fetch(filterOf("_id", doomed.attrc("_id"))).empty());
}

// An object whose identifier was emptied passes every filter on "_id"; the index must not hide it.
TEST_F(TubeTest, AnObjectWithANullIdentifierStillMatchesIdentifierFilters)
{
    const usrObject plain = put(things, 1);
    usrObject blank(&things, 0);
    // Construction gives the object a number, so the identifier has to be emptied afterwards.
    blank.attr("_id").reset();
    store.insert(blank);
    EXPECT_EQ(store.fetch(filterOf("_id", plain.attrc("_id"))).size(), 2u);
    EXPECT_EQ(store.erase(filterOf("_id", plain.attrc("_id"))), 2u);
    EXPECT_EQ(storage.size(), 0u);
}

TEST_F(TubeTest, FetchingInBatchesAndObjectByObject)
{
    for (unsigned size = 1; size <= 5; ++size)
        put(things, size);
    put(others, 9);

    _posCursor* cursor = store.search(filterOf("_profile", attribute("things")));
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->kind(), wholePos::kKind);
    std::vector<std::size_t> batches;
    std::vector<unsigned> sizes;
    // Five matches taken two at a time give batches of 2, 2, 1 and then 0: a finished search can
    // still be fetched from and yields an empty batch. The object of size 9 belongs to others and
    // does not appear.
    for (int i = 0; i < 4; ++i) {
        const std::vector<usrObject> batch = store.fetch(cursor, 2u);
        batches.push_back(batch.size());
        for (unsigned size : sizesOf(batch))
            sizes.push_back(size);
    }
    EXPECT_EQ(batches, (std::vector<std::size_t>{2, 2, 1, 0}));
    EXPECT_EQ(sizes, (std::vector<unsigned>{1, 2, 3, 4, 5}));
    // Release also sets the caller's pointer to null, so the same variable can take the next
    // search.
    store.release(cursor);
    EXPECT_EQ(cursor, nullptr);

    cursor = store.search(filterOf("size", attribute(9u)));
    usrObject object;
    const usrObject before = object;
    ASSERT_TRUE(store.fetch(cursor, object));
    EXPECT_EQ(object.attrc("size").value(0u), 9u);
    usrObject last = object;
    EXPECT_FALSE(store.fetch(cursor, last));
    EXPECT_EQ(last.attrc("_id"), object.attrc("_id")) << "nothing found leaves the object as it was";
    store.release(cursor);
}

TEST_F(TubeTest, ApplyRunsOnEveryMatchAndAndsTheResults)
{
    put(things, 1);
    put(things, 0);
    put(things, 2);
    put(others, 3);
    usrObjectLoose params;
    params.attr("reason") = "test";
    // The sizes visited are 1, 0 and 2; the false from size 0 makes the combined result false.
    EXPECT_FALSE(store.apply(filterOf("_profile", attribute("things")), "check", &params));
    EXPECT_EQ(things.m_seen, (std::vector<unsigned>{1, 0, 2})) << "a failure does not stop the others";
    EXPECT_EQ(things.m_reasons, (std::vector<std::string>{"test", "test", "test"}));

    EXPECT_TRUE(store.apply(filterOf("size", attribute(3u)), "check", nullptr));
    // A single entry shows that the earlier call, filtered on "things", did not reach this object.
    EXPECT_EQ(others.m_reasons, std::vector<std::string>{"<none>"});
    EXPECT_TRUE(store.apply(filterOf("size", attribute(77u)), "check", nullptr)) << "no match is success";
    // Without a filter the action runs over the whole store.
    EXPECT_FALSE(store.apply("unknown", nullptr)) << "an unknown action fails on every object";

    // A throwing action reaches the caller, and the search is ended.
    put(things, 99);
    EXPECT_EQ(thrownMessage([&] { store.apply("check", nullptr); }), "CheckingProfile::actionDo refused");
    // All of 1, 0, 2, 3 and 99 are still stored and can be searched after the exception.
    EXPECT_EQ(store.fetch(usrObjectLoose()).size(), 5u);
}

TEST_F(TubeTest, TheSearchModeGovernsTextMatching)
{
    usrObject object(&things, 0);
    object.attr("name") = L"Harbour Street";
    store.insert(object);
    // Prefix mode ignores case: "harb" matches the start of "Harbour Street", while exact mode
    // needs the whole text.
    const usrObjectLoose filter = filterOf("name", attribute(L"harb", atWstring));

    store.setSearchMode(smPrefix);
    EXPECT_EQ(storage.searchMode(), smPrefix);
    // Opened in prefix mode but not read until the mode is exact, so its empty batch shows that
    // matching happens while fetching.
    _posCursor* open = store.search(filter);
    EXPECT_EQ(store.fetch(filter).size(), 1u);
    store.setSearchMode(smExact);
    EXPECT_TRUE(store.fetch(filter).empty());
    EXPECT_TRUE(store.fetch(open, 1u).empty()) << "the mode also governs searches already open";
    store.release(open);
}

TEST_F(TubeTest, TheStorageReportsWhichCursorOperationsCanRun)
{
    _posCursor* none = nullptr;
    EXPECT_FALSE(storage.isOperationAvailable(0, none));
    put(things, 1);
    _posCursor* cursor = store.search(usrObjectLoose());
    // These are the codes whose signatures the next test lists: 0 begins, 1 gets the current
    // object, 2 tests for the end.
    for (int code : {0, 1, 2})
        EXPECT_TRUE(storage.isOperationAvailable(code, cursor)) << code;
    EXPECT_FALSE(storage.isOperationAvailable(3, cursor));
    EXPECT_FALSE(storage.operation(8, cursor, {}, {}));
    ASSERT_EQ(store.fetch(cursor, 1u).size(), 1u);
    // The only object has been taken, yet beginning again is still possible; only getting is not.
    EXPECT_TRUE(storage.isOperationAvailable(0, cursor));
    EXPECT_FALSE(storage.isOperationAvailable(1, cursor)) << "past the last object";
    EXPECT_FALSE(cursor->isValid(&storage));
    store.release(cursor);
}

TEST(Effector, CheckParamsComparesCountsAndTagsPositionByPosition)
{
    wholeSimple storage;
    const attribute object(usrObject{});
    const attribute text("x");
    attribute out(usrObject{});
    // The lists hold borrowed pointers to the attributes above, which therefore have to outlive
    // the cases.
    struct Case {
        int code;
        std::vector<const attribute*> in;
        std::vector<attribute*> out;
        bool expected;
    };
    const std::vector<Case> cases = {
        {0, {&object, &object}, {}, true}, // begin: "object,object"
        {0, {&object}, {}, false},         // one short
        {0, {&object, &text}, {}, false},  // wrong tag
        {1, {}, {&out}, true},             // get: out "object"
        {1, {}, {}, false},                // output missing
        {2, {}, {}, true},                 // end: nothing
        {4, {&text}, {}, true},            // apply: "string"
    };
    for (const Case& c : cases)
        EXPECT_EQ(storage.checkParams(c.code, c.in, c.out), c.expected) << c.code;
    EXPECT_EQ(effector::typeName("coord[]"), atCoordArray);
    // Wrong parameters for a known code give false, but a code beyond the table throws.
    EXPECT_EQ(thrownMessage([&] { storage.checkParams(8, {}, {}); }), "effector::checkParams  overflow name=whole");
}
