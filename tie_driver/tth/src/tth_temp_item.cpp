/*
 * Loads and stores the per-slot counters and keys of a temporary area, either directly in mapped
 * memory or, when mapped gives no pointer, through a stack buffer. An item's position depends on
 * its number of key parts, so all items of an area must use the same number.
 */
#include "tie_driver/tth/src/tth_temp_item.h"

#include "common/byte_order.h"
#include "common/exception.h"
#include "tie_base/tie_error.h"
#include "tie_driver/tth/src/tth_instances.h"

namespace tie_engine {

namespace {

constexpr char kUnit[] = TIE_TTH_UNIT("tth_temp_item");

} // namespace

void TthTempItem::read(TthArea& area, std::uint32_t slot, std::size_t keyColumns)
{
    const std::uint32_t size = length(keyColumns);
    // With 3 key columns an item takes 16 bytes, so slot 5 starts at 80. The product is 64-bit so
    // that large areas do not wrap.
    const std::uint64_t offset = std::uint64_t(slot) * size;
    if (offset >= area.size())
        TIE_THROW(kUnit, velm::exception("TthTempItem::read cannot seek file"));
    key.resize(keyColumns);
    if (const unsigned char* bytes = area.mapped(offset, size)) {
        count = velm::byteorder::u32(bytes);
        for (std::size_t i = 0; i < keyColumns; ++i)
            key[i] = velm::byteorder::u32(bytes + 4 + 4 * i);
        return;
    }
    // Room for the count and 255 key parts, the most that a one-byte column count can express;
    // longer keys must not get here.
    std::uint8_t bytes[4 + 4 * 255];
    if (!area.read(offset, bytes, size))
        TIE_THROW(kUnit, velm::exception("TthTempItem::read cannot read data"));
    count = velm::byteorder::u32(bytes);
    for (std::size_t i = 0; i < keyColumns; ++i)
        key[i] = velm::byteorder::u32(bytes + 4 + 4 * i);
}

void TthTempItem::write(TthArea& area, std::uint32_t slot) const
{
    const std::uint32_t size = length(key.size());
    const std::uint64_t offset = std::uint64_t(slot) * size;
    if (offset >= area.size())
        TIE_THROW(kUnit, velm::exception("TthTempItem::write cannot seek file"));
    std::uint8_t buffer[4 + 4 * 255];
    std::uint8_t* bytes = area.mapped(offset, size);
    // Encoding straight into mapped memory already stores the item, so area.write is needed only
    // for the buffer.
    std::uint8_t* out = bytes ? bytes : buffer;
    velm::byteorder::put32(out, count);
    for (std::size_t i = 0; i < key.size(); ++i)
        velm::byteorder::put32(out + 4 + 4 * i, key[i]);
    if (!bytes && !area.write(offset, buffer, size))
        TIE_THROW(kUnit, velm::exception("TthTempItem::write cannot write data"));
}

} // namespace tie_engine
