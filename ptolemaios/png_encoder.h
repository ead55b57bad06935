#pragma once

// Pictures written as PNG files quickly, for pictures the program makes itself (report graphs):
// 8-bit RGB, or RGBA when the picture has an alpha channel (straight, not premultiplied, alpha),
// not interlaced. Every row gets the same filter (Up) instead of a choice per row, and the image
// data is compressed by its runs alone (deflate_runs.h): for report graphs about half as large again
// as Qt's PNG writer makes them, in less than a quarter of its time, and the pixels read back are the
// same.
//
// File layout: the 8-byte signature, IHDR (width, height, bit depth 8, colour type 2 or 6,
// compression 0, filter 0, interlace 0), pHYs when the picture knows its resolution, one IDAT with
// the whole zlib stream, IEND; each chunk is its length and type, its data and the CRC-32 of type
// and data, big-endian.

#include "common/rovenna_export.h"

class QImage;
class QString;

namespace ptolemaios {

// Writes the picture to the file; false when the picture is null or beyond a gigabyte of pixels, or
// the file cannot be written, which then keeps what it held before.
ROVENNA_EXPORT bool savePng(const QImage& image, const QString& fileName);
// The same file made new in one write, without the replacement's temporary file and its wait for
// the disk: for files a caller names in a folder of its own. False as above, or when the file
// exists already (which is then left as it was); a file that could not be written whole is removed.
ROVENNA_EXPORT bool writeNewPng(const QImage& image, const QString& fileName);

} // namespace ptolemaios
