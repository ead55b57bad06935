/*
 * Reads the side file of edge limits and answers from it whether the truck may use an edge. load()
 * either reads at once or only remembers the path; limit() and passable() then bring the pending
 * file in on first need. The entries live in one vector sorted by edge index and type, which
 * limit() searches by halving and passable() consults once per limit of the truck.
 */
#include "routing/truck_restrictions.h"

#include "routing/file_seal.h"

#include "common/exception.h"
#include "common/filedriver/file_driver.h"
#include "common/filedriver/file_op.h"
#include "common/log_file.h"

#include <algorithm>
#include <tuple>

namespace routing {

namespace {

// The value stays out of the order, so a key with value 0 finds the entry whatever its limit is.
bool entryLess(const TruckRestrictions::Entry& a, const TruckRestrictions::Entry& b)
{
    return std::tie(a.edgeIndex, a.type) < std::tie(b.edgeIndex, b.type);
}

} // namespace

ATruckRestrictions::~ATruckRestrictions() = default;

void TruckRestrictions::loadPending()
{
    if (m_pending.empty())
        return;
    const std::wstring path = std::move(m_pending);
    // A moved-from string has no guaranteed content; clearing it makes sure the file is read once,
    // even when that read fails.
    m_pending.clear();
    load(path, false);
}

int TruckRestrictions::limit(std::uint32_t edge, int type)
{
    loadPending();
    // Both directions share one entry: edges 14 and 15 both look up index 7.
    const Entry key{edge / 2, type, 0};
    const auto found = std::lower_bound(m_entries.begin(), m_entries.end(), key, entryLess);
    if (found == m_entries.end() || found->edgeIndex != key.edgeIndex || found->type != type)
        return -1;
    return found->value;
}

bool TruckRestrictions::passable(std::uint32_t edge)
{
    if (!m_limits)
        return true;
    loadPending();
    for (const auto& [type, value] : *m_limits) {
        // A missing limit is -1, which as unsigned is 4294967295 and so closes nothing. With a
        // limit of 75, a truck value of 75 passes and 80 does not.
        if (static_cast<std::uint32_t>(limit(edge, type)) < static_cast<std::uint32_t>(value))
            return false;
    }
    return true;
}

bool TruckRestrictions::load(const std::wstring& path, bool deferred)
{
    m_failed = false;
    if (!filedriver::FileOp::isAccessAllowed(path, false))
        return false;
    // True here only means that the file is accessible; damage shows in failed() after the pending
    // read.
    if (deferred) {
        m_pending = path;
        return true;
    }
    m_entries.clear();
    try {
        if (readFile(path))
            return true;
    } catch (const velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    }
    // An exception can leave part of the entries behind.
    m_entries.clear();
    m_failed = true;
    return false;
}

bool TruckRestrictions::readFile(const std::wstring& path)
{
    filedriver::FileDriver file(path, filedriver::fmReadBuffered);
    const std::int64_t length = file.length();
    // Counts come from the file: they must fit its length before anything is sized by them.
    auto damaged = [&path]() {
        g_log.warning(false, L"TruckRestrictions - damaged file '%ls'", path.c_str());
        return false;
    };
    if (length < 12 || file.readUint() != kMagic)
        return damaged();
    const std::uint32_t version = file.readUint();
    if (version < 1 || version > 3)
        return damaged();
    const std::uint32_t count = file.readUint();

    std::vector<std::uint64_t> groupEnds; // running totals of the group sizes
    std::int64_t needed = 12;
    if (version >= 2) {
        if (length < needed + 2)
            return damaged();
        const unsigned groups = file.readUshort();
        needed += 2 + 2 * std::int64_t(groups);
        if (length < needed)
            return damaged();
        std::uint64_t total = 0;
        for (unsigned k = 0; k < groups; ++k) {
            total += file.readUshort();
            groupEnds.push_back(total);
        }
        if (total != count)
            return damaged();
    }
    // Version 2 with 3 groups and 10 entries needs 12 + 2 + 6 + 40 = 60 bytes.
    needed += std::int64_t(count) * (version == 1 ? 12 : 4);
    if (length < needed || !file_seal::whole(file, static_cast<std::uint64_t>(needed), path))
        return damaged();
    if (file.seek(static_cast<int>(needed - std::int64_t(count) * (version == 1 ? 12 : 4)), filedriver::fsBegin) < 0)
        return damaged();

    m_entries.reserve(count);
    std::size_t group = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        Entry entry{};
        if (version == 1) {
            entry.edgeIndex = file.readUint();
            entry.type = static_cast<int>(file.readUint());
            entry.value = static_cast<int>(file.readUint());
        } else {
            const std::uint32_t low = file.readUshort();
            const std::uint32_t typeValue = file.readUshort();
            // Group sizes 2, 0, 1 give the ends 2, 2, 3, so entry 2 moves on to group 2. The last
            // end equals the count, which stops the loop inside the table.
            while (groupEnds[group] <= i)
                ++group;
            entry.edgeIndex = static_cast<std::uint32_t>(group) * 65536 + low;
            // 0x5028 splits into type 5 and value 40.
            entry.type = static_cast<int>(typeValue >> 12);
            entry.value = static_cast<int>(typeValue & 0xFFF);
        }
        m_entries.push_back(entry);
    }
    // Stored files are sorted except in version 2; sorting them all costs nothing for the sorted
    // ones and keeps the halving search right for a file that is not.
    std::stable_sort(m_entries.begin(), m_entries.end(), entryLess);
    return true;
}

} // namespace routing
