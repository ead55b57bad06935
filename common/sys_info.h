#pragma once

// The registry values of the configuration set the program runs under, read through g_sys.
// The key of a set is "SOFTWARE\Velmora\Set\<product id>"; with no product id the reads go to
// "SOFTWARE\Velmora\Set\" itself, the parent of all sets.

#include "common/basis_export.h"

#include <string>

namespace velm {

class BASIS_EXPORT SysInfo {
public:
    static constexpr std::size_t kValueCapacity = 4096;

    void setDefaultProductId(const wchar_t* productId);
    const std::wstring& productId() const { return m_productId; }

    // The value's text, or an empty text when the store, the key or the value is missing, or
    // the value does not fit 4096 bytes. Problems with the store are logged as warnings.
    std::wstring readProductKey(const wchar_t* valueName) const;

    std::wstring keyPath() const;

private:
    std::wstring m_productId;
};

} // namespace velm

BASIS_EXPORT extern velm::SysInfo g_sys;
