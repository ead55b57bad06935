#pragma once

// The type tag and the typed value on which the whole engine rests: one cell of a row, one query
// parameter, one constant of a predicate.
//
// A value keeps one 8-byte slot shared by the 32-bit integer kinds (its low word), the 64-bit
// kinds and the double, plus one narrow and one wide string. The tag says which of them counts;
// the getters return their member as stored, so callers test isNull() and type() first. Width
// and range of the small integer kinds are enforced by the storage that writes them, never here.

#include "common/rovenna_export.h"

#include <cstdint>
#include <string>

namespace tie {

// The numbering is the one every interface uses; typeText() gives the names.
enum aType : int {
    _notype = 0,
    _int = 1,
    _longlong = 2,
    _double = 3,
    _string = 4,   // bytes in the column's code page
    _wstring = 5,
    _uint = 6,
    _short = 7,
    _ushort = 8,
    _char = 9,
    _uchar = 10,
    _3char = 11,
    _3uchar = 12,
    _ulonglong = 13
};

class ROVENNA_EXPORT atom {
public:
    // A null _notype.
    atom();
    // Takes everything of the source, its null flag included.
    atom(const atom& other);
    // For the 32-bit kinds (_int, _uint, _short, _ushort, _char, _uchar, _3char, _3uchar).
    atom(int value, aType type);
    // For the 64-bit kinds.
    atom(long long value, aType type);
    // Always _double, whatever the tag given.
    atom(double value, aType type);
    explicit atom(const std::string& value);
    explicit atom(const std::wstring& value);

    // Copies the tag and the null flag; the payload of the tag's kind only from a non-null source,
    // so a null assigned over a value keeps the old payload behind the null flag.
    atom& operator=(const atom& other);

    // Each clears the null flag. The int form writes only the 32-bit low word of the slot.
    void set(int value, aType type);
    void set(long long value, aType type);
    void set(double value, aType type);
    void set(const std::string& value);
    void set(const std::wstring& value);
    // Marks the value null; a tag other than _notype also becomes the value's tag.
    void setNull(aType type);

    bool isNull() const;
    aType type() const;

    int getInt() const;
    long long getLongLong() const;
    double getDouble() const;
    std::string getString() const;
    std::wstring getWstring() const;
    // The same without a copy, for callers that only look.
    const std::string& stringRef() const { return m_string; }
    const std::wstring& wstringRef() const { return m_wstring; }

    // Two nulls are equal whatever their tags; otherwise the payload of this value's tag is
    // compared, and a non-null _notype equals nothing.
    bool operator==(const atom& other) const;
    bool operator!=(const atom& other) const;

    // "null", "notype", decimal integers, doubles with one decimal, strings in single quotes.
    std::wstring toText() const;

    // The tag's name ("_int", ...), or "" for a value outside the enumeration.
    static std::string typeText(aType type);

private:
    void setLowWord(int value);

    aType m_type;
    bool m_null;
    std::uint64_t m_slot;
    std::string m_string;
    std::wstring m_wstring;
};

} // namespace tie
