#pragma once

// One column of a relation. The column's type is the tag of its default value.

#include "common/rovenna_export.h"
#include "tie_base/atom.h"

#include <cstdint>
#include <string>

namespace tie {

class ROVENNA_EXPORT attrInfo {
public:
    // Empty name, null _notype default, flags false, length 0, empty coding and user name.
    attrInfo();
    // The default value is a null of the given type.
    attrInfo(const std::string& name, aType type);
    attrInfo(const attrInfo& other);
    attrInfo& operator=(const attrInfo& other);
    virtual ~attrInfo();

    bool operator==(const attrInfo& other) const;

    const std::string& name() const;
    void setName(const std::string& name);
    aType type() const;
    // Another type replaces the default by a null of that type; the same type changes nothing.
    void setType(aType type);
    const atom& defVal() const;
    void setDefVal(const atom& value);
    bool notNull() const;
    void setNotNull(bool value);
    bool unique() const;
    void setUnique(bool value);
    // The codec or code page of the column (the code page of narrow strings, the code book of
    // packed columns).
    const std::string& coding() const;
    void setCoding(const std::string& coding);
    bool visible() const;
    void setVisible(bool value);
    const std::wstring& userName() const;
    void setUserName(const std::wstring& userName);
    // Whether a packed table keeps the folded key of each value beside it (compressed wide texts
    // only), so that a scan by collation compares stored bytes rather than folding every value.
    bool folded() const;
    void setFolded(bool value);

    // The declared length of a _string or _wstring column, 0 for variable length; both throw
    // for any other type.
    std::uint32_t length() const;
    void setLength(std::uint32_t length);
    bool variableLength() const;

private:
    void requireText() const;

    std::string m_name;
    atom m_defVal;
    bool m_notNull;
    bool m_unique;
    std::uint32_t m_length;
    std::string m_coding;
    bool m_visible;
    std::wstring m_userName;
    bool m_folded;
};

} // namespace tie
