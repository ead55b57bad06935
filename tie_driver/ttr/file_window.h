#pragma once

// A read cursor's view of its table file: it keeps the last bytes read, and when a read follows
// on from them it reads ahead, 4 KiB at first and twice as much each time the reads go on from
// the last (up to 64 KiB), so that a scan costs one system call per window rather than two per
// record. A read elsewhere (an index's next record, far away) takes just the bytes asked for and
// starts the read-ahead afresh. A cursor that walks an index's candidates reads no more than it
// asks for: its reads follow on from the last only within a run of neighbouring candidates, and
// the bytes read ahead of such a run are copied (and brought into the cache) for nothing. The
// table file is read-only, so what the window holds stays true.

#include <cstdint>
#include <vector>

namespace filedriver {
class FileDriver;
}

namespace tie_engine::detail {

class FileWindow {
public:
    static constexpr std::uint32_t kFirstReadAhead = 4 * 1024;
    static constexpr std::uint32_t kReadAhead = 64 * 1024;
    // The read-ahead of an index walk: none.
    static constexpr std::uint32_t kIndexReadAhead = 0;

    // The bytes [offset, offset + length) of the file, fewer at its end (got says how many), or
    // null when the file cannot be read there. Valid until the next fetch.
    const std::uint8_t* fetch(const filedriver::FileDriver& file, std::uint64_t offset, std::uint32_t length,
                              std::uint32_t& got);

    // The most that later reads take ahead of what they ask for (kReadAhead unless limited).
    void limitReadAhead(std::uint32_t most) { m_mostAhead = most; }

    // The bytes [offset, offset + length) when the window holds them all, else null; reads nothing.
    const std::uint8_t* peek(std::uint64_t offset, std::uint32_t length) const
    {
        if (offset < m_start || offset + length > m_start + m_bytes.size())
            return nullptr;
        return m_bytes.data() + (offset - m_start);
    }

private:
    std::vector<std::uint8_t> m_bytes;
    std::uint64_t m_start = 0;
    std::uint32_t m_readAhead = kFirstReadAhead;
    std::uint32_t m_mostAhead = kReadAhead;
};

} // namespace tie_engine::detail
