#pragma once

// Writes a compact offsets file (see TthOffset): a provisional header at creation, one record
// per first index in order with `data`, and the final header with `finalize`.

#include "tie_driver/tie_file.h"

#include <memory>

namespace tie_engine {

class TthOffsetCreate {
public:
    // Creates (or replaces) the file; its magic instance is drawn from 0 .. 32767. Throws
    // velm::exception.
    TthOffsetCreate(const std::wstring& path, std::uint32_t firstIndex);
    ~TthOffsetCreate();
    TthOffsetCreate(const TthOffsetCreate&) = delete;
    TthOffsetCreate& operator=(const TthOffsetCreate&) = delete;

    // The record of the next first index: its offsets are base .. base + count - 1.
    void data(std::uint32_t base, std::uint32_t count);
    // The header with the number of records; the file is right only after this.
    void finalize();
    std::uint32_t magicInstance() const { return _hdr.magicInstance; }

private:
    struct Header {
        std::uint32_t magic = 0;
        std::uint32_t magicInstance = 0;
        std::uint32_t firstIndex = 0;
        std::uint32_t records = 0;
        std::uint32_t size = 0;
    };
    bool writeHeader();

    std::unique_ptr<TieFile> _file;
    Header _hdr;
    std::uint32_t _total = 0;
};

} // namespace tie_engine
