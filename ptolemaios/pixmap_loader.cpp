#include "ptolemaios/pixmap_loader.h"
#include "common/byte_order.h"

#include "common/filedriver/file_driver.h"
#include "common/filedriver/file_op.h"
#include "common/log_file.h"
#include "common/number.h"
#include "common/tokenizer.h"
#include "ptolemaios/pixmap.h"
#include "ptolemaios/pixmap_set.h"
#include "ptolemaios/png_decoder.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace ptolemaios {

namespace {

const unsigned char kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

std::uint16_t readLe16(const unsigned char* p) { return static_cast<std::uint16_t>(velm::byteorder::get(p, 2)); }

std::uint32_t readLe32(const unsigned char* p) { return static_cast<std::uint32_t>(velm::byteorder::get(p, 4)); }

// The whole file, or nothing when it does not exist.
bool readWhole(const filedriver::FilePath& path, std::vector<unsigned char>& bytes)
{
    if (!filedriver::FileOp::isAccessAllowed(path, false))
        return false;
    filedriver::FileDriver file(path, filedriver::fmReadBuffered);
    const int length = file.length();
    bytes.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    if (!bytes.empty())
        bytes.resize(file.read(bytes.data(), static_cast<unsigned>(bytes.size())));
    return true;
}

// ---------------------------------------------------------------------------------------------
// PNG

// A decoded PNG with the picture geometry its text chunks give.
struct PngPictures {
    std::vector<unsigned char> rgba;
    int width = 0;
    int height = 0;
    int count = 1;
    TmPoint<int> hotSpot{0, 0};
    // Within int: the decoder refuses images of more than 2^26 pixels.
    int imageWidth = 0;
    int imageHeight = 0;

    // False after logging the decoder's failure.
    bool decode(const unsigned char* data, int size)
    {
        PngDecoder decoder;
        decoder.decode(rgba, data, size > 0 ? static_cast<std::size_t>(size) : 0);
        if (decoder.hasError()) {
            g_log.warning(false, L"PNG loading generated error : %d", decoder.error());
            return false;
        }
        const PngInfo& info = decoder.info();
        imageWidth = static_cast<int>(info.width);
        imageHeight = static_cast<int>(info.height);
        bool cellsSet = false;
        bool hotSpotSet = false;
        for (std::size_t i = 0; i < info.textKeys.size(); ++i) {
            const std::string& key = info.textKeys[i];
            if (key == "WxHxC") {
                const velm::Tokenizer tokens(info.textValues[i], "x", true);
                if (tokens.size() == 3) {
                    width = velm::Number::toInt(tokens[0]);
                    height = velm::Number::toInt(tokens[1]);
                    count = velm::Number::toInt(tokens[2]);
                    cellsSet = true;
                }
            } else if (key == "HotSpot") {
                const velm::Tokenizer tokens(info.textValues[i], ",", true);
                if (tokens.size() == 2) {
                    hotSpot = TmPoint<int>(velm::Number::toInt(tokens[0]), velm::Number::toInt(tokens[1]));
                    hotSpotSet = true;
                }
            }
        }
        if (!cellsSet) {
            width = imageWidth;
            height = imageHeight;
            count = 1;
        }
        if (!hotSpotSet)
            hotSpot = TmPoint<int>(width / 2, height / 2);
        return true;
    }

    // Whether `cells` pictures of the cell size lie within the decoded pixels.
    bool holds(int cells) const
    {
        if (width < 0 || height < 0 || cells < 0)
            return false;
        return std::uint64_t(width) * std::uint64_t(height) * std::uint64_t(cells) * 4 <= rgba.size();
    }

    // Cell k into the picture, which already has the cell size.
    void fill(PixmapData& picture, int k) const
    {
        const std::size_t pixels = std::size_t(width) * std::size_t(height);
        const unsigned char* from = rgba.data() + pixels * std::size_t(k) * 4;
        velm::Colour* to = picture.pixels();
        for (std::size_t i = 0; i < pixels; ++i, from += 4)
            to[i] = from[3] >= 128 ? velm::Colour(from[0], from[1], from[2]) : velm::Colour();
    }
};

// ---------------------------------------------------------------------------------------------
// ICO

struct IcoEntry {
    int width;
    int height;
    std::uint32_t offset;
};

// The directory, or false when it is not an icon directory or is cut short.
bool readDirectory(const unsigned char* data, int size, std::vector<IcoEntry>& entries)
{
    if (!data || size < 6 || readLe16(data + 2) != 1)
        return false;
    const int count = readLe16(data + 4);
    if (6 + std::int64_t(count) * 16 > size)
        return false;
    for (int i = 0; i < count; ++i) {
        const unsigned char* entry = data + 6 + i * 16;
        entries.push_back({entry[0], entry[1], readLe32(entry + 12)});
    }
    return true;
}

int bmpRowBytes(int width, int bitsPerPixel)
{
    if (width <= 0)
        return 0;
    const int perWord = 32 / bitsPerPixel;
    return (width - 1) / perWord * 4 + 4;
}

// A bitmap entry into the picture, which already has the entry's size; false when the entry is
// not supported or its data is not all there.
bool decodeBitmap(PixmapData& picture, const unsigned char* data, int size, std::uint32_t offset)
{
    const std::uint64_t header = offset;
    if (header + 40 > std::uint64_t(size))
        return false;
    const unsigned char* info = data + header;
    const int bitsPerPixel = readLe16(info + 14);
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8)
        return false;
    const std::uint32_t maxColours = 1u << bitsPerPixel;
    std::uint32_t colours = readLe32(info + 32);
    if (colours == 0)
        colours = maxColours;
    if (colours > maxColours)
        return false;

    const int width = picture.width();
    const int height = picture.height();
    const std::uint64_t paletteStart = header + 40;
    const std::uint64_t bitmapStart = paletteStart + std::uint64_t(colours) * 4;
    const int colourRow = bmpRowBytes(width, bitsPerPixel);
    const int maskRow = bmpRowBytes(width, 1);
    const std::uint64_t maskStart = bitmapStart + std::uint64_t(colourRow) * std::uint64_t(height);
    if (maskStart + std::uint64_t(maskRow) * std::uint64_t(height) > std::uint64_t(size))
        return false;

    velm::Colour palette[256];
    for (std::uint32_t i = 0; i < colours; ++i)
        palette[i] = readLe32(data + paletteStart + i * 4);

    const unsigned mask = maxColours - 1;
    for (int y = 0; y < height; ++y) {
        // Stored from the bottom row up.
        const unsigned char* row = data + bitmapStart + std::uint64_t(height - 1 - y) * colourRow;
        const unsigned char* maskBits = data + maskStart + std::uint64_t(height - 1 - y) * maskRow;
        for (int x = 0; x < width; ++x) {
            const int bit = x * bitsPerPixel;
            const unsigned index = (row[bit >> 3] >> (8 - bitsPerPixel - (bit & 7))) & mask;
            if (index >= colours)
                return false;
            const bool transparent = (maskBits[x >> 3] >> (7 - (x & 7))) & 1;
            picture.pixel(x, y) = transparent ? velm::Colour() : palette[index];
        }
    }
    return true;
}

bool isPngAt(const unsigned char* data, int size, std::uint32_t offset)
{
    return std::uint64_t(offset) + 8 <= std::uint64_t(size) && std::memcmp(data + offset, kPngSignature, 8) == 0;
}

// The PNG an entry holds, as one picture of the PNG's own size; false when it does not decode.
bool decodeIcoPng(PngPictures& png, const unsigned char* data, int size, std::uint32_t offset)
{
    if (!png.decode(data + offset, size - static_cast<int>(offset)))
        return false;
    png.width = png.imageWidth;
    png.height = png.imageHeight;
    png.count = 1;
    return png.holds(1);
}

} // namespace

PixmapLoader::PixmapLoader(Pixmap& target, const filedriver::FilePath& path, PixmapFileType type)
{
    loadFile(target, path, type);
}

PixmapLoader::PixmapLoader(PixmapSet& target, const filedriver::FilePath& path, PixmapFileType type)
{
    loadFile(target, path, type);
}

PixmapLoader::PixmapLoader(Pixmap& target, const unsigned char* data, int size, PixmapFileType type)
{
    load(target, data, size, type);
}

PixmapLoader::PixmapLoader(PixmapSet& target, const unsigned char* data, int size, PixmapFileType type)
{
    load(target, data, size, type);
}

template <class Target>
void PixmapLoader::loadFile(Target& target, const filedriver::FilePath& path, PixmapFileType type)
{
    std::vector<unsigned char> bytes;
    if (!readWhole(path, bytes))
        return;
    const int size = static_cast<int>(bytes.size());
    // A damaged signature (a copy made in text mode, say) is a refused picture like any other.
    if (_type(bytes.data(), size, type) == pftDetect) {
        g_log.warning(false,
                      L"PixmapLoader: '%ls' starts with neither the PNG signature nor an ICO header; it is not loaded",
                      path.c_str());
        return;
    }
    load(target, bytes.data(), size, type);
}

template <class Target>
void PixmapLoader::load(Target& target, const unsigned char* data, int size, PixmapFileType type)
{
    switch (_type(data, size, type)) {
    case pftIco:
        loadIco(target, data, size);
        break;
    case pftPng:
        loadPng(target, data, size);
        break;
    default:
        break;
    }
}

PixmapFileType PixmapLoader::_type(const unsigned char* data, int size, PixmapFileType type)
{
    if (type != pftDetect)
        return type;
    if (!data)
        return pftDetect;
    if (size >= 8 && std::memcmp(data, kPngSignature, 8) == 0)
        return pftPng;
    if (size >= 4 && readLe16(data + 2) == 1)
        return pftIco;
    return pftDetect;
}

void PixmapLoader::loadPng(Pixmap& target, const unsigned char* data, int size)
{
    PngPictures png;
    if (!png.decode(data, size) || !png.holds(1)) {
        target.null();
        return;
    }
    target.init(TmSize<int>(png.width, png.height));
    target.setHotSpot(png.hotSpot);
    if (!target.isNull())
        png.fill(target, 0);
}

void PixmapLoader::loadPng(PixmapSet& target, const unsigned char* data, int size)
{
    PngPictures png;
    if (!png.decode(data, size) || png.count <= 0 || !png.holds(png.count))
        return;
    for (int k = 0; k < png.count; ++k) {
        const int index = target.append(TmSize<int>(png.width, png.height), png.hotSpot);
        PixmapData* picture = target.edit(index);
        if (picture && !picture->isNull())
            png.fill(*picture, k);
    }
}

void PixmapLoader::loadIco(Pixmap& target, const unsigned char* data, int size)
{
    std::vector<IcoEntry> entries;
    if (!readDirectory(data, size, entries) || entries.empty()) {
        target.null();
        return;
    }
    const IcoEntry& entry = entries.front();
    if (isPngAt(data, size, entry.offset)) {
        PngPictures png;
        if (!decodeIcoPng(png, data, size, entry.offset)) {
            target.null();
            return;
        }
        target.init(TmSize<int>(png.width, png.height));
        target.setHotSpot(TmPoint<int>(png.width / 2, png.height / 2));
        if (!target.isNull())
            png.fill(target, 0);
        return;
    }
    target.init(TmSize<int>(entry.width, entry.height));
    target.setHotSpot(TmPoint<int>(entry.width / 2, entry.height / 2));
    if (!target.isNull() && !decodeBitmap(target, data, size, entry.offset))
        target.null();
}

void PixmapLoader::loadIco(PixmapSet& target, const unsigned char* data, int size)
{
    std::vector<IcoEntry> entries;
    if (!readDirectory(data, size, entries))
        return;
    for (const IcoEntry& entry : entries) {
        const int index =
            target.append(TmSize<int>(entry.width, entry.height), TmPoint<int>(entry.width / 2, entry.height / 2));
        bool decoded = false;
        if (isPngAt(data, size, entry.offset)) {
            PngPictures png;
            if (decodeIcoPng(png, data, size, entry.offset)) {
                target.reset(index, TmSize<int>(png.width, png.height), TmPoint<int>(png.width / 2, png.height / 2));
                PixmapData* picture = target.edit(index);
                if (picture && !picture->isNull())
                    png.fill(*picture, 0);
                decoded = true;
            }
        } else {
            PixmapData* picture = target.edit(index);
            decoded = picture && (picture->isNull() || decodeBitmap(*picture, data, size, entry.offset));
        }
        if (!decoded)
            target.reset(index, TmSize<int>(0, 0), TmPoint<int>(0, 0));
    }
}

} // namespace ptolemaios
