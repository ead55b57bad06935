#pragma once

// Pools that turn names in style definitions into small ids: pictures by file and tint (decoded
// on first use, kept under a byte budget by least-recently-used eviction), fill and line
// patterns; and the drawing order of a view's layers.

#include "common/rovenna_export.h"
#include "common/colour.h"
#include "common/filedriver/file_path.h"
#include "ptolemaios/embosser.h"
#include "ptolemaios/pixmap.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace ptolemaios {

class Accessor;

class ROVENNA_EXPORT PoolPicture {
public:
    static constexpr int kInitialLimit = 1048576;
    // The recently-used chain links are 16-bit: entries beyond this are refused.
    static constexpr int kMaxEntries = 32768;

    void setPicturePath(const wchar_t* folder) { m_folder = folder ? folder : L""; }
    const std::wstring& picturePath() const { return m_folder; }

    // A bare file name is looked up in the archive "poi.mca" of the picture folder. Answers
    // entry 0's id when the pool is full.
    unsigned idPicture(const wchar_t* file, const velm::Colour& tint);
    const PixmapData& picturePixmap(unsigned id);
    // Draws the picture as PixmapData::copyTo at a size does; the picture keeps its last few
    // scaled forms, so icons drawn again at a size are only blended.
    void drawPicture(unsigned id, PixmapData& target, const TmPoint<int>& point, int opacity, const TmSize<int>& size);
    std::wstring pictureFile(unsigned id) const;
    int numPictures() const { return static_cast<int>(m_entries.size()); }
    int usedPictureCache() const { return m_used; }
    void resetPictureCache(int bytes) { m_limit = bytes; }

private:
    struct Entry {
        velm::Colour tint;
        filedriver::FilePath path;
        short newer = -1;
        short older = -1;
        std::unique_ptr<Pixmap> picture;
        std::vector<ScaledPicture> scaled;
    };
    void unlink(int index);

    std::vector<Entry> m_entries;
    std::wstring m_folder;
    short m_head = -1;
    short m_tail = -1;
    int m_used = 0;
    int m_limit = kInitialLimit;
};

// Fill style values as style texts name them ("" 0, "solid" 1, "null" 2 ... "dot" 13).
enum FillStyle : unsigned {
    fsNone,
    fsSolid,
    fsNull,
    fsHorizontal,
    fsVertical,
    fsFdiagonal,
    fsBdiagonal,
    fsCross,
    fsDiagcross,
    fs75percent,
    fs50percent,
    fs25percent,
    fsPepito,
    fsDot
};

class ROVENNA_EXPORT PoolPattern {
public:
    PoolPattern();
    unsigned idPattern(const wchar_t* text);
    unsigned idPattern(FillStyle style) const;
    const Embosser& embosser(unsigned id) const;
    // The built-in name of a built-in pattern ("solid", "dot" ...), else the pattern's text.
    std::wstring patternName(unsigned id) const;
    int numPatterns() const { return static_cast<int>(m_patterns.size()); }

private:
    std::vector<std::unique_ptr<Embosser>> m_patterns;
};

class ROVENNA_EXPORT PoolAccessor {
public:
    // After every accessor whose id has an equal or lower low byte.
    void registerAccessor(const Accessor& accessor);
    void unregisterAccessor(const Accessor& accessor);
    Accessor* findAccessor(const std::string& name) const;
    std::string orderList() const;
    // Names not given keep their place relative to their predecessor; unknown names are skipped.
    void setOrderList(const std::string& order);
    int animatedCount() const { return m_animated; }
    // The accessors in drawing order.
    const std::list<Accessor*>& accessors() const { return m_accessors; }

private:
    std::list<Accessor*> m_accessors;
    int m_animated = 0;
};

} // namespace ptolemaios
