#include "tools/node_locations.h"

#include <osmium/osm/node.hpp>
#include <osmium/osm/way.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <sys/mman.h>

namespace sheetgen {

namespace {

// Records per page of the file (4 KiB), the unit of the page index.
constexpr std::size_t kPerPage = 256;
// Records written at a time.
constexpr std::size_t kPending = 1 << 16;
// Questions between two givings back of the pages read: a question reads 16 bytes, and the nodes
// of a way mostly lie in pages that the ways before it read.
constexpr std::size_t kQuestionsPerRelease = kScratchBytesPerRelease / 64;

} // namespace

NodeLocations::NodeLocations(const std::filesystem::path& folder) : m_file("the node positions", folder)
{
    static_assert(sizeof(Record) * kPerPage == 4096);
    m_pending.reserve(kPending);
}

void NodeLocations::set(std::int64_t id, const osmium::Location& location)
{
    if (m_sealed) {
        // Nodes after ways (a file written by hand): kept as well, for the ways after them.
        m_records = nullptr;
        m_sealed = false;
    }
    if (m_count > 0 && id < m_last)
        m_sorted = false;
    m_last = id;
    if (m_sorted && m_count % kPerPage == 0)
        m_pageFirst.push_back(id);
    m_pending.push_back({id, location.x(), location.y()});
    ++m_count;
    if (m_pending.size() == kPending)
        writePending();
}

void NodeLocations::writePending()
{
    m_file.append(m_pending.data(), m_pending.size() * sizeof(Record));
    m_pending.clear();
}

void NodeLocations::seal()
{
    m_sealed = true;
    writePending();
    m_pending.shrink_to_fit();
    if (m_count == 0)
        return;
    const std::size_t bytes = m_count * sizeof(Record);
    const auto byId = [](const Record& a, const Record& b) { return a.id < b.id; };
    if (!m_sorted) {
        // Rare (hand-made files): sorted in place once.
        void* writable = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, m_file.descriptor(), 0);
        if (writable == MAP_FAILED)
            throw std::runtime_error("can't sort the node positions: " + std::string(std::strerror(errno)));
        Record* records = static_cast<Record*>(writable);
        std::stable_sort(records, records + m_count, byId);
        m_pageFirst.clear();
        for (std::size_t at = 0; at < m_count; at += kPerPage)
            m_pageFirst.push_back(records[at].id);
        ::munmap(writable, bytes);
    }
    m_records = reinterpret_cast<const Record*>(m_file.map());
}

osmium::Location NodeLocations::get(std::int64_t id)
{
    if (!m_sealed)
        seal();
    if (m_count == 0)
        return osmium::Location();
    // The pages read lately stay in the system's cache; the process gives them back.
    if (++m_questions % kQuestionsPerRelease == 0)
        m_file.release();
    // The first record of the id lies in the last page that begins below it, or first in the
    // page that begins with it.
    const std::size_t page =
        static_cast<std::size_t>(std::lower_bound(m_pageFirst.begin(), m_pageFirst.end(), id) - m_pageFirst.begin());
    const Record* first = m_records + (page > 0 ? page - 1 : 0) * kPerPage;
    const Record* last = m_records + std::min(m_count, page * kPerPage + 1);
    const Record* found =
        std::lower_bound(first, last, id, [](const Record& record, std::int64_t key) { return record.id < key; });
    if (found == last || found->id != id)
        return osmium::Location();
    return osmium::Location(found->x, found->y);
}

void NodeLocations::node(const osmium::Node& node)
{
    set(node.id(), node.location());
}

void NodeLocations::way(osmium::Way& way)
{
    for (osmium::NodeRef& ref : way.nodes())
        ref.set_location(get(ref.ref()));
}

} // namespace sheetgen
