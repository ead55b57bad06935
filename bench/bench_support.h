#pragma once

// The folder of public sample data that benchmarks read: $ORBISK_SHARED_DATA, else the folder
// the build was configured with.

#include "common/unicode.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace orbisk::bench {

inline std::filesystem::path sharedData()
{
    const char* value = std::getenv("ORBISK_SHARED_DATA");
    return value && *value ? std::filesystem::path(value) : std::filesystem::path(ORBISK_SHARED_DATA_DEFAULT);
}

// A fresh folder under /tmp, removed with what it holds at destruction.
struct TempFolder {
    TempFolder()
    {
        std::string name = "/tmp/orbisk-bench-XXXXXX";
        if (!::mkdtemp(name.data()))
            std::abort();
        path = name;
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // The folder as the system's paths give it, with a trailing separator.
    std::wstring wide() const { return velm::unicode::fromUtf8(path.string() + "/"); }
    std::filesystem::path path;
};

} // namespace orbisk::bench
