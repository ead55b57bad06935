#pragma once

// Sorts more records than a build should hold in memory at once. Records are gathered a block at
// a time; a full block is sorted and written to a temporary file, and reading merges the sorted
// blocks. A sort that fits in one block never touches the file. The block's memory grows with the
// records up to one block and never beyond it, so a small sort takes little and a large one holds
// one block (and, while the block grows, the half block it grows from).

#include "tools/scratch_file.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <queue>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace sheetgen {

template <typename Record, typename Less = std::less<Record>> class ExternalSort {
    static_assert(std::is_trivially_copyable_v<Record>, "records are kept as their bytes");

public:
    // what: what the records are, for the messages of a file that cannot be written.
    explicit ExternalSort(std::string what, std::size_t blockBytes = std::size_t(32) << 20, Less less = {})
        : m_what(std::move(what)), m_blockRecords(std::max<std::size_t>(blockBytes / sizeof(Record), 2)), m_less(less)
    {
    }

    // Throws std::runtime_error when a full block cannot be written.
    void add(const Record& record)
    {
        if (m_block.size() == m_block.capacity())
            m_block.reserve(std::min(m_blockRecords, std::max<std::size_t>(4096, 2 * m_block.capacity())));
        m_block.push_back(record);
        if (m_block.size() >= m_blockRecords)
            spill();
    }

    std::size_t size() const { return m_size + m_block.size(); }

    // The bytes the block in memory takes now: never more than one block.
    std::size_t blockBytes() const { return m_block.capacity() * sizeof(Record); }

    // Calls visit(record) for every record added, in order; equal records come in no particular
    // order. The records are then gone: the sorter is empty again.
    template <typename Visit> void forEach(Visit&& visit)
    {
        if (!m_file) {
            std::sort(m_block.begin(), m_block.end(), m_less);
            for (const Record& record : m_block)
                visit(record);
            std::vector<Record>().swap(m_block);
            return;
        }
        if (!m_block.empty())
            spill();
        std::vector<Record>().swap(m_block);
        const Record* records = reinterpret_cast<const Record*>(m_file->map());
        // The head of each block, the least on top.
        using Head = std::pair<std::size_t, std::size_t>; // next record, end of its block
        const auto greater = [this, records](const Head& a, const Head& b) {
            return m_less(records[b.first], records[a.first]);
        };
        std::priority_queue<Head, std::vector<Head>, decltype(greater)> heads(greater);
        for (std::size_t b = 0; b < m_ends.size(); ++b) {
            const std::size_t begin = b == 0 ? 0 : m_ends[b - 1];
            if (begin < m_ends[b])
                heads.emplace(begin, m_ends[b]);
        }
        std::size_t read = 0;
        while (!heads.empty()) {
            Head head = heads.top();
            heads.pop();
            visit(records[head.first]);
            if (++head.first < head.second)
                heads.push(head);
            // The pages read go back now and then: the merge holds little of the file.
            if (++read % kRecordsPerRelease == 0)
                m_file->release();
        }
        m_file.reset();
        m_ends.clear();
        m_size = 0;
    }

private:
    static constexpr std::size_t kRecordsPerRelease = kScratchBytesPerRelease / sizeof(Record);

    void spill()
    {
        std::sort(m_block.begin(), m_block.end(), m_less);
        if (!m_file)
            m_file = std::make_unique<ScratchFile>(m_what);
        m_file->append(m_block.data(), m_block.size() * sizeof(Record));
        m_size += m_block.size();
        m_ends.push_back(m_size);
        m_block.clear();
    }

    std::string m_what;
    std::size_t m_blockRecords;
    Less m_less;
    std::vector<Record> m_block;
    std::unique_ptr<ScratchFile> m_file;
    // Records in the file, and where each sorted block of them ends.
    std::size_t m_size = 0;
    std::vector<std::size_t> m_ends;
};

} // namespace sheetgen
