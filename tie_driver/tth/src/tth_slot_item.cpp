/*
 * Reads and writes the fixed-size slots of a lookup table, each of which holds either an entry
 * inline or a link. Reading decodes the first four bytes as a link and, only if that turns out not
 * to be one, takes the same bytes as flags and payload. Both directions work at the file's current
 * position, so the caller seeks first.
 */
#include "tie_driver/tth/tth_slot_item.h"

#include "common/byte_order.h"
#include "common/exception.h"
#include "tie_base/tie_error.h"
#include "tie_driver/tth/src/tth_instances.h"

#include <algorithm>

namespace tie_engine {

namespace {

constexpr char kUnit[] = TIE_TTH_UNIT("tth_slot_item");

} // namespace

template <class V, class P> TthSlotItem<V, P>::TthSlotItem() = default;

template <class V, class P> TthSlotItem<V, P>::~TthSlotItem() = default;

template <class V, class P>
void TthSlotItem<V, P>::read(const Columns& data, std::uint32_t itemSize, TieFile& file, const P& parser)
{
    std::vector<std::uint8_t> bytes = this->itemBuffer(itemSize, length(data, parser));
    if (file.read(bytes.data(), itemSize, 1) != 1)
        TIE_THROW(kUnit, velm::exception("TthSlotItem::read cannot read data"));
    // Big-endian order puts the link's top byte where an inline item keeps its flags: bytes 80 00
    // 00 10 give 0x80000010.
    _link = velm::byteorder::u32BigEndian(bytes.data());
    // Cleared first so that a link leaves no payload from an earlier read.
    this->_payload.clear();
    if (!isLink()) {
        this->_flags = bytes[0];
        this->_payload = parser.payloadRead(data, bytes.data() + 1);
    }
}

template <class V, class P>
void TthSlotItem<V, P>::write(const Columns& data, std::uint32_t itemSize, TieFile& file, const P& parser)
{
    if (!isLink()) {
        this->setFirstFlag(false);
        TthChainItem<V, P>::write(data, itemSize, file, parser);
        return;
    }
    this->setFirstFlag(true);
    std::vector<std::uint8_t> bytes = this->itemBuffer(itemSize, 4);
    velm::byteorder::put32BigEndian(bytes.data(), _link);
    if (file.write(bytes.data(), itemSize, 1) != 1)
        TIE_THROW(kUnit, velm::exception("TthSlotItem::write cannot write data"));
}

template <class V, class P> std::uint32_t TthSlotItem<V, P>::length(const Columns& data, const P& parser)
{
    // A slot must have room for a link even when the payload is tiny: a payload of 2 bytes gives
    // 4, one of 7 gives 8.
    return std::max<std::uint32_t>(4, parser.payloadSize(data) + 1);
}

TIE_TTH_INSTANTIATE(TthSlotItem);

} // namespace tie_engine
