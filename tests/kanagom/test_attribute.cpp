/*
 * Pins down how an attribute cell behaves: the tag that an argument gives it, the value of a fresh
 * cell, and what reading, writing, comparing and copying do with the tag. tagTable() pairs tags
 * with their type texts and a fresh-value check, and drives the fresh-value, type-text and
 * self-assignment tests; the other tables are local to one test. Failures run through
 * thrownMessage, whose result is compared with the expected text. Reading under a wrong tag
 * throws, while writing another type replaces the tag; narrow text assigned to an enum is the
 * exception, as it must be one of the allowed values.
 */
#include "kanagom/attribute.h"

#include "kanagom/usr_object_loose.h"
#include "tests/kanagom/kanagom_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace kanagom;
using kanagom::test::thrownMessage;

namespace {

// The names may be empty, as for atFilePath, which no type text reaches. checkFresh runs gtest
// checks itself instead of returning a result, so a failure counts against the test that runs the
// row; the callers add the tag with SCOPED_TRACE to show which row it was.
struct TagRow {
    atTypeTag tag;
    std::vector<std::string> names;
    std::function<void(const attribute&)> checkFresh;
};

// Compares whole attributes instead of reading the vector. The assignment turns the null cell into
// one with the tag of the vector, so for bool two atBoolArray cells are compared. If a had some
// other tag, the comparison would throw instead of giving false.
template <typename T> void expectEmptyVector(const attribute& a)
{
    attribute empty;
    empty = std::vector<T>();
    EXPECT_EQ(a, empty);
}

// Every tag: the texts that name it and the value an attribute holds right after taking it.
const std::vector<TagRow>& tagTable()
{
    // Built once, on the first call, so the returned reference stays good for the whole run. For
    // the plain values the default handed to value() differs from the fresh value, which tells a
    // stored value from a fallback: an atUint cell has to give 0, and a 9 would mean that it was
    // read as if it were null.
    static const std::vector<TagRow> rows = {
        {atNull, {"null"}, [](const attribute& a) { EXPECT_TRUE(a.isNull()); }},
        {atUint, {"uint"}, [](const attribute& a) { EXPECT_EQ(a.value(9u), 0u); }},
        {atInt, {"int"}, [](const attribute& a) { EXPECT_EQ(a.value(9), 0); }},
        {atUshort, {"ushort"}, [](const attribute& a) { EXPECT_EQ(a.value(static_cast<unsigned short>(9)), 0); }},
        {atShort, {"short"}, [](const attribute& a) { EXPECT_EQ(a.value(static_cast<short>(9)), 0); }},
        {atBool, {"bool"}, [](const attribute& a) { EXPECT_FALSE(a.value(true)); }},
        {atDouble, {"double"}, [](const attribute& a) { EXPECT_EQ(a.value(9.5), 0.0); }},
        {atEnum,
         {"enum"},
         [](const attribute& a) {
             EXPECT_TRUE(a.allowedValues().empty());
             // Without allowed values there is no selection, so here the default does come back,
             // unlike in the string row, where it must not.
             EXPECT_EQ(a.value("none selected"), "none selected");
         }},
        {atString, {"string"}, [](const attribute& a) { EXPECT_EQ(a.value("x"), ""); }},
        {atWstring, {"wstring"}, [](const attribute& a) { EXPECT_EQ(a.value(L"x"), L""); }},
        {atCoord,
         {"coord"},
         [](const attribute& a) { EXPECT_EQ(a.coordConstValue(), TmPoint<int>(2147483647, 2147483647)); }},
        {atObject,
         {"object"},
         [](const attribute& a) {
             const usrObject& o = a.objectConstValue();
             EXPECT_EQ(o.prof(), nullptr);
             // A null _id would answer with the default 0, so a result above zero shows that a new
             // object already carries an id.
             EXPECT_GT(o.attrc("_id").value(0u), 0u);
         }},
        {atFilePath, {}, [](const attribute& a) { EXPECT_EQ(a.value(L"x"), L""); }},
        {atUintArray, {"uint[]", "uint_array"}, [](const attribute& a) { EXPECT_TRUE(a.uintArray().empty()); }},
        {atIntArray, {"int[]", "int_array"}, [](const attribute& a) { EXPECT_TRUE(a.intArray().empty()); }},
        {atUshortArray, {"ushort[]", "ushort_array"}, [](const attribute& a) { EXPECT_TRUE(a.ushortArray().empty()); }},
        {atShortArray, {"short[]", "short_array"}, [](const attribute& a) { EXPECT_TRUE(a.shortArray().empty()); }},
        {atBoolArray, {"bool[]", "bool_array"}, expectEmptyVector<bool>},
        {atDoubleArray, {"double[]", "double_array"}, expectEmptyVector<double>},
        {atStringArray, {"string[]", "string_array"}, [](const attribute& a) { EXPECT_TRUE(a.stringArray().empty()); }},
        {atWstringArray,
         {"wstring[]", "wstring_array"},
         [](const attribute& a) { EXPECT_TRUE(a.wstringArray().empty()); }},
        {atCoordArray, {"coord[]", "coord_array"}, [](const attribute& a) { EXPECT_TRUE(a.coordArray().empty()); }},
        {atObjectArray, {"object[]", "object_array"}, [](const attribute& a) { EXPECT_TRUE(a.objectArray().empty()); }},
        {atMpvIds, {"mpvids"}, [](const attribute& a) { EXPECT_EQ(a.mpvConstValue(), MpvIds(0, 65535, 0, 0)); }},
        {atRtgIds, {"rtgids"}, [](const attribute& a) { EXPECT_EQ(a.rtgConstValue(), RtgIds(65535, 0, 0)); }},
        {atDbsIds, {"dbsids"}, [](const attribute& a) { EXPECT_EQ(a.dbsConstValue(), DbsIds(0, 65535, 0)); }},
        {atMpvIdsEx,
         {"mpvidsex"},
         [](const attribute& a) {
             EXPECT_EQ(a.mpvexConstValue(), MpvIdsEx());
             // Attributes holding MpvIdsEx compare equal whatever their model and flags, as a row
             // of SameTagsCompareByValue shows, so these two fields are read one by one rather
             // than left to a comparison.
             EXPECT_EQ(a.mpvexConstValue().m_model, 0);
             EXPECT_EQ(a.mpvexConstValue().m_flags, 0);
         }},
        {atMpvIdsArray, {"mpvids[]", "mpvids_array"}, [](const attribute& a) { EXPECT_TRUE(a.mpvArray().empty()); }},
        {atRtgIdsArray, {"rtgids[]", "rtgids_array"}, [](const attribute& a) { EXPECT_TRUE(a.rtgArray().empty()); }},
        {atDbsIdsArray, {"dbsids[]", "dbsids_array"}, [](const attribute& a) { EXPECT_TRUE(a.dbsArray().empty()); }},
        {atMpvIdsExArray,
         {"mpvidsex[]", "mpvidsex_array"},
         [](const attribute& a) { EXPECT_TRUE(a.mpvexArray().empty()); }},
    };
    return rows;
}

} // namespace

TEST(AttributeTags, EveryTagStartsWithItsFreshValue)
{
    // The failure table uses 31 as its unknown tag. A new tag that takes this number needs a row
    // in tagTable(), a new count here and another unknown number there.
    ASSERT_EQ(tagTable().size(), 31u);
    for (const TagRow& row : tagTable()) {
        SCOPED_TRACE(row.tag);
        const attribute a(row.tag);
        EXPECT_EQ(a.type(), row.tag);
        row.checkFresh(a);
    }
}

// The whole text has to match, and both spellings of an array, such as uint[] and uint_array, lead
// to the same tag. An unknown text gives atNull, which is also the answer for "null", so the tag
// alone cannot tell a caller that a name was wrong.
TEST(AttributeTags, TypeTextsNameTheirTagsExactly)
{
    for (const TagRow& row : tagTable()) {
        for (const std::string& name : row.names)
            EXPECT_EQ(typeTagByName(name), row.tag) << name;
    }
    // These texts miss by a detail: letter case, a blank before or after, an unclosed bracket,
    // trailing characters. "filepath" is among them because atFilePath has no type text; a cell
    // gets that tag in code, as in attribute(L"w", atFilePath).
    for (const char* unknown : {"", "UINT", "uint ", " uint", "uint[", "array", "coord[]x", "filepath", "12"})
        EXPECT_EQ(typeTagByName(unknown), atNull) << unknown;
}

TEST(AttributeConstruction, EachArgumentGivesItsTag)
{
    const usrObject object;
    // Narrow text deserves its row: in C++ a char pointer converts to bool more readily than to
    // std::string, so without a fitting overload attribute("text") could end as atBool. Vectors of
    // bool and double have no row; other tests store them by assignment or setArray. With two
    // arguments, atEnum or a narrow text comes before a list and makes an enum, while wide text
    // comes before the tag it is to carry.
    const struct {
        const char* what;
        attribute value;
        atTypeTag tag;
    } rows[] = {
        {"nothing", attribute(), atNull},
        {"unsigned", attribute(5u), atUint},
        {"int", attribute(-5), atInt},
        {"unsigned short", attribute(static_cast<unsigned short>(5)), atUshort},
        {"short", attribute(static_cast<short>(-5)), atShort},
        {"bool", attribute(true), atBool},
        {"double", attribute(2.5), atDouble},
        {"narrow text", attribute("text"), atString},
        {"point", attribute(TmPoint<int>(1, 2)), atCoord},
        {"object", attribute(object), atObject},
        {"MpvIds", attribute(MpvIds(1, 2, 3, 4)), atMpvIds},
        {"RtgIds", attribute(RtgIds(1, 2, 3)), atRtgIds},
        {"DbsIds", attribute(DbsIds(1, 2, 3)), atDbsIds},
        {"MpvIdsEx", attribute(MpvIdsEx(MpvIds(1, 2, 3, 4), 5, 6)), atMpvIdsEx},
        {"unsigned vector", attribute(std::vector<unsigned>{1}), atUintArray},
        {"int vector", attribute(std::vector<int>{1}), atIntArray},
        {"unsigned short vector", attribute(std::vector<unsigned short>{1}), atUshortArray},
        {"short vector", attribute(std::vector<short>{1}), atShortArray},
        {"narrow text vector", attribute(std::vector<std::string>{"a"}), atStringArray},
        {"wide text vector", attribute(std::vector<std::wstring>{L"a"}), atWstringArray},
        {"point vector", attribute(std::vector<TmPoint<int>>{TmPoint<int>(1, 2)}), atCoordArray},
        {"object vector", attribute(std::vector<usrObject>{object}), atObjectArray},
        {"MpvIds vector", attribute(std::vector<MpvIds>{MpvIds()}), atMpvIdsArray},
        {"RtgIds vector", attribute(std::vector<RtgIds>{RtgIds()}), atRtgIdsArray},
        {"DbsIds vector", attribute(std::vector<DbsIds>{DbsIds()}), atDbsIdsArray},
        {"MpvIdsEx vector", attribute(std::vector<MpvIdsEx>{MpvIdsEx()}), atMpvIdsExArray},
        {"enum tag and list", attribute(atEnum, "a,b"), atEnum},
        {"value and list", attribute("b", "a,b"), atEnum},
        {"wide text as wstring", attribute(L"w", atWstring), atWstring},
        {"wide text as file path", attribute(L"w", atFilePath), atFilePath},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.value.type(), row.tag) << row.what;
}

TEST(AttributeConstruction, ValuesReadBackUnderTheirOwnTypeOnly)
{
    EXPECT_EQ(attribute(5u).value(0u), 5u);
    EXPECT_EQ(attribute(-5).value(0), -5);
    // The cast on the default selects the unsigned short reader, since a plain 0 is an int and
    // would ask for a different type. The values here and in the next check are the ends of their
    // ranges, where a detour through the other 16-bit type would change them.
    EXPECT_EQ(attribute(static_cast<unsigned short>(65535)).value(static_cast<unsigned short>(0)), 65535);
    EXPECT_EQ(attribute(static_cast<short>(-32768)).value(static_cast<short>(0)), -32768);
    EXPECT_TRUE(attribute(true).value(false));
    EXPECT_EQ(attribute(2.5).value(0.0), 2.5);
    EXPECT_EQ(attribute("text").value(""), "text");
    EXPECT_EQ(attribute(TmPoint<int>(1, 2)).value(TmPoint<int>()), TmPoint<int>(1, 2));
    EXPECT_EQ(attribute(L"w", atFilePath).value(L""), L"w");
    EXPECT_EQ(attribute("b", "a,b").value(""), "b");
    // Five commas cut the text into six pieces. The four empty ones are dropped and the blank
    // before green is kept, so the list has two entries and " green" is not the same value as
    // "green".
    EXPECT_EQ(attribute(atEnum, ",,red, green,,").allowedValues(), (std::vector<std::string>{"red", " green"}));

    // No widening, no narrowing.
    EXPECT_EQ(thrownMessage([] { attribute(7).value(0u); }), "attribute::value asking for wrong value type type=2");
    EXPECT_EQ(thrownMessage([] { attribute(7u).value(0); }), "attribute::value asking for wrong value type type=1");
    EXPECT_EQ(thrownMessage([] { attribute(L"w", atWstring).value(""); }),
              "attribute::value asking for wrong value type type=9");
}

// A null cell accepts each type asked for here and hands back the argument, where a cell with some
// other tag would throw. This goes for value() with a default; coordValue() has none to give and
// throws on null, as the first row of the failure table shows.
TEST(AttributeReading, NullGivesTheDefaults)
{
    const attribute null;
    EXPECT_EQ(null.value(5u), 5u);
    EXPECT_EQ(null.value(-5), -5);
    EXPECT_EQ(null.value(static_cast<short>(3)), 3);
    EXPECT_TRUE(null.value(true));
    EXPECT_EQ(null.value(1.5), 1.5);
    EXPECT_EQ(null.value("dflt"), "dflt");
    EXPECT_EQ(null.value(L"dflt"), L"dflt");
    EXPECT_EQ(null.value(TmPoint<int>(0, 0)), TmPoint<int>(0, 0));
    const usrObject fallback;
    EXPECT_EQ(null.value(fallback), fallback);
}

// Every failure of an attribute and its exact message.
TEST(AttributeFailures, MessagesNameTheOperationAndTheTag)
{
    // Being const, it sends the lambdas that capture it to the const members, such as the
    // read-only uintArray(). Rows that build a temporary attribute(1u) call the non-const ones
    // instead, so both sets are covered.
    const attribute uint(1u);
    // Which tag the number in a message names depends on the call. Readers give the tag held. A
    // failed comparison gives the tag of the left side, so null against uint reports 0 and uint
    // against int reports 1. Storing wide text gives the tag asked for, so a null cell told to use
    // atString reports 8 and not 0.
    const struct {
        const char* what;
        // Kept as a function so that the call runs inside thrownMessage. Run while the table is
        // being built, the first throw would end the test before any row was compared.
        std::function<void()> call;
        std::string message;
    } rows[] = {
        {"coordValue of null", [] { attribute().coordValue(); }, "attribute::value asking for wrong value type type=0"},
        {"value uint of int", [] { attribute(7).value(0u); }, "attribute::value asking for wrong value type type=2"},
        {"value narrow of uint", [&] { uint.value(""); }, "attribute::value asking for wrong value type type=1"},
        {"value wide of narrow", [] { attribute("x").value(L""); },
         "attribute::value asking for wrong value type type=8"},
        {"value point of uint", [&] { uint.value(TmPoint<int>()); },
         "attribute::value asking for wrong value type type=1"},
        {"value object of uint", [&] { uint.value(usrObject()); },
         "attribute::value asking for wrong value type type=1"},
        {"mpvValue", [] { attribute(1u).mpvValue(); }, "attribute::value asking for wrong value type type=1"},
        {"rtgValue", [] { attribute(1u).rtgValue(); }, "attribute::value asking for wrong value type type=1"},
        {"dbsValue", [] { attribute(1u).dbsValue(); }, "attribute::value asking for wrong value type type=1"},
        {"mpvexValue", [] { attribute(1u).mpvexValue(); }, "attribute::value asking for wrong value type type=1"},
        {"objectValue", [] { attribute(1u).objectValue(); }, "attribute::value asking for wrong value type type=1"},
        {"coordValue", [] { attribute(1u).coordValue(); }, "attribute::value asking for wrong value type type=1"},
        // The read-only readers check the tag as well.
        {"mpvConstValue", [&] { uint.mpvConstValue(); }, "attribute::value asking for wrong value type type=1"},
        {"rtgConstValue", [&] { uint.rtgConstValue(); }, "attribute::value asking for wrong value type type=1"},
        {"dbsConstValue", [&] { uint.dbsConstValue(); }, "attribute::value asking for wrong value type type=1"},
        {"mpvexConstValue", [&] { uint.mpvexConstValue(); }, "attribute::value asking for wrong value type type=1"},
        {"objectConstValue", [&] { uint.objectConstValue(); }, "attribute::value asking for wrong value type type=1"},
        {"coordConstValue", [] { attribute(atMpvIds).coordConstValue(); },
         "attribute::value asking for wrong value type type=23"},
        {"allowedValues", [&] { uint.allowedValues(); }, "attribute::allowedValues asking for wrong value type type=1"},
        {"uintArray", [&] { uint.uintArray(); }, "attribute::uintArray wrong value type type=1"},
        {"intArray", [&] { uint.intArray(); }, "attribute::intArray wrong value type type=1"},
        {"ushortArray", [&] { uint.ushortArray(); }, "attribute::ushortArray wrong value type type=1"},
        {"shortArray", [&] { uint.shortArray(); }, "attribute::shortArray wrong value type type=1"},
        {"stringArray", [&] { uint.stringArray(); }, "attribute::stringArray wrong value type type=1"},
        {"wstringArray", [&] { uint.wstringArray(); }, "attribute::wstringArray wrong value type type=1"},
        {"objectArray", [&] { uint.objectArray(); }, "attribute::objectArray wrong value type type=1"},
        {"coordArray", [&] { uint.coordArray(); }, "attribute::coordArray wrong value type type=1"},
        {"mpvArray", [&] { uint.mpvArray(); }, "attribute::mpvArray wrong value type type=1"},
        {"rtgArray", [&] { uint.rtgArray(); }, "attribute::rtgArray wrong value type type=1"},
        {"dbsArray", [&] { uint.dbsArray(); }, "attribute::dbsArray wrong value type type=1"},
        {"mpvexArray", [&] { uint.mpvexArray(); }, "attribute::mpvexArray wrong value type type=1"},
        {"writable uintArray of a bool vector",
         [] {
             // This cell is not const, so the call reaches the writable uintArray(). The
             // assignment has tagged it atBoolArray, 17, and asking for a writable vector of
             // another type throws instead of retagging the cell.
             attribute a;
             a = std::vector<bool>{true};
             a.uintArray();
         },
         "attribute::uintArray wrong value type type=17"},
        {"list constructor with another tag", [] { attribute(atUint, "a,b"); },
         "attribute::attribute ctor not yet implemented type=1"},
        {"value and list, value not listed", [] { attribute("c", "a,b"); },
         "attribute::operator= value (c) cannot be found between allowed values"},
        {"enum assigned an unlisted text",
         [] {
             // A narrow text assigned to an enum is looked up among its allowed values. In a cell
             // with a tag such as atString the same assignment would store the text as it is, but
             // an enum does not silently turn into a string.
             attribute e(atEnum, "red,green");
             e = "purple";
         },
         "attribute::operator= value (purple) cannot be found between allowed values"},
        {"allowed values of a uint", [] { attribute(1u).setAllowedValues("a,b"); },
         "attribute::setAllowedValues wrong value type type=1"},
        {"selected value missing from the new list", [] { attribute("green", "red,green").setAllowedValues("red"); },
         "attribute::setAllowedValues current value (green) cannot be found between new allowed values"},
        {"null compared with uint", [] { (void)(attribute() == attribute(1u)); },
         "attribute::operator== compare different attr types=0"},
        {"uint compared with int", [] { (void)(attribute(1u) == attribute(1)); },
         "attribute::operator== compare different attr types=1"},
        {"string compared with enum", [] { (void)(attribute("a") == attribute("a", "a,b")); },
         "attribute::operator== compare different attr types=8"},
        {"wstring compared with file path", [] { (void)(attribute(L"a", atWstring) != attribute(L"a", atFilePath)); },
         "attribute::operator== compare different attr types=9"},
        {"enum compared with an unlisted string", [] { (void)(attribute("a", "a,b") == attribute("c")); },
         "attribute::setAllowedValues current value (c) cannot be found between new allowed values"},
        {"wide text under a narrow tag", [] { attribute().setValue(std::wstring(L"x"), atString); },
         "attribute::setValue wrong value type type=8"},
        {"wide text constructed under a number tag", [] { attribute(L"x", atUint); },
         "attribute::setValue wrong value type type=1"},
        {"unknown tag", [] { attribute(static_cast<atTypeTag>(31)); }, "attribute::attribute unknown type type=31"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(thrownMessage(row.call), row.message) << row.what;
}

// One cell goes through all the steps, so each write starts from the tag that the step before it
// left behind. Assignment, setValue and setArray give a result equal to the value written, which
// is what the comparisons use; the tag is then checked on its own.
TEST(AttributeWriting, AnotherTypeRetagsTheCell)
{
    attribute a(3u);
    EXPECT_EQ(a = 7, 7);
    EXPECT_EQ(a.type(), atInt);
    EXPECT_EQ(a.value(0), 7);
    EXPECT_FALSE(thrownMessage([&] { a.value(0u); }).empty());

    // The cast is needed: a bare 9 is an int, and the cell would stay atInt.
    EXPECT_EQ(a = static_cast<unsigned short>(9), 9);
    EXPECT_EQ(a.type(), atUshort);
    EXPECT_EQ(a = static_cast<short>(-9), -9);
    EXPECT_EQ(a.type(), atShort);
    EXPECT_EQ(a.setValue(1.25), 1.25);
    EXPECT_EQ(a.type(), atDouble);
    EXPECT_EQ(a.setValue(std::string("s")), "s");
    EXPECT_EQ(a.type(), atString);
    EXPECT_EQ(a = "t", "t");
    EXPECT_EQ(a.type(), atString);
    EXPECT_EQ(a.setArray(std::vector<bool>{true, false}), (std::vector<bool>{true, false}));
    EXPECT_EQ(a.type(), atBoolArray);
    a = std::vector<double>{0.5};
    EXPECT_EQ(a.type(), atDoubleArray);
    EXPECT_EQ(a.setValue(MpvIds(1, 2, 3, 4)), MpvIds(1, 2, 3, 4));
    EXPECT_EQ(a.type(), atMpvIds);
    // mpvValue() gives access to the stored value itself, so setting m_plot changes the third
    // number in place, from (1, 2, 3, 4) to (1, 2, 7, 4). The tag stays, or mpvConstValue() would
    // throw.
    a.mpvValue().m_plot = 7;
    EXPECT_EQ(a.mpvConstValue(), MpvIds(1, 2, 7, 4));
    a.reset();
    EXPECT_TRUE(a.isNull());
}

TEST(AttributeWriting, WideTextEndsAsWstringUnlessTheTagIsGiven)
{
    attribute path(L"icon.png", atFilePath);
    // Wide text does not say whether it is a path, and the old tag of the cell is not consulted.
    // Code that updates a path by plain assignment therefore loses atFilePath.
    path = std::wstring(L"other.png");
    EXPECT_EQ(path.type(), atWstring);

    // Naming the tag again is the way to store a path. The one-argument setValue further down acts
    // like the assignment and gives atWstring.
    path.setValue(std::wstring(L"icon.png"), atFilePath);
    EXPECT_EQ(path.type(), atFilePath);
    EXPECT_EQ(path.value(L""), L"icon.png");
    path.setValue(L"plain");
    EXPECT_EQ(path.type(), atWstring);
}

TEST(AttributeWriting, NullTextsAreEmpty)
{
    attribute a;
    // The cast chooses between the narrow and the wide overload, which a bare nullptr would leave
    // open. A null pointer is stored as an empty text, not as the null state: a null cell would
    // answer the read below with its default "x".
    a = static_cast<const char*>(nullptr);
    EXPECT_EQ(a.value("x"), "");
    a = static_cast<const wchar_t*>(nullptr);
    EXPECT_EQ(a.value(L"x"), L"");
    // Here the cell is null and the default itself is a null pointer, which is read as empty text
    // too.
    EXPECT_EQ(attribute().value(static_cast<const char*>(nullptr)), "");
}

TEST(AttributeEnum, SelectingAndChangingTheAllowedValues)
{
    // With no value named, the first entry of the list becomes the selection.
    attribute colour(atEnum, "red,green,blue");
    EXPECT_EQ(colour.value(""), "red");
    EXPECT_EQ(colour = "blue", "blue");
    EXPECT_EQ(colour.type(), atEnum);
    EXPECT_FALSE(thrownMessage([&] { colour = "purple"; }).empty());
    // The refused text has left the earlier selection in place, so a caller may catch the failure
    // and go on using the cell.
    EXPECT_EQ(colour.value(""), "blue");
    EXPECT_EQ(colour, attribute("blue", "red,green,blue"));

    attribute empty(atEnum, "");
    EXPECT_TRUE(empty.allowedValues().empty());
    EXPECT_EQ(empty.value("nothing"), "nothing");
    // With nothing selected there is no value that the new list could lack, so it is accepted and
    // its first entry is selected.
    empty.setAllowedValues("a,b");
    EXPECT_EQ(empty.value(""), "a");

    attribute green("green", "red,green,blue");
    // The selection is kept by text, not by position: green moves from second of three to second
    // of two, and the cell equals one built directly with the new list.
    green.setAllowedValues(std::vector<std::string>{"blue", "green"});
    EXPECT_EQ(green, attribute("green", "blue,green"));
    EXPECT_FALSE(thrownMessage([&] { green.setAllowedValues("blue"); }).empty());
    // A list without the current selection is refused as a whole, so the old list is still there
    // and selection and list stay in step.
    EXPECT_EQ(green.allowedValues(), (std::vector<std::string>{"blue", "green"}));

    attribute fromNull;
    // A null cell becomes an enum here, whereas a cell holding a uint throws, as the failure table
    // shows.
    fromNull.setAllowedValues("x,y");
    EXPECT_EQ(fromNull.type(), atEnum);
    EXPECT_EQ(fromNull.value(""), "x");
}

TEST(AttributeEquality, SameTagsCompareByValue)
{
    const usrObject object;
    // Copying a usrObject gives a second handle to the same object. The rows below count such
    // handles as equal and two separately made objects as different.
    const usrObject sameObject(object);
    MpvIdsEx ex1(MpvIds(1, 2, 3, 4), 5, 6);
    // Differs from ex1 in model and flags alone, the two fields that the comparison leaves out.
    MpvIdsEx ex2(MpvIds(1, 2, 3, 4), 7, 8);
    // Doubles are compared without tolerance: 0.1 + 0.2 is 0.30000000000000004 and so differs from
    // 0.3. For enums the list is part of the value, so the same selection from "a,b" and "a,c" is
    // unequal. Vectors have to agree in length and order.
    const struct {
        const char* what;
        attribute a;
        attribute b;
        bool equal;
    } rows[] = {
        {"nulls", attribute(), attribute(), true},
        {"uints", attribute(1u), attribute(1u), true},
        {"different uints", attribute(1u), attribute(2u), false},
        {"doubles exactly", attribute(0.1 + 0.2), attribute(0.3), false},
        {"shorts", attribute(static_cast<short>(-1)), attribute(static_cast<short>(-1)), true},
        {"texts", attribute("a"), attribute("a"), true},
        {"texts by case", attribute("a"), attribute("A"), false},
        {"file paths", attribute(L"p", atFilePath), attribute(L"p", atFilePath), true},
        {"points", attribute(TmPoint<int>(1, 2)), attribute(TmPoint<int>(1, 2)), true},
        {"points differing in y", attribute(TmPoint<int>(1, 2)), attribute(TmPoint<int>(1, 3)), false},
        {"enums", attribute("b", "a,b"), attribute("b", "a,b"), true},
        {"enums, other selection", attribute("a", "a,b"), attribute("b", "a,b"), false},
        {"enums, other list", attribute("a", "a,b"), attribute("a", "a,c"), false},
        {"bool vectors", attribute(atBoolArray), attribute(atBoolArray), true},
        {"uint vectors", attribute(std::vector<unsigned>{1, 2}), attribute(std::vector<unsigned>{1, 2}), true},
        {"uint vectors, order", attribute(std::vector<unsigned>{1, 2}), attribute(std::vector<unsigned>{2, 1}), false},
        {"uint vectors, length", attribute(std::vector<unsigned>{1}), attribute(std::vector<unsigned>{1, 1}), false},
        {"MpvIds", attribute(MpvIds(1, 2, 3, 4)), attribute(MpvIds(1, 2, 3, 4)), true},
        {"MpvIds, entity", attribute(MpvIds(1, 2, 3, 4)), attribute(MpvIds(1, 2, 3, 5)), false},
        {"MpvIdsEx ignores model and flags", attribute(ex1), attribute(ex2), true},
        {"MpvIdsEx vectors likewise", attribute(std::vector<MpvIdsEx>{ex1}), attribute(std::vector<MpvIdsEx>{ex2}),
         true},
        {"RtgIds", attribute(RtgIds(1, 2, 3)), attribute(RtgIds(1, 2, 4)), false},
        {"DbsIds, category", attribute(DbsIds(1, 2, 3)), attribute(DbsIds(9, 2, 3)), false},
        {"DbsIds, row", attribute(DbsIds(1, 2, 3)), attribute(DbsIds(1, 2, 3)), true},
        {"handles of one object", attribute(object), attribute(sameObject), true},
        {"different objects", attribute(object), attribute(usrObject()), false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.a == row.b, row.equal) << row.what;
        // The second operator is checked on the same row so that the two cannot drift apart.
        EXPECT_EQ(row.a != row.b, !row.equal) << row.what;
    }
}

TEST(AttributeEquality, BoolVectorsFromTheSameVectorAreEqual)
{
    const std::vector<bool> flags{true, false, true};
    attribute a;
    attribute b;
    // Takes the two ways of storing a bool vector, assignment and setArray, and expects the same
    // cell from both.
    a = flags;
    b.setArray(flags);
    EXPECT_EQ(a, b);
}

// A comparison across tags that does not throw, as long as the enum stands on the left; with the
// string on the left it fails, as the row "string compared with enum" shows. The string is
// measured against the list of the enum.
TEST(AttributeEquality, AnEnumEqualsTheStringOfItsSelectedValue)
{
    const attribute selectsA("a", "a,b");
    EXPECT_TRUE(selectsA == attribute("a"));
    EXPECT_FALSE(selectsA == attribute("b"));
    EXPECT_TRUE(selectsA == attribute(""));
    // The text of the whole list also equals the enum while its first entry is selected, so
    // equality here does not prove that the string is "a".
    EXPECT_TRUE(selectsA == attribute("a,b"));
    EXPECT_FALSE(attribute("b", "a,b") == attribute(""));
    // A text outside the list throws instead of comparing unequal. The message comes from
    // setAllowedValues, which shows that the comparison applies the list of the enum to the
    // string.
    EXPECT_EQ(thrownMessage([&] { (void)(selectsA == attribute("c")); }),
              "attribute::setAllowedValues current value (c) cannot be found between new allowed values");
}

TEST(AttributeCopy, CopiesAreDeepButObjectsAreShared)
{
    attribute numbers(std::vector<unsigned>{1, 2});
    attribute copy(numbers);
    // Writes through the vector inside the copy: the copy grows to three numbers while the source
    // keeps its two.
    copy.uintArray().push_back(3);
    EXPECT_EQ(numbers.uintArray().size(), 2u);

    attribute colour("b", "a,b");
    attribute colourCopy;
    colourCopy = colour;
    // Selection and list were both copied, so the copy can select another entry without touching
    // the source.
    colourCopy = "a";
    EXPECT_EQ(colour.value(""), "b");
    EXPECT_EQ(colourCopy.allowedValues(), colour.allowedValues());

    attribute object(atObject);
    attribute objectCopy = object;
    // The attribute was copied, but the object behind it was not: a name set through the copy is
    // read back through the original.
    objectCopy.objectValue().attr("name") = "seen";
    EXPECT_EQ(object.objectConstValue().attrc("name").value(""), "seen");

    attribute objects(std::vector<usrObject>{usrObject()});
    attribute objectsCopy(objects);
    // The same holds one level down. Each cell has its own vector, yet the elements are handles to
    // the same object.
    objectsCopy.objectArray()[0].attr("name") = 5u;
    EXPECT_EQ(objects.objectArray()[0].attrc("name").value(0u), 5u);
}

// The source lives inside the object that the target holds last, and goes with it.
TEST(AttributeCopy, AnAttributeTakesAValueFromInsideTheObjectItHoldsLast)
{
    attribute holder(atObject);
    holder.objectValue().attr("n") = 5u;
    // The value 5 sits in the object that holder is about to let go of. Assignment has to secure
    // the new value before it releases the old one, or it would read from a destroyed object.
    holder = holder.objectConstValue().attrc("n");
    EXPECT_EQ(holder.value(0u), 5u);

    attribute nested(atObject);
    nested.objectValue().attr("inner") = attribute(atObject);
    nested.objectValue().attr("inner").objectValue().attr("n") = 6u;
    // Here the source is itself an object, kept alive by its outer object alone. Its handle has to
    // be taken before the outer object goes; afterwards n is found one level higher, still 6.
    nested = nested.objectConstValue().attrc("inner");
    EXPECT_EQ(nested.objectConstValue().attrc("n").value(0u), 6u);
}

TEST(AttributeCopy, AssigningAnAttributeToItselfChangesNothing)
{
    for (const TagRow& row : tagTable()) {
        SCOPED_TRACE(row.tag);
        attribute a(row.tag);
        // Taken before the self-assignment for comparison. For atObject this copy shares the
        // object, so the equality below also shows that the cell still holds that object and not a
        // new one.
        const attribute before(a);
        attribute& alias = a;
        a = alias;
        EXPECT_EQ(a.type(), row.tag);
        EXPECT_EQ(a, before);
        row.checkFresh(a);
    }
    // Fresh cells hold little that could be lost, so this one has a list and a selection that is
    // not the first entry. Falling back to the first one would show as red.
    attribute filled("green", "red,green");
    attribute& alias = filled;
    filled = alias;
    EXPECT_EQ(filled, attribute("green", "red,green"));
}
