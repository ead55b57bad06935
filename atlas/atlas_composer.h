#pragma once

// The read side of the atlas: the catalogue of map sheets, each a named piece of map data with a
// folder of data files, and the atlas's own configuration items.
//
// This is the part of the interface that the packed-table driver reads (sheets by id and atlas
// items); the atlas adds its sheet lists, its data-version range and the writing of items.
// A holder of the composer reaches the atlas's file lists through AtlasCategoriser::cat.

#include "bss/rovenna_export.h"
#include "common/filedriver/file_path.h"

#include <cstdint>
#include <string>

class ROVENNA_EXPORT AtlasComposer {
public:
    enum SheetState : std::int32_t {
        SheetOpen = 0,       // the sheet's data is in use
        SheetClosed = 1,     // available but not opened
        SheetAnyState = 2,   // the state of an empty record; as an argument: any state
        SheetMixed = 3,      // some sub-sheets open, the others closed
        SheetUnavailable = 4 // not installed, or every sub-sheet unavailable
    };

    // One map sheet, copied by value. Queries answer "not found" with the empty record that the
    // default constructor makes (empty id, index 0xFFFF).
    struct Sheet {
        std::wstring id;
        // The sheet's atlas index (velm::atlasID2Index of the id); 0xFFFF when the id has none.
        std::uint16_t index = 0xFFFF;
        // The data version of the sheet's data set; 0 when none is given.
        std::uint32_t dataVersion = 0;
        // The folder of the sheet's data files, ending in a separator; empty without data.
        filedriver::FilePath dataPath;
    };

    AtlasComposer() = default;
    AtlasComposer(const AtlasComposer&) = default;
    AtlasComposer& operator=(const AtlasComposer&) = default;
    virtual ~AtlasComposer() = default;

    // The first sheet with that id; the id must exist.
    virtual const Sheet& sheet(const std::wstring& id) const = 0;
    // A copy of the first sheet with that id, or the empty record.
    virtual Sheet sheetSafe(const std::wstring& id) const = 0;
    // The value of the atlas item; empty when it is missing.
    virtual std::wstring item(const std::wstring& key) const = 0;
};
