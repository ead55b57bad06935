#pragma once

// One slot of a lookup-table file. Its first four bytes, read big-endian, are the link word:
// 0xFFFFFFFF an empty slot; bit 31 set a link to a chain, whose first item's index in the chain
// area is bits 0 to 30 (the rest of the slot is zero); bit 31 clear a direct entry laid out as
// a chain item (check byte, then payload).

#include "tie_driver/tth/tth_chain_item.h"

namespace tie_engine {

template <class V, class P>
class TthSlotItem : public TthChainItem<V, P> {
public:
    using typename TthChainItem<V, P>::Columns;

    TthSlotItem();
    ~TthSlotItem() override;

    // Reads itemSize bytes at the current position; a direct entry is decoded, a link is not.
    void read(const Columns& data, std::uint32_t itemSize, TieFile& file, const P& parser) override;
    void write(const Columns& data, std::uint32_t itemSize, TieFile& file, const P& parser) override;

    bool isLink() const { return (_link & 0x80000000u) != 0; }
    bool isInvalidSlot() const { return _link == 0xFFFFFFFFu; }
    std::uint32_t link() const { return _link & 0x7FFFFFFFu; }

    static std::uint32_t length(const Columns& data, const P& parser);

    std::uint32_t _link = 0;
};

extern template class TthSlotItem<unsigned int, TthParserInt>;
extern template class TthSlotItem<std::string, TthParserString>;
extern template class TthSlotItem<std::wstring, TthParserWstringCompress>;

} // namespace tie_engine
