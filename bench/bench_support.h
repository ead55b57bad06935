#pragma once

// The folder of public sample data that benchmarks read: $ORBISK_SHARED_DATA, else the folder
// the build was configured with.

#include <cstdlib>
#include <filesystem>

namespace orbisk::bench {

inline std::filesystem::path sharedData()
{
    const char* value = std::getenv("ORBISK_SHARED_DATA");
    return value && *value ? std::filesystem::path(value) : std::filesystem::path(ORBISK_SHARED_DATA_DEFAULT);
}

} // namespace orbisk::bench
