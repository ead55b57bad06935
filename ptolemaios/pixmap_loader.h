#pragma once

// Pictures from PNG and ICO files, by path or held in memory. Constructing a loader performs the
// load into the target; the loader keeps nothing afterwards.
//
// A PNG may describe a strip of pictures in its text chunks: "WxHxC" gives the cell width, cell
// height and cell count (cells stacked from the top), "HotSpot" gives "x,y". A PNG pixel is
// opaque when its alpha is 128 or more. ICO files give their first entry to a picture and every
// entry to a set; entries of 1, 4 and 8 bits per pixel with their mask and entries stored as PNG
// are read, other depths give an empty picture.

#include "common/rovenna_export.h"
#include "common/filedriver/file_path.h"

namespace ptolemaios {

class Pixmap;
class PixmapSet;
class PixmapData;

enum PixmapFileType : int {
    pftDetect = 0,
    pftIco = 1,
    pftPng = 2,
};

class ROVENNA_EXPORT PixmapLoader {
public:
    // A file that does not exist leaves the target as it was.
    PixmapLoader(Pixmap& target, const filedriver::FilePath& path, PixmapFileType type);
    PixmapLoader(PixmapSet& target, const filedriver::FilePath& path, PixmapFileType type);
    // Data of an unknown kind leaves the target as it was.
    PixmapLoader(Pixmap& target, const unsigned char* data, int size, PixmapFileType type);
    PixmapLoader(PixmapSet& target, const unsigned char* data, int size, PixmapFileType type);

protected:
    // The given type, or the kind the data's first bytes show (pftDetect when neither).
    static PixmapFileType _type(const unsigned char* data, int size, PixmapFileType type);

private:
    template <class Target> static void loadFile(Target& target, const filedriver::FilePath& path, PixmapFileType type);
    template <class Target> static void load(Target& target, const unsigned char* data, int size, PixmapFileType type);
    static void loadPng(Pixmap& target, const unsigned char* data, int size);
    static void loadPng(PixmapSet& target, const unsigned char* data, int size);
    static void loadIco(Pixmap& target, const unsigned char* data, int size);
    static void loadIco(PixmapSet& target, const unsigned char* data, int size);
};

} // namespace ptolemaios
