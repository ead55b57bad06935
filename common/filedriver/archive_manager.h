#pragma once

// The archives a process has open, and one cache of decoded blocks shared by all of them.
//
// A path through an archive ("<folder>\atlas.mca\roads.dat") names a member; the archive's name
// is the path up to and including its first ".mca" (or, when there is none, ".MCA").
//
// The cache keeps up to 256 decoded blocks. Each entry counts from the moment it was made (a
// process-wide stamp) and grows with every use; when the cache is full, the entry with the
// smallest count that no reader holds gives its buffer to the new block. Old, rarely used
// blocks thus go first. The manager's mutex guards the cache and the list of open archives;
// one archive is read by one thread at a time.

#include "common/basis_export.h"
#include "common/filedriver/a_block_compression.h"
#include "common/filedriver/file_path.h"
#include "common/mutex.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace filedriver {

class VelmArchive;

class BASIS_EXPORT ArchiveManager {
public:
    static constexpr int kCachedBlocks = 256;

    ArchiveManager();
    virtual ~ArchiveManager();
    ArchiveManager(const ArchiveManager&) = delete;
    ArchiveManager& operator=(const ArchiveManager&) = delete;

    // True when the path runs through an archive: its first ".mca" (else ".MCA") is followed
    // by more text.
    static bool isFileFromVelmArchive(const FilePath& path);
    // True when the path names an archive itself: its first ".mca" (else ".MCA") ends it.
    static bool isVelmArchive(const FilePath& path);
    // The path up to and including its first ".mca" (else ".MCA"); empty when there is none.
    static FilePath velmArchiveName(const FilePath& path);

    // The open archive the path belongs to, opened (and loaded) on first use. Throws
    // "ArchiveManager: archive '%ls' not found" when there is no such file; a failed load passes
    // through and registers nothing.
    VelmArchive& velmArchive(const FilePath& path);
    // The archive the path belongs to when it is open; null otherwise.
    VelmArchive* openedArchive(const FilePath& path);
    // Whether the path's archive has a member named like the path's last component; a failure
    // on the way is logged and answers false.
    bool containsFile(const FilePath& path);
    // The member names of the folder's archive that match the mask (see the source); nothing
    // when the archive file is missing, while a failed load passes through.
    void findFile(std::vector<FilePath>& result, const FilePath& folder, const FilePath& mask);

    // The buffer for a block, held for the caller until releaseBlock; valid tells whether it
    // holds the decoded block already. Throws when every buffer is held by some reader.
    Bytes& acquireBlock(VelmArchive* archive, unsigned block, bool& valid);
    // With valid false, the buffer is not trusted to hold the block any more (its load failed).
    void releaseBlock(VelmArchive* archive, unsigned block, bool valid = true);
    void invalidateBlocks(VelmArchive* archive);

    static ArchiveManager m_archiveManager;

private:
    using Key = std::pair<VelmArchive*, unsigned>;
    struct Entry {
        int buffer = 0;
        std::int64_t counter = 0;
        bool valid = false;
        bool inUse = false;
    };

    int bufferForNewEntry();

    synchronisation::Mutex m_mutex;
    std::map<FilePath, std::unique_ptr<VelmArchive>> m_archives;
    std::array<Bytes, kCachedBlocks> m_buffers;
    int m_buffersMade = 0;
    std::map<Key, Entry> m_cache;
    std::int64_t m_stamp = 0;
};

} // namespace filedriver
