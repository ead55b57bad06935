#pragma once

// The typed value cell of the user-object model. Every attribute of a user object, every entry
// of a filter or parameter list and every input and output of an effector operation is one.
//
// An attribute carries a type tag and a value of that type. Assigning a value of another type
// retags the cell (a narrow text assigned to an enum selects instead). Reading checks the tag
// exactly: there is no widening, and a read of the wrong type throws. A null attribute hands
// back the default given to `value`. Copies are deep, except that object values are handles
// that share their object's body.
//
// An enum holds a list of allowed narrow texts and the index of the selected one (-1: none).

#include "common/rovenna_export.h"
#include "kanagom/at_type_tag.h"
#include "kanagom/map_values.h"
#include "kanagom/usr_object.h"

#include <string>
#include <variant>
#include <vector>

namespace kanagom {

class ROVENNA_EXPORT attribute {
public:
    attribute();
    // The tag with its fresh value (zero, false, empty, the invalid point, a new empty object,
    // the empty identifiers).
    attribute(atTypeTag tag);
    attribute(unsigned value);
    attribute(int value);
    attribute(unsigned short value);
    attribute(short value);
    attribute(bool value);
    attribute(double value);
    attribute(const char* text);
    attribute(const TmPoint<int>& point);
    attribute(const usrObject& object);
    attribute(const MpvIds& ids);
    attribute(const RtgIds& ids);
    attribute(const DbsIds& ids);
    attribute(const MpvIdsEx& ids);
    attribute(const std::vector<unsigned>& values);
    attribute(const std::vector<int>& values);
    attribute(const std::vector<unsigned short>& values);
    attribute(const std::vector<short>& values);
    attribute(const std::vector<std::string>& values);
    attribute(const std::vector<std::wstring>& values);
    attribute(const std::vector<TmPoint<int>>& values);
    attribute(const std::vector<usrObject>& values);
    attribute(const std::vector<MpvIds>& values);
    attribute(const std::vector<RtgIds>& values);
    attribute(const std::vector<DbsIds>& values);
    attribute(const std::vector<MpvIdsEx>& values);
    // An enum over the comma-separated list, the first value selected (none for an empty list);
    // the tag must be atEnum.
    attribute(atTypeTag tag, const char* list);
    // An enum over the comma-separated list with the value selected; the value must be listed.
    attribute(const char* value, const char* list);
    // Wide text under atWstring or atFilePath.
    attribute(const wchar_t* text, atTypeTag tag);
    attribute(const attribute& other);
    attribute& operator=(const attribute& other);
    ~attribute();

    atTypeTag type() const { return m_tag; }
    bool isNull() const { return m_tag == atNull; }

    // The value, or the default when the attribute is null; another tag throws.
    unsigned value(unsigned def) const;
    int value(int def) const;
    unsigned short value(unsigned short def) const;
    short value(short def) const;
    bool value(bool def) const;
    double value(double def) const;
    TmPoint<int> value(const TmPoint<int>& def) const;
    usrObject value(const usrObject& def) const;
    // A narrow text or the selected value of an enum (the default when nothing is selected).
    std::string value(const char* def) const;
    // Wide text of either wide tag.
    std::wstring value(const wchar_t* def) const;

    // Writable references to the value; another tag, null included, throws.
    MpvIds& mpvValue();
    RtgIds& rtgValue();
    DbsIds& dbsValue();
    MpvIdsEx& mpvexValue();
    usrObject& objectValue();
    TmPoint<int>& coordValue();
    // Read-only references; another tag throws as well.
    const MpvIds& mpvConstValue() const;
    const RtgIds& rtgConstValue() const;
    const DbsIds& dbsConstValue() const;
    const MpvIdsEx& mpvexConstValue() const;
    const usrObject& objectConstValue() const;
    const TmPoint<int>& coordConstValue() const;

    // The vectors of the array tags; another tag throws. Bool and double vectors have none.
    std::vector<unsigned>& uintArray();
    std::vector<int>& intArray();
    std::vector<unsigned short>& ushortArray();
    std::vector<short>& shortArray();
    std::vector<std::string>& stringArray();
    std::vector<std::wstring>& wstringArray();
    std::vector<TmPoint<int>>& coordArray();
    std::vector<usrObject>& objectArray();
    std::vector<MpvIds>& mpvArray();
    std::vector<RtgIds>& rtgArray();
    std::vector<DbsIds>& dbsArray();
    std::vector<MpvIdsEx>& mpvexArray();
    const std::vector<unsigned>& uintArray() const;
    const std::vector<int>& intArray() const;
    const std::vector<unsigned short>& ushortArray() const;
    const std::vector<short>& shortArray() const;
    const std::vector<std::string>& stringArray() const;
    const std::vector<std::wstring>& wstringArray() const;
    const std::vector<TmPoint<int>>& coordArray() const;
    const std::vector<usrObject>& objectArray() const;
    const std::vector<MpvIds>& mpvArray() const;
    const std::vector<RtgIds>& rtgArray() const;
    const std::vector<DbsIds>& dbsArray() const;
    const std::vector<MpvIdsEx>& mpvexArray() const;

    // The allowed values of an enum; another tag throws.
    std::vector<std::string> allowedValues() const;

    // Each writer returns the stored value. A narrow text assigned to an enum selects that value
    // (and throws when it is not allowed); wide text always ends as atWstring.
    unsigned operator=(unsigned value);
    int operator=(int value);
    unsigned short operator=(unsigned short value);
    short operator=(short value);
    bool operator=(bool value);
    double operator=(double value);
    const MpvIds& operator=(const MpvIds& ids);
    const RtgIds& operator=(const RtgIds& ids);
    const DbsIds& operator=(const DbsIds& ids);
    const MpvIdsEx& operator=(const MpvIdsEx& ids);
    const TmPoint<int>& operator=(const TmPoint<int>& point);
    const usrObject& operator=(const usrObject& object);
    const std::string& operator=(const std::string& text);
    const std::string& operator=(const char* text);
    const std::wstring& operator=(const std::wstring& text);
    const std::wstring& operator=(const wchar_t* text);
    const std::vector<unsigned>& operator=(const std::vector<unsigned>& values);
    const std::vector<int>& operator=(const std::vector<int>& values);
    const std::vector<unsigned short>& operator=(const std::vector<unsigned short>& values);
    const std::vector<short>& operator=(const std::vector<short>& values);
    const std::vector<bool>& operator=(const std::vector<bool>& values);
    const std::vector<double>& operator=(const std::vector<double>& values);
    const std::vector<std::string>& operator=(const std::vector<std::string>& values);
    const std::vector<std::wstring>& operator=(const std::vector<std::wstring>& values);
    const std::vector<TmPoint<int>>& operator=(const std::vector<TmPoint<int>>& values);
    const std::vector<usrObject>& operator=(const std::vector<usrObject>& values);
    const std::vector<MpvIds>& operator=(const std::vector<MpvIds>& values);
    const std::vector<RtgIds>& operator=(const std::vector<RtgIds>& values);
    const std::vector<DbsIds>& operator=(const std::vector<DbsIds>& values);
    const std::vector<MpvIdsEx>& operator=(const std::vector<MpvIdsEx>& values);

    unsigned setValue(unsigned value);
    int setValue(int value);
    bool setValue(bool value);
    double setValue(double value);
    const MpvIds& setValue(const MpvIds& ids);
    const RtgIds& setValue(const RtgIds& ids);
    const DbsIds& setValue(const DbsIds& ids);
    const MpvIdsEx& setValue(const MpvIdsEx& ids);
    const TmPoint<int>& setValue(const TmPoint<int>& point);
    const usrObject& setValue(const usrObject& object);
    const std::string& setValue(const std::string& text);
    const std::string& setValue(const char* text);
    const std::wstring& setValue(const wchar_t* text);
    // The text under the given wide tag (atWstring or atFilePath); the only way to write
    // atFilePath after construction.
    const std::wstring& setValue(const std::wstring& text, atTypeTag tag);

    template <typename T> const std::vector<T>& setArray(const std::vector<T>& values) { return *this = values; }

    // A null attribute becomes an enum. With nothing selected the list replaces the old one and
    // its first entry is selected; otherwise the selected text moves to its place in the new
    // list, and throws when it is not there.
    void setAllowedValues(const std::vector<std::string>& values);
    void setAllowedValues(const char* list);

    void reset();

    // Same tag and equal value; an enum also equals a string naming its selected value. Other
    // pairs of different tags throw.
    bool operator==(const attribute& other) const;
    bool operator!=(const attribute& other) const { return !(*this == other); }

private:
    struct EnumValue {
        std::vector<std::string> m_allowed;
        int m_selection = -1;

        bool operator==(const EnumValue& other) const = default;
        // The rule for a new list of allowed values (see setAllowedValues).
        void allow(const std::vector<std::string>& values);
    };

    using Value = std::variant<std::monostate, unsigned, int, unsigned short, short, bool, double, EnumValue,
                               std::string, std::wstring, TmPoint<int>, usrObject, std::vector<unsigned>,
                               std::vector<int>, std::vector<unsigned short>, std::vector<short>, std::vector<bool>,
                               std::vector<double>, std::vector<std::string>, std::vector<std::wstring>,
                               std::vector<TmPoint<int>>, std::vector<usrObject>, MpvIds, RtgIds, DbsIds, MpvIdsEx,
                               std::vector<MpvIds>, std::vector<RtgIds>, std::vector<DbsIds>, std::vector<MpvIdsEx>>;

    static Value freshValue(atTypeTag tag);
    template <typename T> static constexpr atTypeTag tagOf();

    template <typename T> const T& store(T value);
    template <typename T> T scalar(T def) const;
    template <typename T> const T& checked(atTypeTag tag, const char* message) const;
    template <typename T> T& checked(atTypeTag tag, const char* message);

    bool equalsText(const std::string& text) const;

    atTypeTag m_tag;
    Value m_value;
};

} // namespace kanagom
