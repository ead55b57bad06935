#include "kanagom/attribute.h"

#include "common/exception.h"
#include "common/tokenizer.h"
#include "kanagom/attribute_types.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace kanagom {

namespace {

constexpr char kWrongValue[] = "attribute::value asking for wrong value type type=%d";

// The value a new attribute of type T starts with, in a cell of type V.
template <typename V, typename T> V freshOf()
{
    if constexpr (std::is_same_v<T, MpvIds>)
        return V(std::in_place_type<T>, 0, 65535, 0, 0);
    else if constexpr (std::is_same_v<T, RtgIds>)
        return V(std::in_place_type<T>, 65535, 0, 0);
    else if constexpr (std::is_same_v<T, DbsIds>)
        return V(std::in_place_type<T>, 0, 65535, 0u);
    else
        return V(std::in_place_type<T>);
}

std::vector<std::string> splitList(const char* list)
{
    return list ? velm::Tokenizer(list, ",", false) : std::vector<std::string>();
}

int indexOf(const std::vector<std::string>& values, const std::string& text)
{
    const auto found = std::find(values.begin(), values.end(), text);
    return found == values.end() ? -1 : static_cast<int>(found - values.begin());
}

} // namespace

void attribute::EnumValue::allow(const std::vector<std::string>& values)
{
    if (m_selection < 0) {
        m_allowed = values;
        m_selection = values.empty() ? -1 : 0;
        return;
    }
    const int moved = indexOf(values, m_allowed[m_selection]);
    if (moved < 0)
        VELM_THROW(
            velm::exception("attribute::setAllowedValues current value (%s) cannot be found between new allowed values",
                            m_allowed[m_selection].c_str()));
    m_allowed = values;
    m_selection = moved;
}

// The tag a stored C++ type is written under: the first row of the table that keeps it.
template <typename T> constexpr atTypeTag attribute::tagOf()
{
#define KANAGOM_TAG_OF(tag, Type, passed, fromText)                                                                    \
    if constexpr (std::is_same_v<T, Type>)                                                                             \
        return tag;                                                                                                    \
    else
    KANAGOM_ATTRIBUTE_TYPES(KANAGOM_TAG_OF)
#undef KANAGOM_TAG_OF
    static_assert(sizeof(T) == 0, "an attribute cannot keep this type");
}

attribute::Value attribute::freshValue(atTypeTag tag)
{
    switch (tag) {
#define KANAGOM_FRESH(tag, Type, passed, fromText)                                                                     \
    case tag:                                                                                                          \
        return freshOf<Value, Type>();
        KANAGOM_ATTRIBUTE_TYPES(KANAGOM_FRESH)
#undef KANAGOM_FRESH
    }
    VELM_THROW(velm::exception("attribute::attribute unknown type type=%d", static_cast<int>(tag)));
}

// The value is copied before the cell changes, so a failure leaves the attribute as it was.
template <typename T> const T& attribute::store(T value)
{
    T& stored = m_value.emplace<T>(std::move(value));
    if constexpr (std::is_same_v<T, EnumValue>)
        m_tag = atEnum;
    else
        m_tag = tagOf<T>();
    return stored;
}

template <typename T> T attribute::scalar(T def) const
{
    if (m_tag == atNull)
        return def;
    return checked<T>(tagOf<T>(), kWrongValue);
}

template <typename T> const T& attribute::checked(atTypeTag tag, const char* message) const
{
    if (m_tag != tag)
        VELM_THROW(velm::exception(message, static_cast<int>(m_tag)));
    return std::get<T>(m_value);
}

template <typename T> T& attribute::checked(atTypeTag tag, const char* message)
{
    return const_cast<T&>(std::as_const(*this).checked<T>(tag, message));
}

// Construction.

attribute::attribute() : m_tag(atNull) {}
attribute::attribute(atTypeTag tag) : m_tag(tag), m_value(freshValue(tag)) {}
attribute::attribute(const attribute& other) = default;
attribute::~attribute() = default;

#define KANAGOM_STORING_CTOR(Type)                                                                                     \
    attribute::attribute(Type value) : m_tag(atNull)                                                                   \
    {                                                                                                                  \
        store<std::decay_t<Type>>(value);                                                                              \
    }
KANAGOM_STORING_CTOR(unsigned)
KANAGOM_STORING_CTOR(int)
KANAGOM_STORING_CTOR(unsigned short)
KANAGOM_STORING_CTOR(short)
KANAGOM_STORING_CTOR(bool)
KANAGOM_STORING_CTOR(double)
KANAGOM_STORING_CTOR(const TmPoint<int>&)
KANAGOM_STORING_CTOR(const usrObject&)
KANAGOM_STORING_CTOR(const MpvIds&)
KANAGOM_STORING_CTOR(const RtgIds&)
KANAGOM_STORING_CTOR(const DbsIds&)
KANAGOM_STORING_CTOR(const MpvIdsEx&)
KANAGOM_STORING_CTOR(const std::vector<unsigned>&)
KANAGOM_STORING_CTOR(const std::vector<int>&)
KANAGOM_STORING_CTOR(const std::vector<unsigned short>&)
KANAGOM_STORING_CTOR(const std::vector<short>&)
KANAGOM_STORING_CTOR(const std::vector<std::string>&)
KANAGOM_STORING_CTOR(const std::vector<std::wstring>&)
KANAGOM_STORING_CTOR(const std::vector<TmPoint<int>>&)
KANAGOM_STORING_CTOR(const std::vector<usrObject>&)
KANAGOM_STORING_CTOR(const std::vector<MpvIds>&)
KANAGOM_STORING_CTOR(const std::vector<RtgIds>&)
KANAGOM_STORING_CTOR(const std::vector<DbsIds>&)
KANAGOM_STORING_CTOR(const std::vector<MpvIdsEx>&)
#undef KANAGOM_STORING_CTOR

attribute::attribute(const char* text) : m_tag(atNull)
{
    store<std::string>(text ? text : "");
}

attribute::attribute(atTypeTag tag, const char* list) : m_tag(atNull)
{
    if (tag != atEnum)
        VELM_THROW(velm::exception("attribute::attribute ctor not yet implemented type=%d", static_cast<int>(tag)));
    EnumValue value;
    value.allow(splitList(list));
    store<EnumValue>(std::move(value));
}

attribute::attribute(const char* value, const char* list) : attribute(atEnum, list)
{
    *this = value;
}

attribute::attribute(const wchar_t* text, atTypeTag tag) : m_tag(atNull)
{
    setValue(std::wstring(text ? text : L""), tag);
}

attribute& attribute::operator=(const attribute& other)
{
    if (this != &other) {
        // Copied before the old value goes: the other attribute may belong to an object that
        // only this one holds.
        Value copy = other.m_value;
        const atTypeTag tag = other.m_tag;
        m_value = std::move(copy);
        m_tag = tag;
    }
    return *this;
}

void attribute::reset()
{
    m_value = Value();
    m_tag = atNull;
}

// Reading.

unsigned attribute::value(unsigned def) const
{
    return scalar(def);
}
int attribute::value(int def) const
{
    return scalar(def);
}
unsigned short attribute::value(unsigned short def) const
{
    return scalar(def);
}
short attribute::value(short def) const
{
    return scalar(def);
}
bool attribute::value(bool def) const
{
    return scalar(def);
}
double attribute::value(double def) const
{
    return scalar(def);
}
TmPoint<int> attribute::value(const TmPoint<int>& def) const
{
    return scalar(def);
}
usrObject attribute::value(const usrObject& def) const
{
    return scalar(def);
}

std::string attribute::value(const char* def) const
{
    if (m_tag == atEnum) {
        // An enum without a selection has no text of its own.
        const EnumValue& e = std::get<EnumValue>(m_value);
        if (e.m_selection >= 0)
            return e.m_allowed[e.m_selection];
    } else if (m_tag != atNull) {
        return checked<std::string>(atString, kWrongValue);
    }
    return def ? def : "";
}

std::wstring attribute::value(const wchar_t* def) const
{
    if (m_tag == atNull)
        return def ? def : L"";
    if (m_tag == atFilePath)
        return std::get<std::wstring>(m_value);
    return checked<std::wstring>(atWstring, kWrongValue);
}

#define KANAGOM_REFERENCE_READERS(Type, tag, writable, readOnly)                                                       \
    Type& attribute::writable()                                                                                        \
    {                                                                                                                  \
        return checked<Type>(tag, kWrongValue);                                                                        \
    }                                                                                                                  \
    const Type& attribute::readOnly() const                                                                            \
    {                                                                                                                  \
        return checked<Type>(tag, kWrongValue);                                                                        \
    }
KANAGOM_REFERENCE_READERS(MpvIds, atMpvIds, mpvValue, mpvConstValue)
KANAGOM_REFERENCE_READERS(RtgIds, atRtgIds, rtgValue, rtgConstValue)
KANAGOM_REFERENCE_READERS(DbsIds, atDbsIds, dbsValue, dbsConstValue)
KANAGOM_REFERENCE_READERS(MpvIdsEx, atMpvIdsEx, mpvexValue, mpvexConstValue)
KANAGOM_REFERENCE_READERS(usrObject, atObject, objectValue, objectConstValue)
KANAGOM_REFERENCE_READERS(TmPoint<int>, atCoord, coordValue, coordConstValue)
#undef KANAGOM_REFERENCE_READERS

#define KANAGOM_ARRAY_READERS(Element, tag, reader)                                                                    \
    std::vector<Element>& attribute::reader()                                                                          \
    {                                                                                                                  \
        return checked<std::vector<Element>>(tag, "attribute::" #reader " wrong value type type=%d");                  \
    }                                                                                                                  \
    const std::vector<Element>& attribute::reader() const                                                              \
    {                                                                                                                  \
        return checked<std::vector<Element>>(tag, "attribute::" #reader " wrong value type type=%d");                  \
    }
KANAGOM_ARRAY_READERS(unsigned, atUintArray, uintArray)
KANAGOM_ARRAY_READERS(int, atIntArray, intArray)
KANAGOM_ARRAY_READERS(unsigned short, atUshortArray, ushortArray)
KANAGOM_ARRAY_READERS(short, atShortArray, shortArray)
KANAGOM_ARRAY_READERS(std::string, atStringArray, stringArray)
KANAGOM_ARRAY_READERS(std::wstring, atWstringArray, wstringArray)
KANAGOM_ARRAY_READERS(TmPoint<int>, atCoordArray, coordArray)
KANAGOM_ARRAY_READERS(usrObject, atObjectArray, objectArray)
KANAGOM_ARRAY_READERS(MpvIds, atMpvIdsArray, mpvArray)
KANAGOM_ARRAY_READERS(RtgIds, atRtgIdsArray, rtgArray)
KANAGOM_ARRAY_READERS(DbsIds, atDbsIdsArray, dbsArray)
KANAGOM_ARRAY_READERS(MpvIdsEx, atMpvIdsExArray, mpvexArray)
#undef KANAGOM_ARRAY_READERS

std::vector<std::string> attribute::allowedValues() const
{
    return checked<EnumValue>(atEnum, "attribute::allowedValues asking for wrong value type type=%d").m_allowed;
}

// Writing.

#define KANAGOM_STORING_WRITERS(Type, Result)                                                                          \
    Result attribute::operator=(Type value)                                                                            \
    {                                                                                                                  \
        return store<std::decay_t<Type>>(value);                                                                       \
    }                                                                                                                  \
    Result attribute::setValue(Type value)                                                                             \
    {                                                                                                                  \
        return store<std::decay_t<Type>>(value);                                                                       \
    }
KANAGOM_STORING_WRITERS(unsigned, unsigned)
KANAGOM_STORING_WRITERS(int, int)
KANAGOM_STORING_WRITERS(bool, bool)
KANAGOM_STORING_WRITERS(double, double)
KANAGOM_STORING_WRITERS(const MpvIds&, const MpvIds&)
KANAGOM_STORING_WRITERS(const RtgIds&, const RtgIds&)
KANAGOM_STORING_WRITERS(const DbsIds&, const DbsIds&)
KANAGOM_STORING_WRITERS(const MpvIdsEx&, const MpvIdsEx&)
KANAGOM_STORING_WRITERS(const TmPoint<int>&, const TmPoint<int>&)
KANAGOM_STORING_WRITERS(const usrObject&, const usrObject&)
#undef KANAGOM_STORING_WRITERS

unsigned short attribute::operator=(unsigned short value)
{
    return store(value);
}
short attribute::operator=(short value)
{
    return store(value);
}

#define KANAGOM_ARRAY_WRITER(Element)                                                                                  \
    const std::vector<Element>& attribute::operator=(const std::vector<Element>& values)                               \
    {                                                                                                                  \
        return store(values);                                                                                          \
    }
KANAGOM_ARRAY_WRITER(unsigned)
KANAGOM_ARRAY_WRITER(int)
KANAGOM_ARRAY_WRITER(unsigned short)
KANAGOM_ARRAY_WRITER(short)
KANAGOM_ARRAY_WRITER(bool)
KANAGOM_ARRAY_WRITER(double)
KANAGOM_ARRAY_WRITER(std::string)
KANAGOM_ARRAY_WRITER(std::wstring)
KANAGOM_ARRAY_WRITER(TmPoint<int>)
KANAGOM_ARRAY_WRITER(usrObject)
KANAGOM_ARRAY_WRITER(MpvIds)
KANAGOM_ARRAY_WRITER(RtgIds)
KANAGOM_ARRAY_WRITER(DbsIds)
KANAGOM_ARRAY_WRITER(MpvIdsEx)
#undef KANAGOM_ARRAY_WRITER

const std::string& attribute::operator=(const std::string& text)
{
    if (m_tag != atEnum)
        return store(text);
    EnumValue& e = std::get<EnumValue>(m_value);
    const int index = indexOf(e.m_allowed, text);
    if (index < 0)
        VELM_THROW(
            velm::exception("attribute::operator= value (%s) cannot be found between allowed values", text.c_str()));
    e.m_selection = index;
    return e.m_allowed[index];
}

const std::string& attribute::operator=(const char* text)
{
    return *this = std::string(text ? text : "");
}
const std::string& attribute::setValue(const std::string& text)
{
    return *this = text;
}
const std::string& attribute::setValue(const char* text)
{
    return *this = text;
}

const std::wstring& attribute::operator=(const std::wstring& text)
{
    return store(text);
}
const std::wstring& attribute::operator=(const wchar_t* text)
{
    return store(std::wstring(text ? text : L""));
}
const std::wstring& attribute::setValue(const wchar_t* text)
{
    return *this = text;
}

const std::wstring& attribute::setValue(const std::wstring& text, atTypeTag tag)
{
    // Any other tag would label wide text as something it is not.
    if (tag != atWstring && tag != atFilePath)
        VELM_THROW(velm::exception("attribute::setValue wrong value type type=%d", static_cast<int>(tag)));
    const std::wstring& stored = store(text);
    m_tag = tag;
    return stored;
}

void attribute::setAllowedValues(const std::vector<std::string>& values)
{
    if (m_tag != atNull && m_tag != atEnum)
        VELM_THROW(velm::exception("attribute::setAllowedValues wrong value type type=%d", static_cast<int>(m_tag)));
    EnumValue changed = m_tag == atEnum ? std::get<EnumValue>(m_value) : EnumValue();
    changed.allow(values);
    store(std::move(changed));
}

void attribute::setAllowedValues(const char* list)
{
    setAllowedValues(splitList(list));
}

// Comparing.

bool attribute::operator==(const attribute& other) const
{
    if (m_tag == other.m_tag)
        return m_value == other.m_value;
    if (m_tag == atEnum && other.m_tag == atString)
        return equalsText(std::get<std::string>(other.m_value));
    VELM_THROW(velm::exception("attribute::operator== compare different attr types=%d", static_cast<int>(m_tag)));
}

// The text is read as an enum of its comma-separated tokens with the first selected, given this
// enum's allowed values; so it is equal when its first token is the selected value, and an empty
// text is equal when the first value is selected.
bool attribute::equalsText(const std::string& text) const
{
    const EnumValue& own = std::get<EnumValue>(m_value);
    EnumValue probe;
    probe.allow(velm::Tokenizer(text, ",", false));
    probe.allow(own.m_allowed);
    return probe == own;
}

} // namespace kanagom
