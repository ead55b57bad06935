#pragma once

// Lookup-table files (".tth"): read-only hash files that map a key of one or more unsigned
// parts to the entries stored for it, each entry one value per data column. One file holds one
// kind of value: integers, short ASCII strings or code-book compressed wide strings (the parser
// P decodes the payloads).
//
// Layout, little-endian unless said otherwise:
//   header, 48 bytes:
//     0 u32 magic 0x42423234          4 four zero bytes
//     8 u16 normal payload length     10 u16 huge payload length (string files; 0 for integers)
//    12 u8 key columns                13 u16 data columns (unaligned)
//    15 u8 check modulus              16 u32 slot count
//    20 u32 slot size = max(4, payload + 1)    24 u32 chain item size = payload + 1
//    28 u32 longest chain (entries)   32 u32 number of worst-case items
//    36 u32 slot area                 40 u32 chain area    44 u32 worst-case items, 0 for none
//   column descriptions, 65 bytes each, key columns first: u8 type, 64 bytes NUL-padded name;
//   slots (see TthSlotItem), chain items (see TthChainItem), worst-case items (TthWorstItem).
//
// A key's parts are packed into 64 bits, each at its column's bit position; the packed value
// modulo the slot count is the key's slot and modulo the check modulus its 7-bit check. Slots
// and chains store only checks; the items of a chain are consecutive, sorted by check, and the
// next chain's first item (flag set) ends them. Keys whose slot and check collide with another
// key's, and entries too long for the normal payload, are worst-case items with the full key;
// they are indexed when the file is opened and consulted first.
//
// Opening checks the magic, the column types, that the slot count and the check modulus are not
// zero and that the item sizes are those of the columns; a lookup never reads beyond what the
// file holds.

#include "tie_driver/tie_file.h"
#include "tie_driver/tth/tth_chain_item.h"
#include "tie_driver/tth/tth_slot_item.h"
#include "tie_driver/tth/tth_worst_item.h"

#include <map>
#include <memory>

namespace tie_engine {

template <class V, class P>
class TthFile : public Tth {
public:
    struct Header {
        std::uint32_t magic = 0;
        std::uint16_t len = 0;
        std::uint16_t lenHuge = 0;
        std::uint8_t keyColumns = 0;
        std::uint16_t dataColumns = 0;
        std::uint8_t checkModulus = 0;
        std::uint32_t slotCount = 0;
        std::uint32_t slotSize = 0;
        std::uint32_t chainItemSize = 0;
        std::uint32_t longestChain = 0;
        std::uint32_t worstCount = 0;
        std::uint32_t slotArea = 0;
        std::uint32_t chainArea = 0;
        std::uint32_t worstArea = 0;
    };
    static constexpr std::uint32_t kMagic = 0x42423234;
    static constexpr std::size_t kHeaderSize = 48;
    static constexpr std::size_t kColumnSize = 65;
    static constexpr std::size_t kNameSize = 64;

    explicit TthFile(P& parser);
    virtual ~TthFile();
    TthFile(const TthFile&) = delete;
    TthFile& operator=(const TthFile&) = delete;

    // Opens and checks the file and indexes its worst-case items; an empty path leaves the reader
    // unloaded. Throws velm::exception; the reader is then unloaded.
    void load(const std::wstring& path);
    // The values of every entry stored under the key, entry after entry; empty when there are
    // none or the reader is unloaded. A key with more parts than the file has key columns is
    // refused with velm::exception.
    std::vector<V> find(const std::vector<std::uint32_t>& key);
    // Key columns, then data columns.
    std::vector<Info> info() const;
    std::uint16_t getLen() const { return _hdr.len; }
    std::uint16_t getLenHuge() const { return _hdr.lenHuge; }

protected:
    std::uint64_t bigValue(const std::vector<std::uint32_t>& key) const;
    std::uint32_t hashValue(const std::vector<std::uint32_t>& key) const;
    static std::uint8_t counterHashValue(std::uint8_t modulus, const std::vector<std::uint32_t>& key,
                                         const std::vector<InfoShift>& keyColumns);
    static std::vector<std::uint32_t> unpackValue(std::uint64_t value, const std::vector<InfoShift>& keyColumns);
    void readWorstItems();
    // Appends the values of the worst-case items of slot whose key is key; true when any.
    bool processWorstItems(std::uint32_t slot, const std::vector<std::uint32_t>& key, std::vector<V>& values);
    std::vector<TthChainItem<V, P>> readChain(std::uint64_t position, std::uint8_t check);

    P& _parser;
    Header _hdr;
    std::vector<InfoShift> _keyNfo;
    std::vector<Info> _dataNfo;
    std::unique_ptr<TieFile> _file;
    std::multimap<std::uint32_t, std::uint32_t> _worst;

    // Masks of a key part by its width in bytes.
    static const std::uint64_t _mask[5];

private:
    static std::uint64_t packKey(const std::vector<std::uint32_t>& key, const std::vector<InfoShift>& keyColumns);
    void open(const std::wstring& path);
    void unload();
};

extern template class TthFile<unsigned int, TthParserInt>;
extern template class TthFile<std::string, TthParserString>;
extern template class TthFile<std::wstring, TthParserWstringCompress>;

} // namespace tie_engine
