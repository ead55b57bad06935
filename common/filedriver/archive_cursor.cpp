/*
 * Reads an archive member by mapping its position to a place in the archive's uncompressed stream
 * and copying from decoded blocks. The decoded blocks live in the ArchiveManager cache: readStep
 * acquires one, has the archive fill it if needed, copies, and releases it. The cursor stays
 * attached to its archive from construction to destruction.
 */
#include "common/filedriver/archive_cursor.h"

#include "common/exception.h"
#include "common/filedriver/archive_manager.h"
#include "common/filedriver/velm_archive.h"

#include <algorithm>
#include <cstring>

namespace filedriver {

ArchiveCursor::ArchiveCursor(const FilePath& memberPath, FileMode mode) : AFileCore(mode)
{
    m_archive = &ArchiveManager::m_archiveManager.velmArchive(memberPath);
    m_archive->attachCursor(this);
    const int member = m_archive->findMember(memberPath.extractFileName(false));
    // A destructor does not run when its constructor throws, so the cursor has to be detached by
    // hand here.
    if (member < 0) {
        m_archive->detachCursor(this);
        VELM_THROW(velm::exception("ArchiveCursor: file '%ls' not found in archive '%ls'", memberPath.c_str(),
                                   m_archive->path().c_str()));
    }
    m_member = static_cast<std::size_t>(member);
}

ArchiveCursor::~ArchiveCursor() { m_archive->detachCursor(this); }

// A reload may have left fewer members than the cursor knew: the member then reads as empty.
std::uint32_t ArchiveCursor::memberSize() const
{
    const auto& members = m_archive->members();
    return m_member < members.size() ? members[m_member].size : 0;
}

int ArchiveCursor::length() const { return static_cast<int>(memberSize()); }

int ArchiveCursor::seek(int offset, FileSeek origin)
{
    const std::int64_t base = origin == fsCurrent ? m_position : origin == fsEnd ? memberSize() : 0;
    // Summed in 64 bits, so the addition cannot wrap. In a member of 100 bytes, -10 from fsEnd
    // gives 90, while +1 gives 101 and is refused with the position unchanged.
    const std::int64_t target = base + offset;
    if (target < 0 || target > memberSize())
        return -1;
    m_position = static_cast<std::uint32_t>(target);
    return static_cast<int>(m_position);
}

unsigned ArchiveCursor::read(void* buffer, unsigned bytes)
{
    if (!buffer)
        return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    unsigned done = 0;
    while (done < bytes && m_position < memberSize()) {
        const unsigned step = readStep(out + done, bytes - done);
        // A block that decoded to fewer bytes than the position needs gives a step of 0; stopping
        // here prevents an endless loop and returns a short count.
        if (step == 0)
            break;
        done += step;
    }
    return done;
}

unsigned ArchiveCursor::readStep(unsigned char* out, unsigned wanted)
{
    const ArchiveHeader& header = m_archive->header();
    const std::uint64_t streamPosition = std::uint64_t{m_archive->members()[m_member].offset} + m_position;
    if (streamPosition >= header.totalSize)
        VELM_THROW(velm::exception("ArchiveCursor.read: integrity failed 1"));
    // With blocks of 65536 bytes, a member at offset 60000 and position 10000, the stream position
    // is 70000: block 1, byte 4464 within it.
    const auto block = static_cast<unsigned>(streamPosition / header.blockSize);
    if (block >= header.blockCount)
        VELM_THROW(velm::exception("ArchiveCursor.read: integrity failed 2"));

    ArchiveManager& manager = ArchiveManager::m_archiveManager;
    bool valid = false;
    Bytes& decoded = manager.acquireBlock(m_archive, block, valid);
    if (!valid) {
        try {
            m_archive->readBlock(block, decoded);
        } catch (...) {
            // acquireBlock has already marked the entry valid, so a failed load must take that
            // back, or the next reader would get the buffer's leftover content as the block.
            manager.releaseBlock(m_archive, block, false);
            throw;
        }
    }
    const std::uint64_t within = streamPosition - std::uint64_t{block} * header.blockSize;
    const std::uint64_t available = decoded.size() > within ? decoded.size() - within : 0;
    const auto step = static_cast<unsigned>(
        std::min<std::uint64_t>({available, wanted, std::uint64_t{memberSize() - m_position}}));
    if (step > 0)
        std::memcpy(out, decoded.data() + within, step);
    // Released only after the copy: from here on the buffer may be given to another block.
    manager.releaseBlock(m_archive, block);
    m_position += step;
    return step;
}

unsigned ArchiveCursor::write(const void*, unsigned) { return 0; }

const void* ArchiveCursor::fetch(unsigned bytes) { return fetchByRead(bytes, m_scratch); }

void ArchiveCursor::store(const void*, unsigned) {}

} // namespace filedriver
