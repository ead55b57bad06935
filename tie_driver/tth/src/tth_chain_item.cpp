/*
 * Encodes and decodes a chain item, which is one flag byte followed by the payload in the parser's
 * layout. Writing builds the complete item in memory and stores it with one call; readBuffer takes
 * it apart again from bytes already loaded. The variants with a position seek first and then work
 * at the current place in the file.
 */
#include "tie_driver/tth/tth_chain_item.h"

#include "common/exception.h"
#include "tie_base/tie_error.h"
#include "tie_driver/tth/src/tth_instances.h"

#include <algorithm>

namespace tie_engine {

namespace {

constexpr char kUnit[] = TIE_TTH_UNIT("tth_chain_item");

void seekTo(TieFile& file, std::uint64_t position, const char* message)
{
    // The message is passed as an argument of "%s", so a percent sign in it would not be taken as
    // a format.
    if (file.seek(static_cast<std::int64_t>(position), TieFile::begin) < 0)
        TIE_THROW(kUnit, velm::exception("%s", message));
}

} // namespace

template <class V, class P>
TthChainItem<V, P>::TthChainItem() = default;

template <class V, class P>
TthChainItem<V, P>::TthChainItem(const TthChainItem& other) = default;

template <class V, class P>
TthChainItem<V, P>& TthChainItem<V, P>::operator=(const TthChainItem& other) = default;

template <class V, class P>
TthChainItem<V, P>::~TthChainItem() = default;

// Leaves the item and the file as they are. Chains are decoded from a loaded block through
// readBuffer instead.
template <class V, class P>
void TthChainItem<V, P>::read(const Columns&, std::uint32_t, TieFile&, const P&)
{
}

template <class V, class P>
void TthChainItem<V, P>::readFrom(const Columns& data, std::uint32_t itemSize, TieFile& file, std::uint64_t position,
                                  const P& parser)
{
    seekTo(file, position, "TthChainItem::read cannot seek file");
    read(data, itemSize, file, parser);
}

template <class V, class P>
void TthChainItem<V, P>::write(const Columns& data, std::uint32_t itemSize, TieFile& file, const P& parser)
{
    // An item smaller than its payload would be cut and read back as other values.
    const std::uint32_t needed = length(data, parser);
    if (itemSize < needed)
        TIE_THROW(kUnit, velm::exception("TthChainItem::write item size %u is below %u", itemSize, needed));
    // Gives the parser one value per data column: absent ones are default values, and surplus ones
    // are dropped from the item itself.
    _payload.resize(data.size());
    // Bytes behind the payload stay zero. With an item size of 8 and 5 needed, the item is the
    // flag byte, 4 payload bytes and 3 zeros.
    std::vector<std::uint8_t> bytes = itemBuffer(itemSize, needed);
    bytes[0] = _flags;
    parser.payloadWrite(data, _payload, bytes.data() + 1);
    // Writing the item as a single unit makes a partial write answer 0, which is then reported.
    if (file.write(bytes.data(), itemSize, 1) != 1)
        TIE_THROW(kUnit, velm::exception("TthChainItem::write cannot write data"));
}

template <class V, class P>
void TthChainItem<V, P>::writeTo(const Columns& data, std::uint32_t itemSize, TieFile& file, std::uint64_t position,
                                 const P& parser)
{
    seekTo(file, position, "TthChainItem::write cannot seek file");
    write(data, itemSize, file, parser);
}

// The bytes must hold at least length(data, parser); nothing here can check that.
template <class V, class P>
void TthChainItem<V, P>::readBuffer(const Columns& data, std::uint32_t, const std::uint8_t* bytes, const P& parser)
{
    _flags = bytes[0];
    _payload = parser.payloadRead(data, bytes + 1);
}

// The extra byte is for the flags, so a payload of 4 bytes makes an item of 5. TthFile compares
// this with the item size in the file's header.
template <class V, class P>
std::uint32_t TthChainItem<V, P>::length(const Columns& data, const P& parser)
{
    return parser.payloadSize(data) + 1;
}

template <class V, class P>
std::vector<std::uint8_t> TthChainItem<V, P>::itemBuffer(std::uint32_t itemSize, std::uint32_t needed)
{
    // The larger size leaves room for the flags and payload even if a caller passes a smaller item
    // size.
    return std::vector<std::uint8_t>(std::max(itemSize, needed), 0);
}

// The member bodies are visible only in this source, so the combinations used elsewhere have to be
// instantiated here.
TIE_TTH_INSTANTIATE(TthChainItem);

} // namespace tie_engine
