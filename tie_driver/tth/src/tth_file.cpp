/*
 * Finds the values stored for a key of several integer parts in a hashed lookup file. Loading
 * reads the header and the column descriptions and indexes the worst-case items by slot. A lookup
 * packs the key into one 64-bit number, takes its remainder as the slot, and tries the worst-case
 * items, then the slot, then the chain the slot links to. Worst-case items are compared by full
 * key, slots and chains by a one-byte check. Lookups move the position of the shared file, so two
 * must not run at once on one object.
 */
#include "tie_driver/tth/tth_file.h"

#include "common/byte_order.h"
#include "common/exception.h"
#include "tie_base/tie_error.h"
#include "tie_driver/tth/src/tth_instances.h"

#include <algorithm>
#include <cstring>

namespace tie_engine {

namespace {

constexpr char kUnit[] = TIE_TTH_UNIT("tth_file");

// The name of a column description: NUL-terminated text in a fixed field.
std::string columnName(const std::uint8_t* field, std::size_t size)
{
    const auto* text = reinterpret_cast<const char*>(field);
    // The length is limited to the field, so a name that fills it without a NUL is not read beyond
    // its end.
    return std::string(text, strnlen(text, size));
}

} // namespace

// Indexed by key width in bytes, as keySize gives it: width 2 keeps the low 16 bits, and width 0
// keeps nothing.
template <class V, class P> const std::uint64_t TthFile<V, P>::_mask[5] = {0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF};

template <class V, class P> TthFile<V, P>::TthFile(P& parser) : _parser(parser) {}

template <class V, class P> TthFile<V, P>::~TthFile() = default;

// Replaces what was loaded before; an empty path just unloads. If opening fails halfway, the
// partial state is cleared before the exception goes on, so find meets either a complete table or
// none.
template <class V, class P> void TthFile<V, P>::load(const std::wstring& path)
{
    unload();
    if (path.empty())
        return;
    try {
        open(path);
    } catch (...) {
        unload();
        throw;
    }
}

template <class V, class P> void TthFile<V, P>::unload()
{
    _hdr = Header{};
    _keyNfo.clear();
    _dataNfo.clear();
    _worst.clear();
    // Without a file, find answers an empty result, so an unloaded object can still be asked.
    _file.reset();
}

template <class V, class P> void TthFile<V, P>::open(const std::wstring& path)
{
    _file = std::make_unique<TieFile>(path, TieFile::readOnly);
    std::uint8_t header[kHeaderSize];
    // The header is read as a single item, so a file shorter than kHeaderSize answers 0 and is
    // refused.
    if (_file->read(header, kHeaderSize, 1) != 1)
        TIE_THROW(kUnit, velm::exception("TthFile::TthFile cannot read header block from file '%ls'", path.c_str()));
    _hdr.magic = velm::byteorder::u32(header);
    if (_hdr.magic != kMagic)
        TIE_THROW(kUnit, velm::exception("TthFile::TthFile file '%ls' is not in TTH format", path.c_str()));
    _hdr.len = velm::byteorder::u16(header + 8);
    _hdr.lenHuge = velm::byteorder::u16(header + 10);
    // The key column count is one byte and the data column count two, starting at the odd offset
    // 13. Bytes 4 to 7 of the header are not evaluated.
    _hdr.keyColumns = header[12];
    _hdr.dataColumns = velm::byteorder::u16(header + 13);
    _hdr.checkModulus = header[15];
    _hdr.slotCount = velm::byteorder::u32(header + 16);
    _hdr.slotSize = velm::byteorder::u32(header + 20);
    _hdr.chainItemSize = velm::byteorder::u32(header + 24);
    _hdr.longestChain = velm::byteorder::u32(header + 28);
    _hdr.worstCount = velm::byteorder::u32(header + 32);
    _hdr.slotArea = velm::byteorder::u32(header + 36);
    _hdr.chainArea = velm::byteorder::u32(header + 40);
    _hdr.worstArea = velm::byteorder::u32(header + 44);
    // The parser must have both lengths before it is asked about column types and payload sizes
    // further down.
    _parser.init(_hdr.len, _hdr.lenHuge);

    std::vector<std::uint8_t> columns(kColumnSize * _hdr.keyColumns);
    // An empty block has to be skipped: TieFile::read answers 0 for items of size 0, which would
    // look like a failed read.
    if (!columns.empty() && _file->read(columns.data(), columns.size(), 1) != 1)
        TIE_THROW(kUnit, velm::exception("TthFile::TthFile cannot read key columns header block from file '%ls'",
                                         path.c_str()));
    // Counts the bits taken by the columns before, so the first key column gets the lowest bits.
    // Widths of 1, 2 and 4 bytes give the shifts 0, 8 and 24.
    unsigned shift = 0;
    for (std::size_t i = 0; i < _hdr.keyColumns; ++i) {
        InfoShift column;
        column.type = static_cast<tthColType>(columns[kColumnSize * i]);
        column.name = columnName(&columns[kColumnSize * i + 1], kNameSize);
        column.key = true;
        // Past 64 bits a part contributes nothing; the shift stays there instead of wrapping.
        column.shift = static_cast<std::uint8_t>(std::min(shift, 255u));
        shift += 8 * keySize(column.type);
        _keyNfo.push_back(std::move(column));
    }
    columns.assign(kColumnSize * _hdr.dataColumns, 0);
    if (!columns.empty() && _file->read(columns.data(), columns.size(), 1) != 1)
        TIE_THROW(kUnit, velm::exception("TthFile::TthFile cannot read data columns header block from file '%ls'",
                                         path.c_str()));
    for (std::size_t i = 0; i < _hdr.dataColumns; ++i) {
        Info column;
        column.type = static_cast<tthColType>(columns[kColumnSize * i]);
        column.name = columnName(&columns[kColumnSize * i + 1], kNameSize);
        if (!_parser.isTypeSupported(column.type))
            TIE_THROW(kUnit, velm::exception("TthFile::TthFile type not supported"));
        _dataNfo.push_back(std::move(column));
    }

    // Slots and checks are remainders of these two; items are decoded with the columns' sizes.
    if (_hdr.slotCount == 0 || _hdr.checkModulus == 0)
        TIE_THROW(kUnit, velm::exception("TthFile::TthFile file '%ls' has slot count %u and check modulus %u",
                                         path.c_str(), _hdr.slotCount, static_cast<unsigned>(_hdr.checkModulus)));
    // Items are later decoded with the sizes from the header. A header size smaller than the
    // payload would let the parser read past an item's bytes.
    if (_hdr.slotSize != TthSlotItem<V, P>::length(_dataNfo, _parser) ||
        _hdr.chainItemSize != TthChainItem<V, P>::length(_dataNfo, _parser))
        TIE_THROW(kUnit, velm::exception("TthFile::TthFile file '%ls' has item sizes that do not fit its columns",
                                         path.c_str()));
    // Comes last because hashing the worst-case keys needs the slot count and the shifts of the
    // key columns.
    readWorstItems();
}

// Remembers for each worst-case item its slot and file position; the payload stays in the file
// until a lookup needs it. An area offset of 0 means that the table has no such items.
template <class V, class P> void TthFile<V, P>::readWorstItems()
{
    if (_hdr.worstArea == 0)
        return;
    if (_file->seek(_hdr.worstArea, TieFile::begin) < 0)
        TIE_THROW(kUnit, velm::exception("TthFile::readWorstCases cannot seek end of main file"));
    const std::uint32_t itemLength = TthWorstItem<V, P>::length(_keyNfo, _dataNfo, _parser);
    // The count comes from the header: the items must be in the file before they are read one
    // by one.
    if (std::uint64_t(_hdr.worstArea) + std::uint64_t(_hdr.worstCount) * itemLength > _file->length())
        TIE_THROW(kUnit, velm::exception("TthSlotItem::read cannot read data"));
    for (std::uint32_t i = 0; i < _hdr.worstCount; ++i) {
        // The position must be taken before readKey moves the file. The next round relies on
        // readKey having passed the whole item, not just its key.
        const auto position = static_cast<std::uint32_t>(_file->tell());
        const std::vector<std::uint32_t> key = TthWorstItem<V, P>::readKey(_keyNfo.size(), itemLength, *_file);
        // The index holds the slot number and not the key, so a lookup still has to compare the
        // keys.
        _worst.emplace(hashValue(key), position);
    }
}

// An unknown key gives an empty result, not an exception. A key may have fewer parts than there
// are key columns; the absent ones count as 0 in the hash.
template <class V, class P> std::vector<V> TthFile<V, P>::find(const std::vector<std::uint32_t>& key)
{
    std::vector<V> values;
    if (!_file)
        return values;
    if (key.size() > _keyNfo.size())
        TIE_THROW(kUnit, velm::exception("TthFile::find key of %u parts for %u key columns",
                                         static_cast<unsigned>(key.size()), static_cast<unsigned>(_keyNfo.size())));
    const std::uint32_t slot = hashValue(key);
    // Values found among the worst-case items end the search; otherwise it goes on with the
    // regular slot.
    if (processWorstItems(slot, key, values))
        return values;

    TthSlotItem<V, P> item;
    // Widening the slot number before multiplying keeps a product above 32 bits from wrapping to
    // the position of another slot.
    item.readFrom(_dataNfo, _hdr.slotSize, *_file, _hdr.slotArea + std::uint64_t(slot) * _hdr.slotSize, _parser);
    if (item.isInvalidSlot())
        return values;
    // Tells apart keys that share a slot. With 10 slots and a check modulus of 7, the packed keys
    // 23 and 33 both fall into slot 3, but their checks are 2 and 5.
    const std::uint8_t check = counterHashValue(_hdr.checkModulus, key, _keyNfo);
    // A slot that is not a link holds one payload itself, so there is no chain to follow.
    if (!item.isLink()) {
        if (item.isKeyMatch(check))
            item.getPayload(values);
        return values;
    }
    // The link counts items, not bytes: link 5 with items of 8 bytes starts 40 bytes into the
    // chain area.
    for (const TthChainItem<V, P>& entry :
         readChain(_hdr.chainArea + std::uint64_t(item.link()) * _hdr.chainItemSize, check))
        entry.getPayload(values);
    return values;
}

// Reads the candidates of this slot from the file and adds the values of those whose full key is
// equal. False tells find to go on with the slot area.
template <class V, class P>
bool TthFile<V, P>::processWorstItems(std::uint32_t slot, const std::vector<std::uint32_t>& key, std::vector<V>& values)
{
    const auto [first, last] = _worst.equal_range(slot);
    if (first == last)
        return false;
    const std::uint32_t itemLength = TthWorstItem<V, P>::length(_keyNfo, _dataNfo, _parser);
    for (auto it = first; it != last; ++it) {
        if (_file->seek(it->second, TieFile::begin) < 0)
            TIE_THROW(kUnit, velm::exception("TthFile::readWorstCases cannot seek end of main file"));
        TthWorstItem<V, P> item;
        item.read(_keyNfo, _dataNfo, itemLength, *_file, _parser);
        if (item.getKey() == key)
            item.getPayload(values);
    }
    return !values.empty();
}

// Loads the longest possible chain with one read and picks the items with this check out of it.
// The block can therefore reach into the chains that follow, and the loop has to find the end of
// its own.
template <class V, class P>
std::vector<TthChainItem<V, P>> TthFile<V, P>::readChain(std::uint64_t position, std::uint8_t check)
{
    if (_file->seek(static_cast<std::int64_t>(position), TieFile::begin) < 0)
        TIE_THROW(kUnit, velm::exception("TthFileCreate::readChain cannot seek main file"));
    // No chain is longer than the longest; and none reaches beyond the end of the file.
    const std::uint64_t itemSize = _hdr.chainItemSize;
    const std::uint64_t available = _file->length() > position ? _file->length() - position : 0;
    // With a longest chain of 10, items of 8 bytes and 60 bytes left in the file, the block is 60
    // bytes; the loop then takes 7 whole items and ignores the last 4 bytes.
    std::vector<std::uint8_t> block(std::min(std::uint64_t(_hdr.longestChain) * itemSize, available));
    const std::size_t got = _file->read(block.data(), 1, block.size());

    std::vector<TthChainItem<V, P>> items;
    for (std::size_t offset = 0; offset + itemSize <= got; offset += itemSize) {
        TthChainItem<V, P> head;
        head._flags = block[offset];
        // A first flag behind the start of the block belongs to the next chain, whose items must
        // not be mixed in.
        if (offset > 0 && head.isFirstFlag())
            break;
        // Items with equal checks are expected side by side. Looking for 5 in the checks 3, 5, 5,
        // 7 skips the 3, takes both fives and stops at the 7.
        if (!head.isKeyMatch(check)) {
            if (!items.empty())
                break;
            continue;
        }
        // Only matching items are decoded: the others may be the empty terminator item.
        head.readBuffer(_dataNfo, _hdr.chainItemSize, block.data() + offset, _parser);
        items.push_back(std::move(head));
    }
    return items;
}

// Key columns come first, then data columns, each group in file order. The copy into Info drops
// the shifts.
template <class V, class P> std::vector<Tth::Info> TthFile<V, P>::info() const
{
    std::vector<Info> columns(_keyNfo.begin(), _keyNfo.end());
    columns.insert(columns.end(), _dataNfo.begin(), _dataNfo.end());
    return columns;
}

// Joins the key parts into one number, the first part lowest: with shifts 0 and 8, the parts 0x12
// and 0x3456 give 0x345612. A part must fit its column's width, or its upper bits run into the
// next part. Parts without a column are ignored.
template <class V, class P>
std::uint64_t TthFile<V, P>::packKey(const std::vector<std::uint32_t>& key, const std::vector<InfoShift>& keyColumns)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < key.size() && i < keyColumns.size(); ++i)
        if (keyColumns[i].shift < 64)
            value |= std::uint64_t(key[i]) << keyColumns[i].shift;
    return value;
}

template <class V, class P> std::uint64_t TthFile<V, P>::bigValue(const std::vector<std::uint32_t>& key) const
{
    return packKey(key, _keyNfo);
}

// The result is below the slot count, which open has checked not to be 0.
template <class V, class P> std::uint32_t TthFile<V, P>::hashValue(const std::vector<std::uint32_t>& key) const
{
    return static_cast<std::uint32_t>(bigValue(key) % _hdr.slotCount);
}

// The modulus must not be 0. The remainder is smaller than the modulus, so it fits into the byte.
template <class V, class P>
std::uint8_t TthFile<V, P>::counterHashValue(std::uint8_t modulus, const std::vector<std::uint32_t>& key,
                                             const std::vector<InfoShift>& keyColumns)
{
    return static_cast<std::uint8_t>(packKey(key, keyColumns) % modulus);
}

// Reverses packKey: 0x345612 with shifts 0 and 8 and widths of 1 and 2 bytes gives 0x12 and 0x3456
// again. A column shifted by 64 bits or more comes back as 0, because packKey did not store it.
template <class V, class P>
std::vector<std::uint32_t> TthFile<V, P>::unpackValue(std::uint64_t value, const std::vector<InfoShift>& keyColumns)
{
    std::vector<std::uint32_t> key;
    key.reserve(keyColumns.size());
    for (const InfoShift& column : keyColumns) {
        const std::uint64_t part = column.shift < 64 ? value >> column.shift : 0;
        key.push_back(static_cast<std::uint32_t>(part & _mask[keySize(column.type)]));
    }
    return key;
}

TIE_TTH_INSTANTIATE(TthFile);

} // namespace tie_engine
