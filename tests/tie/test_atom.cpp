/*
 * Pins down how atom, a value with a type tag and a null flag, stores, compares and prints its
 * content, then how attrInfo describes a column around a default atom, and how tieError formats
 * and keeps its message. Several atom results depend on the tag and the payload being separate: a
 * tag can change while old payload bits remain, and equality reads only the part that the left
 * value's tag selects.
 */
#include "tie_base/atom.h"
#include "tie_base/info_attribute.h"
#include "tie_base/tie_error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace tie;

TEST(Atom, ConstructionSetsTagAndNullFlag)
{
    EXPECT_TRUE(atom().isNull());
    EXPECT_EQ(atom().type(), _notype);
    // A double argument decides the type by itself: the _int passed with it is ignored.
    EXPECT_EQ(atom(2.5, _int).type(), _double);
    EXPECT_EQ(atom(7, _uchar).type(), _uchar);
    EXPECT_EQ(atom(1LL << 40, _ulonglong).getLongLong(), 1LL << 40);
    EXPECT_EQ(atom(std::string("a")).type(), _string);
    EXPECT_EQ(atom(std::wstring(L"a")).type(), _wstring);
    EXPECT_FALSE(atom(0, _int).isNull());

    atom copy(atom(5, _int));
    EXPECT_EQ(copy.getInt(), 5);
    atom null;
    null.setNull(_int);
    EXPECT_TRUE(atom(null).isNull());
}

TEST(Atom, SetNullKeepsTheTagForNotype)
{
    atom value(std::wstring(L"Brno"));
    // _notype means "no new type" here, so the _wstring tag survives; any real type, such as _int
    // below, replaces it.
    value.setNull(_notype);
    EXPECT_TRUE(value.isNull());
    EXPECT_EQ(value.type(), _wstring);
    EXPECT_EQ(value.toText(), L"null");
    value.setNull(_int);
    EXPECT_EQ(value.type(), _int);
    value.set(std::wstring(L"x"));
    EXPECT_FALSE(value.isNull());
}

TEST(Atom, AssigningANullKeepsTheOldPayloadBehindTheFlag)
{
    atom target(42, _int);
    atom null;
    null.setNull(_uint);
    // Assignment from a null copies the flag and the tag but not the payload, so getInt still
    // gives 42. Code must test isNull before trusting a getter.
    target = null;
    EXPECT_TRUE(target.isNull());
    EXPECT_EQ(target.type(), _uint);
    EXPECT_EQ(target.getInt(), 42);
    EXPECT_NE(target, atom(42, _int));
    // Two nulls are equal whatever their tags, here _uint and _notype.
    EXPECT_EQ(target, atom());
}

TEST(Atom, TheIntFormWritesOnlyTheLowWord)
{
    atom value(0x100000005LL, _longlong);
    // Only the low 32 bits change: 0x100000005 becomes 0x100000007, with the upper 1 left over
    // from the earlier value.
    value.set(7, _int);
    EXPECT_EQ(value.getInt(), 7);
    EXPECT_EQ(value.getLongLong(), 0x100000007LL);
    value.set(-1LL, _longlong);
    EXPECT_EQ(value.getInt(), -1);
    value.set(0.5, _int);
    EXPECT_EQ(value.type(), _double);
    EXPECT_EQ(value.getDouble(), 0.5);
}

// Equality is not symmetric. With 1LL << 32 on the left, all 64 bits are compared and 0 differs;
// with the int 0 on the left, only the low 32 bits are read, which are 0 in both, so the values
// are equal.
TEST(Atom, EqualityFollowsThisValuesTag)
{
    struct Case {
        atom left;
        atom right;
        bool equal;
        const char* what;
    };
    atom nullInt;
    nullInt.setNull(_int);
    atom nullString;
    nullString.setNull(_string);
    atom notype;
    // Setting a value with _notype clears the null flag, which makes an atom that has no type yet
    // is not null. It does not even equal itself.
    notype.set(0, _notype);
    const Case cases[] = {
        {atom(5, _int), atom(5, _uint), true, "int 5 equals uint 5"},
        {nullInt, nullString, true, "two nulls"},
        {nullInt, atom(0, _int), false, "null and a value"},
        {atom(0, _int), nullInt, false, "a value and null"},
        {atom(std::string("a")), atom(std::wstring(L"a")), false, "narrow reads the other's empty narrow string"},
        {atom(std::wstring(L"a")), atom(std::wstring(L"a")), true, "same wide text"},
        {atom(std::string("a")), atom(std::string("A")), false, "exact bytes"},
        {atom(1LL << 32, _longlong), atom(0, _int), false, "64-bit slot"},
        {atom(0, _int), atom(1LL << 32, _longlong), true, "32-bit slot only"},
        {atom(0.5, _double), atom(0.5, _double), true, "doubles"},
        {notype, notype, false, "a non-null notype equals nothing"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.left == c.right, c.equal) << c.what;
        EXPECT_EQ(c.left != c.right, !c.equal) << c.what;
    }
}

TEST(Atom, TextForms)
{
    atom notype;
    notype.set(0, _notype);
    EXPECT_EQ(notype.toText(), L"notype");
    EXPECT_EQ(atom(-12, _short).toText(), L"-12");
    // The unsigned type is printed as signed, so a stored -1 does not show as 4294967295.
    EXPECT_EQ(atom(-1, _uint).toText(), L"-1");
    EXPECT_EQ(atom(-5000000000LL, _longlong).toText(), L"-5000000000");
    // Doubles are rounded to one decimal, 2.26 to 2.3, and keep it for whole numbers, as in -3.0.
    EXPECT_EQ(atom(2.26, _double).toText(), L"2.3");
    EXPECT_EQ(atom(-3.0, _double).toText(), L"-3.0");
    EXPECT_EQ(atom(std::wstring(L"Plze\u0148")).toText(), L"'Plze\u0148'");
    // Each byte becomes one character, read as a signed byte.
    EXPECT_EQ(atom(std::string("a\x80\xFF")).toText(), std::wstring(L"'a") + wchar_t(0xFF80) + wchar_t(0xFFFF) + L"'");
}

TEST(Atom, TypeNames)
{
    EXPECT_EQ(atom::typeText(_notype), "_notype");
    EXPECT_EQ(atom::typeText(_3uchar), "_3uchar");
    EXPECT_EQ(atom::typeText(_ulonglong), "_ulonglong");
    // Values without a type name give an empty text instead of failing, on either side of the
    // range.
    EXPECT_EQ(atom::typeText(static_cast<aType>(14)), "");
    EXPECT_EQ(atom::typeText(static_cast<aType>(-1)), "");
}

TEST(AttrInfo, DefaultsAndTypeFromTheDefaultValue)
{
    const attrInfo empty;
    EXPECT_EQ(empty.type(), _notype);
    EXPECT_TRUE(empty.defVal().isNull());
    EXPECT_FALSE(empty.notNull() || empty.unique() || empty.visible());

    attrInfo column("name", _wstring);
    EXPECT_EQ(column.type(), _wstring);
    // A text column has variable length until a length is set. An _int column is not variable
    // either, but asking for its length throws.
    EXPECT_TRUE(column.variableLength());
    column.setLength(40);
    EXPECT_EQ(column.length(), 40u);
    EXPECT_FALSE(column.variableLength());

    EXPECT_THROW(attrInfo("id", _int).length(), tieError);
    EXPECT_FALSE(attrInfo("id", _int).variableLength());
}

TEST(AttrInfo, SetTypeReplacesTheDefaultOnlyOnChange)
{
    attrInfo column("id", _int);
    column.setDefVal(atom(3, _int));
    // Setting the same type again keeps the default 3; changing to _uint discards it for a null.
    // Unlike setNull on an atom, setType(_notype) really does change the type.
    column.setType(_int);
    EXPECT_FALSE(column.defVal().isNull());
    column.setType(_uint);
    EXPECT_TRUE(column.defVal().isNull());
    EXPECT_EQ(column.type(), _uint);
    column.setType(_notype);
    EXPECT_EQ(column.type(), _notype);
}

TEST(AttrInfo, EqualityComparesEveryMember)
{
    attrInfo base("name", _string);
    base.setCoding("CP1250");
    base.setUserName(L"Name");
    attrInfo copy = base;
    EXPECT_TRUE(copy == base);
    // Each change is applied to a fresh copy of base, so a member that the comparison ignored
    // would fail by itself. A new attrInfo member needs its own entry, with a value different from
    // the one in base.
    const std::function<void(attrInfo&)> changes[] = {
        [](attrInfo& a) { a.setName("other"); },
        [](attrInfo& a) { a.setDefVal(atom(std::string("x"))); },
        [](attrInfo& a) { a.setNotNull(true); },
        [](attrInfo& a) { a.setUnique(true); },
        [](attrInfo& a) { a.setLength(10); },
        [](attrInfo& a) { a.setCoding("ISO-8859-2"); },
        [](attrInfo& a) { a.setVisible(true); },
        [](attrInfo& a) { a.setUserName(L"Jméno"); },
    };
    for (const auto& change : changes) {
        attrInfo changed = base;
        change(changed);
        EXPECT_FALSE(changed == base);
    }
}

TEST(TieError, HoldsItsFormattedMessageCutTo1999Bytes)
{
    EXPECT_STREQ(tieError().what(), "");
    EXPECT_STREQ(tieError("query::parameter param name %s not found", "abc").what(),
                 "query::parameter param name abc not found");
    // The wide argument is converted to UTF-8: U+0148 becomes the two bytes C5 88.
    EXPECT_STREQ(tieError("'%ls'", L"Plze\u0148").what(), "'Plze\xC5\x88'");

    const std::string longText(2500, 'x');
    const tieError cut("%s", longText.c_str());
    EXPECT_EQ(std::string(cut.what()), std::string(1999, 'x'));

    tieError assigned;
    assigned = cut;
    EXPECT_EQ(std::strlen(assigned.what()), 1999u);
    const tieError copied(assigned);
    EXPECT_EQ(std::strlen(copied.what()), 1999u);

    try {
        throw tieError("base::createRelation cannot find driver name='%s'", "ttr");
    } catch (const velm::exception& ex) {
        EXPECT_STREQ(ex.what(), "base::createRelation cannot find driver name='ttr'");
    }
}
