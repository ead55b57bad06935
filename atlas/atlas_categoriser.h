#pragma once

// The atlas's lists of the data files of its sheets, by kind of file. The atlas implements it
// beside AtlasComposer; a holder of the composer reaches it with cat().

#include "atlas/atlas_composer.h"
#include "bss/rovenna_export.h"
#include "common/filedriver/file_path.h"

#include <cstdint>
#include <string>
#include <vector>

class ROVENNA_EXPORT AtlasCategoriser {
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

protected:
    // Never deleted through this interface.
    ~AtlasCategoriser() = default;
};
