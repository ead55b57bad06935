/*
 * Answers lookups of small integer keys in a table file where the key itself is the index of a
 * packed entry. The constructor reads and checks the header and then creates the main slot and, if
 * the file has chains, the chain slot. A lookup reads the main entry, which holds the value itself
 * or, when flagged, the index of a list in the chain area. Lookups share the file position and the
 * slots' buffers, so calls on one table must not overlap.
 */
#include "tie_driver/tth/tth_table.h"

#include "common/byte_order.h"
#include "common/exception.h"
#include "tie_base/tie_error.h"

#include <algorithm>

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\tth\\src\\tth_table";

} // namespace

TthTable::TthTable(const std::wstring& path) : _file(std::make_unique<TieFile>(path, TieFile::readOnly))
{
    std::uint8_t header[kHeaderSize];
    if (_file->read(header, kHeaderSize, 1) != 1)
        TIE_THROW(kUnit, velm::exception("TthTable::TthTable cannot read header block from file '%ls'", path.c_str()));
    _hdr.magic = velm::byteorder::u32(header);
    if (_hdr.magic != kMagic)
        TIE_THROW(kUnit, velm::exception("TthOffset::TthTable file '%ls' is not in TTH table format", path.c_str()));
    _hdr.magicInstance = velm::byteorder::u32(header + 4);
    _hdr.keyCount = velm::byteorder::u32(header + 8);
    _hdr.mainBits = header[12];
    // The one-byte width at 12 leaves the fields after it unaligned, so they are assembled from
    // bytes at fixed offsets.
    _hdr.mainArea = velm::byteorder::u32(header + 13);
    _hdr.nullValue = velm::byteorder::u32(header + 17);
    _hdr.chainCount = velm::byteorder::u32(header + 21);
    _hdr.chainBits = header[25];
    _hdr.chainArea = velm::byteorder::u32(header + 26);
    _hdr.longestChain = velm::byteorder::u32(header + 30);

    const bool chains = _hdr.chainCount != 0;
    // Without chains the chain width is not checked; the 8 merely stands in as a width that
    // passes. Checking here lets the error name the file.
    for (const unsigned bits : {unsigned(_hdr.mainBits), chains ? unsigned(_hdr.chainBits) : 8u})
        if (!TTSlotBase::isWidthSupported(bits))
            TIE_THROW(kUnit,
                      velm::exception("TthTable::TthTable file '%ls' has entries of %u bits", path.c_str(), bits));
    if (chains) {
        // Only a file with chains has flags in its main entries, and only then does _chain exist.
        _main = std::make_unique<TTMainFlagSlot>(_hdr.mainBits, _hdr.mainArea, _hdr.keyCount);
        _chain = std::make_unique<TTChainFlagSlot>(_hdr.chainBits, _hdr.chainArea, _hdr.chainCount, _hdr.longestChain,
                                                   _file->length());
    } else {
        _main = std::make_unique<TTMainSlot>(_hdr.mainBits, _hdr.mainArea, _hdr.keyCount);
    }
}

TthTable::~TthTable() = default;

std::vector<std::uint32_t> TthTable::find(std::uint32_t key)
{
    std::vector<std::uint32_t> values;
    if (key >= _hdr.keyCount)
        return values;
    _main->readFromIdx(*_file, key);
    if (_main->isFlagged()) {
        _chain->readFromIdx(*_file, _main->entryValue());
        // The cap keeps a huge count in the header from reserving much memory; longer lists still
        // grow as needed.
        values.reserve(std::min<std::uint32_t>(_hdr.longestChain, 1024));
        // The first entry of a list is itself flagged, so it is taken before the test; the next
        // flagged entry belongs to another list.
        do
            values.push_back(_chain->entryValue());
        while (_chain->nextEntry() && !_chain->isFlagged());
    } else if (_main->entryValue() != _hdr.nullValue) {
        values.push_back(_main->entryValue());
    }
    return values;
}

std::uint32_t TthTable::findOne(std::uint32_t key)
{
    if (key >= _hdr.keyCount)
        return _hdr.nullValue;
    _main->readFromIdx(*_file, key);
    // A flagged entry holds where the key's list starts, not a value: answer the list's first.
    if (!_main->isFlagged())
        return _main->entryValue();
    _chain->readFromIdx(*_file, _main->entryValue());
    return _chain->entryValue();
}

} // namespace tie_engine
