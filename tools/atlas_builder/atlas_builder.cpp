// The assembly of an atlas: the sheet, the database configuration, the style and the atlas
// description, made in a folder of their own and put in place when complete.

#include "tools/atlas_builder/atlas_builder.h"

#include "common/data_version.h"
#include "common/exception.h"
#include "common/filedriver/atomic_file.h"
#include "common/unicode.h"
#include "tools/atlas_builder/atlas_parts.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fcntl.h>

namespace atlasgen {

namespace fs = std::filesystem;

namespace build {

// Whole files are saved beside their place and renamed in: a build killed midway leaves the
// earlier file whole.
void writeFile(const fs::path& file, const std::string& text)
{
    bool written = false;
    try {
        filedriver::AtomicFile out{filedriver::FilePath(file.wstring())};
        written = out.file().write(text.data(), static_cast<unsigned>(text.size())) == text.size() && out.commit();
    } catch (const velm::exception&) {
    }
    if (!written)
        throw std::runtime_error("can't write " + file.string());
}

void copyFile(const fs::path& from, const fs::path& to)
{
    std::ifstream in(from, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        throw std::runtime_error("can't read " + from.string());
    fs::create_directories(to.parent_path());
    writeFile(to, text);
}

beacon::XPathNode add(beacon::XPathNode& parent, const wchar_t* name, const std::wstring& text)
{
    beacon::XPathNode child = parent.addChild(name);
    if (!text.empty())
        child.setValue(text);
    return child;
}

void save(const beacon::XPathNode& document, const fs::path& file)
{
    if (!document.saveDocument(file.wstring().c_str()))
        throw std::runtime_error("can't write " + file.string());
}

// The caption of a sheet id: "san_marino_vel" gives "San marino".
std::wstring captionOf(const std::string& sheetId)
{
    std::string caption = sheetId.substr(0, sheetId.size() - 4);
    std::replace(caption.begin(), caption.end(), '_', ' ');
    if (!caption.empty())
        caption[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(caption[0])));
    return velm::unicode::fromUtf8(caption);
}

} // namespace build

using namespace build;

namespace {

constexpr const char* kFontFolder = "/usr/share/fonts/truetype/dejavu/";

// The continent a sheet is listed under in the map chooser, from the centre of its data: boxes
// coarse enough for any extract, tried in order so that the overlaps fall where people expect.
std::pair<const wchar_t*, const wchar_t*> continentOf(const TmRect<int>& boundary)
{
    const double lon = (double(boundary.x0) + boundary.x1) / 2 / 3600000.0;
    const double lat = (double(boundary.y0) + boundary.y1) / 2 / 3600000.0;
    const struct {
        const wchar_t* id;
        const wchar_t* caption;
        double west, south, east, north;
    } boxes[] = {{L"europe", L"Europe", -25, 35, 45, 72},
                 {L"north_america", L"North America", -170, 7, -50, 84},
                 {L"south_america", L"South America", -82, -56, -34, 13},
                 {L"oceania", L"Oceania", 110, -50, 180, -10},
                 {L"africa", L"Africa", -20, -36, 52, 37},
                 {L"asia", L"Asia", 25, -11, 180, 82}};
    for (const auto& box : boxes)
        if (lon >= box.west && lon <= box.east && lat >= box.south && lat <= box.north)
            return {box.id, box.caption};
    return {L"other_lands", L"Other lands"};
}

void writeDescription(const fs::path& file, const AtlasReport& report, const std::wstring& caption,
                      const std::vector<std::pair<std::string, fs::path>>& items)
{
    beacon::XPathNode document(L"atlas_description", beacon::XPathNode::NewDocument);
    beacon::XPathNode root = document.evaluate(L"/atlas_description").at(0);
    beacon::XPathNode atlas = add(root, L"atlas");
    beacon::XPathNode earth = add(atlas, L"sheet");
    add(earth, L"id", L"earth");
    add(earth, L"caption", L"Earth");
    add(earth, L"level", L"earth");
    const auto [continentId, continentCaption] = continentOf(report.boundary);
    beacon::XPathNode continent = add(earth, L"sheet");
    add(continent, L"id", continentId);
    add(continent, L"caption", continentCaption);
    add(continent, L"level", L"continent");
    beacon::XPathNode sheet = add(continent, L"sheet");
    add(sheet, L"id", velm::unicode::fromUtf8(report.sheetId));
    add(sheet, L"caption", caption);
    add(sheet, L"level", L"country");
    add(sheet, L"data_path", velm::unicode::fromUtf8(report.sheetFolder.string() + "/"));
    beacon::XPathNode app = add(root, L"app");
    // Files of the atlas are named relative to it; folders elsewhere stay as they are.
    for (const auto& [key, path] : items)
        add(app, velm::unicode::fromUtf8(key).c_str(),
            (path.is_absolute() ? L"" : L"__APPPATH__") + velm::unicode::fromUtf8(path.generic_string()));
    save(document, file);
}

} // namespace

namespace {

// The extract's name before its first dot, in lower case, '-' as '_'.
std::string stemOf(const fs::path& extract)
{
    std::string stem = extract.filename().string();
    stem = stem.substr(0, stem.find('.'));
    std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) { return std::tolower(c); });
    std::replace(stem.begin(), stem.end(), '-', '_');
    return stem;
}

bool isMapSheet(const std::string& id)
{
    const unsigned short index = velm::atlasID2Index(id.c_str());
    return index != 0xFFFF && index >= 10 && index <= 225;
}

} // namespace

std::string sheetIdFor(const fs::path& extract)
{
    const std::string id = stemOf(extract) + "_vel";
    return velm::atlasID2Index(id.c_str()) == 0xFFFF ? std::string() : id;
}

std::string derivedSheetId(const fs::path& extract, std::wstring* caption, bool* borrowed)
{
    if (borrowed)
        *borrowed = false;
    std::string id = sheetIdFor(extract);
    const std::string stem = stemOf(extract);
    // A word of the name, or a run of its words, that names a country: the longest first.
    std::vector<std::string> words;
    for (std::size_t at = 0; at <= stem.size();) {
        const std::size_t end = std::min(stem.find('_', at), stem.size());
        if (end > at)
            words.push_back(stem.substr(at, end - at));
        at = end + 1;
    }
    for (std::size_t length = words.size(); id.empty() && length > 0; --length)
        for (std::size_t first = 0; id.empty() && first + length <= words.size(); ++first) {
            std::string run;
            for (std::size_t k = first; k < first + length; ++k)
                run += (run.empty() ? "" : "_") + words[k];
            if (isMapSheet(run + "_vel"))
                id = run + "_vel";
        }
    if (!id.empty()) {
        if (caption)
            *caption = captionOf(id);
        return id;
    }
    // No country: a map sheet chosen by the name (FNV-1a), so that the same extract always gets
    // the same sheet; the caption is the extract's own name.
    std::vector<std::string> sheets;
    for (unsigned index = 10; index <= 225; ++index)
        if (const char* known = velm::atlasIndex2ID(static_cast<unsigned short>(index)); known && *known)
            sheets.emplace_back(known);
    if (sheets.empty())
        return {};
    std::uint32_t hash = 2166136261u;
    for (const unsigned char c : stem)
        hash = (hash ^ c) * 16777619u;
    id = sheets[hash % sheets.size()];
    if (borrowed)
        *borrowed = true;
    if (caption)
        *caption = captionOf(stem.empty() ? id : stem + "_vel");
    return id;
}

AtlasReport buildAtlas(const fs::path& extract, const fs::path& folder, const std::string& sheetId,
                       const fs::path& styleFolder)
{
    AtlasReport report;
    report.sheetIdDerived = sheetId.empty();
    report.sheetId = sheetId.empty() ? derivedSheetId(extract, &report.caption, &report.slotBorrowed) : sheetId;
    if (!sheetId.empty())
        report.caption = captionOf(sheetId);
    if (report.sheetId.empty())
        throw std::runtime_error("no sheet id for '" + extract.string() + "'; give the sheet id (such as monaco_vel)");
    report.sheetIndex = velm::atlasID2Index(report.sheetId.c_str());
    if (report.sheetIndex == 0xFFFF || report.sheetIndex < 10 || report.sheetIndex > 225)
        throw std::runtime_error("'" + report.sheetId + "' is no map sheet of the atlas id table");
    if (fs::is_directory(extract))
        throw std::runtime_error("'" + extract.string() + "' is a folder, not an extract");
    if (!fs::is_regular_file(extract))
        throw std::runtime_error("no extract '" + extract.string() + "'");

    const fs::path mapDocument = styleFolder / "sample_map.xml";
    const fs::path album = styleFolder / "sample_style.xml";
    if (!fs::is_regular_file(mapDocument) || !fs::is_regular_file(album))
        throw std::runtime_error("no map document and style album in '" + styleFolder.string() + "'");

    const fs::path root = fs::absolute(folder);
    // The map files number their sheet by the atlas id table, which has no row of a place of the
    // user's own: a borrowed slot's folder bears the extract's name, not another country's.
    const std::string stem = stemOf(extract);
    report.sheetFolder = root / (report.slotBorrowed && !stem.empty() ? stem + "_vel" : report.sheetId);
    report.description = root / "atlas.xml";
    // The sheet is made in a folder of its own and replaces the sheet of an earlier build only
    // when complete: a failed build leaves that atlas as it was, and a rebuild keeps no file the
    // new one does not write.
    const fs::path work = root / (report.sheetId + ".part");
    fs::remove_all(work);
    fs::create_directories(work);
    std::vector<MapCategory> categories = mapCategories(mapDocument);
    categories.push_back(postcodeAreaCategory());
    std::vector<Table> tables;
    try {
        tables = buildSheet(extract, work, categories, report);
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(work, ignored);
        throw;
    }
    // The new sheet and the earlier one change places in one step, and only then is the earlier
    // one removed: a build killed at any moment leaves a whole sheet in place (and at most a
    // folder beside it that the next build removes).
    if (fs::exists(report.sheetFolder)) {
        if (renameat2(AT_FDCWD, work.c_str(), AT_FDCWD, report.sheetFolder.c_str(), RENAME_EXCHANGE) != 0)
            throw std::runtime_error("can't put the new sheet in place of " + report.sheetFolder.string() + ": " +
                                     std::strerror(errno));
        fs::remove_all(work);
    } else {
        fs::rename(work, report.sheetFolder);
    }
    writeDbsConfig(root / "dbs_config.xml", tables);
    copyFile(mapDocument, root / "style" / "map.xml");
    copyFile(album, root / "style" / "album.xml");
    packIcons(styleFolder / "icons", root / "images");
    packIcons(styleFolder / "signs", root / "images", "sign.mca");
    copyImportIcons(styleFolder / "import", root / "images");
    std::vector<std::pair<std::string, fs::path>> items{{"dbs_config", "dbs_config.xml"},
                                                        {"mpv_map", fs::path("style") / "map.xml"},
                                                        {"mpv_style", fs::path("style") / "album.xml"}};
    if (fs::exists(root / "images" / "poi.mca") || fs::exists(root / "images" / "import"))
        items.push_back({"images", "images/"});
    // The album's face, DejaVu Sans, from the system's fonts rather than a copy in every atlas.
    if (fs::is_directory(kFontFolder))
        items.push_back({"font_path", kFontFolder});
    writeDescription(report.description, report, report.caption, items);
    return report;
}

} // namespace atlasgen
