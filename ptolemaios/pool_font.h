#pragma once

// The font pool: font files found in the font folders, faces (a file at a pixel size) handed out
// as small ids, and glyphs served from FreeType's cache so that drawing never reads a font file.
// A requested face that no file has falls back to the configured face (DejaVu Sans by default),
// so texts are drawn rather than dropped. A character that a face lacks is drawn with an installed
// face that has it (fontForCharacter), at the same size.

#include "common/rovenna_export.h"
#include "common/filedriver/file_path.h"

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H
#include FT_GLYPH_H

namespace ptolemaios {

// What text layout needs of one face. For no font only the first three are set.
struct FontFace {
    FTC_Manager manager = nullptr;
    FTC_CMapCache charmapCache = nullptr;
    FTC_ImageCache imageCache = nullptr;
    FTC_FaceID faceId = nullptr;
    int charmapIndex = 0;
    FT_Face face = nullptr;
    int size = 0;
    int yMin = 0;
    int yMax = 0;
    FT_Library library = nullptr;
};

// An anti-aliased glyph image: 8-bit coverage, rows width bytes apart, its top-left corner at
// (left, top) from the pen in FreeType's y-up placement.
struct GlyphBitmap {
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    std::vector<unsigned char> coverage;
};

// What a turned glyph's images depend on: the glyph at its place along the baseline, the turn, the
// outline radius, and the sub-pixel phase of the text's placement; for images rendered where they
// are drawn (inPlace), the placement itself.
struct TurnedKey {
    unsigned font = 0;
    unsigned index = 0;
    int pen = 0;
    int cos = 0;
    int sinNeg = 0;
    int outline = 0;
    int phaseX = 0;
    int phaseY = 0;
    bool inPlace = false;
    bool operator==(const TurnedKey&) const = default;
};

struct TurnedKeyHash {
    std::size_t operator()(const TurnedKey& key) const;
};

// A turned glyph's outline image (empty when not outlined) and its body image, and the lower
// left corner of its points' box where it was rendered.
struct TurnedGlyph {
    GlyphBitmap outline;
    GlyphBitmap body;
    long xMin = 0;
    long yMin = 0;
};

class ROVENNA_EXPORT PoolFont {
public:
    static constexpr unsigned kNoFont = 0xFFFFFFFFu;
    static constexpr int kInitialCacheBytes = 196608;

    PoolFont();
    PoolFont(const PoolFont&) = delete;
    PoolFont& operator=(const PoolFont&) = delete;
    virtual ~PoolFont();

    void addFontPath(const filedriver::FilePath& path);
    // An empty path removes every folder.
    void removeFontPath(const filedriver::FilePath& path);
    // Reads the font files of the folders again; earlier font ids are no longer answered.
    void poluteFonts();

    // Face used when a requested face is not among the font files.
    void setFallbackFace(const std::wstring& face) { m_fallbackFace = face; }
    const std::wstring& fallbackFace() const { return m_fallbackFace; }

    unsigned idFont(const wchar_t* face, const wchar_t* style, int size);
    std::wstring fontFace(unsigned id) const;
    std::wstring fontStyle(unsigned id) const;
    int fontSize(unsigned id) const;
    int fontYmin6b(unsigned id) const;
    int fontYmax6b(unsigned id) const;
    // The font that draws the character: the font itself when its face has it (or when no face
    // has it), else the same size of the installed face that has it. Faces found so are kept
    // until the folders are read again.
    unsigned fontForCharacter(unsigned id, unsigned character);
    int glyphWidth6b(unsigned id, unsigned character);
    // The kerning a text laid out with the font puts between the two characters (1/64 pixel).
    int kerning6b(unsigned id, unsigned left, unsigned right);
    FontFace currentFace(unsigned id);

    int availableFontFiles() const { return static_cast<int>(m_files.size()); }
    int usedFontCache() const;
    void resetFontCache(int bytes);

    // The glyph outline of a face (not hinted again on every use): FreeType's image cache answers
    // first use; later uses come from the pool's own table. Owned by the pool; null on failure.
    FT_Glyph glyph(const FontFace& face, FT_UInt index);
    // Counts the times the pool dropped its glyphs: outlines it gave out are valid while it stays.
    unsigned long glyphGeneration() const { return m_glyphGeneration; }

    // Rendered glyph images of upright text, by font, glyph and sub-pixel phase; painting the
    // same glyph again only blends. Bounded: the whole set is dropped when it grows too large.
    const GlyphBitmap* findBitmap(std::uint64_t key) const;
    const GlyphBitmap* keepBitmap(std::uint64_t key, GlyphBitmap&& bitmap);

    // Rendered images of turned or outlined glyphs, kept as the upright ones are. Entries stay
    // valid until trimTurned drops a set grown beyond its bound, so a text may hold several while
    // it paints.
    const TurnedGlyph* findTurned(const TurnedKey& key) const;
    const TurnedGlyph* keepTurned(const TurnedKey& key, TurnedGlyph&& images);
    void trimTurned();

    // How many times a font file has been opened by any pool (for measuring the cache).
    static long fontFileOpens();

private:
    struct FontFileCore {
        std::wstring face;
        std::wstring style;
        std::string path;
        int charmapIndex = 0;
        // The face within a collection file.
        int faceIndex = 0;
        // Found on the machine for characters the folders' faces lack, not in a font folder.
        bool installed = false;
    };
    struct FontFaceCore {
        // The names asked for, which differ from the file's when a fallback served them.
        std::wstring face;
        std::wstring style;
        int file = 0;
        int size = 0;
        int yMin = 0;
        int yMax = 0;
    };

    static FT_Error requestFace(FTC_FaceID faceId, FT_Library library, FT_Pointer data, FT_Face* face);
    void startCache();
    void stopCache();
    void dropRendered();
    const FontFaceCore* faceRecord(unsigned id) const;
    const FontFileCore* fileOf(unsigned id) const;
    int findFile(const std::wstring& face, const std::wstring& style) const;
    // A face of the file at the size (the names are those asked for); throws when FreeType
    // cannot size it.
    unsigned makeFace(int file, int size, const std::wstring& face, const std::wstring& style);
    bool fileHas(int file, unsigned character) const;
    // The file of a face that has the character, or -1.
    int fileWithCharacter(unsigned character);
    static FTC_FaceID faceIdOf(int file) { return reinterpret_cast<FTC_FaceID>(static_cast<std::uintptr_t>(file) + 1); }

    std::vector<filedriver::FilePath> m_paths;
    // Face ids given to the cache are file indexes, never addresses, so growing these lists
    // leaves every cached face valid.
    std::vector<FontFileCore> m_files;
    std::deque<FontFaceCore> m_faces;
    // Characters the folders' faces lack and the file that draws each (-1: none on the machine).
    std::unordered_map<unsigned, int> m_characterFiles;
    // Ids of faces dropped by a refill are never reused.
    unsigned m_faceBase = 0;
    std::wstring m_fallbackFace = L"DejaVu Sans";

    FT_Library m_library = nullptr;
    FTC_Manager m_manager = nullptr;
    FTC_CMapCache m_charmapCache = nullptr;
    FTC_ImageCache m_imageCache = nullptr;
    int m_cacheBytes = kInitialCacheBytes;
    std::unordered_map<std::uint64_t, GlyphBitmap> m_bitmaps;
    std::unordered_map<std::uint64_t, FT_Glyph> m_glyphs;
    std::size_t m_glyphBytes = 0;
    unsigned long m_glyphGeneration = 0;
    std::size_t m_bitmapBytes = 0;
    // Images moved by whole pixels, and apart, those rendered for one placement, which a moving
    // view leaves behind frame after frame: they are dropped on their own.
    struct TurnedSet {
        std::unordered_map<TurnedKey, TurnedGlyph, TurnedKeyHash> images;
        std::size_t bytes = 0;
        std::size_t budget = 0;
    };
    TurnedSet m_turned{{}, 0, 8u << 20};
    TurnedSet m_turnedInPlace{{}, 0, 1u << 20};
    // Advances and kernings as measured, by font and characters: labels measure their texts
    // again on every frame. A slot keeps the last measure that fell in it; all are dropped with
    // the rendered glyphs.
    struct Measure {
        bool used = false;
        unsigned id = 0;
        unsigned left = 0;
        unsigned right = 0;
        int value = 0;
    };
    static constexpr std::size_t kMeasureSlots = 4096;
    static Measure& measureSlot(std::vector<Measure>& table, unsigned id, unsigned left, unsigned right);
    std::vector<Measure> m_advances;
    std::vector<Measure> m_kernings;
};

} // namespace ptolemaios
