/*
 * Writes the table file that TthOffset reads. The constructor puts down a header with no records,
 * data() appends one record per index in rising order from the first index, and finalize() goes
 * back to fill in the count.
 */
#include "tie_driver/tth/tth_offset_create.h"

#include "common/byte_order.h"
#include "common/build_clock.h"
#include "common/exception.h"
#include "tie_base/tie_error.h"
#include "tie_driver/tth/tth_offset.h"

#include <chrono>
#include <random>

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\tth\\src\\tth_offset_create";

// Magic instances stay within 0 .. 32767 like those of the engine's other files.
std::uint32_t drawMagicInstance(const std::wstring& path)
{
    // A fixed number, where one is given for the path, replaces the one drawn from the clock and
    // makes the output repeatable.
    if (const std::optional<std::uint32_t> fixed = velm::fixedFileInstance(path))
        return *fixed;
    std::minstd_rand generator(
        static_cast<std::uint32_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    return generator() & 0x7FFF;
}

} // namespace

TthOffsetCreate::TthOffsetCreate(const std::wstring& path, std::uint32_t firstIndex)
    : _file(std::make_unique<TieFile>(path, TieFile::create))
{
    _hdr = Header{TthOffset::kMagic, drawMagicInstance(path), firstIndex, 0, TthOffset::kHeaderSize};
    if (!writeHeader())
        TIE_THROW(kUnit, velm::exception("TthOffsetCreate::TthOffsetCreate cannot write to file %ls", path.c_str()));
}

TthOffsetCreate::~TthOffsetCreate() = default;

bool TthOffsetCreate::writeHeader()
{
    std::uint8_t header[TthOffset::kHeaderSize];
    velm::byteorder::put32(header, _hdr.magic);
    velm::byteorder::put32(header + 4, _hdr.magicInstance);
    velm::byteorder::put32(header + 8, _hdr.firstIndex);
    velm::byteorder::put32(header + 12, _hdr.records);
    velm::byteorder::put32(header + 16, _hdr.size);
    return _file->write(header, sizeof header, 1) == 1;
}

// Stores the running total instead of the count: (100, 3), (200, 0), (50, 5) become records (100,
// 3), (200, 3), (50, 8). An index without offsets still needs a call with count 0, since a
// record's position stands for its index.
void TthOffsetCreate::data(std::uint32_t base, std::uint32_t count)
{
    _total += count;
    std::uint8_t record[8];
    velm::byteorder::put32(record, base);
    velm::byteorder::put32(record + 4, _total);
    if (_file->write(record, sizeof record, 1) != 1)
        TIE_THROW(kUnit, velm::exception("TthOffsetCreate::data cannot write data to file"));
    ++_hdr.records;
}

// Must be the last call: until it runs the header says 0 records, and afterwards the file position
// is back at the first record.
void TthOffsetCreate::finalize()
{
    if (_file->seek(0, TieFile::begin) < 0)
        TIE_THROW(kUnit, velm::exception("TthFileCreate::finalize cannot seek main file"));
    if (!writeHeader())
        TIE_THROW(kUnit, velm::exception("TthOffsetCreate::TthOffsetCreate cannot write to file"));
}

} // namespace tie_engine
