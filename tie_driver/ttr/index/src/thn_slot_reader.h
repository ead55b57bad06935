#pragma once

// What the positions of a hashed index share: reading the values of one slot, from the file the
// index keeps open or from one opened for this lookup alone. A chain's count is checked against
// the longest chain of the header and against the file's length before anything is read.

#include "common/byte_order.h"
#include "common/exception.h"
#include "tie_base/tie_error.h"
#include "tie_driver/tie_file.h"
#include "tie_driver/ttr/index/index_thn_ttr.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace tie_engine::detail {

// The messages of one position class; those of the entry name the file, the others may.
struct SlotTexts {
    const char* open;
    const char* seekEntry;
    const char* readEntry;
    const char* seekChain;
    const char* readChain;
};

template <class T> T readEntryLE(const std::uint8_t* bytes)
{
    return static_cast<T>(velm::byteorder::get(bytes, sizeof(T)));
}

// The values of the slot with flags cleared, as they lie in the file (a chain descending), into
// values, whose room serves again: a lookup repeated per query allocates nothing once it has
// seen its longest chain.
template <class T>
void readSlot(const char* unit, const indexThnTtr& index, std::uint64_t key, const SlotTexts& texts, bool mustBeOpen,
              std::vector<T>& values)
{
    constexpr T flag = T(1) << (8 * sizeof(T) - 1);
    constexpr T mask = static_cast<T>(flag - 1);
    constexpr T empty = static_cast<T>(~T(0));
    const thnHeader& header = index.header();
    const std::wstring& path = index.fileName();

    values.clear();
    TieFile* file = index.persistentFile();
    std::unique_ptr<TieFile> own;
    if (file == nullptr) {
        if (mustBeOpen)
            TIE_THROW(unit, tie::tieError(texts.open, path.c_str()));
        try {
            own = std::make_unique<TieFile>(path, TieFile::readOnly);
        } catch (const velm::exception&) {
            TIE_THROW(unit, tie::tieError(texts.open, path.c_str()));
        }
        file = own.get();
    }
    const std::uint64_t slot = key % header.num_hash_items;
    std::uint8_t bytes[sizeof(T)];
    if (file->seek(static_cast<std::int64_t>(header.hash_offset + slot * sizeof(T)), TieFile::begin) < 0)
        TIE_THROW(unit, tie::tieError(texts.seekEntry, path.c_str()));
    if (file->read(bytes, sizeof(T), 1) != 1)
        TIE_THROW(unit, tie::tieError(texts.readEntry, path.c_str()));
    const T entry = readEntryLE<T>(bytes);
    if (entry == empty)
        return;
    if ((entry & flag) != 0) {
        values.push_back(static_cast<T>(entry & mask));
        return;
    }
    // A compact entry keeps its chain offset in the low 32 bits.
    if (sizeof(T) == 8 && (static_cast<std::uint64_t>(entry) >> 32) != 0)
        TIE_THROW(unit, tie::tieError(texts.readChain, path.c_str()));
    const std::uint64_t chain = std::uint64_t(header.overflow_offset) + static_cast<std::uint64_t>(entry & mask);
    if (file->seek(static_cast<std::int64_t>(chain), TieFile::begin) < 0)
        TIE_THROW(unit, tie::tieError(texts.seekChain, path.c_str()));
    if (file->read(bytes, sizeof(T), 1) != 1)
        TIE_THROW(unit, tie::tieError(texts.readChain, path.c_str()));
    const std::uint64_t count = static_cast<std::uint64_t>(readEntryLE<T>(bytes));
    if (count > header.max_chain_len || chain + (count + 1) * sizeof(T) > index.fileLength())
        TIE_THROW(unit, tie::tieError(texts.readChain, path.c_str()));
    // The entries are read straight into the values' room and decoded in place.
    values.resize(static_cast<std::size_t>(count));
    if (count != 0 && file->read(values.data(), sizeof(T), static_cast<std::size_t>(count)) != count) {
        values.clear();
        TIE_THROW(unit, tie::tieError(texts.readChain, path.c_str()));
    }
    for (T& value : values) {
        std::uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        value = static_cast<T>(readEntryLE<T>(raw) & mask);
    }
    // A damaged chain must still come out in order, each value once.
    if (!std::is_sorted(values.begin(), values.end(), [](T a, T b) { return a >= b; })) {
        std::sort(values.begin(), values.end(), [](T a, T b) { return a > b; });
        values.erase(std::unique(values.begin(), values.end()), values.end());
    }
}

} // namespace tie_engine::detail
