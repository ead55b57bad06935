#pragma once

// The sample atlas of Monaco, built once per test suite by the atlas builder from the shared
// extract (absent without the shared data: the tests then skip).

#include "tests/support/test_support.h"
#include "tools/atlas_builder/atlas_builder.h"

#include <gtest/gtest.h>

#include <memory>

namespace tracker_test {

template <class Base = ::testing::Test> class MonacoAtlas : public Base {
protected:
    static void SetUpTestSuite()
    {
        if (const auto extract = orbisk::test::sharedData("osm/monaco.osm.pbf")) {
            s_dir = std::make_unique<orbisk::test::TempDir>();
            s_report = std::make_unique<atlasgen::AtlasReport>(atlasgen::buildAtlas(*extract, s_dir->path()));
        }
    }
    static void TearDownTestSuite()
    {
        s_report.reset();
        s_dir.reset();
    }
    static inline std::unique_ptr<orbisk::test::TempDir> s_dir;
    static inline std::unique_ptr<atlasgen::AtlasReport> s_report;
};

} // namespace tracker_test
