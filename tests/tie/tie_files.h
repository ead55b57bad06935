#pragma once

// Fixture files of the storage engine's formats for the tests: written into a temporary folder,
// named by the wide paths the engine takes.

#include "tests/support/test_support.h"

#include <functional>
#include <string>

namespace tie_test {

class FixtureDir {
public:
    // Writes the bytes to a file of that name; answers its path.
    std::wstring write(const std::string& name, const std::string& bytes) const;
    std::wstring path(const std::string& name) const;

private:
    orbisk::test::TempDir m_dir;
};

// The message of what action throws (velm::exception or a derived type), or "" when it throws
// nothing.
std::string thrownMessage(const std::function<void()>& action);

} // namespace tie_test
