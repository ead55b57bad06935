/*
 * Reads worst-case items, which carry their full key in front of a payload in the parser's huge
 * form. Items are read at the file's current position, so the caller seeks first. A caller can
 * decode the whole item or, with readKey, just the key; both consume itemLength bytes.
 */
#include "tie_driver/tth/tth_worst_item.h"

#include "common/byte_order.h"
#include "common/exception.h"
#include "tie_base/tie_error.h"
#include "tie_driver/tth/src/tth_instances.h"

#include <algorithm>

namespace tie_engine {

namespace {

constexpr char kUnit[] = TIE_TTH_UNIT("tth_worst_item");

// A short read reports as the slot reader's does: both are damaged item areas to the caller.
std::vector<std::uint8_t> readItem(std::uint32_t itemLength, std::uint32_t needed, TieFile& file)
{
    // If itemLength is smaller than what the decoder needs, the rest stays zero and decoding does
    // not run past the buffer.
    std::vector<std::uint8_t> bytes(std::max(itemLength, needed), 0);
    if (file.read(bytes.data(), itemLength, 1) != 1)
        TIE_THROW(kUnit, velm::exception("TthSlotItem::read cannot read data"));
    return bytes;
}

std::vector<std::uint32_t> keyParts(const std::vector<std::uint8_t>& bytes, std::size_t keyColumns)
{
    std::vector<std::uint32_t> key(keyColumns);
    for (std::size_t i = 0; i < keyColumns; ++i)
        key[i] = velm::byteorder::u32(bytes.data() + 4 * i);
    return key;
}

} // namespace

template <class V, class P> TthWorstItem<V, P>::TthWorstItem() = default;

template <class V, class P> TthWorstItem<V, P>::~TthWorstItem() = default;

template <class V, class P>
std::uint32_t TthWorstItem<V, P>::length(const KeyColumns& keys, const Columns& data, const P& parser)
{
    // Two key columns and a huge payload of 40 bytes make 48.
    return static_cast<std::uint32_t>(4 * keys.size()) + parser.payloadSizeHuge(data);
}

template <class V, class P>
void TthWorstItem<V, P>::read(const KeyColumns& keys, const Columns& data, std::uint32_t itemLength, TieFile& file,
                              const P& parser)
{
    const std::vector<std::uint8_t> bytes = readItem(itemLength, length(keys, data, parser), file);
    _key = keyParts(bytes, keys.size());
    // The payload starts right after the key parts, at byte 8 for two key columns.
    _payload = parser.payloadReadHuge(data, bytes.data() + 4 * keys.size());
}

template <class V, class P>
std::vector<std::uint32_t> TthWorstItem<V, P>::readKey(std::size_t keyColumns, std::uint32_t itemLength, TieFile& file)
{
    // Needs no parser or data columns, because the key parts come first and have a fixed size.
    return keyParts(readItem(itemLength, static_cast<std::uint32_t>(4 * keyColumns), file), keyColumns);
}

TIE_TTH_INSTANTIATE(TthWorstItem);

} // namespace tie_engine
