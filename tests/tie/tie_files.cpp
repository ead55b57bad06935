/*
 * Writes test files into the fixture's temporary folder and turns a thrown velm::exception into
 * its message; exceptions of unrelated types pass through thrownMessage to the caller.
 */
#include "tie_files.h"

#include "common/exception.h"
#include "common/log_file.h"

namespace tie_test {

std::wstring FixtureDir::write(const std::string& name, const std::string& bytes) const
{
    orbisk::test::writeFile(m_dir / name, bytes);
    return path(name);
}

std::wstring FixtureDir::path(const std::string& name) const { return (m_dir / name).wstring(); }

std::string thrownMessage(const std::function<void()>& action)
{
    try {
        action();
    } catch (const velm::exception& error) {
        return error.what();
    }
    return "";
}

} // namespace tie_test
