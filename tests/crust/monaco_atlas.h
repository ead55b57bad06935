#pragma once

// The sample atlas of Monaco, built by the atlas builder from the shared OpenStreetMap extract
// once per test program into a temporary folder that lives as long as the program; null when the
// shared data is absent (the callers skip).

#include "tests/support/test_support.h"
#include "tools/atlas_builder/atlas_builder.h"

#include <memory>

namespace crust_test {

inline const atlasgen::AtlasReport* monacoAtlas()
{
    static orbisk::test::TempDir dir;
    static std::unique_ptr<atlasgen::AtlasReport> report;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (const auto extract = orbisk::test::sharedData("osm/monaco.osm.pbf"))
            report = std::make_unique<atlasgen::AtlasReport>(atlasgen::buildAtlas(*extract, dir.path()));
    }
    return report.get();
}

} // namespace crust_test
