#include "kanagom/usr_object_loose.h"

#include "common/exception.h"
#include "common/number.h"
#include "common/text_case.h"
#include "common/transcoder.h"
#include "kanagom/attribute_types.h"
#include "kanagom/profile.h"

#include <type_traits>

namespace kanagom {

namespace {

// A number of a profile's default text.
template <typename T> T numberFromText(const std::wstring& text)
{
    if constexpr (std::is_same_v<T, unsigned>)
        return velm::WNumber::toUnsignedInt(text, velm::WNumber::Decimal);
    else if constexpr (std::is_same_v<T, int>)
        return velm::WNumber::toInt(text);
    else if constexpr (std::is_same_v<T, unsigned short>)
        return velm::WNumber::toUnsignedShort(text);
    else if constexpr (std::is_same_v<T, short>)
        return velm::WNumber::toShort(text);
    else if constexpr (std::is_same_v<T, bool>)
        return !text.empty() && (text[0] == L'1' || text[0] == L't' || text[0] == L'T');
    else
        return velm::WNumber::toDouble(text);
}

// The value an attribute of the profile starts with, from its default text.
attribute defaultValue(const profile& prof, int i)
{
    const atTypeTag tag = prof.attrType(i);
    const std::wstring& text = prof.attrDefaultValue(i);
    switch (tag) {
#define KANAGOM_FROM_TEXT_number(tag, Type)                                                                            \
    case tag:                                                                                                          \
        return attribute(numberFromText<Type>(text));
#define KANAGOM_FROM_TEXT_special(tag, Type)
#define KANAGOM_FROM_TEXT_none(tag, Type)
#define KANAGOM_FROM_TEXT(tag, Type, passed, fromText) KANAGOM_FROM_TEXT_##fromText(tag, Type)
        KANAGOM_ATTRIBUTE_TYPES(KANAGOM_FROM_TEXT)
#undef KANAGOM_FROM_TEXT
#undef KANAGOM_FROM_TEXT_none
#undef KANAGOM_FROM_TEXT_special
#undef KANAGOM_FROM_TEXT_number
    case atEnum: {
        // The default's first token is selected, then moved into the profile's valid values.
        attribute value(atEnum, velm::Transcoder::codepage(text).c_str());
        value.setAllowedValues(prof.attrValidValues(i));
        return value;
    }
    case atString:
        return attribute(velm::Transcoder::codepage(text).c_str());
    case atWstring:
    case atFilePath: {
        attribute value;
        value.setValue(text, tag);
        return value;
    }
    default:
        return attribute(tag);
    }
}

// The text of a narrow or wide string attribute, upper-cased, for matching without regard to case.
std::string upperText(const attribute& value)
{
    if (value.type() == atWstring)
        return velm::Case::toUpper(velm::Transcoder::codepage(value.value(L"")));
    return velm::Case::toUpper(value.value(""));
}

bool textMatches(const attribute& stored, const attribute& wanted, SearchMode mode)
{
    if (stored.type() != wanted.type() || (stored.type() != atString && stored.type() != atWstring))
        return false;
    const std::string text = upperText(stored);
    const std::string part = upperText(wanted);
    return mode == smPrefix ? text.starts_with(part) : text.find(part) != std::string::npos;
}

} // namespace

usrObjectLoose::usrObjectLoose() = default;

usrObjectLoose::usrObjectLoose(const usrObjectLoose& other) : attrSet(other)
{
    setGuts(other.m_names, other.getAttrs());
}

usrObjectLoose& usrObjectLoose::operator=(const usrObjectLoose& other)
{
    if (this != &other)
        setGuts(other.m_names, other.getAttrs());
    return *this;
}

usrObjectLoose::~usrObjectLoose() = default;

void usrObjectLoose::setGuts(const std::map<std::string, int>& names, const std::vector<attribute*>& attributes)
{
    std::vector<std::unique_ptr<attribute>> copies;
    copies.reserve(attributes.size());
    for (const attribute* value : attributes)
        copies.push_back(std::make_unique<attribute>(value ? *value : attribute()));
    bool fits = names.size() == copies.size();
    for (const auto& entry : names)
        fits = fits && entry.second >= 0 && static_cast<std::size_t>(entry.second) < copies.size();
    if (!fits)
        VELM_THROW(velm::exception("usrObjectLoose::setGuts names do not fit attributes"));
    m_names = names;
    m_attributes = std::move(copies);
}

void usrObjectLoose::clear()
{
    m_names.clear();
    m_attributes.clear();
}

void usrObjectLoose::setProf(profile* prof)
{
    if (!prof)
        return;
    std::map<std::string, int> names;
    std::vector<std::unique_ptr<attribute>> laidOut;
    std::map<std::string, int> rest = m_names;
    // Room for everything up front, so that moving the extra attributes over cannot fail halfway.
    laidOut.reserve(static_cast<std::size_t>(prof->numOfAttrs()) + m_attributes.size());
    for (int i = 0; i < prof->numOfAttrs(); ++i) {
        const std::string& name = prof->attrName(i);
        auto value = std::make_unique<attribute>(defaultValue(*prof, i));
        const auto existing = rest.find(name);
        if (existing != rest.end()) {
            const attribute& old = *m_attributes[static_cast<std::size_t>(existing->second)];
            if (old.type() != value->type())
                VELM_THROW(velm::exception(
                    "usrObjectLoose::setProf attribute '%s' of the profile '%s' has different type (%d) than an "
                    "original type (%d)",
                    name.c_str(), prof->name().c_str(), static_cast<int>(value->type()), static_cast<int>(old.type())));
            *value = old;
            rest.erase(existing);
        }
        names[name] = i;
        laidOut.push_back(std::move(value));
    }
    int next = static_cast<int>(laidOut.size());
    for (const auto& entry : rest)
        names[entry.first] = next++;
    for (const auto& entry : rest)
        laidOut.push_back(std::move(m_attributes[static_cast<std::size_t>(entry.second)]));
    m_names = std::move(names);
    m_attributes = std::move(laidOut);
}

bool usrObjectLoose::match(const attrSet& filter, SearchMode mode) const
{
    for (const auto& [name, index] : filter.getNames()) {
        if (name == "_match")
            continue;
        const auto own = m_names.find(name);
        if (own == m_names.end())
            return false;
        const attribute& stored = at(own->second);
        const attribute& wanted = filter.attrc(index);
        if (stored.isNull() || wanted.isNull())
            continue;
        if ((mode == smPrefix || mode == smSubstring) && textMatches(stored, wanted, mode))
            continue;
        if (stored != wanted)
            return false;
    }
    return true;
}

const attribute& usrObjectLoose::at(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_attributes.size())
        VELM_THROW(velm::exception("usrObjectLoose::attr index out of range (%d)", index));
    return *m_attributes[static_cast<std::size_t>(index)];
}

attribute* usrObjectLoose::attp(int index)
{
    return const_cast<attribute*>(&at(index));
}

attribute* usrObjectLoose::attp(const char* name)
{
    const std::string key = name ? name : "";
    const auto found = m_names.find(key);
    if (found != m_names.end())
        return m_attributes[static_cast<std::size_t>(found->second)].get();
    m_attributes.push_back(std::make_unique<attribute>());
    m_names[key] = static_cast<int>(m_attributes.size() - 1);
    return m_attributes.back().get();
}

const attribute* usrObjectLoose::attpc(int index) const
{
    return &at(index);
}

const attribute* usrObjectLoose::attpc(const char* name) const
{
    const auto found = m_names.find(name ? name : "");
    if (found == m_names.end())
        VELM_THROW(velm::exception("usrObject::attpByName cannot find attribute by name (%s)", name ? name : ""));
    return m_attributes[static_cast<std::size_t>(found->second)].get();
}

attribute& usrObjectLoose::attr(int index)
{
    return *attp(index);
}
attribute& usrObjectLoose::attr(const char* name)
{
    return *attp(name);
}
const attribute& usrObjectLoose::attrc(int index) const
{
    return *attpc(index);
}
const attribute& usrObjectLoose::attrc(const char* name) const
{
    return *attpc(name);
}

std::vector<const attribute*> usrObjectLoose::attributes() const
{
    std::vector<const attribute*> result;
    result.reserve(m_attributes.size());
    for (const auto& value : m_attributes)
        result.push_back(value.get());
    return result;
}

std::vector<attribute*> usrObjectLoose::getAttrs() const
{
    std::vector<attribute*> result;
    result.reserve(m_attributes.size());
    for (const auto& value : m_attributes)
        result.push_back(value.get());
    return result;
}

unsigned usrObjectLoose::numOfAttrs() const
{
    return static_cast<unsigned>(m_attributes.size());
}

std::string usrObjectLoose::attrName(int index) const
{
    for (const auto& [name, i] : m_names) {
        if (i == index)
            return name;
    }
    VELM_THROW(velm::exception("usrObjectLoose::attrName cannot find attribute by index (%d)", index));
}

const std::map<std::string, int>& usrObjectLoose::getNames() const
{
    return m_names;
}

bool usrObjectLoose::attrExists(const char* name) const
{
    return m_names.count(name ? name : "") != 0;
}

bool usrObjectLoose::operator==(const usrObjectLoose& other) const
{
    if (m_names != other.m_names)
        return false;
    for (std::size_t i = 0; i < m_attributes.size(); ++i) {
        if (*m_attributes[i] != *other.m_attributes[i])
            return false;
    }
    return true;
}

} // namespace kanagom
