#pragma once

#include "common/log_file.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>

// Points g_log at a fresh file for one test and reads back what was written.
class LogCapture {
public:
    LogCapture() : m_path(m_dir / "log.txt") { EXPECT_TRUE(g_log.initFile(m_path.wstring().c_str())); }
    ~LogCapture() { g_log.initFile(L"/dev/null"); }

    std::string text() const { return orbisk::test::readFile(m_path); }
    const std::filesystem::path& path() const { return m_path; }

private:
    orbisk::test::TempDir m_dir;
    std::filesystem::path m_path;
};
