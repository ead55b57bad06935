#pragma once

// The identifier file "id.map" with which a map data set describes itself: the sheet it fills,
// its caption and purpose, the date and data version of the data, its vendor and its area.
// The atlas reads it (AtlasTree); the data import writes it here.

#include "common/rovenna_export.h"
#include "common/date_time.h"
#include "common/filedriver/file_path.h"
#include "common/tm_rect.h"
#include "common/tuple.h"

#include <cstdint>
#include <string>

class ROVENNA_EXPORT IdMapGenerator {
public:
    // What a data set is for; the texts are those of SheetPurposeTuple.
    enum SheetPurpose : std::int32_t {
        PurposeNone = 0,
        PurposeRegion = 1,
        PurposeOuterworld = 2,
        PurposeMainland = 3,
        PurposePostcode = 4,
        PurposeImport = 5,
        PurposeSpeedcamera = 6,
        PurposeM3d = 7,
        PurposeSound = 8,
        PurposeTmc = 9,
        PurposeConfig = 10,
        PurposeImage = 11,
        PurposeExtrapoi = 12
    };

    // Header row "purpose" (default 0), one row per purpose but 0, and the closing row.
    static const velm::StrParseTuple SheetPurposeTuple[];

    // The folder's identifier file; the folder is made when it is missing.
    static filedriver::FilePath name6(const filedriver::FilePath& folder);
    // Writes the folder's identifier file in place of any older one. An invalid date stands for
    // today; purpose 0 and the empty rectangle are left out. The file is replaced only once the
    // new one is complete: false (and the older file kept) when it could not be written.
    static bool save6(const filedriver::FilePath& folder, int vendorId, const std::wstring& sheetId,
                      const std::wstring& caption, SheetPurpose purpose, const TmRect<int>& boundary, velm::Date date);
};
