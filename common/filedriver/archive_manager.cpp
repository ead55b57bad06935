/*
 * Finds the archive part of a path, opens each archive once and keeps it in m_archives, and lends
 * out cached buffers for decoded blocks. A reader calls acquireBlock, fills the buffer if it was
 * not valid, and calls releaseBlock when done copying. One mutex covers both the archive map and
 * the cache, but the buffer itself is read and filled outside it, protected by the entry's inUse
 * mark.
 */
#include "common/filedriver/archive_manager.h"

#include "common/exception.h"
#include "common/filedriver/file_op.h"
#include "common/filedriver/velm_archive.h"

namespace filedriver {

ArchiveManager ArchiveManager::m_archiveManager;

namespace {

// Where the archive part of a path ends (after its ".mca"), or npos.
std::wstring::size_type archiveEnd(const FilePath& path)
{
    // In "maps\atlas.mca\roads.dat" the match is at 10 and the end at 14. Upper case is tried only
    // when no lower-case ".mca" occurs anywhere in the path, and mixed case is not recognised.
    std::wstring::size_type at = path.find(L".mca");
    if (at == std::wstring::npos)
        at = path.find(L".MCA");
    return at == std::wstring::npos ? at : at + 4;
}

bool maskMatches(const std::wstring& name, const std::wstring& mask)
{
    if (mask.size() <= 1)
        return true;
    // Keeps the subtraction in the suffix case from wrapping below zero.
    if (name.size() < mask.size() - 1)
        return false;
    // For "*.dat" and "roads.dat", the last 4 characters of the name are compared with the mask
    // from its index 1.
    if (mask.front() == L'*')
        return name.compare(name.size() - (mask.size() - 1), mask.size() - 1, mask, 1) == 0;
    if (mask.back() == L'*')
        return name.compare(0, mask.size() - 1, mask, 0, mask.size() - 1) == 0;
    return name.compare(0, mask.size(), mask) == 0;
}

} // namespace

ArchiveManager::ArchiveManager() = default;
ArchiveManager::~ArchiveManager() = default;

bool ArchiveManager::isFileFromVelmArchive(const FilePath& path)
{
    const auto end = archiveEnd(path);
    return end != std::wstring::npos && end < path.size();
}

bool ArchiveManager::isVelmArchive(const FilePath& path) { return archiveEnd(path) == path.size(); }

FilePath ArchiveManager::velmArchiveName(const FilePath& path)
{
    const auto end = archiveEnd(path);
    return end == std::wstring::npos ? FilePath() : FilePath(path.substr(0, end));
}

VelmArchive& ArchiveManager::velmArchive(const FilePath& path)
{
    const FilePath name = velmArchiveName(path);
    if (!FileOp::isAccessAllowed(name, false))
        VELM_THROW(velm::exception("ArchiveManager: archive '%ls' not found", name.c_str()));
    // Held through the load as well, so two threads asking for the same archive cannot both
    // construct it.
    synchronisation::MutexLocker lock(m_mutex);
    std::unique_ptr<VelmArchive>& archive = m_archives[name];
    if (!archive) {
        try {
            archive = std::make_unique<VelmArchive>(name, this);
        } catch (...) {
            // The lookup above has already inserted an empty slot; a failed load must not leave it
            // behind.
            m_archives.erase(name);
            throw;
        }
    }
    return *archive;
}

VelmArchive* ArchiveManager::openedArchive(const FilePath& path)
{
    synchronisation::MutexLocker lock(m_mutex);
    const auto found = m_archives.find(velmArchiveName(path));
    return found == m_archives.end() ? nullptr : found->second.get();
}

bool ArchiveManager::containsFile(const FilePath& path)
{
    try {
        // Opens the archive if it is not open yet. Exceptions other than velm::exception pass
        // through.
        return velmArchive(path).containsFile(path.extractFileName(false));
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        return false;
    }
}

// A mask of at most one character matches every name; "*x" the names ending in x, "x*" those
// beginning with x, and any other mask the names beginning with it.
void ArchiveManager::findFile(std::vector<FilePath>& result, const FilePath& folder, const FilePath& mask)
{
    result.clear();
    if (!FileOp::isAccessAllowed(velmArchiveName(folder), false))
        return;
    for (const FilePath& name : velmArchive(folder).fileNames()) {
        if (mask == L"*" || maskMatches(name, mask))
            result.push_back(name);
    }
}

int ArchiveManager::bufferForNewEntry()
{
    // Numbers 0 to 255 are handed out first; after that a buffer is gained only by evicting an
    // entry. The caller must hold m_mutex.
    if (m_buffersMade < kCachedBlocks)
        return m_buffersMade++;
    auto oldest = m_cache.end();
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        if (!it->second.inUse && (oldest == m_cache.end() || it->second.counter < oldest->second.counter))
            oldest = it;
    }
    if (oldest == m_cache.end())
        VELM_THROW(velm::exception("ArchiveManager: all %d cached blocks are in use", kCachedBlocks));
    // Read before the erase, which destroys the entry.
    const int buffer = oldest->second.buffer;
    m_cache.erase(oldest);
    return buffer;
}

Bytes& ArchiveManager::acquireBlock(VelmArchive* archive, unsigned block, bool& valid)
{
    synchronisation::MutexLocker lock(m_mutex);
    auto found = m_cache.find({archive, block});
    if (found == m_cache.end()) {
        Entry entry;
        entry.buffer = bufferForNewEntry();
        entry.counter = ++m_stamp;
        found = m_cache.emplace(Key{archive, block}, entry).first;
    }
    Entry& entry = found->second;
    valid = entry.valid;
    // An entry made at stamp 10 and used 50 times stands at 60 and outlasts one made at stamp 40
    // and used once, at 41.
    ++entry.counter;
    // Set before the block is decoded: a caller told valid is false must fill the buffer or
    // release it with false.
    entry.valid = true;
    // A flag, not a count: the first release frees the entry, so the rule of one reading thread
    // per archive must hold.
    entry.inUse = true;
    return m_buffers[static_cast<std::size_t>(entry.buffer)];
}

void ArchiveManager::releaseBlock(VelmArchive* archive, unsigned block, bool valid)
{
    synchronisation::MutexLocker lock(m_mutex);
    const auto found = m_cache.find({archive, block});
    if (found == m_cache.end())
        return;
    found->second.inUse = false;
    // The entry keeps its buffer, and the next acquire reports it as not valid, so the block is
    // decoded again.
    if (!valid)
        found->second.valid = false;
}

void ArchiveManager::invalidateBlocks(VelmArchive* archive)
{
    synchronisation::MutexLocker lock(m_mutex);
    // Keys sort by archive first, then block, so one archive's entries form a single run starting
    // at block 0.
    for (auto it = m_cache.lower_bound({archive, 0}); it != m_cache.end() && it->first.first == archive; ++it)
        it->second.valid = false;
}

} // namespace filedriver
