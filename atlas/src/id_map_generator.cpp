/*
 * Writes the "id.map" file that describes a data set holding one sheet. save6() first gets the
 * path from name6(), which also creates the folder, then builds the document in memory and saves
 * it in a single step. Values that say nothing, such as no purpose or a default boundary, are left
 * out instead of being written as empty elements.
 */
#include "atlas/id_map_generator.h"

#include "atlas/src/atlas_paths.h"
#include "common/data_version.h"
#include "common/filedriver/file_op.h"
#include "common/log_file.h"
#include "common/platform/wformat.h"
#include "common/xpath_node.h"

// Serves both directions, word to value and value to word, so a changed word also changes how
// existing files are read. The null entry marks the end and must stay last.
const velm::StrParseTuple IdMapGenerator::SheetPurposeTuple[] = {{L"purpose", PurposeNone},
                                                                 {L"region", PurposeRegion},
                                                                 {L"outerworld", PurposeOuterworld},
                                                                 {L"mainland", PurposeMainland},
                                                                 {L"postcode", PurposePostcode},
                                                                 {L"import", PurposeImport},
                                                                 {L"speedcamera", PurposeSpeedcamera},
                                                                 {L"m3d", PurposeM3d},
                                                                 {L"sound", PurposeSound},
                                                                 {L"tmc", PurposeTmc},
                                                                 {L"config", PurposeConfig},
                                                                 {L"image", PurposeImage},
                                                                 {L"extrapoi", PurposeExtrapoi},
                                                                 {nullptr, 0}};

namespace {

// Appends a child element, with its text only when there is one.
beacon::XPathNode add(beacon::XPathNode& parent, const wchar_t* name, const std::wstring& text)
{
    // The child is returned so that the caller can hang further elements below it, as save6() does
    // with "atlas" and "sheet".
    beacon::XPathNode child = parent.addChild(name);
    if (!text.empty())
        child.setValue(text);
    return child;
}

} // namespace

filedriver::FilePath IdMapGenerator::name6(const filedriver::FilePath& folder)
{
    // Folders written with either separator name the same place; the file gets '/' only.
    const filedriver::FilePath directory = atlas_paths::directoryName(folder);
    // Asking for the name has a side effect: the folder is created, so that a later save finds its
    // place.
    filedriver::FileOp::createDirectoryStructure(directory);
    return directory + L"id.map";
}

// Returns false, after logging the path, when the document cannot be saved. An invalid date stands
// for today's local date.
bool IdMapGenerator::save6(const filedriver::FilePath& folder, int vendorId, const std::wstring& sheetId,
                           const std::wstring& caption, SheetPurpose purpose, const TmRect<int>& boundary,
                           velm::Date date)
{
    const filedriver::FilePath path = name6(folder);
    if (!date.valid(false))
        date = velm::DateTime::currentLocalDateTime().date();

    beacon::XPathNode document(L"map_export", beacon::XPathNode::NewDocument);
    beacon::XPathNode root = document.evaluate(L"/map_export").at(0);
    beacon::XPathNode atlas = add(root, L"atlas", std::wstring());
    if (purpose != PurposeNone)
        add(atlas, L"purpose", velm::Tuple::printValue(SheetPurposeTuple, purpose));
    // The version is the date as eight digits followed by a fixed 0, nine characters for a
    // four-digit year. Month 3 and day 7 give "0307" after the year.
    add(atlas, L"version", velm::platform::formatWide(L"%04d%02d%02d0", date.year(), date.month(), date.day()));
    // The sheet id, not the purpose, decides which data version is written: only the exact id
    // "import" takes the import version.
    const unsigned dataVersion =
        sheetId == L"import" ? velm::getCurrentImportDataVersion() : velm::getCurrentDataVersion();
    add(atlas, L"data_version", velm::platform::formatWide(L"%u", dataVersion));
    add(atlas, L"data_vendor_id", velm::platform::formatWide(L"%d", vendorId));
    beacon::XPathNode sheet = add(atlas, L"sheet", std::wstring());
    add(sheet, L"id", sheetId);
    add(sheet, L"caption", caption);
    // A rectangle equal to a default-built one counts as not given. Otherwise the corners are
    // written in the order x0, y0, x1, y1.
    if (boundary != TmRect<int>())
        add(sheet, L"boundary",
            velm::platform::formatWide(L"%d,%d,%d,%d", boundary.x0, boundary.y0, boundary.x1, boundary.y1));

    // Written beside the old file and put in its place only when complete, so a failure keeps it.
    if (!document.saveDocument(path.c_str())) {
        g_log.error(false, L"IdMapGenerator: can't save file '%ls'", path.c_str());
        return false;
    }
    return true;
}
