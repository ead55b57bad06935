/*
 * Writes a bitmap file from rows that the caller supplies one at a time, so the whole picture
 * never has to lie in memory here. The headers come first, with sizes computed in advance, then
 * the palette, then the rows from the bottom up.
 */
#include "ptolemaios/bmp_file.h"

#include "common/exception.h"
#include "common/filedriver/file_driver.h"
#include "common/log_file.h"

#include <algorithm>

namespace ptolemaios {

namespace {

void writeHeaders(const filedriver::FileDriver& file, int width, int height, int bitsPerPixel, std::uint32_t rowBytes,
                  std::uint32_t paletteEntries)
{
    constexpr std::uint32_t kHeaders = 14 + 40;
    // A palette of 256 entries puts the pixels at 54 + 1024 = 1078.
    const std::uint32_t offset = kHeaders + 4 * paletteEntries;
    const std::uint32_t image = rowBytes * static_cast<std::uint32_t>(height);
    file.writeUshort(0x4D42);
    file.writeUint(offset + image);
    file.writeUshort(0);
    file.writeUshort(0);
    file.writeUint(offset);
    file.writeUint(40);
    file.writeSint(width);
    file.writeSint(height);
    file.writeUshort(1);
    file.writeUshort(static_cast<std::uint16_t>(bitsPerPixel));
    file.writeUint(0);
    file.writeUint(image);
    file.writeUint(0);
    file.writeUint(0);
    file.writeUint(paletteEntries);
    file.writeUint(0);
}

} // namespace

bool writeBmpFile(const filedriver::FilePath& path, int width, int height, int bitsPerPixel,
                  const std::vector<std::uint32_t>& palette, const BmpRowFiller& fillRow)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Five pixels of 24 bits take 15 bytes and are padded to 16.
    const std::uint32_t rowBytes =
        (static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(bitsPerPixel) / 8 + 3) / 4 * 4;
    try {
        filedriver::FileDriver file(path, filedriver::fmWriteBuffered);
        writeHeaders(file, width, height, bitsPerPixel, rowBytes, static_cast<std::uint32_t>(palette.size()));
        for (std::uint32_t entry : palette)
            file.writeUint(entry);
        std::vector<std::uint8_t> row(rowBytes);
        for (int y = height - 1; y >= 0; --y) {
            // The buffer is shared by all rows, so without this the bytes a filler leaves alone
            // would repeat the row before.
            std::fill(row.begin(), row.end(), 0);
            fillRow(y, row.data());
            file.write(row.data(), rowBytes);
        }
        // Buffered data may reach the disk only at closing, so a failure can first show here.
        if (!file.close()) {
            g_log.error(false, L"Cannot write the bitmap '%ls'", path.c_str());
            return false;
        }
    } catch (const velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        return false;
    }
    return true;
}

} // namespace ptolemaios
