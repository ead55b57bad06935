#pragma once

// Uncompressed Windows bitmap files, the diagnostic dumps of pictures and of the category layer.
// Layout, every field little-endian:
//   file header (14 bytes): "BM", file size (u32), two reserved u16 of 0, offset of the pixels (u32);
//   information header (40 bytes): its size 40, width and height (s32; the height is positive, so
//   the rows lie bottom-up), planes 1 (u16), bits per pixel (u16), compression 0, image size, two
//   resolutions 0, colours used (the palette's entries), important colours 0 (u32 each);
//   then the palette, 4 bytes per entry (blue, green, red, 0), and the rows, each padded with zero
//   bytes to a multiple of four.
//
// A dump is a diagnostic aid: a failure to write is logged and swallowed, never thrown.

#include "common/filedriver/file_path.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace ptolemaios {

// Fills the bytes of picture row y (0 is the top row); the rest of the buffer is zero padding.
using BmpRowFiller = std::function<void(int y, std::uint8_t* row)>;

// Writes the file; false when it could not be written (already logged).
bool writeBmpFile(const filedriver::FilePath& path, int width, int height, int bitsPerPixel,
                  const std::vector<std::uint32_t>& palette, const BmpRowFiller& fillRow);

} // namespace ptolemaios
