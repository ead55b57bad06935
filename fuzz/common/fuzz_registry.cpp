// The registry store is a text file a user edits by hand: any bytes must parse without harm.

#include "common/platform/registry.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    velm::platform::parseRegistryText(text, "SOFTWARE\\Velmora\\Set\\Orbisk 8", "Atlas", 4096);
    velm::platform::parseRegistryText(text, "", "", 16);
    return 0;
}
