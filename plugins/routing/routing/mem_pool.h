#pragma once

// The page pool through which the routing files are read: a fixed number of 4096-byte page slots
// in a few large blocks, filled lazily and replaced in cyclic order, so that the memory for graph
// records stays bounded however large the maps are. Each registered file is read through a frame
// loader that presents it from a base offset on; page p of a file holds its bytes
// base + 4096 p to base + 4096 p + 4095.

#include "common/filedriver/file_driver.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace routing {

class AFrameLoader {
public:
    virtual bool read(int offset, void* buffer, int length) = 0;
    virtual int size() = 0;
    virtual unsigned memSize() { return 12; }
    virtual ~AFrameLoader();
};

// A file from a base offset on, read at any position.
class FrameLoader : public AFrameLoader {
public:
    // Throws the file layer's exception when the file cannot be opened.
    FrameLoader(const std::wstring& path, int base);

    // True when all bytes were read, or when the read stopped exactly at the end of the file.
    bool read(int offset, void* buffer, int length) override;
    // The file's length after the base; 0 when the base lies beyond the end.
    int size() override;

private:
    filedriver::FileDriver m_file;
    int m_base;
};

class AMemPool {
public:
    // Registers a file; a null loader makes a FrameLoader over (path, base). Returns the handle.
    virtual int open(const std::wstring& path, int base, AFrameLoader* loader) = 0;
    // At most 4096 bytes, which span at most two pages; false for an unknown handle, a range
    // outside the file, and a page that its loader could not fill.
    virtual bool read(int handle, int offset, void* buffer, int length) = 0;
    // Closes the file and frees its pages; later reads of the handle fail.
    virtual void close(int handle) { (void)handle; }
    virtual unsigned memSize() = 0;
    virtual void release() = 0;
    virtual ~AMemPool();
};

class MemPool2 : public AMemPool {
public:
    static constexpr unsigned kPageSize = 4096;
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;

    // blockSize a power of two of at least 4096; throws velm::exception ("velm::bad_alloc2 ...")
    // when the tables cannot be made.
    MemPool2(unsigned blockSize, unsigned blockCount);
    ~MemPool2() override;
    MemPool2(const MemPool2&) = delete;
    MemPool2& operator=(const MemPool2&) = delete;

    int open(const std::wstring& path, int base, AFrameLoader* loader) override;
    bool read(int handle, int offset, void* buffer, int length) override;
    void close(int handle) override;
    unsigned memSize() override;
    void release() override;

    unsigned slotCount() const { return static_cast<unsigned>(m_slots.size()); }
    // The slot that holds page p of the file, or kNone.
    std::uint32_t slotOfPage(int handle, std::uint32_t page) const;
    unsigned loads() const { return m_loads; }

private:
    struct Slot {
        int handle = -1;
        std::uint32_t page = kNone;
    };
    struct File {
        std::unique_ptr<AFrameLoader> loader;
        std::vector<std::uint32_t> pageMap; // slot of each page, kNone when absent; made at the first read
        std::int64_t size = 0;
    };

    bool readPage(int handle, std::int64_t offset, unsigned char* buffer, unsigned length);
    unsigned char* slotData(std::uint32_t slot);

    unsigned m_blockSize;
    unsigned m_mask;
    unsigned m_shift;
    std::vector<std::unique_ptr<unsigned char[]>> m_blocks;
    std::vector<Slot> m_slots;
    std::vector<File> m_files;
    std::uint32_t m_cursor = 0;
    unsigned m_loads = 0;
};

} // namespace routing
