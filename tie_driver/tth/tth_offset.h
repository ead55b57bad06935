#pragma once

// Compact offsets (".ofs", magic 0x4242ECD4) number the pairs (first index, offset) of a sparse
// two-level identifier space consecutively: each first index owns a run of offsets, and the
// runs of all first indexes, in order, are numbered 0, 1, 2 and so on.
//
// File, little-endian: u32 magic, u32 magic instance, u32 first index F, u32 record count m,
// u32 20 (the header size), then m records {u32 base offset a, u32 running total t}, one per
// first index F, F + 1, ... The offsets of index F + j are a_j .. a_j + c_j - 1 and
// t_j = c_0 + ... + c_j; pair (F + j, o) has the compact number t_(j-1) + (o - a_j).
//
// The whole file is held in memory after init; pair2Compact indexes it directly and compact2Pair
// searches the running totals. Pairs outside every run and numbers beyond the last are refused.


#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tie_engine {

class TthOffset {
public:
    static constexpr std::uint32_t kMagic = 0x4242ECD4;
    static constexpr std::size_t kHeaderSize = 20;

    TthOffset();
    ~TthOffset();

    // Loads a file in place of what was loaded; answers its magic instance. Throws
    // velm::exception; the table is then empty.
    std::uint32_t init(const std::wstring& path);
    // Throws velm::exception for a first index or an offset outside the file's runs.
    std::uint32_t pair2Compact(const std::pair<std::uint32_t, std::uint32_t>& pair) const;
    // Throws velm::exception for a number beyond the last run.
    std::pair<std::uint32_t, std::uint32_t> compact2Pair(std::uint32_t compact) const;
    // Empties the table; the first index stays.
    void free();

private:
    // Element 0 is (0, 0); element j + 1 is record j: (base offset, running total).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> _pairs;
    std::uint32_t _first = 0;
};

} // namespace tie_engine
