/*
 * Turns requests for a face, style and size into numeric font ids, and answers measurements and
 * glyph lookups for those ids through FreeType's cache. Folders are collected first, poluteFonts
 * reads the font files in them, and idFont then resolves names to a file and records a face. From
 * an id, currentFace gathers the FreeType handles that glyph and the measuring methods work with.
 * File indexes tie the parts together: cached faces, glyph keys and the character table refer to
 * positions in m_files, so they have to be emptied whenever that list is rebuilt. Glyphs, bitmaps
 * and measures are kept here as well, and dropRendered empties them all together.
 */
#include "ptolemaios/pool_font.h"

#include "common/exception.h"
#include "common/filedriver/file_op.h"
#include "common/log_file.h"
#include "common/platform/font_lookup.h"
#include "common/platform/native_path.h"
#include "common/transcoder.h"
#include "ptolemaios/properties.h"

#include <algorithm>
#include <atomic>
#include <climits>

namespace ptolemaios {

namespace {

// One count for the whole process, shared by every pool, hence atomic. It covers the opens
// requested by FreeType's cache, not the direct ones made while scanning folders or looking for a
// character.
std::atomic<long> g_fontFileOpens{0};

// Load flag that forbids embedded bitmaps: glyphs are always drawn from outlines.
constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_BITMAP;

// FreeType reads 0 as its small defaults (two faces, four sizes), which a map with a few text
// sizes outgrows at once; the byte limit is what bounds the cache.
constexpr FT_UInt kMaxFaces = 64;
constexpr FT_UInt kMaxSizes = 256;

// Accepts outline faces whose active charmap is Unicode, since characters are looked up by their
// Unicode number. The charmap pointer is tested before its encoding because a face may have none.
// A face that also carries a symbol charmap is refused.
bool takesFace(FT_Face face)
{
    if (!FT_IS_SCALABLE(face) || !face->charmap || face->charmap->encoding != FT_ENCODING_UNICODE)
        return false;
    for (int i = 0; i < face->num_charmaps; ++i)
        if (face->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL)
            return false;
    return true;
}

} // namespace

long PoolFont::fontFileOpens()
{
    return g_fontFileOpens.load();
}

// When FreeType can't start, the pool still exists with a null library: no files are loaded, no
// cache is made, and requests for a font end in kNoFont.
PoolFont::PoolFont()
{
    if (FT_Init_FreeType(&m_library) != 0) {
        m_library = nullptr;
        g_log.warning(false, L"Can't initialise FreeType library");
        return;
    }
    startCache();
}

PoolFont::~PoolFont()
{
    // The order matters: the kept glyphs and the cache manager were both made from the library, so
    // they must be released while it still exists.
    dropRendered();
    stopCache();
    if (m_library)
        FT_Done_FreeType(m_library);
}

// Called back by FreeType's cache manager when it needs a face it does not hold. The data pointer
// is the pool given to FTC_Manager_New, so the pool must stay at the same address while the
// manager lives.
FT_Error PoolFont::requestFace(FTC_FaceID faceId, FT_Library library, FT_Pointer data, FT_Face* face)
{
    const auto* pool = static_cast<const PoolFont*>(data);
    // Face ids are file indexes plus one. An id of 0 wraps round to the largest value here and
    // fails the range check below.
    const auto index = reinterpret_cast<std::uintptr_t>(faceId) - 1;
    if (index >= pool->m_files.size())
        return FT_Err_Invalid_Handle;
    // Counted before the attempt, so failed opens are included.
    ++g_fontFileOpens;
    return FT_New_Face(library, pool->m_files[index].path.c_str(), pool->m_files[index].faceIndex, face);
}

// Needs any earlier manager to be stopped first, as m_manager is overwritten. Each part that fails
// stays null, and the lookups test for that: without the image cache, for example, characters can
// still be mapped but no new glyphs are made.
void PoolFont::startCache()
{
    if (!m_library)
        return;
    if (FTC_Manager_New(m_library, kMaxFaces, kMaxSizes, static_cast<FT_ULong>(m_cacheBytes), &PoolFont::requestFace,
                        this, &m_manager) != 0) {
        m_manager = nullptr;
        g_log.warning(false, L"Can't initialize FreeType cache manager");
        return;
    }
    if (FTC_CMapCache_New(m_manager, &m_charmapCache) != 0) {
        m_charmapCache = nullptr;
        g_log.warning(false, L"Can't initialize FreeType charmap cache");
    }
    if (FTC_ImageCache_New(m_manager, &m_imageCache) != 0) {
        m_imageCache = nullptr;
        g_log.warning(false, L"Can't initialize FreeType glyph image cache");
    }
}

void PoolFont::stopCache()
{
    // Ending the manager also destroys the charmap and image caches registered with it, so their
    // pointers are only cleared, not released one by one.
    if (m_manager)
        FTC_Manager_Done(m_manager);
    m_manager = nullptr;
    m_charmapCache = nullptr;
    m_imageCache = nullptr;
}

// A path that fails the access check is left out silently. Adding a path loads nothing; its files
// are read at the next poluteFonts.
void PoolFont::addFontPath(const filedriver::FilePath& path)
{
    if (filedriver::FileOp::isAccessAllowed(path, true))
        m_paths.push_back(path);
}

// An empty path removes all folders, any other just its first match, so a folder added twice stays
// once. Faces already loaded from it remain until poluteFonts runs again.
void PoolFont::removeFontPath(const filedriver::FilePath& path)
{
    if (path.empty()) {
        m_paths.clear();
        return;
    }
    for (auto it = m_paths.begin(); it != m_paths.end(); ++it)
        if (*it == path) {
            m_paths.erase(it);
            return;
        }
}

// Invalidates the glyph, bitmap and turned image pointers handed out so far, and references into
// the measure tables. Faces and files stay, so font ids keep their meaning.
void PoolFont::dropRendered()
{
    m_bitmaps.clear();
    m_bitmapBytes = 0;
    for (TurnedSet* set : {&m_turned, &m_turnedInPlace}) {
        set->images.clear();
        set->bytes = 0;
    }
    // These glyphs are the pool's own copies, so they must be freed before the map forgets them.
    for (auto& [key, glyph] : m_glyphs)
        FT_Done_Glyph(glyph);
    m_glyphs.clear();
    // Changes each time the glyph pointers handed out earlier die, so a holder can compare it with
    // the value it saw before.
    ++m_glyphGeneration;
    m_glyphBytes = 0;
    m_advances.clear();
    m_kernings.clear();
}

// Each key has exactly one slot, and a new measure overwrites whatever is there. The slot may
// therefore belong to another key, and callers must compare the stored id and characters before
// using its value. The reference is good only until dropRendered empties the table.
PoolFont::Measure& PoolFont::measureSlot(std::vector<Measure>& table, unsigned id, unsigned left, unsigned right)
{
    if (table.empty())
        table.resize(kMeasureSlots);
    // The fields may overlap for large values, which costs only a shared slot, as callers check
    // the full key. Multiplying spreads the differences to the high bits, so the top 12 bits
    // choose the slot.
    const std::uint64_t mixed =
        ((static_cast<std::uint64_t>(id) << 42) ^ (static_cast<std::uint64_t>(left) << 21) ^ right) *
        0x9E3779B97F4A7C15ULL;
    return table[static_cast<std::size_t>(mixed >> 52) % kMeasureSlots];
}

// Returns a glyph owned by the pool, which callers must not free, or null when it can't be loaded.
// A call for a glyph not yet kept can trigger dropRendered, so glyphs and measure references
// obtained earlier may be gone afterwards.
FT_Glyph PoolFont::glyph(const FontFace& face, FT_UInt index)
{
    constexpr std::size_t kMaxGlyphs = 8192;
    // Face id in the top 16 bits, size in the next 16, glyph index in the low 32: face id 2, size
    // 10 and index 65 give 0x0002000A00000041.
    const std::uint64_t key = (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(face.faceId)) << 48) |
                              (static_cast<std::uint64_t>(face.size & 0xFFFF) << 32) | index;
    if (const auto found = m_glyphs.find(key); found != m_glyphs.end())
        return found->second;
    if (!face.imageCache)
        return nullptr;
    FTC_ImageTypeRec type{};
    type.face_id = face.faceId;
    type.width = static_cast<FT_UInt>(face.size);
    type.height = static_cast<FT_UInt>(face.size);
    type.flags = kLoadFlags;
    FT_Glyph cached = nullptr;
    FT_Glyph own = nullptr;
    // No cache node is held, so FreeType may discard its glyph at a later lookup. The copy is what
    // makes it last.
    if (FTC_ImageCache_Lookup(face.imageCache, &type, index, &cached, nullptr) != 0 || !cached ||
        FT_Glyph_Copy(cached, &own) != 0)
        return nullptr;
    // The new copy is not in the map yet, so it survives the clearing and becomes the first glyph
    // of the new set.
    if (m_glyphs.size() >= kMaxGlyphs)
        dropRendered();
    m_glyphs.emplace(key, own);
    // An estimate of the outline's memory: each point takes a vector and a one-byte tag, each
    // contour a short. Other glyph formats are not counted.
    if (own->format == FT_GLYPH_FORMAT_OUTLINE) {
        const FT_Outline& outline = reinterpret_cast<FT_OutlineGlyph>(own)->outline;
        m_glyphBytes += sizeof(FT_OutlineGlyphRec) +
                        static_cast<std::size_t>(outline.n_points) * (sizeof(FT_Vector) + 1) +
                        static_cast<std::size_t>(outline.n_contours) * sizeof(short);
    }
    return own;
}

const GlyphBitmap* PoolFont::findBitmap(std::uint64_t key) const
{
    const auto found = m_bitmaps.find(key);
    return found == m_bitmaps.end() ? nullptr : &found->second;
}

// The budget is checked before the new bitmap is added, so the total can pass 4 MiB by one bitmap
// and the one returned is not cleared by its own call. A clearing invalidates all bitmap pointers
// returned earlier.
const GlyphBitmap* PoolFont::keepBitmap(std::uint64_t key, GlyphBitmap&& bitmap)
{
    constexpr std::size_t kBitmapBudget = 4u << 20;
    if (m_bitmapBytes > kBitmapBudget) {
        m_bitmaps.clear();
        m_bitmapBytes = 0;
    }
    m_bitmapBytes += bitmap.coverage.size() + sizeof(GlyphBitmap) + sizeof(key);
    return &(m_bitmaps[key] = std::move(bitmap));
}

std::size_t TurnedKeyHash::operator()(const TurnedKey& key) const
{
    // FNV-1a's constants, applied to whole 64-bit parts instead of bytes. Signed fields go through
    // unsigned first: a negative phaseY would otherwise extend its sign over the half that holds
    // phaseX.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const std::uint64_t part :
         {std::uint64_t(key.font), std::uint64_t(key.index), std::uint64_t(unsigned(key.pen)),
          std::uint64_t(unsigned(key.cos)), std::uint64_t(unsigned(key.sinNeg)), std::uint64_t(unsigned(key.outline)),
          std::uint64_t(unsigned(key.phaseX)) << 32 | unsigned(key.phaseY), std::uint64_t(key.inPlace)})
        hash = (hash ^ part) * 0x100000001b3ULL;
    // Multiplication carries differences only upwards, so phaseX, which sits in the high half of
    // its part, would not reach the low 32 bits without this fold.
    return static_cast<std::size_t>(hash ^ (hash >> 32));
}

const TurnedGlyph* PoolFont::findTurned(const TurnedKey& key) const
{
    const auto& images = (key.inPlace ? m_turnedInPlace : m_turned).images;
    const auto found = images.find(key);
    return found == images.end() ? nullptr : &found->second;
}

// Nothing is evicted here, even over budget. That is left to trimTurned, so several images can be
// kept and used together before it is called.
const TurnedGlyph* PoolFont::keepTurned(const TurnedKey& key, TurnedGlyph&& images)
{
    TurnedSet& set = key.inPlace ? m_turnedInPlace : m_turned;
    set.bytes += images.outline.coverage.size() + images.body.coverage.size() + sizeof(TurnedGlyph) + sizeof(key);
    return &(set.images[key] = std::move(images));
}

// Empties a set entirely once it is over its budget; the other set is untouched. Pointers from
// findTurned or keepTurned into an emptied set are invalid afterwards.
void PoolFont::trimTurned()
{
    for (TurnedSet* set : {&m_turned, &m_turnedInPlace})
        if (set->bytes > set->budget) {
            set->images.clear();
            set->bytes = 0;
        }
}

// Rebuilds the file list from the folders in m_paths. All ids given out before become invalid, and
// callers must ask idFont again.
void PoolFont::poluteFonts()
{
    dropRendered();
    // Moves the id range past the old faces so that no old id can name a new one. With base 0 and
    // three faces, ids 0 to 2 fall below the new base of 3 and faceRecord refuses them.
    m_faceBase += static_cast<unsigned>(m_faces.size());
    m_faces.clear();
    m_files.clear();
    m_characterFiles.clear();
    // Faces cached under the old file indexes must not be served for the new files.
    if (m_manager)
        FTC_Manager_Reset(m_manager);
    if (!m_library)
        return;
    for (const auto& folder : m_paths) {
        const filedriver::FilePath directory = folder.completeDirectoryName();
        // Collections come first, so within a folder a .ttc wins over a .ttf of the same face and
        // style. Earlier folders win over later ones.
        for (const wchar_t* pattern : {L"*.ttc", L"*.ttf"}) {
            for (const auto& name : filedriver::FileOp::findFile(directory, pattern, false)) {
                FontFileCore file;
                // The path in the operating system's form, as FreeType opens it.
                file.path = velm::platform::nativePath(directory + name);
                FT_Face face = nullptr;
                // Only face 0 is opened, so a collection contributes just its first face. Files
                // FreeType can't read are skipped.
                if (FT_New_Face(m_library, file.path.c_str(), 0, &face) != 0)
                    continue;
                if (takesFace(face)) {
                    file.face = velm::Transcoder::unicode(face->family_name ? face->family_name : "");
                    file.style = velm::Transcoder::unicode(face->style_name ? face->style_name : "");
                    file.charmapIndex = FT_Get_Charmap_Index(face->charmap);
                    // The first file of a face and style wins.
                    const bool known = std::any_of(m_files.begin(), m_files.end(), [&](const FontFileCore& f) {
                        return f.face == file.face && f.style == file.style;
                    });
                    if (!known)
                        m_files.push_back(std::move(file));
                }
                FT_Done_Face(face);
            }
        }
    }
}

// An exact face and style wins wherever it stands in the list; otherwise the first file of that
// face serves, whatever its style. -1 means that no file has the face.
int PoolFont::findFile(const std::wstring& face, const std::wstring& style) const
{
    int byFace = -1;
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        if (m_files[i].face != face)
            continue;
        if (m_files[i].style == style)
            return static_cast<int>(i);
        if (byFace < 0)
            byFace = static_cast<int>(i);
    }
    return byFace;
}

// Null or empty names take the defaults and size 0 becomes 10. Failures are reported and returned
// as kNoFont, so no velm::exception from the lookup reaches the caller.
unsigned PoolFont::idFont(const wchar_t* face, const wchar_t* style, int size)
{
    const std::wstring faceName = face && *face ? face : Properties::DefaultValFontFace;
    const std::wstring styleName = style && *style ? style : Properties::DefaultValFontStyle;
    if (size == 0)
        size = 10;
    for (std::size_t i = 0; i < m_faces.size(); ++i) {
        const FontFaceCore& record = m_faces[i];
        const FontFileCore& file = m_files[record.file];
        // The names asked for are compared as well as the file's own. A request that was served by
        // the fallback face is thus found again instead of adding a new record each time.
        const bool named = (file.face == faceName && file.style == styleName) ||
                           (record.face == faceName && record.style == styleName);
        if (record.size == size && named)
            return m_faceBase + static_cast<unsigned>(i);
    }
    try {
        int index = findFile(faceName, styleName);
        // Reached only when no file has the requested face, since findFile already accepts another
        // style of it.
        if (index < 0)
            index = findFile(m_fallbackFace, styleName);
        if (index < 0)
            VELM_THROW(velm::exception("PoolFont::idFont - can't retrieve font %ls, %ls.", face ? face : L"",
                                       style ? style : L""));
        return makeFace(index, size, faceName, styleName);
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        return kNoFont;
    }
}

// Adds a record and returns its id; throws when there is no manager, the size is negative or
// FreeType can't supply the face at that size. Growing m_faces may move the records, so pointers
// from faceRecord must not be used after this call.
unsigned PoolFont::makeFace(int file, int size, const std::wstring& face, const std::wstring& style)
{
    FTC_ScalerRec scaler{};
    scaler.face_id = faceIdOf(file);
    scaler.width = static_cast<FT_UInt>(size);
    scaler.height = static_cast<FT_UInt>(size);
    // Width and height are whole pixels, not points.
    scaler.pixel = 1;
    FT_Size ftSize = nullptr;
    if (!m_manager || size < 0 || FTC_Manager_LookupSize(m_manager, &scaler, &ftSize) != 0)
        VELM_THROW(velm::exception("PoolFont::idFont - can't retrieve font %ls, %ls, %d.", face.c_str(), style.c_str(),
                                   size));
    const FT_Face ftFace = ftSize->face;
    FontFaceCore record;
    record.file = file;
    record.size = size;
    record.face = face;
    record.style = style;
    // Scales the font-unit box by line height into 1/64 pixels. With yMin -300, a face height of
    // 1200 and a scaled height of 768 (12 pixels), the result is -192, or 3 pixels below the
    // baseline.
    record.yMin = static_cast<int>(FT_MulDiv(ftFace->bbox.yMin, ftSize->metrics.height, ftFace->height));
    record.yMax = static_cast<int>(FT_MulDiv(ftFace->bbox.yMax, ftSize->metrics.height, ftFace->height));
    m_faces.push_back(record);
    return m_faceBase + static_cast<unsigned>(m_faces.size() - 1);
}

bool PoolFont::fileHas(int file, unsigned character) const
{
    // Glyph index 0 means the charmap lacks the character. Without a charmap cache every character
    // counts as missing.
    return m_charmapCache && FTC_CMapCache_Lookup(m_charmapCache, faceIdOf(file), m_files[file].charmapIndex,
                                                  static_cast<FT_UInt32>(character)) != 0;
}

// Finds a file for a character the chosen face lacks: first among installed faces already taken
// in, then by asking the platform, whose face may be appended to m_files. Returns -1 when there is
// none. Appending leaves existing indexes valid but may move the entries.
int PoolFont::fileWithCharacter(unsigned character)
{
    if (const auto known = m_characterFiles.find(character); known != m_characterFiles.end())
        return known->second;
    int found = -1;
    // A face found for an earlier character usually holds its neighbours of the same script.
    for (std::size_t i = 0; i < m_files.size() && found < 0; ++i)
        if (m_files[i].installed && fileHas(static_cast<int>(i), character))
            found = static_cast<int>(i);
    if (found < 0 && m_library) {
        if (const auto installed = velm::platform::faceWithCharacter(static_cast<char32_t>(character))) {
            for (std::size_t i = 0; i < m_files.size() && found < 0; ++i)
                if (m_files[i].path == installed->path && m_files[i].faceIndex == installed->index)
                    found = fileHas(static_cast<int>(i), character) ? static_cast<int>(i) : -2;
            FT_Face face = nullptr;
            if (found == -1 && FT_New_Face(m_library, installed->path.c_str(), installed->index, &face) == 0) {
                if (takesFace(face) && FT_Get_Char_Index(face, character) != 0) {
                    FontFileCore file;
                    file.face = velm::Transcoder::unicode(face->family_name ? face->family_name : "");
                    file.style = velm::Transcoder::unicode(face->style_name ? face->style_name : "");
                    file.path = installed->path;
                    file.charmapIndex = FT_Get_Charmap_Index(face->charmap);
                    file.faceIndex = installed->index;
                    file.installed = true;
                    m_files.push_back(std::move(file));
                    found = static_cast<int>(m_files.size() - 1);
                }
                FT_Done_Face(face);
            }
            found = std::max(found, -1);
        }
    }
    // Misses are remembered too, so the platform is asked at most once per character until
    // poluteFonts empties the table.
    m_characterFiles.emplace(character, found);
    return found;
}

// Returns the id unchanged when its face has the character or no substitute can be had, so callers
// compare the result with what they passed. A substitute has the same size, and its record is
// reused if one exists.
unsigned PoolFont::fontForCharacter(unsigned id, unsigned character)
{
    const FontFaceCore* record = faceRecord(id);
    // Controls and spaces are never drawn: the face's own space serves them.
    if (!record || character <= 32 || fileHas(record->file, character))
        return id;
    const int file = fileWithCharacter(character);
    if (file < 0)
        return id;
    const int size = record->size;
    for (std::size_t i = 0; i < m_faces.size(); ++i)
        if (m_faces[i].file == file && m_faces[i].size == size)
            return m_faceBase + static_cast<unsigned>(i);
    try {
        return makeFace(file, size, m_files[file].face, m_files[file].style);
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        return id;
    }
}

const PoolFont::FontFaceCore* PoolFont::faceRecord(unsigned id) const
{
    // The base is checked before the subtraction, which would wrap for an older id. The pointer
    // returned holds until m_faces grows or is cleared.
    if (id == kNoFont || id < m_faceBase || id - m_faceBase >= m_faces.size())
        return nullptr;
    return &m_faces[id - m_faceBase];
}

const PoolFont::FontFileCore* PoolFont::fileOf(unsigned id) const
{
    const FontFaceCore* record = faceRecord(id);
    if (!record || record->file >= static_cast<int>(m_files.size()))
        return nullptr;
    return &m_files[record->file];
}

std::wstring PoolFont::fontFace(unsigned id) const
{
    const FontFileCore* file = fileOf(id);
    return file ? file->face : std::wstring();
}

std::wstring PoolFont::fontStyle(unsigned id) const
{
    const FontFileCore* file = fileOf(id);
    return file ? file->style : std::wstring();
}

int PoolFont::fontSize(unsigned id) const
{
    const FontFaceCore* record = faceRecord(id);
    return record ? record->size : 0;
}

int PoolFont::fontYmin6b(unsigned id) const
{
    const FontFaceCore* record = faceRecord(id);
    return record ? record->yMin : 0;
}

int PoolFont::fontYmax6b(unsigned id) const
{
    const FontFaceCore* record = faceRecord(id);
    return record ? record->yMax : 0;
}

// Advance in 1/64 pixels: -1 when the id gives no usable face, 0 when no glyph can be loaded.
// Neither failure is stored, so the next call tries again.
int PoolFont::glyphWidth6b(unsigned id, unsigned character)
{
    if (const Measure& kept = measureSlot(m_advances, id, character, 0);
        kept.used && kept.id == id && kept.left == character)
        return kept.value;
    FontFace face = currentFace(id);
    if (!face.face || !face.charmapCache)
        return -1;
    const auto indexOf = [&face](unsigned c) {
        return FTC_CMapCache_Lookup(face.charmapCache, face.faceId, face.charmapIndex, static_cast<FT_UInt32>(c));
    };
    FT_UInt index = indexOf(character);
    if (index == 0) {
        // The width comes from the face that substitutes for the character, but is stored under
        // the id asked for, so later calls skip the search.
        if (const unsigned other = fontForCharacter(id, character); other != id) {
            face = currentFace(other);
            index = indexOf(character);
        }
    }
    // A character no face supplies is measured as a space of whichever face is current by now.
    if (index == 0)
        index = indexOf(32);
    // Taking the glyph may drop the measures: the slot is looked up again after it.
    const FT_Glyph found = glyph(face, index);
    if (!found)
        return 0;
    // FreeType gives a glyph's advance in 1/65536 pixels, and dropping ten bits leaves 1/64: 12.5
    // pixels is 819200, which becomes 800.
    const int advance = static_cast<int>(found->advance.x >> 10);
    measureSlot(m_advances, id, character, 0) = Measure{true, id, character, 0, advance};
    return advance;
}

int PoolFont::kerning6b(unsigned id, unsigned left, unsigned right)
{
    // This reference is held down to the store below, which works because nothing in between
    // clears the measures. A call to glyph here could leave it dangling.
    Measure& kept = measureSlot(m_kernings, id, left, right);
    if (kept.used && kept.id == id && kept.left == left && kept.right == right)
        return kept.value;
    const FontFace face = currentFace(id);
    if (!face.face || !face.charmapCache)
        return 0;
    const auto indexOf = [&face](unsigned character) {
        return FTC_CMapCache_Lookup(face.charmapCache, face.faceId, face.charmapIndex, character);
    };
    // A letter the face lacks is drawn from another face (or as a space) and is not kerned.
    FT_Vector delta{};
    if (FT_HAS_KERNING(face.face)) {
        const FT_UInt a = indexOf(left), b = indexOf(right);
        // Unfitted kerning is in 1/64 pixels, not rounded to whole ones. It is scaled by the
        // face's active size, which currentFace has just selected.
        if (a == 0 || b == 0 || FT_Get_Kerning(face.face, a, b, FT_KERNING_UNFITTED, &delta) != 0)
            delta.x = 0;
    }
    // Zero is stored as well, so pairs without kerning are not looked up again while they keep
    // their slot.
    kept = Measure{true, id, left, right, static_cast<int>(delta.x)};
    return kept.value;
}

// A null face in the result means failure, even though the manager, caches and library are filled
// in regardless. FreeType's manager owns the face and may close it during later lookups, so fetch
// it anew instead of keeping it.
FontFace PoolFont::currentFace(unsigned id)
{
    FontFace result;
    result.manager = m_manager;
    result.charmapCache = m_charmapCache;
    result.imageCache = m_imageCache;
    result.library = m_library;
    const FontFaceCore* record = faceRecord(id);
    if (!record || !m_manager)
        return result;
    FT_Face face = nullptr;
    if (FTC_Manager_LookupFace(m_manager, faceIdOf(record->file), &face) != 0)
        return result;
    FTC_ScalerRec scaler{};
    scaler.face_id = faceIdOf(record->file);
    scaler.width = static_cast<FT_UInt>(record->size);
    scaler.height = static_cast<FT_UInt>(record->size);
    scaler.pixel = 1;
    FT_Size size = nullptr;
    // Selecting the size makes it the face's active size for kerning and underline metrics.
    if (FTC_Manager_LookupSize(m_manager, &scaler, &size) != 0)
        return result;
    // Filled only after both lookups succeed, so a non-null face comes with its size, charmap
    // index and vertical extent.
    result.faceId = faceIdOf(record->file);
    result.charmapIndex = m_files[record->file].charmapIndex;
    result.face = face;
    result.size = record->size;
    result.yMin = record->yMin;
    result.yMax = record->yMax;
    return result;
}

int PoolFont::usedFontCache() const
{
    // FreeType keeps its cache manager's fill to itself: this counts the pool's own glyph
    // outlines and images, which hold what drawing uses.
    return static_cast<int>(
        std::min<std::size_t>(m_glyphBytes + m_bitmapBytes + m_turned.bytes + m_turnedInPlace.bytes, INT_MAX));
}

// Restarts FreeType's cache with a new byte limit; an unchanged limit does nothing. Files and face
// records are kept, so font ids stay valid, but rendered glyphs and handles from currentFace do
// not.
void PoolFont::resetFontCache(int bytes)
{
    if (bytes == m_cacheBytes)
        return;
    stopCache();
    dropRendered();
    m_cacheBytes = bytes;
    startCache();
}

} // namespace ptolemaios
