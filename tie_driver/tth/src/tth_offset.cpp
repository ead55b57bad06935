/*
 * Maps pairs of index and offset to consecutive compact numbers and back, using a table read from
 * a file. Each index owns a run of offsets that starts at its base, and the runs are numbered one
 * after another. init() loads the table as bases with running totals, which both lookups share;
 * before it, or after free(), they throw.
 */
#include "tie_driver/tth/tth_offset.h"

#include "common/byte_order.h"
#include "common/exception.h"
#include "tie_base/tie_error.h"
#include "tie_driver/tie_file.h"

#include <algorithm>

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\tth\\src\\tth_offset";
constexpr std::size_t kRecordSize = 8;

} // namespace

TthOffset::TthOffset() = default;
TthOffset::~TthOffset() = default;

// Returns the instance number from the header. The table is filled only after all reads have
// succeeded, so a failure leaves it empty.
std::uint32_t TthOffset::init(const std::wstring& path)
{
    _pairs.clear();
    TieFile file(path, TieFile::readOnly);
    std::uint8_t header[kHeaderSize];
    if (file.read(header, kHeaderSize, 1) != 1)
        TIE_THROW(kUnit, velm::exception("TthOffset::init cannot read header block from file '%ls'", path.c_str()));
    if (velm::byteorder::u32(header) != kMagic)
        TIE_THROW(kUnit, velm::exception("TthOffset::init file '%ls' is not in TTH offset format", path.c_str()));
    const std::uint32_t records = velm::byteorder::u32(header + 12);
    // The count comes from the file: the records must be there before room is made for them.
    if ((file.length() - kHeaderSize) / kRecordSize < records)
        TIE_THROW(kUnit, velm::exception("TthOffset::init cannot read data from file '%ls'", path.c_str()));
    std::vector<std::uint8_t> bytes(std::size_t(records) * kRecordSize);
    if (file.read(bytes.data(), kRecordSize, records) != records)
        TIE_THROW(kUnit, velm::exception("TthOffset::init cannot read data from file '%ls'", path.c_str()));
    _pairs.resize(std::size_t(records) + 1);
    // A leading zero total lets the run of record j start at _pairs[j].second without a special
    // case for the first.
    _pairs[0] = {0, 0};
    for (std::size_t j = 0; j < records; ++j)
        _pairs[j + 1] = {velm::byteorder::u32(&bytes[kRecordSize * j]),
                         velm::byteorder::u32(&bytes[kRecordSize * j + 4])};
    _first = velm::byteorder::u32(header + 8);
    return velm::byteorder::u32(header + 4);
}

// With first index 10 and records (100, 3), (200, 3), (50, 8), the pair (12, 51) has j = 2: 3
// numbers come before its run, so the result is 3 + (51 - 50) = 4.
std::uint32_t TthOffset::pair2Compact(const std::pair<std::uint32_t, std::uint32_t>& pair) const
{
    const auto [index, offset] = pair;
    if (index < _first)
        TIE_THROW(kUnit, velm::exception("TthOffset::pair2Compact first index exceeds (%u<%u)", index, _first));
    const std::uint32_t j = index - _first;
    // Widened before adding, so the largest j can't wrap to 0 and pass.
    if (std::size_t(j) + 1 >= _pairs.size())
        TIE_THROW(kUnit, velm::exception("TthOffset::pair2Compact first index exceeds (%u>=%u)", j,
                                         static_cast<unsigned>(_pairs.size())));
    const auto [base, total] = _pairs[j + 1];
    const std::uint32_t before = _pairs[j].second;
    // An offset outside the index's run would answer another pair's number.
    if (offset < base)
        TIE_THROW(kUnit, velm::exception("TthOffset::pair2Compact offset exceeds (%u<%u)", offset, base));
    if (offset - base >= total - before)
        TIE_THROW(kUnit,
                  velm::exception("TthOffset::pair2Compact offset exceeds (%u>=%u)", offset, base + (total - before)));
    return before + (offset - base);
}

// Finds the first total above the number, which needs totals that never fall. With the same table,
// 4 passes both totals of 3 and stops at 8, giving (12, 50 + 4 - 3) = (12, 51). Index 11, whose
// run is empty, is skipped because its total equals the one before.
std::pair<std::uint32_t, std::uint32_t> TthOffset::compact2Pair(std::uint32_t compact) const
{
    const auto above =
        std::upper_bound(_pairs.begin(), _pairs.end(), compact,
                         [](std::uint32_t value, const auto& element) { return value < element.second; });
    if (above == _pairs.end())
        TIE_THROW(kUnit, velm::exception("TthOffset::compact2Pair compacted value exceeds (%u>=%u)", compact,
                                         _pairs.empty() ? 0u : _pairs.back().second));
    // Element 0 totals 0, so a hit is never element 0.
    const std::size_t j = static_cast<std::size_t>(above - _pairs.begin()) - 1;
    return {_first + static_cast<std::uint32_t>(j), above->first + (compact - _pairs[j].second)};
}

void TthOffset::free()
{
    _pairs.clear();
}

} // namespace tie_engine
