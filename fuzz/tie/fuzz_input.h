#pragma once

// The storage engine reads files by path: each fuzz input goes to an in-memory file of the
// process, rewritten for every input and opened by the engine through /proc/self/fd.

#include <cstddef>
#include <cstdint>
#include <string>

namespace orbisk::fuzz {

// Writes the bytes to the in-memory file of that name (made on first use) and answers its path.
std::wstring inputFile(const std::uint8_t* data, std::size_t size, const char* name = "input");

} // namespace orbisk::fuzz
