#pragma once

// What the packed-table driver needs of an atlas: the table and index files of the opened sheets,
// and each sheet's data folder and data version. The atlas implements it; the storage engine
// knows no more of the atlas than this.

#include "common/rovenna_export.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tie_engine {

class ROVENNA_EXPORT tableAtlas {
public:
    // One data file of an opened sheet.
    struct sheetFile {
        std::wstring sheetId;
        // For table files 0xFFFF, except a sheet's "import.ttr", which carries the sheet's atlas
        // index; 0 for index files.
        std::uint16_t number = 0;
        // The sheet's data folder followed by the file name.
        std::wstring path;
    };

    // One sheet; a sheet the atlas does not know is not known.
    struct sheetData {
        bool known = false;
        // The data version of the sheet's data set; 0 when none is given.
        std::uint32_t dataVersion = 0;
        // The folder of the sheet's data files, ending in a separator; empty without data.
        std::wstring dataPath;
    };

    // The packed table files (".ttr") of the opened sheets.
    virtual std::vector<sheetFile> openedTableFiles() const = 0;
    // The index files of packed tables (".thn", ".thf") of the opened sheets.
    virtual std::vector<sheetFile> openedIndexFiles() const = 0;
    virtual sheetData sheetById(const std::wstring& id) const = 0;

protected:
    tableAtlas() = default;
    tableAtlas(const tableAtlas&) = default;
    tableAtlas& operator=(const tableAtlas&) = default;
    // Never deleted through this interface.
    ~tableAtlas() = default;
};

} // namespace tie_engine
