/*
 * Builds a fetch from a core's own virtual read and seek.
 */
#include "common/filedriver/a_file_core.h"

#include <algorithm>
#include <cstring>

namespace filedriver {

AFileCore::~AFileCore() = default;

const void* AFileCore::fetchByRead(unsigned bytes, unsigned char (&scratch)[kScratchSize])
{
    // Cleared first, so bytes a short read leaves out are zero.
    std::memset(scratch, 0, kScratchSize);
    const unsigned kept = std::min(bytes, kScratchSize);
    read(scratch, kept);
    if (bytes > kept)
        seek(static_cast<int>(bytes - kept), fsCurrent);
    return scratch;
}

} // namespace filedriver
