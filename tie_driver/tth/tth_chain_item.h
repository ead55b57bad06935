#pragma once

// One entry of a lookup-table file as it lies in the chain area: a byte with the first flag
// (bit 7, set on the first item of each chain) and the check (bits 0 to 6), then the payload in
// the parser's normal form, zero-padded to the item size.

#include "tie_driver/tie_file.h"
#include "tie_driver/tth/tth.h"
#include "tie_driver/tth/tth_parser_int.h"
#include "tie_driver/tth/tth_parser_string.h"
#include "tie_driver/tth/tth_parser_wstring_compress.h"

#include <vector>

namespace tie_engine {

struct tthFlagsHeader {
    std::uint8_t _flags = 0;
};

template <class V, class P>
class TthChainItem : public tthFlagsHeader {
public:
    using Columns = std::vector<Tth::Info>;

    TthChainItem();
    TthChainItem(const TthChainItem& other);
    TthChainItem& operator=(const TthChainItem& other);
    virtual ~TthChainItem();

    // Chain items are read from a buffer only (readBuffer); here this does nothing.
    virtual void read(const Columns& data, std::uint32_t itemSize, TieFile& file, const P& parser);
    // Seeks to the absolute position, then read.
    virtual void readFrom(const Columns& data, std::uint32_t itemSize, TieFile& file, std::uint64_t position,
                          const P& parser);
    // Writes itemSize bytes at the current position: the flags, then one value per data column
    // (missing values are filled with empty ones, extra values dropped), then zeros.
    virtual void write(const Columns& data, std::uint32_t itemSize, TieFile& file, const P& parser);
    virtual void writeTo(const Columns& data, std::uint32_t itemSize, TieFile& file, std::uint64_t position,
                         const P& parser);
    // Decodes an item from bytes that hold at least length(data, parser) of them.
    virtual void readBuffer(const Columns& data, std::uint32_t itemSize, const std::uint8_t* bytes,
                            const P& parser);

    bool isFirstFlag() const { return (_flags & 0x80) != 0; }
    void setFirstFlag(bool first) { _flags = static_cast<std::uint8_t>(first ? _flags | 0x80 : _flags & 0x7F); }
    bool isKeyMatch(std::uint8_t check) const { return (_flags & 0x7F) == check; }
    void getPayload(std::vector<V>& values) const { values.insert(values.end(), _payload.begin(), _payload.end()); }

    static std::uint32_t length(const Columns& data, const P& parser);

    std::vector<V> _payload;

protected:
    // Item bytes with room for at least `needed`, zero after what is filled in.
    static std::vector<std::uint8_t> itemBuffer(std::uint32_t itemSize, std::uint32_t needed);
};

extern template class TthChainItem<unsigned int, TthParserInt>;
extern template class TthChainItem<std::string, TthParserString>;
extern template class TthChainItem<std::wstring, TthParserWstringCompress>;

} // namespace tie_engine
