/*
 * Buffers a core's reads or writes, one direction per stream, as the mode decides. The file
 * position is the sum of m_start and m_position, and every change of the buffer has to keep that
 * sum right. Readers refill through fill and writers empty through flush; both first seek the core
 * to m_start, so nothing depends on where the core was left. A failed flush sets m_failed, which
 * stays set for the life of the stream.
 */
#include "common/filedriver/file_stream.h"

#include "common/filedriver/archive_cursor.h"
#include "common/filedriver/file_platform.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace filedriver {

template <class Core>
FileStream<Core>::FileStream(const FilePath& path, FileMode mode)
    : AFileCore(mode), m_core(path, mode), m_buffer(new unsigned char[kBufferSize]())
{
    // The length has to be known before the first fill, which limits its read by it.
    if (!writing()) {
        m_length = m_core.length();
        fill();
    }
}

template <class Core>
FileStream<Core>::~FileStream()
{
    // Sends out what is still buffered if close was not called. After a close m_position is 0 and
    // flush writes nothing. A failure goes unreported here, so a caller that needs the result
    // calls close.
    if (writing())
        flush();
}

template <class Core>
bool FileStream<Core>::fill()
{
    m_position = 0;
    m_filled = 0;
    if (m_start >= 0 && m_start < m_length && m_core.seek(m_start, fsBegin) == m_start) {
        // With a length of 10000 and m_start at 8192, only 1808 bytes are asked for.
        const unsigned wanted = static_cast<unsigned>(std::min(kBufferSize, m_length - m_start));
        m_filled = static_cast<int>(m_core.read(m_buffer.get(), wanted));
    }
    // The rest must be zeroed, because fetch hands out pointers that may reach past m_filled.
    std::memset(m_buffer.get() + m_filled, 0, static_cast<std::size_t>(kBufferSize - m_filled));
    return m_filled > 0;
}

template <class Core>
bool FileStream<Core>::flush()
{
    // With nothing collected, an earlier failure is still reported.
    if (m_position == 0)
        return !m_failed;
    const unsigned bytes = static_cast<unsigned>(m_position);
    const bool written = !m_failed && m_core.seek(m_start, fsBegin) == m_start &&
                         m_core.write(m_buffer.get(), bytes) == bytes;
    // The position moves on even when the write failed, so tell gives the same value before and
    // after a flush.
    m_start += m_position;
    m_position = 0;
    if (!written)
        m_failed = true;
    return written;
}

template <class Core>
int FileStream<Core>::seek(int offset, FileSeek origin)
{
    const std::int64_t base = origin == fsCurrent ? tell() : origin == fsEnd ? m_length : 0;
    if (base + offset < INT_MIN || base + offset > INT_MAX)
        return -1;
    const int target = static_cast<int>(base + offset);
    // A seek to the current position costs nothing: the window stays, and a writer is not forced
    // to flush a partly filled buffer.
    if (target == tell())
        return target;
    if (writing()) {
        // The collected bytes belong at the old m_start, so they must go out before it changes.
        flush();
        m_start = target;
    } else if (target >= m_start && target <= m_start + m_filled) {
        // The place just behind the window counts as inside; the next read or fetch refills from
        // there.
        m_position = target - m_start;
    } else {
        m_start = target;
        fill();
    }
    return target;
}

template <class Core>
unsigned FileStream<Core>::read(void* buffer, unsigned bytes)
{
    const int position = tell();
    if (!buffer || bytes == 0 || writing() || position < 0 || position >= m_length)
        return 0;
    bytes = std::min(bytes, static_cast<unsigned>(m_length - position));
    auto* out = static_cast<unsigned char*>(buffer);
    unsigned done = 0;
    while (done < bytes) {
        if (m_position >= m_filled) {
            m_start += m_position;
            // A read of whole windows goes straight to the core, without the copy through the buffer.
            if (const unsigned whole = (bytes - done) / kBufferSize * kBufferSize; whole > 0) {
                // Marks the window as empty, since these bytes bypass it. With 10000 bytes left,
                // 8192 go straight to the caller's memory and the last 1808 come through the
                // buffer in the next round.
                m_position = m_filled = 0;
                const unsigned got = m_core.seek(m_start, fsBegin) == m_start ? m_core.read(out + done, whole) : 0;
                m_start += static_cast<int>(got);
                done += got;
                if (got < whole)
                    break;
                continue;
            }
            if (!fill())
                break;
        }
        const unsigned step = std::min(bytes - done, static_cast<unsigned>(m_filled - m_position));
        std::memcpy(out + done, m_buffer.get() + m_position, step);
        m_position += static_cast<int>(step);
        done += step;
    }
    return done;
}

template <class Core>
unsigned FileStream<Core>::write(const void* buffer, unsigned bytes)
{
    if (!buffer || bytes == 0 || !writing() || m_failed)
        return 0;
    const auto* in = static_cast<const unsigned char*>(buffer);
    unsigned done = 0;
    while (done < bytes) {
        // A full buffer is flushed only when more data arrives, so exactly 4096 bytes stay
        // collected until the next write, seek or close.
        if (m_position == kBufferSize && !flush())
            return 0;
        const unsigned step = std::min(bytes - done, static_cast<unsigned>(kBufferSize - m_position));
        std::memcpy(m_buffer.get() + m_position, in + done, step);
        m_position += static_cast<int>(step);
        done += step;
    }
    m_length = std::max(m_length, tell());
    return bytes;
}

template <class Core>
const void* FileStream<Core>::fetch(unsigned bytes)
{
    // While writing, m_filled stays 0, so a fetch gets zeros and the position does not move. A
    // request must fit both kScratchSize and the buffer.
    if (m_position + static_cast<int>(bytes) > m_filled) {
        if (writing()) {
            static const unsigned char zeros[kScratchSize] = {};
            return zeros;
        }
        // The window restarts at the current position, so that a value is never split: 4 bytes
        // wanted at m_position 4094 of a full window lie together at the start of the new one.
        m_start += m_position;
        fill();
    }
    const unsigned char* data = m_buffer.get() + m_position;
    m_position += static_cast<int>(bytes);
    return data;
}

template <class Core>
void FileStream<Core>::store(const void* data, unsigned bytes)
{
    if (!writing() || m_failed)
        return;
    // A value that does not fit the remaining room goes whole into the emptied buffer, so bytes
    // must be at most kBufferSize.
    if (m_position + static_cast<int>(bytes) > kBufferSize && !flush())
        return;
    std::memcpy(m_buffer.get() + m_position, data, bytes);
    m_position += static_cast<int>(bytes);
    m_length = std::max(m_length, tell());
}

template <class Core>
bool FileStream<Core>::close()
{
    // The flush needs the core still open. Its result is kept aside so that the core is closed in
    // either case.
    const bool flushed = !writing() || flush();
    return m_core.close() && flushed && !(writing() && m_failed);
}

// The member definitions are visible only here, so each core type in use needs its own line, or
// linking fails.
template class FileStream<FilePlatform>;
template class FileStream<ArchiveCursor>;

} // namespace filedriver
