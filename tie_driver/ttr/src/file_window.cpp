/*
 * Serves reads of a file from one buffered stretch, growing the read-ahead while reads go onwards
 * and resetting it when they jump. A returned pointer lasts only until a later fetch refills the
 * buffer.
 */
#include "tie_driver/ttr/file_window.h"

#include "common/filedriver/file_driver.h"

#include <algorithm>
#include <climits>

namespace tie_engine::detail {

const std::uint8_t* FileWindow::fetch(const filedriver::FileDriver& file, std::uint64_t offset, std::uint32_t length,
                                      std::uint32_t& got)
{
    const std::uint64_t end = m_start + m_bytes.size();
    if (offset >= m_start && offset + length <= end) {
        got = length;
        return m_bytes.data() + (offset - m_start);
    }
    // A read that starts inside the window or right behind it goes on from the last one.
    const bool onwards = !m_bytes.empty() && offset >= m_start && offset <= end;
    std::uint32_t wanted = length;
    if (onwards) {
        wanted = std::max(length, std::min(m_readAhead, m_mostAhead));
        m_readAhead = std::min(2 * m_readAhead, kReadAhead);
    } else {
        m_readAhead = kFirstReadAhead;
    }
    // seek takes an int, so an offset past INT_MAX fails like a bad seek: the window empties and
    // null comes back.
    if (offset > INT_MAX || file.seek(static_cast<int>(offset), filedriver::fsBegin) < 0) {
        m_bytes.clear();
        return nullptr;
    }
    m_bytes.resize(wanted);
    const unsigned read = wanted == 0 ? 0 : file.read(m_bytes.data(), wanted);
    m_bytes.resize(read);
    m_start = offset;
    // Near the file's end got may be below length though the pointer is returned, so callers must
    // compare.
    got = std::min<std::uint32_t>(length, read);
    return m_bytes.data();
}

} // namespace tie_engine::detail
