#include "tie_base/compare_functions.h"

#include "common/unicode.h"

#include <compare>

namespace tie_engine {

namespace {

// Wide text in the order of its stored 16-bit units. With 32-bit characters a character beyond
// U+FFFF would otherwise sort after U+E000 to U+FFFF, where its surrogates sort before them.
struct Utf16Order {
    std::wstring text;
};

std::strong_ordering compareUnits(const std::wstring& a, const std::wstring& b)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto ca = static_cast<std::uint32_t>(a[i]);
        const auto cb = static_cast<std::uint32_t>(b[i]);
        if (ca == cb)
            continue;
        if (ca <= 0xFFFF && cb <= 0xFFFF)
            return ca <=> cb;
        // A surrogate pair on either side: compare the rest as the units it is stored in.
        return velm::unicode::toUtf16(std::wstring_view(a).substr(i)) <=>
               velm::unicode::toUtf16(std::wstring_view(b).substr(i));
    }
    return a.size() <=> b.size();
}

bool operator==(const Utf16Order& a, const Utf16Order& b) { return a.text == b.text; }
std::strong_ordering operator<=>(const Utf16Order& a, const Utf16Order& b) { return compareUnits(a.text, b.text); }

int readInt(const tie::atom& value) { return value.getInt(); }
long long readLongLong(const tie::atom& value) { return value.getLongLong(); }
double readDouble(const tie::atom& value) { return value.getDouble(); }
std::string readString(const tie::atom& value) { return value.getString(); }
Utf16Order readWstring(const tie::atom& value) { return {value.getWstring()}; }

template <class Text>
bool beginsWith(const Text& text, const Text& pattern)
{
    return pattern.size() <= text.size() && text.compare(0, pattern.size(), pattern) == 0;
}

template <class Text>
bool contains(const Text& text, const Text& pattern)
{
    return text.find(pattern) != Text::npos;
}

} // namespace

#define TIE_ORDER_COMPARISONS(Family)                                                                            \
    bool fncmpEqual##Family(const tie::atom& left, const tie::atom& right)                                       \
    {                                                                                                            \
        return read##Family(left) == read##Family(right);                                                        \
    }                                                                                                            \
    bool fncmpNotEqual##Family(const tie::atom& left, const tie::atom& right)                                    \
    {                                                                                                            \
        return read##Family(left) != read##Family(right);                                                        \
    }                                                                                                            \
    bool fncmpLesser##Family(const tie::atom& left, const tie::atom& right)                                      \
    {                                                                                                            \
        return read##Family(left) < read##Family(right);                                                         \
    }                                                                                                            \
    bool fncmpGreather##Family(const tie::atom& left, const tie::atom& right)                                    \
    {                                                                                                            \
        return read##Family(left) > read##Family(right);                                                         \
    }                                                                                                            \
    bool fncmpLesserEqual##Family(const tie::atom& left, const tie::atom& right)                                 \
    {                                                                                                            \
        return read##Family(left) <= read##Family(right);                                                        \
    }                                                                                                            \
    bool fncmpGreatherEqual##Family(const tie::atom& left, const tie::atom& right)                               \
    {                                                                                                            \
        return read##Family(left) >= read##Family(right);                                                        \
    }

TIE_ORDER_COMPARISONS(Int)
TIE_ORDER_COMPARISONS(LongLong)
TIE_ORDER_COMPARISONS(Double)
TIE_ORDER_COMPARISONS(String)
TIE_ORDER_COMPARISONS(Wstring)

#undef TIE_ORDER_COMPARISONS

bool fncmpBeginLikeString(const tie::atom& left, const tie::atom& right)
{
    return beginsWith(left.getString(), right.getString());
}

bool fncmpBeginNotLikeString(const tie::atom& left, const tie::atom& right) { return !fncmpBeginLikeString(left, right); }

bool fncmpMiddleLikeString(const tie::atom& left, const tie::atom& right)
{
    return contains(left.getString(), right.getString());
}

bool fncmpMiddleNotLikeString(const tie::atom& left, const tie::atom& right)
{
    return !fncmpMiddleLikeString(left, right);
}

bool fncmpBeginLikeWstring(const tie::atom& left, const tie::atom& right)
{
    return fncmpBeginLikeWstringCore(left.getWstring(), right.getWstring());
}

bool fncmpBeginNotLikeWstring(const tie::atom& left, const tie::atom& right) { return !fncmpBeginLikeWstring(left, right); }

bool fncmpMiddleLikeWstring(const tie::atom& left, const tie::atom& right)
{
    return fncmpMiddleLikeWstringCore(left.getWstring(), right.getWstring());
}

bool fncmpMiddleNotLikeWstring(const tie::atom& left, const tie::atom& right)
{
    return !fncmpMiddleLikeWstring(left, right);
}

int fncmpWstringOrder(const std::wstring& left, const std::wstring& right)
{
    const std::strong_ordering order = compareUnits(left, right);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool fncmpBeginLikeWstringCore(const std::wstring& text, const std::wstring& pattern)
{
    return beginsWith(text, pattern);
}

bool fncmpMiddleLikeWstringCore(const std::wstring& text, const std::wstring& pattern)
{
    return contains(text, pattern);
}

} // namespace tie_engine
