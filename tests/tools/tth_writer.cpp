/*
 * Writes two kinds of lookup table as bytes. The hashed kind packs a key into a number, takes its
 * slot and a check value from two remainders, and puts entries into slots, into chains for shared
 * slots, or into a list with full keys when they don't fit or can't be told apart. The packed kind
 * is indexed by key number and stores values in entries of whole or half bytes, with chains for
 * keys of several values. Each builds its areas first, because the header holds their offsets and
 * counts.
 */
#include "tests/tools/tth_writer.h"

#include <algorithm>
#include <map>
#include <set>

namespace orbisk::test::tie {

namespace {

void put(std::string& out, std::uint64_t value, unsigned bytes)
{
    for (unsigned i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Each column takes 65 bytes: the type and a name field of 64 that ends in at least one zero. The
// slot offset in tthFileBytes counts on this size.
void putColumns(std::string& out, const std::vector<TthColumn>& columns)
{
    for (const TthColumn& column : columns) {
        out += static_cast<char>(column.type);
        std::string name = column.name.substr(0, 63);
        name.resize(64, '\0');
        out += name;
    }
}

// Never shortens: bytes longer than size stay whole and would shift everything after them.
std::string padded(const std::string& bytes, std::size_t size)
{
    std::string out = bytes;
    out.resize(std::max(size, bytes.size()), '\0');
    return out;
}

struct Placed {
    std::uint8_t check;
    std::string payload;
};

} // namespace

// Bytes per value; 0 means the type has no fixed width here.
unsigned columnWidth(std::uint8_t type)
{
    static const unsigned widths[] = {0, 1, 1, 2, 2, 0, 3, 4, 4};
    return type < 9 ? widths[type] : 0;
}

// The first column takes the lowest bits: with types 8 and 4, key (7, 1) becomes 7 + 2^32. Each
// part must fit its column's width, or its upper bits mix with the next column. Missing parts
// count as 0, and columns that would start at bit 64 or beyond are ignored.
std::uint64_t packedKey(const std::vector<TthColumn>& keys, const std::vector<std::uint32_t>& parts)
{
    std::uint64_t value = 0;
    unsigned shift = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i < parts.size() && shift < 64)
            value |= std::uint64_t(parts[i]) << shift;
        shift += 8 * columnWidth(keys[i].type);
    }
    return value;
}

std::string intPayload(const std::vector<std::uint8_t>& types, const std::vector<std::uint32_t>& values)
{
    std::string out;
    for (std::size_t i = 0; i < types.size(); ++i)
        put(out, i < values.size() ? values[i] : 0, columnWidth(types[i]));
    return out;
}

// The top bit marks the last character of a value, so no length is stored: "AB" becomes 41 C2. An
// empty value is the single byte 80. The text itself must therefore be 7-bit.
std::string asciiPayload(const std::vector<std::string>& values)
{
    std::string out;
    for (const std::string& value : values) {
        if (value.empty()) {
            out += '\x80';
            continue;
        }
        out += value;
        out.back() = static_cast<char>(out.back() | 0x80);
    }
    return out;
}

std::string tthFileBytes(const TthLayout& layout)
{
    // The keys in first-seen order, each with its entries' payloads.
    std::vector<std::vector<std::uint32_t>> keys;
    std::map<std::vector<std::uint32_t>, std::vector<std::string>> payloads;
    for (const TthEntry& entry : layout.entries) {
        auto& list = payloads[entry.key];
        if (list.empty())
            keys.push_back(entry.key);
        list.push_back(entry.payload);
    }

    // Keys for the list with full keys. One payload that is too long moves the whole key there, so
    // the payloads of a key are never split between areas.
    std::set<std::vector<std::uint32_t>> worst;
    for (const auto& key : keys)
        for (const std::string& payload : payloads[key])
            if (payload.size() > layout.payloadSize)
                worst.insert(key);
    // Slots store only the check value, not the key, so two keys with the same slot and check
    // would look alike. The first key keeps the pair and later ones go to the list. Oversized keys
    // are skipped before this and claim no pair.
    std::map<std::pair<std::uint32_t, std::uint8_t>, std::vector<std::uint32_t>> owners;
    std::map<std::uint32_t, std::vector<Placed>> slots;
    for (const auto& key : keys) {
        if (worst.count(key))
            continue;
        const std::uint64_t packed = packedKey(layout.keys, key);
        const auto slot = static_cast<std::uint32_t>(packed % layout.slotCount);
        const auto check = static_cast<std::uint8_t>(packed % layout.checkModulus);
        const auto [owner, fresh] = owners.emplace(std::make_pair(slot, check), key);
        if (!fresh) {
            worst.insert(key);
            continue;
        }
        for (const std::string& payload : payloads[key])
            slots[slot].push_back({check, payload});
    }

    // A slot needs at least 4 bytes to hold a link, while a chain item needs only the check byte
    // and the payload: payloadSize 2 gives slots of 4 and items of 3.
    const std::uint32_t slotSize = std::max<std::uint32_t>(4, layout.payloadSize + 1);
    const std::uint32_t itemSize = layout.payloadSize + 1;
    std::string slotArea;
    std::string chainArea;
    std::uint32_t chainItems = 0;
    std::uint32_t longest = 0;
    for (std::uint32_t s = 0; s < layout.slotCount; ++s) {
        const auto found = slots.find(s);
        if (found == slots.end()) {
            slotArea += padded(std::string(4, '\xFF'), slotSize);
            continue;
        }
        std::vector<Placed> entries = found->second;
        longest = std::max<std::uint32_t>(longest, static_cast<std::uint32_t>(entries.size()));
        if (entries.size() == 1) {
            slotArea += padded(std::string(1, static_cast<char>(entries[0].check)) + entries[0].payload, slotSize);
            continue;
        }
        // The link counts chain items, not bytes. It is written highest byte first, unlike the
        // other numbers, so that its top bit lands where a single entry has its check byte. Check
        // values must stay below 128 to keep the two distinct.
        const std::uint32_t link = 0x80000000u | chainItems;
        std::string word;
        for (int shift = 24; shift >= 0; shift -= 8)
            word += static_cast<char>((link >> shift) & 0xFF);
        slotArea += padded(word, slotSize);
        // Being stable, the sort keeps several payloads of one key in the order they were given.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Placed& a, const Placed& b) { return a.check < b.check; });
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // Only the first item of a chain has the top bit set, so a chain ends where the next
            // flagged item begins.
            const auto flags = static_cast<char>(entries[i].check | (i == 0 ? 0x80 : 0));
            chainArea += padded(std::string(1, flags) + entries[i].payload, itemSize);
        }
        chainItems += static_cast<std::uint32_t>(entries.size());
    }
    // Closes the last chain, which has no other chain after it.
    chainArea += padded(std::string(1, '\x80'), itemSize);

    std::string worstArea;
    std::uint32_t worstCount = 0;
    for (const auto& key : keys) {
        if (!worst.count(key))
            continue;
        for (const std::string& payload : payloads[key]) {
            // Key columns are written as 4 bytes each here, whatever their type, and the key is
            // repeated for each of its payloads.
            for (std::size_t i = 0; i < layout.keys.size(); ++i)
                put(worstArea, i < key.size() ? key[i] : 0, 4);
            worstArea += padded(payload, layout.hugePayloadSize);
            ++worstCount;
        }
    }

    // The fixed header is 48 bytes. With two key and two data columns the slots start at 48 + 65 *
    // 4 = 308.
    const auto slotOffset = static_cast<std::uint32_t>(48 + 65 * (layout.keys.size() + layout.data.size()));
    const std::uint32_t chainOffset = slotOffset + static_cast<std::uint32_t>(slotArea.size());
    const std::uint32_t worstOffset = worstCount ? chainOffset + static_cast<std::uint32_t>(chainArea.size()) : 0;
    std::string out;
    put(out, 0x42423234, 4);
    put(out, 0, 4);
    put(out, layout.len, 2);
    put(out, layout.lenHuge, 2);
    put(out, layout.keys.size(), 1);
    put(out, layout.data.size(), 2);
    put(out, layout.checkModulus, 1);
    put(out, layout.slotCount, 4);
    put(out, slotSize, 4);
    put(out, itemSize, 4);
    put(out, longest, 4);
    put(out, worstCount, 4);
    put(out, slotOffset, 4);
    put(out, chainOffset, 4);
    put(out, worstOffset, 4);
    putColumns(out, layout.keys);
    putColumns(out, layout.data);
    return out + slotArea + chainArea + worstArea;
}

// Packs entries in pairs; for widths with a half byte, the two top halves share a third byte. At
// 12 bits, 0x005 and 0x800 become 05 00 80. An odd last entry is paired with 0, so the area always
// holds whole pairs. The width must be a multiple of 4.
std::string packedEntries(unsigned bits, const std::vector<std::uint32_t>& entries)
{
    const unsigned whole = bits / 8;
    const bool nibble = bits % 8 != 0;
    std::string out;
    for (std::size_t k = 0; k < entries.size(); k += 2) {
        const std::uint32_t even = entries[k];
        const std::uint32_t odd = k + 1 < entries.size() ? entries[k + 1] : 0;
        put(out, even, whole);
        put(out, odd, whole);
        if (nibble)
            out += static_cast<char>(((even >> (8 * whole)) & 0x0F) | (((odd >> (8 * whole)) & 0x0F) << 4));
    }
    return out;
}

std::string tthTableBytes(const TthTableLayout& layout)
{
    const auto keyCount = static_cast<std::uint32_t>(layout.values.size());
    bool chains = false;
    std::uint32_t longest = 0;
    for (const auto& values : layout.values) {
        chains = chains || values.size() > 1;
        longest = std::max<std::uint32_t>(longest, static_cast<std::uint32_t>(values.size()));
    }
    // The top bit of an entry is the flag, so both widths must be between 1 and 32.
    const std::uint32_t mainFlag = std::uint32_t(1) << (layout.mainBits - 1);
    const std::uint32_t chainFlag = std::uint32_t(1) << (layout.chainBits - 1);
    std::vector<std::uint32_t> main;
    std::vector<std::uint32_t> chain;
    for (const auto& values : layout.values) {
        if (values.empty()) {
            main.push_back(layout.nullValue);
        } else if (values.size() == 1) {
            main.push_back(values[0]);
        } else {
            // The link is the index of the chain's first entry. When a table has chains, single
            // values and nullValue must stay below mainFlag, or they would look like links: at 12
            // bits, below 0x800.
            main.push_back(mainFlag | static_cast<std::uint32_t>(chain.size()));
            for (std::size_t i = 0; i < values.size(); ++i)
                chain.push_back(values[i] | (i == 0 ? chainFlag : 0));
        }
    }
    // A flagged entry at the end closes the last chain.
    if (chains)
        chain.push_back(chainFlag);

    const std::string mainArea = packedEntries(layout.mainBits, main);
    const std::string chainArea = chains ? packedEntries(layout.chainBits, chain) : std::string();
    std::string out;
    put(out, 0x4242ECD5, 4);
    put(out, layout.magicInstance, 4);
    put(out, keyCount, 4);
    put(out, layout.mainBits, 1);
    // The header size, and so the offset of the main area; adding a header field means changing it
    // here and in the chain offset.
    put(out, 34, 4);
    put(out, layout.nullValue, 4);
    put(out, chains ? chain.size() : 0, 4);
    put(out, chains ? layout.chainBits : 0, 1);
    put(out, chains ? 34 + mainArea.size() : 0, 4);
    put(out, longest, 4);
    return out + mainArea + chainArea;
}

} // namespace orbisk::test::tie
