#include "tie_base/atom.h"

#include "common/platform/wformat.h"
#include "tie_base/src/text_widening.h"

#include <bit>

namespace tie {

namespace {

constexpr std::uint64_t kHighWord = 0xFFFFFFFF00000000ull;

bool is64Bit(aType type) { return type == _longlong || type == _ulonglong; }

bool is32Bit(aType type)
{
    switch (type) {
    case _int:
    case _uint:
    case _short:
    case _ushort:
    case _char:
    case _uchar:
    case _3char:
    case _3uchar:
        return true;
    default:
        return false;
    }
}

} // namespace

atom::atom() : m_type(_notype), m_null(true), m_slot(0) {}

atom::atom(const atom& other) = default;

atom::atom(int value, aType type) : m_type(type), m_null(false), m_slot(0) { setLowWord(value); }

atom::atom(long long value, aType type)
    : m_type(type), m_null(false), m_slot(static_cast<std::uint64_t>(value))
{
}

atom::atom(double value, aType) : m_type(_double), m_null(false), m_slot(std::bit_cast<std::uint64_t>(value)) {}

atom::atom(const std::string& value) : m_type(_string), m_null(false), m_slot(0), m_string(value) {}

atom::atom(const std::wstring& value) : m_type(_wstring), m_null(false), m_slot(0), m_wstring(value) {}

atom& atom::operator=(const atom& other)
{
    if (this == &other)
        return *this;
    m_type = other.m_type;
    m_null = other.m_null;
    if (m_null)
        return *this;
    if (is32Bit(m_type))
        setLowWord(other.getInt());
    else if (is64Bit(m_type) || m_type == _double)
        m_slot = other.m_slot;
    else if (m_type == _string)
        m_string = other.m_string;
    else if (m_type == _wstring)
        m_wstring = other.m_wstring;
    return *this;
}

void atom::set(int value, aType type)
{
    m_type = type;
    m_null = false;
    setLowWord(value);
}

void atom::set(long long value, aType type)
{
    m_type = type;
    m_null = false;
    m_slot = static_cast<std::uint64_t>(value);
}

void atom::set(double value, aType)
{
    m_type = _double;
    m_null = false;
    m_slot = std::bit_cast<std::uint64_t>(value);
}

void atom::set(const std::string& value)
{
    m_type = _string;
    m_null = false;
    m_string = value;
}

void atom::set(const std::wstring& value)
{
    m_type = _wstring;
    m_null = false;
    m_wstring = value;
}

void atom::setNull(aType type)
{
    m_null = true;
    if (type != _notype)
        m_type = type;
}

bool atom::isNull() const { return m_null; }

aType atom::type() const { return m_type; }

int atom::getInt() const { return static_cast<int>(static_cast<std::uint32_t>(m_slot)); }

long long atom::getLongLong() const { return static_cast<long long>(m_slot); }

double atom::getDouble() const { return std::bit_cast<double>(m_slot); }

std::string atom::getString() const { return m_string; }

std::wstring atom::getWstring() const { return m_wstring; }

bool atom::operator==(const atom& other) const
{
    if (m_null)
        return other.m_null;
    if (other.m_null)
        return false;
    if (is32Bit(m_type))
        return getInt() == other.getInt();
    if (is64Bit(m_type))
        return m_slot == other.m_slot;
    switch (m_type) {
    case _double:
        return getDouble() == other.getDouble();
    case _string:
        return m_string == other.m_string;
    case _wstring:
        return m_wstring == other.m_wstring;
    default:
        return false;
    }
}

bool atom::operator!=(const atom& other) const { return !(*this == other); }

std::wstring atom::toText() const
{
    if (m_null)
        return L"null";
    if (is32Bit(m_type))
        return velm::platform::formatWide(L"%d", getInt());
    if (is64Bit(m_type))
        return velm::platform::formatWide(L"%lld", getLongLong());
    switch (m_type) {
    case _notype:
        return L"notype";
    case _double:
        return velm::platform::formatWide(L"%.1lf", getDouble());
    case _string:
        return L"'" + detail::widenBytes(m_string) + L"'";
    case _wstring:
        return L"'" + m_wstring + L"'";
    default:
        return L"";
    }
}

std::string atom::typeText(aType type)
{
    static constexpr const char* kNames[] = {"_notype", "_int",    "_longlong", "_double", "_string",
                                             "_wstring", "_uint",   "_short",    "_ushort", "_char",
                                             "_uchar",  "_3char",  "_3uchar",   "_ulonglong"};
    const auto index = static_cast<unsigned>(type);
    return index < std::size(kNames) ? kNames[index] : "";
}

void atom::setLowWord(int value)
{
    m_slot = (m_slot & kHighWord) | static_cast<std::uint32_t>(value);
}

} // namespace tie
