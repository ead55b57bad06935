#pragma once

// A vehicle's history folder in a temporary folder, and the day file of a date in it.

#include "tests/support/test_support.h"
#include "vhl/vhl_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

class VhlDay : public testing::Test {
protected:
    // Every test starts with a shared buffer that holds no day.
    void SetUp() override { vhl::VhlFile::vhlDataBufferFree(); }
    void TearDown() override { vhl::VhlFile::vhlDataBufferFree(); }

    std::wstring folder() const { return (m_dir.path() / "VEH00001").wstring() + L"/"; }
    std::filesystem::path dayPath(const velm::Date& day = kDay) const
    {
        char name[16];
        std::snprintf(name, sizeof name, "%04u%02u%02u.vhl", day.year(), day.month(), day.day());
        return m_dir.path() / "VEH00001" / name;
    }
    void writeDay(const std::string& bytes, const velm::Date& day = kDay) const
    {
        std::filesystem::create_directories(m_dir.path() / "VEH00001");
        orbisk::test::writeFile(dayPath(day), bytes);
    }
    std::vector<std::string> folderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.path() / "VEH00001"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static inline const velm::Date kDay{2024, 5, 1};
    orbisk::test::TempDir m_dir;
};
