#include "common/platform/path_lookup.h"

#include "common/platform/native_path.h"
#include "common/text_case.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <unordered_map>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace velm::platform {

namespace {

bool exists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool isAscii(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalAsciiIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (asciiUpper(a[k]) != asciiUpper(b[k]))
            return false;
    return true;
}

std::atomic<std::uint64_t> g_listingsRead{0};

// The entry of folder whose name equals name without regard to case; empty when there is none.
// ASCII names, whose upper case is plain ASCII, are compared in place. Any other name takes the
// Unicode mapping, which also folds letters such as U+0131 onto ASCII ones.
// Counts the folder's entries in entries.
std::string scanIgnoringCase(const std::string& folder, const std::string& name, std::size_t& entries)
{
    entries = 0;
    DIR* dir = openFolder(folder);
    if (!dir)
        return {};
    ++g_listingsRead;
    const bool asciiName = isAscii(name);
    std::string wanted;
    std::string best;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view candidate = entry->d_name;
        if (candidate == "." || candidate == "..")
            continue;
        ++entries;
        if (!best.empty() && candidate >= best)
            continue;
        bool same = false;
        if (asciiName && isAscii(candidate)) {
            same = equalAsciiIgnoringCase(candidate, name);
        } else {
            if (wanted.empty())
                wanted = Case::toUpper(name);
            same = Case::toUpper(std::string(candidate)) == wanted;
        }
        if (same)
            best = candidate;
    }
    ::closedir(dir);
    return best;
}

// A name as the case-blind comparison sees it: equal keys, equal names but for case.
std::string caseKey(const std::string& name)
{
    if (!isAscii(name))
        return Case::toUpper(name);
    std::string key = name;
    for (char& c : key)
        c = asciiUpper(c);
    return key;
}

// Folders' listings kept for case-blind lookups: a folder of a fleet's vehicles holds hundreds of
// entries, and each new vehicle's folder is looked for there before it is made. A listing is kept
// in step by the kernel's notices of the folder's changes, whoever makes them (a notice is queued
// before the change's call returns, so every change made before a lookup is seen by it). Folders
// on network file systems, whose other machines' changes give no notice, are read at each lookup
// as before; so is every folder when notices cannot be had, and every folder too small to be
// worth a watch (a new vehicle's own folder).
class Listings {
public:
    Listings() : m_notices(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~Listings()
    {
        if (m_notices >= 0)
            ::close(m_notices);
    }

    std::string find(const std::string& folder, const std::string& name)
    {
        std::size_t entries = 0;
        if (m_notices < 0)
            return scanIgnoringCase(folder, name, entries);
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Notices and the folder's identity matter only to a kept listing: a small folder (each
        // vehicle's own, looked in for its first new file) is just read.
        if (m_folders.count(folder)) {
            readNotices();
            auto kept = m_folders.find(folder);
            struct stat info {};
            const bool folderThere = ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
            // The path may name another folder now (it or a level above was renamed).
            if (kept != m_folders.end() && (!folderThere || kept->second.device != info.st_dev ||
                                             kept->second.inode != info.st_ino)) {
                forget(kept);
                kept = m_folders.end();
            }
            if (kept != m_folders.end()) {
                const auto names = kept->second.names.find(caseKey(name));
                return names == kept->second.names.end() ? std::string() : *names->second.begin();
            }
        }
        std::string found = scanIgnoringCase(folder, name, entries);
        struct stat info {};
        if (entries >= kKeepFrom && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            keep(folder, info);
        return found;
    }

private:
    struct Listing {
        dev_t device = 0;
        ino_t inode = 0;
        int watch = -1;
        // By case key, the names in name order: the first is the one a lookup finds.
        std::map<std::string, std::set<std::string>> names;
    };
    using Folders = std::unordered_map<std::string, Listing>;
    static constexpr std::size_t kMaxFolders = 256;
    static constexpr std::size_t kKeepFrom = 64;
    static constexpr std::uint32_t kChanges =
        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

    static bool remote(const std::string& folder)
    {
        struct statfs system {};
        if (::statfs(folder.c_str(), &system) != 0)
            return true;
        switch (static_cast<unsigned long>(system.f_type)) {
        case NFS_SUPER_MAGIC:
        case SMB_SUPER_MAGIC:
        case 0xFF534D42UL: // CIFS
        case 0xFE534D42UL: // SMB2
        case 0x65735546UL: // FUSE
        case 0x01021997UL: // 9P
        case 0x00C36400UL: // Ceph
        case CODA_SUPER_MAGIC:
        case AFS_SUPER_MAGIC:
            return true;
        default:
            return false;
        }
    }

    // Watched first, then read: a change while it is read comes as a notice after it.
    void keep(const std::string& folder, const struct stat& info)
    {
        if (remote(folder))
            return;
        if (m_folders.size() >= kMaxFolders)
            forgetAll();
        const int watch = ::inotify_add_watch(m_notices, folder.c_str(), kChanges);
        // A folder reached by two paths shares its watch: read at each lookup instead.
        if (watch < 0 || m_watched.count(watch))
            return;
        DIR* dir = openFolder(folder);
        if (!dir) {
            ::inotify_rm_watch(m_notices, watch);
            return;
        }
        ++g_listingsRead;
        Listing listing;
        listing.device = info.st_dev;
        listing.inode = info.st_ino;
        listing.watch = watch;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                listing.names[caseKey(name)].insert(name);
        }
        ::closedir(dir);
        m_watched[watch] = folder;
        m_folders.emplace(folder, std::move(listing));
        readNotices();
    }

    void forget(Folders::iterator kept)
    {
        ::inotify_rm_watch(m_notices, kept->second.watch);
        m_watched.erase(kept->second.watch);
        m_folders.erase(kept);
    }

    void forgetAll()
    {
        while (!m_folders.empty())
            forget(m_folders.begin());
    }

    void readNotices()
    {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t got = ::read(m_notices, buffer, sizeof buffer);
            if (got <= 0)
                return;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                apply(*event);
            }
        }
    }

    void apply(const inotify_event& event)
    {
        // Notices were lost: nothing kept can be trusted.
        if (event.mask & IN_Q_OVERFLOW) {
            forgetAll();
            return;
        }
        const auto watched = m_watched.find(event.wd);
        if (watched == m_watched.end())
            return;
        const auto kept = m_folders.find(watched->second);
        if (kept == m_folders.end())
            return;
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
            forget(kept);
            return;
        }
        if (event.len == 0)
            return;
        const std::string name = event.name;
        auto& names = kept->second.names;
        if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
            names[caseKey(name)].insert(name);
        } else if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
            const auto same = names.find(caseKey(name));
            if (same != names.end() && same->second.erase(name) && same->second.empty())
                names.erase(same);
        }
    }

    const int m_notices;
    std::mutex m_mutex;
    Folders m_folders;
    std::unordered_map<int, std::string> m_watched;
};

std::string findIgnoringCase(const std::string& folder, const std::string& name)
{
    // Made once, never destroyed: lookups may run while the process ends.
    static Listings* listings = new Listings;
    return listings->find(folder, name);
}

} // namespace

std::uint64_t folderListingsRead() { return g_listingsRead.load(); }

std::string lookupPath(std::wstring_view path)
{
    const std::string native = nativePath(path);
    if (native.empty() || exists(native))
        return native;
    return lookupMissingPath(native);
}

std::string lookupMissingPath(const std::string& native)
{
    if (native.empty())
        return native;
    // The deepest level that exists as written, found from the end: every level above it exists
    // too, so a new file deep in the tree costs two checks rather than one per level.
    std::string found;
    std::size_t start = 0;
    for (std::size_t slash = native.rfind('/'); slash != std::string::npos;
         slash = slash == 0 ? std::string::npos : native.rfind('/', slash - 1)) {
        if (slash == 0 || exists(native.substr(0, slash))) {
            found = native.substr(0, slash + 1);
            start = slash + 1;
            break;
        }
    }
    // The level below the deepest found is known to be missing as written: it was looked for.
    for (bool below = true; start <= native.size(); below = false) {
        std::size_t end = native.find('/', start);
        if (end == std::string::npos)
            end = native.size();
        const std::string component = native.substr(start, end - start);
        if (!component.empty() && component != "." && component != ".." && (below || !exists(found + component))) {
            const std::string match = findIgnoringCase(found, component);
            if (match.empty())
                return found + native.substr(start);
            found += match;
        } else {
            found += component;
        }
        if (end == native.size())
            break;
        found += '/';
        start = end + 1;
    }
    return found;
}

} // namespace velm::platform
