#pragma once

// What a data set says of itself, in "id.map" or in the header of its packed archive.

#include "atlas/id_map_generator.h"
#include "common/filedriver/file_path.h"
#include "common/tm_rect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace atlas_data_set {

struct Values {
    std::wstring sheetId;
    std::uint32_t dataVersion = 0;
    std::uint8_t vendorId = 0;
    std::wstring version;
    std::wstring purposeText;
    IdMapGenerator::SheetPurpose purpose = IdMapGenerator::PurposeNone;
    TmRect<int> boundary;
    bool fromArchive = false;
};

// The archive's header; missing keys read as empty. Throws when the archive is damaged.
Values fromArchive(const filedriver::FilePath& archive);
// The values below "/atlas" of an identifier file ("nodate" for a missing version); throws
// velm::exception when the file cannot be parsed.
Values fromIdFile(const filedriver::FilePath& file);
// The same, once for every "/atlas/sheet" with its "id" and "boundary".
std::vector<Values> fromIdFileSheets(const filedriver::FilePath& file);
// The information line "Composer: ..." or "MCA-composer: ...".
void logValues(const Values& values, const filedriver::FilePath& folder);

} // namespace atlas_data_set
