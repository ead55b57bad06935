#pragma once

// Translation of identifiers between the three worlds of an open map: map entities, database
// rows and routing edges. Lookups go through per-sheet tables beside each sheet's database files;
// each table kind has one slot that holds the table of the sheet last asked for, opened on first
// use. Road sheets may carry their road tables compacted (two direct-indexed tables and an
// offset file, "tie3.ofs"), which are then preferred.

#include "common/rovenna_export.h"
#include "kanagom/map_values.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class AtlasComposer;

namespace tie_engine {
class CompressCanHuff;
class TthFileInt;
class TthFileWstringCompress;
class TthOffset;
class TthTable;
} // namespace tie_engine

namespace tie_deps {

// Entity flag bits that steer the conversion.
constexpr std::uint8_t kFlagHasRows = 0x08;
constexpr std::uint8_t kFlagHouseNumbers = 0x04;
constexpr std::uint8_t kFlagUpperHalf = 0x10;
// The routable road category.
constexpr std::uint16_t kRoadCategory = 1;
// The map category of the points of interest, which the nearest-objects search asks for.
constexpr std::uint16_t kPointsOfInterestCategory = 30;

class ROVENNA_EXPORT AbstractConvertCore {
public:
    virtual ~AbstractConvertCore();
    // Closes every open table.
    virtual void free() = 0;
    virtual bool isInited() const = 0;
    virtual void init(const AtlasComposer& atlas) = 0;
    // Clears the output.
    virtual void rtg2mpv(const std::vector<RtgIds>& in, std::vector<MpvIds>& out) = 0;
    // Appends to the output.
    virtual void mpv2dbs(const std::vector<MpvIdsEx>& in, std::vector<DbsIds>& out) = 0;
    // Appends to the output.
    virtual void dbs2mpv(const std::vector<DbsIds>& in, std::vector<MpvIds>& out) = 0;
    // Clears the output; only road entities give an edge.
    virtual void mpv2rtg(const std::vector<MpvIds>& in, std::vector<RtgIds>& out) = 0;
    // Overwrite the output; the empty row identifier when nothing is found.
    virtual void mpv2txtNonRoutable(const MpvIdsEx& in, DbsIds& out) = 0;
    // The house numbers of a road entity; clears the output.
    virtual void mpv2txtRoutable(const MpvIdsEx& in, std::vector<std::wstring>& out) = 0;
    virtual void mpv2txtRoutable(const MpvIdsEx& in, DbsIds& out) = 0;
};

class ROVENNA_EXPORT Convert : public AbstractConvertCore {
public:
    Convert();
    ~Convert() override;
    // Copies take the folders, compacted flags and import range; no open table is shared.
    Convert(const Convert& other);
    Convert& operator=(const Convert& other);

    void free() override;
    bool isInited() const override;
    void init(const AtlasComposer& atlas) override;
    void rtg2mpv(const std::vector<RtgIds>& in, std::vector<MpvIds>& out) override;
    void mpv2dbs(const std::vector<MpvIdsEx>& in, std::vector<DbsIds>& out) override;
    void dbs2mpv(const std::vector<DbsIds>& in, std::vector<MpvIds>& out) override;
    void mpv2rtg(const std::vector<MpvIds>& in, std::vector<RtgIds>& out) override;
    void mpv2txtNonRoutable(const MpvIdsEx& in, DbsIds& out) override;
    void mpv2txtRoutable(const MpvIdsEx& in, std::vector<std::wstring>& out) override;
    void mpv2txtRoutable(const MpvIdsEx& in, DbsIds& out) override;

protected:
    using IntTable = std::unique_ptr<tie_engine::TthFileInt>;

    // The category under which the sheet's entities are keyed in the "tie_2_" tables: imported
    // sheets share the category of "import_0".
    std::uint16_t impMap(std::uint16_t category, std::uint16_t sheet) const;
    // Makes the slot hold the sheet's table; false when the sheet has no folder.
    bool syncMapId(std::uint16_t sheet, std::uint16_t& slotSheet, IntTable& table, const wchar_t* fileName);
    // Through the compacted road tables; false when the sheet has none.
    bool compactedTrans(const DbsIds& in, std::vector<MpvIds>& out);
    bool compactedTrans(const MpvIds& in, DbsIds& out);
    bool compactedTrans(const MpvIds& in, std::vector<DbsIds>& out);

private:
    struct Slot {
        std::uint16_t sheet = 0xFFFF;
        IntTable table;
    };
    enum SlotIndex { Road_m2d, Road_d2m, Other_d2m, Road_z_m2d, Other_m2d, Other_z_m2d, IntSlots };

    // The first value the slot's table holds for the key; false when none.
    bool firstValue(SlotIndex slot, std::uint16_t sheet, const std::vector<std::uint32_t>& key, std::uint32_t& value);
    // Road entity to row: compacted tables first for the upper half, else the keyed tables.
    bool roadRow(const MpvIdsEx& in, DbsIds& out);
    // Other entity to row through the "tie_2_" tables.
    bool otherRow(const MpvIdsEx& in, DbsIds& out);
    bool hasFolder(std::uint16_t sheet) const;
    bool syncCompacted(std::uint16_t sheet);

    std::vector<std::wstring> m_folders;
    Slot m_slots[IntSlots];
    // Slot 7: house numbers of the sheet m_houseSheet, with the code book their table decodes with.
    std::uint16_t m_houseSheet = 0xFFFF;
    std::unique_ptr<tie_engine::CompressCanHuff> m_houseBook;
    std::unique_ptr<tie_engine::TthFileWstringCompress> m_houseTable;
    std::vector<bool> m_compacted;
    std::uint16_t m_compactSheet = 0xFFFF;
    std::unique_ptr<tie_engine::TthTable> m_rowToCompact;
    std::unique_ptr<tie_engine::TthTable> m_compactToRow;
    std::unique_ptr<tie_engine::TthOffset> m_offsets;
    std::pair<std::uint16_t, std::uint16_t> m_importRange{0, 0};
};

} // namespace tie_deps
