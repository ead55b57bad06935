#include "tests/support/test_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

// fontconfig keeps a few hundred bytes of its first configuration out of every reach (FcFini does
// not return them either); the program's runs under Xvfb suppress the same library.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace orbisk::test {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "orbisk-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

ScopedEnv::ScopedEnv(const std::string& name, const std::optional<std::string>& value) : m_name(name)
{
    if (const char* old = std::getenv(name.c_str()))
        m_previous = old;
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

ScopedEnv::~ScopedEnv()
{
    if (m_previous)
        ::setenv(m_name.c_str(), m_previous->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::optional<std::filesystem::path> sharedData(const std::string& relative)
{
    std::filesystem::path root;
    if (const char* env = std::getenv("ORBISK_SHARED_DATA"); env && *env)
        root = env;
    else
        root = ORBISK_SHARED_DATA_DIR;
    const std::filesystem::path path = root / relative;
    std::error_code error;
    if (std::filesystem::exists(path, error))
        return path;
    // The repository ships the sample map's extract (data/osm/monaco.osm.pbf): a clone without the
    // shared folder still runs the tests that read it.
    const std::filesystem::path own = std::filesystem::path(ORBISK_SOURCE_DIR) / "data" / relative;
    if (std::filesystem::is_regular_file(own, error))
        return own;
    return std::nullopt;
}

} // namespace orbisk::test
