#pragma once

// Builds sheet files byte by byte, independent of the writer, so that the reader is checked
// against the layout itself and damaged files can be made on purpose.

#include "tests/support/test_support.h"

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace magma_test {

struct Bytes {
    std::vector<std::uint8_t> data;

    Bytes& u8(unsigned v)
    {
        data.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    Bytes& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    Bytes& i16(int v) { return u16(static_cast<unsigned>(v) & 0xFFFF); }
    Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& raw(std::initializer_list<unsigned> bytes)
    {
        for (unsigned b : bytes)
            u8(b);
        return *this;
    }
    Bytes& name(const std::string& text)
    {
        for (std::size_t i = 0; i < 8; ++i)
            u8(i < text.size() ? static_cast<unsigned char>(text[i]) : 0);
        return *this;
    }
    Bytes& append(const Bytes& other)
    {
        data.insert(data.end(), other.data.begin(), other.data.end());
        return *this;
    }
    std::size_t size() const { return data.size(); }
    std::string text() const { return std::string(data.begin(), data.end()); }
};

// A sheet of one kind with one present plot (index of one entry) holding the given plot bytes.
inline Bytes singlePlotSheet(unsigned kind, const Bytes& plot, int x0 = -2, int y0 = 3, int x1 = 2, int y1 = 7)
{
    Bytes file;
    const std::uint32_t indexAt = 6 + 2 * 12;
    const std::uint32_t entityAt = indexAt + 2 + 13;
    file.u32(5).u8(kind).u8(2);
    file.name("PLOT").u32(indexAt);
    file.name("ENTITY").u32(entityAt);
    file.u16(1).i16(x0).i16(y0).i16(x1).i16(y1).u8(0).u32(entityAt);
    return file.append(plot);
}

inline std::filesystem::path writeSheet(const orbisk::test::TempDir& dir, const std::string& name, const Bytes& bytes)
{
    const std::filesystem::path path = dir / name;
    orbisk::test::writeFile(path, bytes.text());
    return path;
}

} // namespace magma_test
