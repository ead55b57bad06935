/*
 * Converts the archive header between struct and bytes. Reading and writing walk the same field
 * list, so they share one order.
 */
#include "common/filedriver/archive_header.h"

#include "common/byte_order.h"
#include "common/filedriver/file_driver.h"

#include <array>

namespace filedriver {

namespace {

// The fields in the order of the file.
template <class Header>
auto fieldsOf(Header& h)
{
    // The list must match kSize: 15 fields of 4 bytes make 60. In write, Header is deduced as
    // const and the pointers are to const.
    return std::array{&h.magic,       &h.version,       &h.memberCount,   &h.compressionType,  &h.blockSize,
                      &h.largestBlock, &h.blockCount,    &h.totalSize,     &h.propertyCount,    &h.sizesOffset,
                      &h.namesOffset,  &h.propertiesOffset, &h.blockTableOffset, &h.dataOffset, &h.archiveSize};
}

} // namespace

bool ArchiveHeader::read(const FileDriver& file)
{
    unsigned char bytes[kSize];
    // A short read returns before any field is touched.
    if (file.read(bytes, kSize) != kSize)
        return false;
    const unsigned char* at = bytes;
    for (std::uint32_t* field : fieldsOf(*this)) {
        *field = velm::byteorder::u32(at);
        at += 4;
    }
    return true;
}

void ArchiveHeader::write(const FileDriver& file) const
{
    for (const std::uint32_t* field : fieldsOf(*this))
        file.writeUint(*field);
}

} // namespace filedriver
