#pragma once

// Numbers in files, on the wire and in documents are read and written in the C locale,
// whatever the environment says (Qt sets the process locale from it on Linux).
// CLocaleScope switches the calling thread to the C locale for its lifetime.

#include "common/basis_export.h"

#include <locale.h>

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

} // namespace velm::platform
