#pragma once

// A worst-case item of a lookup-table file: the full key (one u32 per key column) and the
// payload in the parser's huge form. It holds entries whose key shares slot and check with
// another key, or whose payload does not fit the normal length.

#include "tie_driver/tie_file.h"
#include "tie_driver/tth/tth.h"
#include "tie_driver/tth/tth_parser_int.h"
#include "tie_driver/tth/tth_parser_string.h"
#include "tie_driver/tth/tth_parser_wstring_compress.h"

#include <vector>

namespace tie_engine {

template <class V, class P>
class TthWorstItem {
public:
    using Columns = std::vector<Tth::Info>;
    using KeyColumns = std::vector<Tth::InfoShift>;

    TthWorstItem();
    ~TthWorstItem();

    const std::vector<std::uint32_t>& getKey() const { return _key; }
    void getPayload(std::vector<V>& values) const { values.insert(values.end(), _payload.begin(), _payload.end()); }

    static std::uint32_t length(const KeyColumns& keys, const Columns& data, const P& parser);
    // Reads itemLength bytes at the current position.
    void read(const KeyColumns& keys, const Columns& data, std::uint32_t itemLength, TieFile& file, const P& parser);
    // Reads itemLength bytes at the current position and answers only the key parts.
    static std::vector<std::uint32_t> readKey(std::size_t keyColumns, std::uint32_t itemLength, TieFile& file);

    std::vector<std::uint32_t> _key;
    std::vector<V> _payload;
};

extern template class TthWorstItem<unsigned int, TthParserInt>;
extern template class TthWorstItem<std::string, TthParserString>;
extern template class TthWorstItem<std::wstring, TthParserWstringCompress>;

} // namespace tie_engine
