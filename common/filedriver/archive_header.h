#pragma once

// The fixed header at the start of a packed archive: fifteen unsigned 32-bit little-endian
// integers, 60 bytes (see velm_archive.h for the whole format).

#include "common/basis_export.h"

#include <cstdint>

namespace filedriver {

class FileDriver;

struct BASIS_EXPORT ArchiveHeader {
    static constexpr std::uint32_t kMagic = 0x42000001;
    static constexpr std::uint32_t kVersion = 1;
    static constexpr unsigned kSize = 60;

    std::uint32_t magic = 0;
    std::uint32_t version = 0;
    std::uint32_t memberCount = 0;
    std::uint32_t compressionType = 0;
    std::uint32_t blockSize = 0;
    std::uint32_t largestBlock = 0; // the largest compressed block
    std::uint32_t blockCount = 0;
    std::uint32_t totalSize = 0;    // of all members together, uncompressed
    std::uint32_t propertyCount = 0;
    std::uint32_t sizesOffset = 0;
    std::uint32_t namesOffset = 0;
    std::uint32_t propertiesOffset = 0;
    std::uint32_t blockTableOffset = 0;
    std::uint32_t dataOffset = 0;
    std::uint32_t archiveSize = 0;

    // False when fewer than 60 bytes could be read.
    bool read(const FileDriver& file);
    void write(const FileDriver& file) const;
};

} // namespace filedriver
