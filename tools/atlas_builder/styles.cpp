// The style an atlas gets: the categories of its map document and the icons of its album.

#include "tools/atlas_builder/atlas_parts.h"

#include "common/exception.h"
#include "common/filedriver/velm_archive.h"
#include "common/number.h"
#include "common/tokenizer.h"
#include "common/unicode.h"
#include "magma/category_set.h"

#include <algorithm>

namespace atlasgen {

namespace fs = std::filesystem;

// A build that defines ORBISK_STYLE_DIR fixes the folder; otherwise the relative path "style"
// depends on the working directory of the process.
fs::path defaultStyleFolder()
{
#ifdef ORBISK_STYLE_DIR
    return fs::path(ORBISK_STYLE_DIR);
#else
    return fs::path("style");
#endif
}

// Reads the categories in document order and keeps those drawn as icons, lines or areas. Each gets
// its zoom thresholds first, because the floor masks of its models are worked out from them. A
// document that can't be parsed throws.
std::vector<MapCategory> mapCategories(const fs::path& mapDocument)
{
    const beacon::XPathNode document(mapDocument.wstring().c_str(), beacon::XPathNode::FromFile);
    if (document.isNull())
        throw velm::exception("Can't parse file '%ls'", mapDocument.wstring().c_str());
    // A missing attribute comes back as an empty string, which the zoom limits of a face below
    // take as "no limit".
    const auto attribute = [](const beacon::XPathNode& node, const wchar_t* name) {
        for (int i = 0; i < node.nAttribute(); ++i)
            if (std::wstring(node.getAttributeName(i)) == name)
                return std::wstring(node.getAttributeValue(i));
        return std::wstring();
    };
    std::vector<MapCategory> categories;
    for (const beacon::XPathNode& element : document.evaluate(L"/map/grinder/ordered_categories/category")) {
        MapCategory c;
        c.number = velm::WNumber::toInt(attribute(element, L"id"));
        c.kind = static_cast<DataMeaning>(velm::Tuple::parseValue(magma::DataMning, attribute(element, L"meaning")));
        c.name = velm::unicode::toUtf8(attribute(element, L"name"));
        if (c.kind != dmIcon && c.kind != dmLine && c.kind != dmArea)
            continue;
        // The list is scaled by 1000 and not sorted: "5,20" gives 5000 and 20000. The floors use
        // neighbouring entries as their bounds, so the document has to list them in ascending
        // order.
        for (const beacon::XPathNode& zooms : element.evaluate(L"zooms"))
            for (const std::wstring& piece : velm::WTokenizer(zooms.value(), L",", false))
                c.thresholds.push_back(1000LL * velm::WNumber::toInt(piece));
        // Floor k shows the zooms from threshold k - 1 (0 for the first) up to threshold k.
        const auto floorRange = [&c](std::size_t k) {
            const long long low = k == 0 ? 0 : c.thresholds[k - 1];
            // The last floor has no threshold above it and gets 2^40 as its open end, so n
            // thresholds make n + 1 floors.
            const long long high = k < c.thresholds.size() ? c.thresholds[k] : (1LL << 40);
            return std::make_pair(low, high);
        };
        for (const beacon::XPathNode& model : element.evaluate(L"model")) {
            const int number = velm::WNumber::toInt(attribute(model, L"id"));
            if (number < 0 || number > 255)
                continue;
            // The model number is the index, so the vector grows to reach it; numbers skipped on
            // the way keep the mask 0, shown on no floor.
            if (c.modelFloors.size() <= static_cast<std::size_t>(number))
                c.modelFloors.resize(static_cast<std::size_t>(number) + 1, 0);
            for (const beacon::XPathNode& face : model.evaluate(L"drawer/face")) {
                const std::wstring min = attribute(face, L"zoom_min"), max = attribute(face, L"zoom_max");
                const long long low = min.empty() ? 0 : velm::WNumber::toInt(min);
                const long long high = max.empty() ? (1LL << 40) : velm::WNumber::toInt(max);
                // Bit k is set when the face's range overlaps floor k; ranges that only touch
                // don't count. With thresholds 5000 and 20000, a face from 5000 to 20000 sets bit
                // 1 alone (mask 2), one from 4000 sets bits 0 and 1 (mask 3). The masks of a
                // model's faces are joined, and 16 bits limit k to 15.
                for (std::size_t k = 0; k <= c.thresholds.size() && k < 16; ++k)
                    if (low < floorRange(k).second && high > floorRange(k).first)
                        c.modelFloors[static_cast<std::size_t>(number)] |= static_cast<std::uint16_t>(1u << k);
            }
        }
        // Only these three categories get a table name and a caption here; the others are returned
        // without them.
        if (c.number == 1) {
            c.table = "streets";
            c.caption = L"Streets";
        } else if (c.number == tie_deps::kPointsOfInterestCategory) {
            c.table = "poi";
            c.caption = L"Points of interest";
        } else if (c.number == 40) {
            c.table = "towns";
            c.caption = L"Places";
        }
        categories.push_back(std::move(c));
    }
    return categories;
}

namespace build {

// This category is built in code rather than read from the map document. It has no thresholds,
// hence the single floor 0, and the mask 1 shows its model 0 there.
MapCategory postcodeAreaCategory()
{
    MapCategory c;
    c.number = kPostcodeAreas;
    c.name = "postcode areas";
    c.kind = dmIcon;
    c.modelFloors = {1};
    c.table = "pcd_area";
    c.caption = L"Postcode area";
    return c;
}

// The icons of the album, packed into the picture archive "poi.mca" where the picture pool
// looks for pictures named by bare file name.
void packIcons(const fs::path& icons, const fs::path& images, const char* archive)
{
    if (!fs::is_directory(icons))
        return;
    std::vector<filedriver::FilePath> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(icons))
        if (entry.is_regular_file())
            files.emplace_back(entry.path().wstring());
    // Directory iteration has no specified order; sorting makes the order handed to the archive
    // repeatable.
    std::sort(files.begin(), files.end());
    fs::create_directories(images);
    filedriver::VelmArchive::pack(filedriver::FilePath((images / archive).wstring()), files, {}, {});
}

// Copies the PNG files loose into the "import" subfolder, without descending into subfolders.
// Existing copies are overwritten, so a repeated build doesn't fail on them.
void copyImportIcons(const fs::path& icons, const fs::path& images)
{
    if (!fs::is_directory(icons))
        return;
    fs::create_directories(images / "import");
    for (const fs::directory_entry& entry : fs::directory_iterator(icons))
        if (entry.is_regular_file() && entry.path().extension() == ".png")
            fs::copy_file(entry.path(), images / "import" / entry.path().filename(),
                          fs::copy_options::overwrite_existing);
}

} // namespace build

} // namespace atlasgen
