/*
 * Offers random access to a file's bytes through a mapping, or through seeks and file calls where
 * mapping failed. A successful reserve must come first, because until then the size is 0 and
 * requests for bytes are refused. Callers of mapped must be ready for null and use read and write
 * instead.
 */
#include "tie_driver/tth/src/tth_area.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tie_engine {

bool TthArea::reserve(std::uint64_t start, std::uint64_t size)
{
    // The old mapping goes before the file changes, and the zero size keeps the area closed if
    // growing fails.
    m_map.unmap();
    m_size = 0;
    if (start > size)
        return false;
    if (m_map.map(m_file, size)) {
        m_size = size;
        return true;
    }
    // Through the file: zeros written out once, in blocks.
    if (m_file.seek(static_cast<std::int64_t>(start), SEEK_SET) < 0)
        return false;
    const std::vector<char> zeros(std::size_t(1) << 16, '\0');
    for (std::uint64_t at = start; at < size;) {
        // The last block may be shorter: from 100000 to 200000 the steps are 65536 and 34464
        // bytes.
        const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), size - at));
        if (m_file.write(zeros.data(), step) != step)
            return false;
        at += step;
    }
    m_size = size;
    return true;
}

unsigned char* TthArea::mapped(std::uint64_t offset, std::size_t bytes) const
{
    // Subtracting avoids the overflow that offset + bytes could have, and the test before it keeps
    // the difference from wrapping.
    if (!m_map.isMapped() || offset > m_size || bytes > m_size - offset)
        return nullptr;
    return m_map.data() + offset;
}

bool TthArea::read(std::uint64_t offset, void* buffer, std::size_t bytes)
{
    if (offset > m_size || bytes > m_size - offset)
        return false;
    // After release the size is still set, so accesses go on through the file.
    if (m_map.isMapped()) {
        std::memcpy(buffer, m_map.data() + offset, bytes);
        return true;
    }
    return m_file.seek(static_cast<std::int64_t>(offset), SEEK_SET) >= 0 && m_file.read(buffer, bytes) == bytes;
}

bool TthArea::write(std::uint64_t offset, const void* buffer, std::size_t bytes)
{
    if (offset > m_size || bytes > m_size - offset)
        return false;
    if (m_map.isMapped()) {
        std::memcpy(m_map.data() + offset, buffer, bytes);
        return true;
    }
    return m_file.seek(static_cast<std::int64_t>(offset), SEEK_SET) >= 0 && m_file.write(buffer, bytes) == bytes;
}

} // namespace tie_engine
