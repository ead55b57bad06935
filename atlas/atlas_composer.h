#pragma once

// The read side of the atlas, the system's catalogue of map sheets: sheet lists, single sheets,
// the atlas's own configuration items and the range of data versions; and the one write of an
// item. A map sheet is one named piece of map data with a folder of data files; sheets form a
// tree in which a sheet names its direct sub-sheets. The atlas (AtlasTree) also implements
// AtlasSetter and AtlasCategoriser; a holder of the composer reaches the categoriser with
// AtlasCategoriser::cat.
//
// Header only: the table engines, which are also built without the rest of the library, read
// the atlas through it.

#include "atlas/id_map_generator.h"
#include "common/rovenna_export.h"
#include "common/filedriver/file_path.h"
#include "common/tm_rect.h"

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

class ROVENNA_EXPORT AtlasComposer {
public:
    enum SheetState : std::int32_t {
        SheetOpen = 0,       // the sheet's data is in use
        SheetClosed = 1,     // available but not opened
        SheetAnyState = 2,   // the state of an empty record; as an argument: any state
        SheetMixed = 3,      // some sub-sheets open, the others closed
        SheetUnavailable = 4 // not installed, or every sub-sheet unavailable
    };

    // The level of a sheet in the tree, with the words of the atlas description.
    enum SheetLevel : std::int32_t {
        LevelNone = -1,
        LevelEarth = 0,     // "earth"
        LevelContinent = 1, // "continent"
        LevelCountry = 2,   // "country"
        LevelState = 3,     // "state"
        LevelRegion = 4     // "region"
    };

    // One map sheet, copied by value. Queries answer "not found" with the empty record that the
    // default constructor makes; callers test index against 0xFFFF.
    struct Sheet {
        Sheet() = default;
        Sheet(const Sheet&) = default;
        Sheet& operator=(const Sheet&) = default;
        ~Sheet() = default;

        // Only the vendor id counts: 255 marks a sheet that is not built in (an empty record
        // counts as built in).
        bool isBuiltin() const { return vendorId != 255; }

        std::wstring id;
        // The sheet's atlas index (velm::atlasID2Index of the id); 0xFFFF when the id has none.
        std::uint16_t index = 0xFFFF;
        std::wstring caption;
        // The state queries use: state with SheetMixed folded to SheetOpen and SheetUnavailable
        // to SheetClosed.
        SheetState openState = SheetAnyState;
        // Ids of the direct sub-sheets, in the order they were added.
        std::vector<std::wstring> subSheets;
        SheetLevel level = LevelNone;
        IdMapGenerator::SheetPurpose purpose = IdMapGenerator::PurposeNone;
        // The data version of the sheet's data set; 0 when none is given.
        std::uint32_t dataVersion = 0;
        std::uint8_t vendorId = 0;
        // The folder of the sheet's data files, ending in a separator; empty without data.
        filedriver::FilePath dataPath;
        TmRect<int> boundary;
        bool installed = false;
        SheetState state = SheetAnyState;
        // The names (without folder) of the files in dataPath when the sheet was read.
        std::vector<filedriver::FilePath> files;
    };

    AtlasComposer() = default;
    AtlasComposer(const AtlasComposer&) = default;
    AtlasComposer& operator=(const AtlasComposer&) = default;
    virtual ~AtlasComposer() = default;

    // Copies of the sheets whose openState is the state, in atlas order.
    virtual std::deque<Sheet> mapSheets(SheetState state) const = 0;
    // The sheet followed, depth first, by all its descendants; empty for an unknown id.
    virtual std::deque<Sheet> mapSheets(const std::wstring& id) const = 0;
    // Copies of the sheets of that level, in atlas order.
    virtual std::deque<Sheet> mapSheets(SheetLevel level) const = 0;
    // Every sheet; valid until the atlas's sheets change.
    virtual const std::deque<Sheet>& mapSheets() const = 0;
    // The sheet or its nearest ancestor of that level; the empty record when a level above the
    // wanted one comes first, the parents run out or the id is unknown.
    virtual Sheet sheet(const std::wstring& id, SheetLevel level) const = 0;
    // The first sheet with that id; throws velm::exception for an unknown id.
    virtual const Sheet& sheet(const std::wstring& id) const = 0;
    // A copy of the first sheet with that id, or the empty record.
    virtual Sheet sheetSafe(const std::wstring& id) const = 0;
    // Of the entries of the item, the first whose sub-node at keyPath holds keyValue: the value
    // of its sub-node field; empty when there is none.
    virtual std::wstring item(const std::wstring& key, const std::wstring& field, const std::wstring& keyPath,
                              const std::wstring& keyValue) const = 0;
    // The value of the sub-node field of every entry of the item, in document order.
    virtual std::vector<std::wstring> item(const std::wstring& key, const std::wstring& field) const = 0;
    // The value of the atlas item; empty when it is missing. Items read expand a leading
    // "__APPPATH__" to the atlas's folder.
    virtual std::wstring item(const std::wstring& key) const = 0;
    // Writes the item and saves the atlas description.
    virtual void setItem(const std::wstring& key, const std::wstring& value) = 0;
    // The smallest and largest non-zero data version of the region sheets; (4294967295, 0)
    // when there is none.
    virtual std::pair<std::uint32_t, std::uint32_t> minMaxDataVersions() const = 0;
};
