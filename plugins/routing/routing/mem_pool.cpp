/*
 * Reads registered files through a fixed set of 4096-byte slots that they share. read() splits a
 * request at a page border, and readPage() finds the page through the file's pageMap or loads it
 * into the slot under m_cursor, then copies the bytes out. Two tables must mirror each other:
 * pageMap names the slot of a page, and the slot's record names the handle and page it holds.
 * Nothing here locks, so a pool takes calls from one thread at a time.
 */
#include "routing/mem_pool.h"

#include "common/exception.h"
#include "common/log_file.h"

#include <bit>
#include <climits>
#include <cstring>
#include <new>

namespace routing {

AFrameLoader::~AFrameLoader() = default;
AMemPool::~AMemPool() = default;

FrameLoader::FrameLoader(const std::wstring& path, int base) : m_file(path, filedriver::fmRead), m_base(base) {}

bool FrameLoader::read(int offset, void* buffer, int length)
{
    if (offset < 0 || length < 0)
        return false;
    const std::int64_t position = std::int64_t(m_base) + offset;
    if (position > INT_MAX || m_file.seek(static_cast<int>(position), filedriver::fsBegin) != position)
        return false;
    const unsigned done = m_file.read(buffer, static_cast<unsigned>(length));
    if (done == static_cast<unsigned>(length))
        return true;
    // A short read counts as success only at the end of the file: with 10000 bytes and base 0, the
    // page at 8192 yields 1808 bytes and 8192 + 1808 = 10000. The rest of the buffer is left as it
    // was.
    return position + done == m_file.length();
}

int FrameLoader::size()
{
    const int length = m_file.length();
    return length > m_base ? length - m_base : 0;
}

MemPool2::MemPool2(unsigned blockSize, unsigned blockCount)
    : m_blockSize(blockSize), m_mask(blockSize - 1), m_shift(static_cast<unsigned>(std::countr_zero(blockSize)))
{
    if (blockSize < kPageSize || !std::has_single_bit(blockSize) || blockCount == 0 ||
        std::uint64_t(blockSize) * blockCount > 0x80000000ull)
        VELM_THROW(velm::exception("velm::bad_alloc2 - no page pool of %u blocks of %u bytes", blockCount, blockSize));
    // Only the tables are made here; slotData() allocates the bytes of a block when one of its
    // slots is first used.
    try {
        m_blocks.resize(blockCount);
        m_slots.resize(std::size_t(blockSize / kPageSize) * blockCount);
    } catch (const std::bad_alloc&) {
        m_blocks.clear();
        m_slots.clear();
        VELM_THROW(velm::exception("velm::bad_alloc2 - page pool tables of %u blocks", blockCount));
    }
}

MemPool2::~MemPool2()
{
    g_log.dump(L"MemPool2 - allocated %u blocks (blocksize %u, memsize %u)", m_loads, kPageSize,
               m_blockSize * static_cast<unsigned>(m_blocks.size()));
}

int MemPool2::open(const std::wstring& path, int base, AFrameLoader* loader)
{
    std::unique_ptr<AFrameLoader> owned(loader);
    if (!owned)
        owned = std::make_unique<FrameLoader>(path, base);
    // Handles are positions in m_files, which never shrinks, so a closed handle is not given out
    // again.
    m_files.push_back(File{std::move(owned), {}, 0});
    return static_cast<int>(m_files.size() - 1);
}

bool MemPool2::read(int handle, int offset, void* buffer, int length)
{
    if (offset < 0 || length <= 0 || static_cast<unsigned>(length) > kPageSize)
        return false;
    auto* out = static_cast<unsigned char*>(buffer);
    const std::int64_t first = offset;
    const std::int64_t last = first + length - 1;
    if (first / kPageSize == last / kPageSize)
        return readPage(handle, first, out, static_cast<unsigned>(length));
    // Offset 4090 with length 10 gives a head of 6 bytes, then 4 bytes from 4096. The head is
    // copied out before the second page loads, so even a pool of one slot can serve this.
    const unsigned head = kPageSize - static_cast<unsigned>(first % kPageSize);
    return readPage(handle, first, out, head) &&
           readPage(handle, first + head, out + head, static_cast<unsigned>(length) - head);
}

// The block size is a power of two, so shift and mask split the position: with blocks of 65536
// bytes, slot 17 lies at 69632, which is block 1, byte 4096.
unsigned char* MemPool2::slotData(std::uint32_t slot)
{
    const std::uint64_t at = std::uint64_t(slot) * kPageSize;
    std::unique_ptr<unsigned char[]>& block = m_blocks[at >> m_shift];
    if (!block)
        // Not zeroed: every slot is filled by its loader before it is read.
        block = std::make_unique_for_overwrite<unsigned char[]>(m_blockSize);
    return block.get() + (at & m_mask);
}

void MemPool2::close(int handle)
{
    if (handle < 0 || static_cast<std::size_t>(handle) >= m_files.size())
        return;
    File& file = m_files[handle];
    // The slot records must go before the page map does; a record left behind would make a later
    // replacement write into the map of a closed file.
    for (const std::uint32_t slot : file.pageMap)
        if (slot != kNone)
            m_slots[slot] = Slot{};
    file = File{};
}

bool MemPool2::readPage(int handle, std::int64_t offset, unsigned char* buffer, unsigned length)
{
    if (handle < 0 || static_cast<std::size_t>(handle) >= m_files.size() || !m_files[handle].loader)
        return false;
    File& file = m_files[handle];
    // The size is taken once, at the first read. The extra entry keeps the map non-empty even for
    // an empty file, so empty() means only that no read has come yet.
    if (file.pageMap.empty()) {
        file.size = file.loader->size();
        file.pageMap.assign(static_cast<std::size_t>(file.size / kPageSize) + 1, kNone);
    }
    // Bytes past the end of the file would be whatever the slot held before.
    if (offset + length > file.size)
        return false;
    const auto page = static_cast<std::uint32_t>(offset / kPageSize);
    if (file.pageMap[page] == kNone) {
        const std::uint32_t slot = m_cursor;
        Slot& record = m_slots[slot];
        // The former owner must lose its entry before the bytes are overwritten, or it would be
        // served another page's data.
        if (record.page != kNone)
            m_files[record.handle].pageMap[record.page] = kNone;
        // Left empty until the load succeeds, so a failed load leaves no page pointing at this
        // slot.
        record = Slot{};
        unsigned char* data = slotData(slot);
        m_cursor = (m_cursor + 1) % static_cast<std::uint32_t>(m_slots.size());
        ++m_loads;
        if (!file.loader->read(static_cast<int>(std::int64_t(page) * kPageSize), data, kPageSize))
            return false;
        record = Slot{handle, page};
        file.pageMap[page] = slot;
    }
    std::memcpy(buffer, slotData(file.pageMap[page]) + offset % kPageSize, length);
    return true;
}

std::uint32_t MemPool2::slotOfPage(int handle, std::uint32_t page) const
{
    if (handle < 0 || static_cast<std::size_t>(handle) >= m_files.size())
        return kNone;
    const std::vector<std::uint32_t>& map = m_files[handle].pageMap;
    return page < map.size() ? map[page] : kNone;
}

unsigned MemPool2::memSize()
{
    std::size_t bytes = sizeof(*this) + std::size_t(m_blockSize) * m_blocks.size() + 8 * m_slots.size();
    for (const File& file : m_files)
        bytes += file.loader->memSize() + sizeof(std::uint32_t) * file.pageMap.size();
    return static_cast<unsigned>(bytes);
}

// Files stay registered with their sizes; the next read loads its page again.
void MemPool2::release()
{
    for (File& file : m_files)
        std::fill(file.pageMap.begin(), file.pageMap.end(), kNone);
    std::fill(m_slots.begin(), m_slots.end(), Slot{});
    for (auto& block : m_blocks)
        block.reset();
    m_cursor = 0;
}

} // namespace routing
