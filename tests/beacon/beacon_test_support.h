#pragma once

#include "common/exception.h"
#include "common/unicode.h"

#include <filesystem>
#include <string>

// A path as the system's wide text.
inline std::wstring wide(const std::filesystem::path& path) { return velm::unicode::fromUtf8(path.string()); }

// The message of the exception the call throws, or "" when it throws none.
template <class Call>
std::string thrown(Call&& call)
{
    try {
        call();
    } catch (const velm::exception& e) {
        return e.what();
    }
    return "";
}
