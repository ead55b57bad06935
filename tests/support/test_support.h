#pragma once

// Small helpers shared by the test programs: temporary folders, environment variables for the
// length of a test, whole-file reads, and the folder of public sample data.

#include <filesystem>
#include <optional>
#include <string>

namespace orbisk::test {

// A fresh folder under the temporary folder, removed with everything in it at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Sets (or, with no value, removes) an environment variable and restores it at destruction.
class ScopedEnv {
public:
    ScopedEnv(const std::string& name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// A file or folder of the public sample data (the environment's ORBISK_SHARED_DATA, else the folder
// the build was configured with, by default ../shared/data beside the source tree), else the
// repository's own copy of that file in data/, or nothing when both lack it; tests then skip with
// GTEST_SKIP.
std::optional<std::filesystem::path> sharedData(const std::string& relative);

} // namespace orbisk::test

// Skips the current test unless the sample data exists; binds `var` to its path.
#define ORBISK_REQUIRE_SHARED_DATA(var, relative)                                  \
    const auto var##_found = ::orbisk::test::sharedData(relative);                 \
    if (!var##_found)                                                              \
        GTEST_SKIP() << "sample data not found: " << (relative);                   \
    const std::filesystem::path var = *var##_found
