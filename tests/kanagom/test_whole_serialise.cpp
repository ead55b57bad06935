/*
 * Saves the objects of a profile as a table file on disk, loads them back and compares the two. A
 * wholeSerialise registered with a tube writes that tube's objects of one profile into a folder,
 * and load adds what it reads to the tube the profile is set to. Since load adds to what is
 * already there, the tests erase the store or switch to a second tube before counting what one
 * load brought in. The other cases cover a foreign enum value, mismatched columns, absent tables
 * and a full disk.
 */
#include "kanagom/whole_serialise.h"

#include "kanagom/attribute.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object_loose.h"
#include "tests/common/disk_faults.h"
#include "tests/kanagom/kanagom_fixtures.h"
#include "tests/support/test_support.h"
#include "tie_base/base.h"
#include "tie_base/relation.h"
#include "tie_driver/ttw/driver_ttb2w.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace kanagom;
using kanagom::test::TestProfile;
using kanagom::test::thrownMessage;
using orbisk::test::TempDir;

namespace {

// The defaults differ from the values pin() sets, so an attribute that was not read back shows up
// as a wrong value. The row without a name ends the table.
const _attr_dscr kPinRows[] = {
    {"position", atCoord, L"Position", nullptr, -1, nullptr, true, nullptr, true},
    {"colour", atEnum, L"Colour", nullptr, -1, "red,green,blue", true, L"green", true},
    {"label", atWstring, L"Label", nullptr, 8, nullptr, true, L"pin", true},
    {"note", atString, L"Note", nullptr, 0, nullptr, true, nullptr, true},
    {"count", atUint, L"Count", nullptr, -1, nullptr, true, L"1", true},
    {"level", atInt, L"Level", nullptr, -1, nullptr, true, L"0", true},
    {"shown", atBool, L"Shown", nullptr, -1, nullptr, true, L"0", true},
    {"weight", atDouble, L"Weight", nullptr, -1, nullptr, true, L"0", true},
    {"icon", atFilePath, L"Icon", nullptr, 0, nullptr, true, nullptr, true},
    {"scratch", atUint, L"Scratch", nullptr, -1, nullptr, true, L"5", false},
    {"points", atCoordArray, L"Points", nullptr, -1, nullptr, true, nullptr, true},
    {nullptr, atNull, nullptr, nullptr, 0, nullptr, false, nullptr, false},
};

// The same profile name with "count" as text.
const _attr_dscr kOtherPinRows[] = {
    {"count", atWstring, L"Count", nullptr, 10, nullptr, true, nullptr, true},
    {"level", atInt, L"Level", nullptr, -1, nullptr, true, L"0", true},
    {nullptr, atNull, nullptr, nullptr, 0, nullptr, false, nullptr, false},
};

// The column names of a saved table, found as the driver finds table files.
std::vector<std::string> columnsOf(const std::filesystem::path& folder, const std::string& relation)
{
    tie::base db;
    tie_engine::driverTtb2W driver(folder.wstring(), true);
    db.registerDriver(&driver);
    std::vector<std::string> names;
    if (const tie_engine::relation* table = db.rel(relation)) {
        for (const tie::attrInfo& column : table->attributes())
            names.push_back(column.name());
    }
    // The driver was registered by address and is destroyed before db, so it has to be taken out
    // first. The names are copies by then; a relation that is not found gives an empty list.
    db.unRegisterDriver(&driver);
    return names;
}

// Matches the objects of one profile by name. A usrObjectLoose without attributes, as passed to
// erase and fetch below, matches every object.
usrObjectLoose ofProfile(const char* name)
{
    usrObjectLoose filter;
    filter.attr("_profile") = name;
    return filter;
}

// The profiles take the address of store, so store must stay declared before them. The constructor
// body registers storage once all members exist.
class WholeSerialiseTest : public ::testing::Test {
protected:
    WholeSerialiseTest() { store.registerEffector(&storage); }

    // Inserts an object with values picked to expose a lossy column: 4000000000 fits 32 unsigned
    // bits but not 32 signed ones, -3 needs a sign, and 2.25 is exact in binary, so it can be
    // compared for equality. The returned object serves as the original to compare with.
    usrObject pin(const TmPoint<int>& at, const char* colour, const wchar_t* label)
    {
        usrObject object(&pins, 0);
        object.attr("position") = at;
        object.attr("colour") = colour;
        object.attr("label") = label;
        object.attr("note") = "by the gate";
        object.attr("count") = 4000000000u;
        object.attr("level") = -3;
        object.attr("shown") = true;
        object.attr("weight") = 2.25;
        object.attr("icon").setValue(std::wstring(L"/icons/pin.png"), atFilePath);
        object.attr("scratch") = 9u;
        store.insert(object);
        return object;
    }

    TempDir dir;
    tube store;
    TestProfile pins{"pins", kPinRows, nullptr, &store};
    TestProfile things{"things", kanagom::test::kThingRows, nullptr, &store};
    wholeSerialise storage;
};

} // namespace

TEST_F(WholeSerialiseTest, ASavedProfileLoadsBackWithEqualValuesAndNewIdentifiers)
{
    const usrObject first = pin(TmPoint<int>(17000000, 50000000), "blue", L"gate");
    const usrObject second = pin(TmPoint<int>(-1, 2), "red", L"a label longer than its limit");
    // An object of another profile in the same tube; were it saved too, the count of two below
    // would be off.
    store.insert(usrObject(&things, 0));
    storage.save(&pins, dir.path().wstring());

    ASSERT_TRUE(std::filesystem::exists(dir / "pins.ttw"));
    EXPECT_EQ(columnsOf(dir.path(), "pins"),
              (std::vector<std::string>{"position", "position_2nd", "colour", "label", "note", "count", "level",
                                        "shown", "weight", "icon"}))
        << "unsaved attributes and types without a column are left out";

    tube other;
    wholeSerialise loaded;
    other.registerEffector(&loaded);
    // Loading follows the profile's base, so the objects arrive in other and cannot be confused
    // with the originals still in store.
    pins.setBase(&other);
    ASSERT_TRUE(loaded.load(&pins, dir.path().wstring()));
    const std::vector<usrObject> found = other.fetch(ofProfile("pins"));
    ASSERT_EQ(found.size(), 2u);
    const std::vector<usrObject> originals = {first, second};
    // Pairing by index relies on save, load and fetch keeping the order of insertion.
    for (std::size_t i = 0; i < 2; ++i) {
        for (const char* name : {"position", "colour", "label", "note", "count", "level", "shown", "weight", "icon"})
            EXPECT_EQ(found[i].attrc(name), originals[i].attrc(name)) << name;
        EXPECT_EQ(found[i].attrc("icon").type(), atFilePath);
        EXPECT_EQ(found[i].attrc("scratch").value(0u), 5u) << "not saved: the default";
        EXPECT_NE(found[i].attrc("_id"), originals[i].attrc("_id"));
        EXPECT_EQ(found[i].prof(), &pins);
    }
    EXPECT_EQ(found[1].attrc("colour").allowedValues(), (std::vector<std::string>{"red", "green", "blue"}));

    // Loading again adds the objects again, under new identifiers.
    ASSERT_TRUE(loaded.load(&pins, dir.path().wstring()));
    // The first two entries are those of the first load, so index 2 is a second copy of the row
    // behind found[0].
    const std::vector<usrObject> twice = other.fetch(ofProfile("pins"));
    ASSERT_EQ(twice.size(), 4u);
    EXPECT_NE(twice[2].attrc("_id"), found[0].attrc("_id"));
    other.erase(usrObjectLoose());
    // other ends with this test while pins belongs to the fixture, so pins must not be left
    // pointing at it.
    pins.setBase(&store);
}

TEST_F(WholeSerialiseTest, AnEnumTextOutsideTheValidValuesLoadsAsTheDefault)
{
    usrObject odd = pin(TmPoint<int>(1, 1), "red", L"x");
    // The attribute brings its own value list, which admits "purple"; the profile's list does not.
    // The test relies on this object sharing its attributes with the one in the tube, as it is
    // changed after the insert. Green is neither the first valid value nor the earlier "red", so
    // only the default explains it.
    odd.attr("colour") = attribute("purple", "purple,red");
    storage.save(&pins, dir.path().wstring());
    store.erase(ofProfile("pins"));
    ASSERT_TRUE(storage.load(&pins, dir.path().wstring()));
    const std::vector<usrObject> found = store.fetch(ofProfile("pins"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].attrc("colour").value(""), "green");
}

TEST_F(WholeSerialiseTest, ColumnsOfAnotherTypeAreNotReadAndMissingTablesAreNotLoaded)
{
    EXPECT_FALSE(storage.load(&pins, dir.path().wstring()));
    EXPECT_FALSE(storage.load(&pins, (dir / "never_made").wstring()));
    EXPECT_EQ(storage.size(), 0u);

    // Having the same name, this profile writes the very table that pins reads afterwards, with
    // count as text and level as a matching integer.
    TestProfile older("pins", kOtherPinRows, nullptr, &store);
    usrObject object(&older, 0);
    object.attr("count") = L"many";
    object.attr("level") = 7;
    store.insert(object);
    storage.save(&older, dir.path().wstring());
    store.erase(usrObjectLoose());

    ASSERT_TRUE(storage.load(&pins, dir.path().wstring()));
    const std::vector<usrObject> found = store.fetch(usrObjectLoose());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].attrc("level").value(0), 7);
    EXPECT_EQ(found[0].attrc("count").value(0u), 1u) << "a text column does not fill a number";
    store.erase(usrObjectLoose());
}

TEST_F(WholeSerialiseTest, AProfileNameWithCapitalsIsFoundUnderItsFileName)
{
    TestProfile named("PushPins", kanagom::test::kThingRows, nullptr, &store);
    usrObject object(&named, 0);
    object.attr("size") = 12u;
    store.insert(object);
    storage.save(&named, dir.path().wstring());
    EXPECT_TRUE(std::filesystem::exists(dir / "pushpins.ttw"));
    store.erase(usrObjectLoose());
    ASSERT_TRUE(storage.load(&named, dir.path().wstring()));
    const std::vector<usrObject> found = store.fetch(usrObjectLoose());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].attrc("size").value(0u), 12u);
    // The object was built on a profile local to this test, while the store lives on in the
    // fixture, so it is removed before the profile goes.
    store.erase(usrObjectLoose());
}

TEST_F(WholeSerialiseTest, ASaveThatFailsMidwayKeepsThePreviousTable)
{
    pin(TmPoint<int>(1, 2), "red", L"one");
    pin(TmPoint<int>(3, 4), "red", L"two");
    storage.save(&pins, dir.path().wstring());
    for (int i = 0; i < 200; ++i)
        pin(TmPoint<int>(i, i), "blue", L"more");
    {
        // The faults last only for this block, so the load further down reads the disk normally.
        DiskFaults full("pins");
        full.writeBudget = 4096; // the header and a few rows, then the disk is full
        EXPECT_NE(thrownMessage([&] { storage.save(&pins, dir.path().wstring()); }), "<nothing thrown>");
    }
    // Counts the folder's entries: just the table of the first save may remain.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1)
        << "no unfinished file is left behind";
    store.erase(usrObjectLoose());
    ASSERT_TRUE(storage.load(&pins, dir.path().wstring()));
    const std::vector<usrObject> found = store.fetch(usrObjectLoose());
    // Two objects, not 202, show that the table still holds the first save.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1].attrc("label").value(L""), L"two");
    store.erase(usrObjectLoose());
}
