#pragma once

// The atlas's lists of the data files of its sheets, by kind of file, and its imported data
// sets: each in its own folder below the atlas's import folder, shown as an import sheet
// ("import_0", "import_1", ...) under the sheet "import". The atlas implements it beside
// AtlasComposer; a holder of the composer reaches it with cat(). Through it the atlas also gives
// the packed-table driver what that driver needs of an atlas (tie_engine::tableAtlas). Header
// only.

#include "atlas/atlas_composer.h"
#include "atlas/import_config.h"
#include "common/rovenna_export.h"
#include "common/filedriver/file_path.h"
#include "tie_driver/ttr/table_atlas.h"

#include <cstdint>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

class ROVENNA_EXPORT AtlasCategoriser : public tie_engine::tableAtlas {
public:
    enum FileType : std::int32_t {
        FileGraphic = 1,    // map sheet block files (".mef"), "import.mef"
        FileRouting = 2,    // the routing graph table "hydra_tab.bin"
        FileNavigation = 3, // the navigation data "nav.bin"
        FileTable = 4,      // packed table files (".ttr")
        FileIndex = 5,      // index files of packed tables (".thf", ".thn")
        FileTie = 6,        // identifier tables ("tie_2_")
        FileBinding = 7     // binding tables ("_binding.tth")
    };

    // One sheet's files.
    struct SheetData {
        std::wstring sheetId;
        filedriver::FilePath dataPath;
        std::vector<filedriver::FilePath> files;
    };

    // One data file of one sheet.
    struct SheetCategory {
        std::wstring sheetId;
        // The atlas index of the sheet's id (0xFFFF when it has none).
        std::uint16_t sheetIndex = 0xFFFF;
        // Block files: the number in the name, or the sheet's atlas index for "import.mef"; table
        // files 0xFFFF, except a sheet's "import.ttr", which carries the sheet's atlas index; 0 for
        // the single files (routing, navigation, index, identifier and binding tables).
        std::uint16_t number = 0;
        // The sheet's data folder followed by the file name.
        filedriver::FilePath file;
    };

    // One imported data set: its configuration, and the atlas index of the import sheet that
    // shows it, twice.
    struct AtlasImportInfo {
        ImportConfig config;
        std::uint16_t infoIndex = 0xFFFF;
        std::uint16_t sheetIndex = 0xFFFF;
    };

    AtlasCategoriser() = default;
    AtlasCategoriser(const AtlasCategoriser&) = default;
    AtlasCategoriser& operator=(const AtlasCategoriser&) = default;

    // The items of the two-argument form that belong to the sheet or to one of its direct
    // sub-sheets; throws velm::exception for an unknown id.
    virtual std::vector<SheetCategory> engineCategoryItems(FileType type, AtlasComposer::SheetState state,
                                                           const std::wstring& id) const = 0;
    // Every file of that kind in the sheets of that state (any sheet for SheetAnyState) that
    // have a data folder.
    virtual std::vector<SheetCategory> engineCategoryItems(FileType type, AtlasComposer::SheetState state) const = 0;
    // The imported data sets, in the order they were read.
    virtual const std::vector<AtlasImportInfo>& additionalConfig() const = 0;
    // The atlas indexes imported sheets occupy (first, last): last is the index of "import_0",
    // first one above the next free index; (0xFFFF, 0xFFFF) without an import folder.
    virtual std::pair<std::uint16_t, std::uint16_t> importSheetRange() const = 0;
    // Reads the import folders again after an import changed them.
    virtual void reinitImportConfig() = 0;

    // The categoriser of the same atlas object: null (pointer forms), or std::bad_cast
    // (reference forms), when the object is none.
    static const AtlasCategoriser* cat(const AtlasComposer* composer)
    {
        return dynamic_cast<const AtlasCategoriser*>(composer);
    }
    static AtlasCategoriser* cat(AtlasComposer* composer) { return dynamic_cast<AtlasCategoriser*>(composer); }
    static const AtlasCategoriser& cat(const AtlasComposer& composer)
    {
        return dynamic_cast<const AtlasCategoriser&>(composer);
    }
    static AtlasCategoriser& cat(AtlasComposer& composer) { return dynamic_cast<AtlasCategoriser&>(composer); }

    std::vector<sheetFile> openedTableFiles() const override { return openedFiles(FileTable); }
    std::vector<sheetFile> openedIndexFiles() const override { return openedFiles(FileIndex); }
    // The sheets of the composer of the same atlas object.
    sheetData sheetById(const std::wstring& id) const override
    {
        sheetData data;
        if (const auto* composer = dynamic_cast<const AtlasComposer*>(this)) {
            const AtlasComposer::Sheet sheet = composer->sheetSafe(id);
            data.known = !sheet.id.empty();
            data.dataVersion = sheet.dataVersion;
            data.dataPath = sheet.dataPath;
        }
        return data;
    }

protected:
    // Never deleted through this interface.
    ~AtlasCategoriser() = default;

private:
    std::vector<sheetFile> openedFiles(FileType type) const
    {
        std::vector<sheetFile> files;
        for (const SheetCategory& item : engineCategoryItems(type, AtlasComposer::SheetOpen))
            files.push_back(sheetFile{item.sheetId, item.number, item.file});
        return files;
    }
};
