#include "tie_deps/convert.h"

#include "atlas/atlas_categoriser.h"
#include "common/data_version.h"
#include "common/filedriver/file_op.h"
#include "tie_driver/codebook/compress_can_huff.h"
#include "tie_driver/tth/tth_file_int.h"
#include "tie_driver/tth/tth_file_wstring_compress.h"
#include "tie_driver/tth/tth_offset.h"
#include "tie_driver/tth/tth_table.h"

namespace tie_deps {

namespace {

const wchar_t* const kSlotFiles[] = {L"tie_3_m2d.tth",  L"tie_3_d2m.tth", L"tie_2_d2m.tth",
                                     L"tie_3z_m2d.tth", L"tie_2_m2d.tth", L"tie_2z_m2d.tth"};

std::uint16_t importIdCat()
{
    static const std::uint16_t category = velm::atlasID2Index("import_0");
    return category;
}

bool hasFlag(const MpvIdsEx& ids, std::uint8_t flag)
{
    return (ids.m_flags & flag) != 0;
}

} // namespace

AbstractConvertCore::~AbstractConvertCore() = default;

Convert::Convert() = default;

Convert::~Convert()
{
    free();
}

Convert::Convert(const Convert& other)
    : m_folders(other.m_folders), m_compacted(other.m_compacted), m_importRange(other.m_importRange)
{
}

Convert& Convert::operator=(const Convert& other)
{
    if (this != &other) {
        free();
        m_folders = other.m_folders;
        m_compacted = other.m_compacted;
        m_importRange = other.m_importRange;
    }
    return *this;
}

void Convert::free()
{
    for (Slot& slot : m_slots) {
        slot.table.reset();
        slot.sheet = 0xFFFF;
    }
    m_houseTable.reset();
    m_houseBook.reset();
    m_houseSheet = 0xFFFF;
    m_rowToCompact.reset();
    m_compactToRow.reset();
    m_offsets.reset();
    m_compactSheet = 0xFFFF;
}

bool Convert::isInited() const
{
    return !m_folders.empty();
}

void Convert::init(const AtlasComposer& atlas)
{
    const std::size_t size = velm::maxMapIndex() + 1;
    if (m_folders.size() < size)
        m_folders.resize(size);
    if (m_compacted.size() < size)
        m_compacted.resize(size, false);
    const AtlasCategoriser& categoriser = AtlasCategoriser::cat(atlas);
    for (const AtlasCategoriser::SheetCategory& item :
         categoriser.engineCategoryItems(AtlasCategoriser::FileTie, AtlasComposer::SheetOpen)) {
        if (item.sheetIndex >= m_folders.size())
            continue;
        const filedriver::FilePath folder = item.file.extractFilePath();
        m_folders[item.sheetIndex] = folder;
        m_compacted[item.sheetIndex] = filedriver::FileOp::isAccessAllowed(folder + L"tie3.ofs", false);
    }
    m_importRange = categoriser.importSheetRange();
}

std::uint16_t Convert::impMap(std::uint16_t category, std::uint16_t sheet) const
{
    if (m_importRange.first <= sheet && sheet <= m_importRange.second)
        return importIdCat();
    return category;
}

bool Convert::hasFolder(std::uint16_t sheet) const
{
    return sheet < m_folders.size() && !m_folders[sheet].empty();
}

bool Convert::syncMapId(std::uint16_t sheet, std::uint16_t& slotSheet, IntTable& table, const wchar_t* fileName)
{
    if (slotSheet == sheet && table)
        return true;
    if (!hasFolder(sheet))
        return false;
    // Empty the slot first: should the new table fail to open, no later conversion may use the
    // previous sheet's table for this one.
    table.reset();
    slotSheet = 0xFFFF;
    table = std::make_unique<tie_engine::TthFileInt>(m_folders[sheet] + fileName);
    slotSheet = sheet;
    return true;
}

bool Convert::firstValue(SlotIndex index, std::uint16_t sheet, const std::vector<std::uint32_t>& key,
                         std::uint32_t& value)
{
    Slot& slot = m_slots[index];
    if (!syncMapId(sheet, slot.sheet, slot.table, kSlotFiles[index]))
        return false;
    const std::vector<unsigned int> values = slot.table->find(key);
    if (values.empty())
        return false;
    value = values.front();
    return true;
}

bool Convert::syncCompacted(std::uint16_t sheet)
{
    if (sheet >= m_compacted.size() || !m_compacted[sheet] || !hasFolder(sheet))
        return false;
    if (m_compactSheet != sheet) {
        m_rowToCompact.reset();
        m_compactToRow.reset();
        m_offsets.reset();
        m_compactSheet = sheet;
    }
    if (!m_offsets) {
        auto offsets = std::make_unique<tie_engine::TthOffset>();
        offsets->init(m_folders[sheet] + L"tie3.ofs");
        m_offsets = std::move(offsets);
    }
    return true;
}

bool Convert::compactedTrans(const DbsIds& in, std::vector<MpvIds>& out)
{
    if (!syncCompacted(in.m_sheet))
        return false;
    if (!m_rowToCompact)
        m_rowToCompact = std::make_unique<tie_engine::TthTable>(m_folders[in.m_sheet] + L"tie3dm.tth");
    for (std::uint32_t compact : m_rowToCompact->find(in.m_row)) {
        const auto pair = m_offsets->compact2Pair(compact);
        out.emplace_back(in.m_category, in.m_sheet, static_cast<std::uint16_t>(pair.first),
                         static_cast<std::uint16_t>(pair.second));
    }
    return true;
}

bool Convert::compactedTrans(const MpvIds& in, DbsIds& out)
{
    if (!syncCompacted(in.m_sheet))
        return false;
    if (!m_compactToRow)
        m_compactToRow = std::make_unique<tie_engine::TthTable>(m_folders[in.m_sheet] + L"tie3md.tth");
    const std::uint32_t compact = m_offsets->pair2Compact({in.m_plot, in.m_entity});
    const std::uint32_t row = m_compactToRow->findOne(compact);
    // The table's null value marks a compact number without a row: nothing is found, and the
    // keyed tables are not asked either (a compacted sheet has none).
    out = row == m_compactToRow->nullData() ? DbsIds() : DbsIds(in.m_category, in.m_sheet, row);
    return true;
}

bool Convert::compactedTrans(const MpvIds& in, std::vector<DbsIds>& out)
{
    DbsIds row;
    if (!compactedTrans(in, row))
        return false;
    if (row.m_sheet != 0xFFFF)
        out.push_back(row);
    return true;
}

bool Convert::roadRow(const MpvIdsEx& in, DbsIds& out)
{
    out = DbsIds();
    if (hasFlag(in, kFlagUpperHalf) && compactedTrans(static_cast<const MpvIds&>(in), out))
        return out.m_sheet != 0xFFFF;
    std::uint32_t row = 0;
    if (!firstValue(hasFlag(in, kFlagUpperHalf) ? Road_m2d : Road_z_m2d, in.m_sheet, {in.m_plot, in.m_entity}, row))
        return false;
    out = DbsIds(in.m_category, in.m_sheet, row);
    return true;
}

bool Convert::otherRow(const MpvIdsEx& in, DbsIds& out)
{
    out = DbsIds();
    std::uint32_t row = 0;
    if (!firstValue(hasFlag(in, kFlagUpperHalf) ? Other_m2d : Other_z_m2d, in.m_sheet,
                    {impMap(in.m_category, in.m_sheet), in.m_plot, in.m_entity}, row))
        return false;
    out = DbsIds(in.m_category, in.m_sheet, row);
    return true;
}

void Convert::rtg2mpv(const std::vector<RtgIds>& in, std::vector<MpvIds>& out)
{
    out.clear();
    for (const RtgIds& ids : in)
        out.emplace_back(kRoadCategory, ids.m_sheet, ids.m_plot, ids.m_entity);
}

void Convert::mpv2rtg(const std::vector<MpvIds>& in, std::vector<RtgIds>& out)
{
    out.clear();
    for (const MpvIds& ids : in)
        if (ids.m_category == kRoadCategory)
            out.emplace_back(ids.m_sheet, ids.m_plot, ids.m_entity);
}

void Convert::mpv2dbs(const std::vector<MpvIdsEx>& in, std::vector<DbsIds>& out)
{
    for (const MpvIdsEx& ids : in) {
        if (!hasFlag(ids, kFlagHasRows))
            continue;
        DbsIds row;
        if (ids.m_category == kRoadCategory ? roadRow(ids, row) : otherRow(ids, row))
            out.push_back(row);
    }
}

void Convert::dbs2mpv(const std::vector<DbsIds>& in, std::vector<MpvIds>& out)
{
    for (const DbsIds& row : in) {
        std::vector<unsigned int> pairs;
        if (row.m_category == kRoadCategory) {
            if (compactedTrans(row, out))
                continue;
            Slot& slot = m_slots[Road_d2m];
            if (!syncMapId(row.m_sheet, slot.sheet, slot.table, kSlotFiles[Road_d2m]))
                continue;
            pairs = slot.table->find({row.m_row});
        } else {
            Slot& slot = m_slots[Other_d2m];
            if (!syncMapId(row.m_sheet, slot.sheet, slot.table, kSlotFiles[Other_d2m]))
                continue;
            pairs = slot.table->find({row.m_row, impMap(row.m_category, row.m_sheet)});
        }
        for (std::size_t i = 0; i + 1 < pairs.size(); i += 2)
            out.emplace_back(row.m_category, row.m_sheet, static_cast<std::uint16_t>(pairs[i]),
                             static_cast<std::uint16_t>(pairs[i + 1]));
    }
}

void Convert::mpv2txtNonRoutable(const MpvIdsEx& in, DbsIds& out)
{
    out = DbsIds();
    if (hasFlag(in, kFlagHasRows))
        otherRow(in, out);
}

void Convert::mpv2txtRoutable(const MpvIdsEx& in, DbsIds& out)
{
    out = DbsIds();
    if (hasFlag(in, kFlagHasRows))
        roadRow(in, out);
}

void Convert::mpv2txtRoutable(const MpvIdsEx& in, std::vector<std::wstring>& out)
{
    out.clear();
    if (!hasFlag(in, kFlagHasRows) || !hasFlag(in, kFlagHouseNumbers) || !hasFlag(in, kFlagUpperHalf))
        return;
    if (m_houseSheet != in.m_sheet || !m_houseTable) {
        if (!hasFolder(in.m_sheet))
            return;
        // The old table decodes with the old book, so both are replaced together and only once
        // both loaded; a failure leaves the slot empty rather than naming a sheet it cannot serve.
        m_houseTable.reset();
        m_houseBook.reset();
        m_houseSheet = 0xFFFF;
        auto book = std::make_unique<tie_engine::CompressCanHuff>();
        book->init(m_folders[in.m_sheet] + L"house_number.tcb", false);
        auto table =
            std::make_unique<tie_engine::TthFileWstringCompress>(m_folders[in.m_sheet] + L"tie_3_m2h.tth", *book);
        m_houseBook = std::move(book);
        m_houseTable = std::move(table);
        m_houseSheet = in.m_sheet;
    }
    out = m_houseTable->find({in.m_plot, in.m_entity});
}

} // namespace tie_deps
