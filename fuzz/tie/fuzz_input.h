#pragma once

// The storage engine reads files by path: each fuzz input goes to an in-memory file of the
// process, rewritten for every input and opened by the engine through /proc/self/fd, or, where
// the engine needs a file of its own name in a folder, to a file in a scratch folder.

#include <cstddef>
#include <cstdint>
#include <string>

namespace orbisk::fuzz {

// Writes the bytes to the in-memory file of that name (made on first use) and answers its path.
std::wstring inputFile(const std::uint8_t* data, std::size_t size, const char* name = "input");

// A folder of the process's own under the temporary folder, made on first use; ends in "/".
const std::string& scratchFolder(const char* prefix);
// Replaces the file at path by the bytes.
void writeInput(const std::string& path, const std::uint8_t* data, std::size_t size);

} // namespace orbisk::fuzz
