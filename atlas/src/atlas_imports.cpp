// The categoriser side of the atlas: data files by kind, and the imported data sets.

#include "atlas/atlas_tree.h"

#include "atlas/src/atlas_paths.h"
#include "atlas/src/data_set_values.h"
#include "beacon/doc.h"
#include "beacon/r_operator.h"
#include "common/data_version.h"
#include "common/exception.h"
#include "common/filedriver/archive_manager.h"
#include "common/filedriver/file_op.h"
#include "common/log_file.h"
#include "common/number.h"
#include "common/transcoder.h"

#include <algorithm>
#include <cstring>
#include <new>

using filedriver::FileOp;
using filedriver::FilePath;

namespace {

const wchar_t* const kConfigName = L"digger_config.xml";

bool contains(const std::wstring& name, const wchar_t* lower, const wchar_t* upper)
{
    return name.find(lower) != std::wstring::npos || name.find(upper) != std::wstring::npos;
}

std::uint16_t atlasIndex(const std::wstring& id)
{
    return velm::atlasID2Index(velm::Transcoder::codepage(id).c_str());
}

// Whether the file is of that kind, and its category number. Names are matched in the two
// letter cases listed, no others.
bool categorise(AtlasCategoriser::FileType type, const std::wstring& name, std::uint16_t sheetIndex,
                std::uint16_t& number)
{
    number = 0;
    switch (type) {
    case AtlasCategoriser::FileGraphic:
        if (name == L"import.mef" || name == L"IMPORT.MEF") {
            number = sheetIndex;
            return true;
        }
        if (!contains(name, L".mef", L".MEF"))
            return false;
        number = static_cast<std::uint16_t>(velm::WNumber::toInt(name.substr(3, 3)));
        return true;
    case AtlasCategoriser::FileRouting:
        return contains(name, L"hydra_tab.bin", L"HYDRA_TAB.BIN");
    case AtlasCategoriser::FileNavigation:
        return contains(name, L"nav.bin", L"NAV.BIN");
    case AtlasCategoriser::FileTable:
        if (!contains(name, L".ttr", L".TTR"))
            return false;
        number = name == L"import.ttr" || name == L"IMPORT.TTR" ? sheetIndex : 0xFFFF;
        return true;
    case AtlasCategoriser::FileIndex:
        return contains(name, L".thf", L".THF") || contains(name, L".thn", L".THN");
    case AtlasCategoriser::FileTie:
        return contains(name, L"tie_2_", L"TIE_2_");
    case AtlasCategoriser::FileBinding:
        return contains(name, L"_binding.tth", L"_BINDING.TTH");
    }
    // Any other kind lists every file.
    return true;
}

// The extent of an imported data set as its "id.map" or its archive's header gives it; empty
// when it tells none.
TmRect<int> importBoundary(const FilePath& folder)
{
    try {
        const FilePath idFile = folder + L"id.map";
        if (filedriver::ArchiveManager::isFileFromVelmArchive(idFile)) {
            const FilePath archive = filedriver::ArchiveManager::velmArchiveName(idFile);
            if (FileOp::isAccessAllowed(archive, false))
                return atlas_data_set::fromArchive(archive).boundary;
        } else if (FileOp::isAccessAllowed(idFile, false)) {
            for (const atlas_data_set::Values& values : atlas_data_set::fromIdFileSheets(idFile))
                if (values.sheetId == L"import")
                    return values.boundary;
        }
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    }
    return TmRect<int>();
}

} // namespace

std::vector<AtlasCategoriser::SheetData> AtlasTree::engineItems(SheetState state) const
{
    std::vector<SheetData> items;
    for (const Sheet& sheet : m_sheets) {
        if (!sheet.dataPath.empty() && (state == SheetAnyState || sheet.openState == state))
            items.push_back(SheetData{sheet.id, sheet.dataPath, sheet.files});
    }
    return items;
}

std::vector<AtlasCategoriser::SheetData> AtlasTree::engineItems(SheetState state, const std::wstring& id) const
{
    const Sheet& sheet = existing(id);
    std::vector<SheetData> items;
    if (!sheet.dataPath.empty() && (state == SheetAnyState || sheet.openState == state))
        items.push_back(SheetData{sheet.id, sheet.dataPath, sheet.files});
    for (const std::wstring& sub : sheet.subSheets) {
        const std::vector<SheetData> more = engineItems(state, sub);
        items.insert(items.end(), more.begin(), more.end());
    }
    return items;
}

std::vector<AtlasCategoriser::SheetCategory> AtlasTree::engineCategoryItems(FileType type, SheetState state) const
{
    std::vector<SheetCategory> items;
    for (const SheetData& data : engineItems(state)) {
        const std::uint16_t sheetIndex = atlasIndex(data.sheetId);
        for (const FilePath& name : data.files) {
            SheetCategory item;
            if (!categorise(type, name, sheetIndex, item.number))
                continue;
            item.sheetId = data.sheetId;
            item.sheetIndex = sheetIndex;
            item.file = atlas_paths::directoryName(data.dataPath) + name;
            items.push_back(item);
        }
    }
    return items;
}

std::vector<AtlasCategoriser::SheetCategory> AtlasTree::engineCategoryItems(FileType type, SheetState state,
                                                                            const std::wstring& id) const
{
    const Sheet& sheet = existing(id);
    std::vector<SheetCategory> items = engineCategoryItems(type, state);
    std::erase_if(items, [&sheet](const SheetCategory& item) {
        return item.sheetId != sheet.id &&
               std::find(sheet.subSheets.begin(), sheet.subSheets.end(), item.sheetId) == sheet.subSheets.end();
    });
    return items;
}

const std::vector<AtlasCategoriser::AtlasImportInfo>& AtlasTree::additionalConfig() const
{
    return m_importInfos;
}

std::pair<std::uint16_t, std::uint16_t> AtlasTree::importSheetRange() const
{
    if (m_nextImportIndex == 0xFFFF)
        return {0xFFFF, 0xFFFF};
    return {static_cast<std::uint16_t>(m_nextImportIndex + 1), velm::atlasID2Index("import_0")};
}

std::wstring AtlasTree::importRoot() const
{
    // Read from the document itself, but with "__APPPATH__" expanded as item() does, so a folder
    // given below the atlas's own folder is found.
    return prefixAppPath(L"import_digger", privateItem(L"import_digger"));
}

void AtlasTree::addImportRoot(const std::vector<std::wstring>& importIds)
{
    Sheet root;
    root.id = L"import";
    root.index = velm::atlasID2Index("import");
    root.caption = L"All Imports";
    root.level = LevelContinent;
    root.dataVersion = 255;
    root.vendorId = 0;
    root.installed = true;
    root.state = SheetOpen;
    root.openState = SheetOpen;
    root.subSheets = importIds;
    m_sheets.push_back(root);
    if (Sheet* earth = find(L"earth"))
        earth->subSheets.push_back(root.id);
}

void AtlasTree::initImportConfig()
{
    m_nextImportIndex = velm::atlasID2Index("import_0");
    std::vector<std::wstring> importIds;
    for (const FilePath& folder : m_importFolders) {
        const std::vector<FilePath> found = FileOp::findFile(folder, kConfigName, false);
        if (found.empty())
            continue;
        if (std::wstring id = initOneImportConfig(folder + found.front(), m_nextImportIndex); !id.empty()) {
            importIds.push_back(std::move(id));
            --m_nextImportIndex;
        }
    }
    addImportRoot(importIds);
}

std::wstring AtlasTree::initOneImportConfig(const FilePath& configFile, std::uint16_t index)
{
    // Only the thirty import ids of the id table; the index below them belongs to a map sheet.
    const char* id = velm::atlasIndex2ID(index);
    if (!id || std::strncmp(id, "import_", 7) != 0) {
        g_log.warning(false, L"Number of imported categories exceeded the limit");
        return std::wstring();
    }
    ImportConfig config;
    config.load(configFile);
    if (!velm::isDataVersionCompatible(static_cast<unsigned>(config.m_version))) {
        g_log.warning(false, L"Imported data '%ls' has incompatible version", config.m_name.c_str());
        return std::wstring();
    }
    m_importInfos.push_back(AtlasImportInfo{config, index, index});

    Sheet sheet;
    sheet.id = velm::Transcoder::unicode(id);
    sheet.index = index;
    sheet.caption = config.m_name;
    sheet.level = LevelCountry;
    sheet.dataVersion = static_cast<std::uint32_t>(config.m_version);
    sheet.vendorId = 0;
    sheet.dataPath = atlas_paths::directoryName(configFile.extractFilePath());
    sheet.files = FileOp::findFile(sheet.dataPath, L"*", false);
    // The area the data covers is part of the map the user can move to.
    sheet.boundary = importBoundary(sheet.dataPath);
    sheet.installed = true;
    sheet.state = SheetOpen;
    sheet.openState = SheetOpen;
    m_sheets.push_back(sheet);
    return sheet.id;
}

bool AtlasTree::reinitFindInPaths(const FilePath& folder) const
{
    return std::any_of(m_sheets.begin(), m_sheets.end(),
                       [&folder](const Sheet& sheet) { return !sheet.dataPath.empty() && sheet.dataPath == folder; });
}

void AtlasTree::reinitImportConfig()
{
    const std::wstring rootText = importRoot();
    if (rootText.empty())
        return;
    // An import folder named after the atlas was built gets its "import" sheet now.
    if (!find(L"import")) {
        if (m_nextImportIndex == 0xFFFF)
            m_nextImportIndex = velm::atlasID2Index("import_0");
        addImportRoot({});
    }

    std::vector<std::wstring> importIds;
    for (const std::wstring& id : std::vector<std::wstring>(find(L"import")->subSheets)) {
        const Sheet* sheet = find(id);
        if (!sheet)
            continue;
        if (FileOp::isAccessAllowed(sheet->dataPath + kConfigName, false)) {
            importIds.push_back(id);
            continue;
        }
        // The data set is gone: its configuration and its sheet go with it.
        const std::uint16_t index = sheet->index;
        const auto info = std::find_if(m_importInfos.begin(), m_importInfos.end(),
                                       [index](const AtlasImportInfo& entry) { return entry.sheetIndex == index; });
        if (info != m_importInfos.end())
            m_importInfos.erase(info);
        m_sheets.erase(std::find_if(m_sheets.begin(), m_sheets.end(), [&id](const Sheet& s) { return s.id == id; }));
    }

    const FilePath root = atlas_paths::directoryName(rootText);
    m_importFolders = FileOp::findFile(root, L"*", true);
    m_importFolders.push_back(FilePath());
    for (FilePath& folder : m_importFolders) {
        folder = atlas_paths::directoryName(root + folder);
        const std::vector<FilePath> found = FileOp::findFile(folder, kConfigName, false);
        if (found.empty() || reinitFindInPaths(folder))
            continue;
        if (std::wstring id = initOneImportConfig(folder + found.front(), m_nextImportIndex); !id.empty()) {
            // Completed from its folder's description as at the start, so that a data set imported
            // now is, like after a restart, no built-in sheet (the search takes it with the maps
            // the user chose).
            completeSheet(*find(id));
            importIds.push_back(std::move(id));
            --m_nextImportIndex;
        }
    }
    find(L"import")->subSheets = importIds;
}
