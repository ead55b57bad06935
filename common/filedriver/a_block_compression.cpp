/*
 * Picks the block codec from an option map; a missing or unknown type yields null, which callers
 * must test for.
 */
#include "common/filedriver/a_block_compression.h"

#include "common/filedriver/null_compression.h"
#include "common/filedriver/zlib_compression.h"

namespace filedriver {

ABlockCompression::~ABlockCompression() = default;

std::unique_ptr<ABlockCompression> createBlockCompression(const std::map<std::string, int>& options)
{
    const auto type = options.find("compressionType");
    if (type == options.end())
        return nullptr;
    switch (type->second) {
    case 0:
        return std::make_unique<NullCompression>();
    case 1: {
        const auto level = options.find("compressionLevel");
        // -1 is zlib's Z_DEFAULT_COMPRESSION; a level that is given is handed on as it stands.
        return std::make_unique<ZlibCompression>(level == options.end() ? -1 : level->second);
    }
    default:
        return nullptr;
    }
}

} // namespace filedriver
