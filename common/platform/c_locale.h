#pragma once

// Numbers in files, on the wire and in documents are read and written in the C locale,
// whatever the environment says (Qt sets the process locale from it on Linux).
// CLocaleScope switches the calling thread to the C locale for its lifetime.

#include "common/basis_export.h"

#include <locale.h>

#include <string>

namespace velm::platform {

class BASIS_EXPORT CLocaleScope {
public:
    CLocaleScope();
    ~CLocaleScope();
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_previous;
};

// The C locale object itself, for the *_l conversion functions.
BASIS_EXPORT locale_t cLocale();

// Compares two texts (below 0, 0, above 0) by the collation that orders lists of names for the
// user. It stands for "the system's default locale" and is pinned to C.UTF-8 (the C locale where
// that is missing), so that sorted lists come out the same on every machine.
BASIS_EXPORT int collateText(const std::wstring& left, const std::wstring& right);

} // namespace velm::platform
