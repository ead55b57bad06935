/*
 * Writes small tables in the storage engine's file formats into test folders and presents such
 * folders as the sheets of an atlas. Integer tables and offsets go through the engine's own
 * creators, while the house numbers and the compaction tables are laid out by the test tools and
 * saved with writeBytes. SheetAtlas answers its queries from the folders map, which leads from an
 * atlas index to a folder.
 */
#include "tests/tie_deps/sheet_folders.h"

#include "common/data_version.h"
#include "tests/tools/tcb_writer.h"
#include "tests/tools/tie_samples.h"
#include "tests/tools/tth_writer.h"
#include "tie_driver/tth/tth_file_create.h"
#include "tie_driver/tth/tth_offset_create.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace tie_deps_test {

using namespace orbisk::test::tie;

namespace {

constexpr std::uint8_t kU16 = 4;
constexpr std::uint8_t kU32 = 8;

TthLayout layout(unsigned keyParts, std::size_t keys = 0)
{
    TthLayout l;
    for (unsigned i = 0; i < keyParts; ++i)
        l.keys.push_back({kU16, "k" + std::to_string(i)});
    // The slot count is odd and at least 7: keys | 1 turns 8 keys into 9 slots, while 3 keys still
    // get 7.
    l.slotCount = static_cast<std::uint32_t>(std::max<std::size_t>(7, keys | 1));
    l.checkModulus = 13;
    return l;
}

} // namespace

void writeBytes(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // This also catches a file that could not be opened, since the stream is then already in a
    // failed state.
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

void writeIntTable(const std::filesystem::path& file, unsigned keyParts, unsigned valueColumns,
                   const IntEntries& entries)
{
    using tie_engine::TthFileIntCreate;
    std::vector<tie_engine::Tth::Info> columns;
    for (unsigned i = 0; i < keyParts; ++i)
        columns.push_back(TthFileIntCreate::column("k" + std::to_string(i), tie_engine::tthColType(kU16), true));
    // A lone value column gets the type kU32; with two or more, each gets kU16.
    for (unsigned i = 0; i < valueColumns; ++i)
        columns.push_back(TthFileIntCreate::column("v" + std::to_string(i),
                                                   tie_engine::tthColType(valueColumns == 1 ? kU32 : kU16), false));
    std::vector<std::pair<std::vector<std::uint32_t>, std::vector<unsigned>>> records;
    // The flat value list of a key is cut into records of valueColumns values, which must be at
    // least 1 because the loop steps by it. With two columns, the values 1, 2, 3, 4 give the
    // records (1, 2) and (3, 4) under the same key; an incomplete group at the end is dropped.
    for (const auto& [key, values] : entries)
        for (std::size_t i = 0; i + valueColumns <= values.size(); i += valueColumns)
            records.emplace_back(key, std::vector<unsigned>(values.begin() + i, values.begin() + i + valueColumns));
    TthFileIntCreate::writeFile(file.wstring(), columns, records);
}

void writeRowTable(const std::filesystem::path& file, unsigned keyParts, const IntEntries& rowsToPairs)
{
    writeIntTable(file, keyParts, 2, rowsToPairs);
}

void writeHouseNumbers(const std::filesystem::path& folder,
                       const std::vector<std::pair<std::vector<std::uint32_t>, std::wstring>>& entries)
{
    const CodeBook book = houseNumberBook();
    // The data column below refers to this book by its file name without the extension, and the
    // texts are encoded with the same book.
    writeBytes(folder / "house_number.tcb", codeBookBytes(book));
    TthLayout l = layout(2);
    l.data = {{10, "house_number"}};
    l.len = l.payloadSize = 2;
    l.lenHuge = l.hugePayloadSize = 8;
    for (const auto& [key, text] : entries)
        l.entries.push_back({key, encodedTexts(book, {text})});
    writeBytes(folder / "tie_3_m2h.tth", tthFileBytes(l));
}

void writeCompacted(const std::filesystem::path& folder, std::uint32_t firstPlot,
                    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& runs,
                    const std::vector<std::vector<std::uint32_t>>& rowToCompact,
                    const std::vector<std::uint32_t>& compactToRow, std::uint32_t nullValue)
{
    {
        // The inner block ends the creator's life before the other two files are written, and
        // finalize follows the last run.
        tie_engine::TthOffsetCreate offsets((folder / "tie3.ofs").wstring(), firstPlot);
        for (const auto& [base, count] : runs)
            offsets.data(base, count);
        offsets.finalize();
    }
    TthTableLayout dm;
    dm.mainBits = 16;
    dm.chainBits = 16;
    dm.nullValue = 0x7FFF; // below the chain flag
    dm.values = rowToCompact;
    writeBytes(folder / "tie3dm.tth", tthTableBytes(dm));
    TthTableLayout md;
    md.mainBits = 16;
    md.nullValue = nullValue;
    // A row equal to nullValue becomes an empty list, any other a list of one. With nullValue 0,
    // the rows 5, 0 give {5} and {}.
    for (std::uint32_t row : compactToRow)
        md.values.push_back(row == nullValue ? std::vector<std::uint32_t>{} : std::vector<std::uint32_t>{row});
    writeBytes(folder / "tie3md.tth", tthTableBytes(md));
}

void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // An existing file at the target is replaced and the source name is gone afterwards. Both
    // paths must be on the same file system, or rename throws.
    std::filesystem::rename(from, to);
}

AtlasComposer::Sheet SheetAtlas::sheetSafe(const std::wstring& id) const
{
    Sheet sheet;
    // Narrows the id character by character, which keeps only plain ASCII ids intact.
    const std::string narrow(id.begin(), id.end());
    const std::uint16_t index = velm::atlasID2Index(narrow.c_str());
    const auto it = folders.find(index);
    // An unknown id gives a default sheet, without an exception.
    if (it == folders.end())
        return sheet;
    sheet.id = id;
    sheet.index = index;
    // The closing slash lets callers append a file name directly.
    sheet.dataPath = it->second.wstring() + L"/";
    return sheet;
}

std::vector<AtlasCategoriser::SheetCategory> SheetAtlas::engineCategoryItems(FileType type, SheetState state) const
{
    std::vector<SheetCategory> items;
    // Only open sheets of the type FileTie are on offer; any other request gets an empty list.
    if (type != FileTie || state != SheetOpen)
        return items;
    for (const auto& [index, folder] : folders) {
        SheetCategory item;
        const char* id = velm::atlasIndex2ID(index);
        // A null id becomes an empty string, since a std::string must not be built from a null
        // pointer.
        const std::string narrow = id ? id : "";
        item.sheetId = std::wstring(narrow.begin(), narrow.end());
        item.sheetIndex = index;
        item.file = folder.wstring() + L"/tie_2_m2d.tth";
        items.push_back(item);
    }
    return items;
}

} // namespace tie_deps_test
