#pragma once

// Every routing file ends where its counts say. Our own writers add a seal after that end: the
// tag "SEAL" (0x4C414553, little-endian) and the CRC-32 of every byte before the seal. A file
// whose last 8 bytes begin with the tag is sealed and must end with its content there, its CRC
// matching; any other file must end exactly with its content (the file of a writer that seals
// nothing). So a cut, a grown file or any flipped bit of a sealed file is caught when it is
// loaded, before a search reads a record of it; only a cut exactly at the seal leaves a whole
// file of the other kind, which the routing provider catches: one writer makes all the files of a
// map, so beside a sealed one a file without its seal was cut.

#include <cstdint>
#include <string>

namespace filedriver {
class FileDriver;
}

namespace routing::file_seal {

constexpr std::uint32_t kTag = 0x4C414553;
constexpr unsigned kSize = 8;

// The content with its seal appended.
std::string sealed(std::string content);

// Whether the file at the path ends in a seal's tag (false for a missing or short file).
bool endsInSeal(const std::wstring& path);

// Whether the open file holds `contentLength` bytes and nothing more, or those and their seal.
// Otherwise logs a warning naming the file and what is wrong, and gives false. The file's read
// position is left anywhere.
bool whole(const filedriver::FileDriver& file, std::uint64_t contentLength, const std::wstring& path);

} // namespace routing::file_seal
