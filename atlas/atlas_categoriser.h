#pragma once

// The atlas's lists of the data files of its sheets, by kind of file. The atlas implements it
// beside AtlasComposer; a holder of the composer reaches it with cat(). Through it the atlas also
// gives the packed-table driver what that driver needs of an atlas (tie_engine::tableAtlas).

#include "atlas/atlas_composer.h"
#include "bss/rovenna_export.h"
#include "common/filedriver/file_path.h"
#include "tie_driver/ttr/table_atlas.h"

#include <cstdint>
#include <string>
#include <vector>

class ROVENNA_EXPORT AtlasCategoriser : public tie_engine::tableAtlas {
public:
    enum FileType : std::int32_t {
        FileGraphic = 1,    // map sheet block files
        FileRouting = 2,    // the routing graph table
        FileNavigation = 3, // the navigation data
        FileTable = 4,      // packed table files (".ttr")
        FileIndex = 5,      // index files of packed tables (".thf", ".thn")
        FileTie = 6,        // identifier tables
        FileBinding = 7     // binding tables
    };

    // One data file of one sheet.
    struct SheetCategory {
        std::wstring sheetId;
        // The atlas index of the sheet's id (0xFFFF when it has none).
        std::uint16_t sheetIndex = 0xFFFF;
        // For table files 0xFFFF, except a sheet's "import.ttr", which carries the sheet's atlas
        // index; 0 for index files.
        std::uint16_t number = 0;
        // The sheet's data folder followed by the file name.
        filedriver::FilePath file;
    };

    AtlasCategoriser() = default;
    AtlasCategoriser(const AtlasCategoriser&) = default;
    AtlasCategoriser& operator=(const AtlasCategoriser&) = default;

    // Every file of that kind in the sheets of that state (any sheet for SheetAnyState) that
    // have a data folder.
    virtual std::vector<SheetCategory> engineCategoryItems(FileType type, AtlasComposer::SheetState state) const = 0;

    // The categoriser of the same atlas object, or null when the object is none.
    static const AtlasCategoriser* cat(const AtlasComposer* composer)
    {
        return dynamic_cast<const AtlasCategoriser*>(composer);
    }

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
