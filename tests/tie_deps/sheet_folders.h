#pragma once

// Sheet folders of identifier tables written with the storage engine's file writers, and a small
// atlas that opens them: each sheet index maps to one folder, and a range of indexes counts as
// imported.

#include "atlas/atlas_categoriser.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tie_deps_test {

// Writes the bytes as the whole file.
void writeBytes(const std::filesystem::path& file, const std::string& bytes);

// Key parts to the (first) values of each entry stored under that key.
using IntEntries = std::vector<std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>>;

// A lookup-table file of u16 keys (keyParts of them) and u32 or u16 value columns, written by the
// lookup-table writer.
void writeIntTable(const std::filesystem::path& file, unsigned keyParts, unsigned valueColumns,
                   const IntEntries& entries);
// Row to (plot, index) pairs: each entry one pair.
void writeRowTable(const std::filesystem::path& file, unsigned keyParts, const IntEntries& rowsToPairs);
// A lookup-table file of house-number strings under (plot, index), and its code book.
void writeHouseNumbers(const std::filesystem::path& folder,
                       const std::vector<std::pair<std::vector<std::uint32_t>, std::wstring>>& entries);
// Compacted road tables: compact numbers of plots first .. first + runs.size() - 1 (each run
// base offset, count), row -> compact numbers and compact number -> row (nullValue: none).
void writeCompacted(const std::filesystem::path& folder, std::uint32_t firstPlot,
                    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& runs,
                    const std::vector<std::vector<std::uint32_t>>& rowToCompact,
                    const std::vector<std::uint32_t>& compactToRow, std::uint32_t nullValue);
// Replaces the file by a new one (a new inode), so a table still open keeps the old content.
void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

class SheetAtlas : public AtlasComposer, public AtlasCategoriser {
public:
    // The folder of a sheet (ending in a separator); a sheet without folder has no tables.
    std::map<std::uint16_t, std::filesystem::path> folders;
    std::pair<std::uint16_t, std::uint16_t> importRange{0xFFFF, 0xFFFF};
    std::vector<AtlasImportInfo> imports;

    std::deque<Sheet> mapSheets(SheetState) const override { return {}; }
    std::deque<Sheet> mapSheets(const std::wstring&) const override { return {}; }
    std::deque<Sheet> mapSheets(SheetLevel) const override { return {}; }
    const std::deque<Sheet>& mapSheets() const override { return m_none; }
    Sheet sheet(const std::wstring&, SheetLevel) const override { return {}; }
    const Sheet& sheet(const std::wstring&) const override { return m_none.front(); }
    Sheet sheetSafe(const std::wstring& id) const override;
    std::wstring item(const std::wstring&, const std::wstring&, const std::wstring&, const std::wstring&) const override
    {
        return {};
    }
    std::vector<std::wstring> item(const std::wstring&, const std::wstring&) const override { return {}; }
    std::wstring item(const std::wstring&) const override { return {}; }
    void setItem(const std::wstring&, const std::wstring&) override {}
    std::pair<std::uint32_t, std::uint32_t> minMaxDataVersions() const override { return {4294967295u, 0}; }

    std::vector<SheetCategory> engineCategoryItems(FileType, SheetState, const std::wstring&) const override
    {
        return {};
    }
    std::vector<SheetCategory> engineCategoryItems(FileType type, SheetState state) const override;
    const std::vector<AtlasImportInfo>& additionalConfig() const override { return imports; }
    std::pair<std::uint16_t, std::uint16_t> importSheetRange() const override { return importRange; }
    void reinitImportConfig() override {}

private:
    std::deque<Sheet> m_none{Sheet()};
};

} // namespace tie_deps_test
