#pragma once

// Letter case of narrow (UTF-8) texts, by Unicode's simple case mapping.

#include "common/basis_export.h"

#include <string>

namespace velm {

class BASIS_EXPORT Case {
public:
    static std::string toUpper(const std::string& text);
    static std::string toLower(const std::string& text);
    static void toUpper(std::string& text);
};

} // namespace velm
