#pragma once

// The buffer that compressed strings are written into and read from.
//
// While codes are written or read the buffer is an array of 32-bit words in the machine's byte
// order, and bits are used from the most significant bit of each word down: bit position p is
// bit 31 - (p mod 32) of word p / 32. In files the same bits are a plain byte stream, most
// significant bit of each byte first, which is the big-endian order of the words.
// CompressCanHuff::shorten and CompressCanHuff::expand turn one form into the other.


#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tie_engine {

class PackedData {
public:
    PackedData() = default;
    explicit PackedData(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    std::size_t size() const { return m_bytes.size(); }
    // New bytes are zero.
    void resize(std::size_t size) { m_bytes.resize(size, 0); }
    std::uint8_t* data() { return m_bytes.data(); }
    const std::uint8_t* data() const { return m_bytes.data(); }
    std::vector<std::uint8_t>& bytes() { return m_bytes; }
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

    // Complete 32-bit words in the buffer.
    std::size_t wordCount() const { return m_bytes.size() / 4; }
    // Word i in the machine's order; i must be below wordCount().
    std::uint32_t word(std::size_t i) const
    {
        std::uint32_t value;
        std::memcpy(&value, m_bytes.data() + 4 * i, 4);
        return value;
    }
    void setWord(std::size_t i, std::uint32_t value) { std::memcpy(m_bytes.data() + 4 * i, &value, 4); }

private:
    std::vector<std::uint8_t> m_bytes;
};

} // namespace tie_engine
