#include "common/platform/file.h"

#include "common/platform/native_path.h"
#include "common/platform/path_lookup.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string_view>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace velm::platform {

namespace {

std::atomic<FileFaults*> g_faults{nullptr};

int openFlags(FileAccess access)
{
    switch (access) {
    case FileAccess::Read:
        return O_RDONLY;
    case FileAccess::ReadWrite:
        return O_RDWR;
    case FileAccess::Write:
        return O_WRONLY | O_CREAT | O_TRUNC;
    case FileAccess::ReadWriteCreate:
        return O_RDWR | O_CREAT | O_TRUNC;
    }
    return O_RDONLY;
}

bool creates(FileAccess access) { return access == FileAccess::Write || access == FileAccess::ReadWriteCreate; }

int openNative(const std::string& path, int flags, mode_t mode)
{
    if (FileFaults* faults = fileFaults()) {
        if (const int error = faults->onOpen(path, (flags & O_ACCMODE) != O_RDONLY)) {
            errno = error;
            return -1;
        }
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A name no other opener has: the process id, a counter and the clock, tried until one is free.
std::string uniqueEnding()
{
    static std::atomic<unsigned> counter{0};
    const auto clock = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    const unsigned value = counter.fetch_add(1) * 7919u + static_cast<unsigned>(::getpid()) * 131u + clock;
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string ending;
    for (unsigned v = value, i = 0; i < 6; ++i, v /= 36)
        ending.push_back(digits[v % 36]);
    return ending;
}

// The new file of a save is "<target's name, dots made underscores>-<6 letters or digits>.tmp"
// beside the target. The name keeps the target's in sight but holds no dot before ".tmp", so that
// it never reads as a path through an archive (the target of a pack is an ".mca" file, and a
// unique ending may begin with "mca"). The folder (with its slash) and the name up to the ending.
std::pair<std::string, std::string> besideTarget(const std::string& native)
{
    const std::size_t slash = native.rfind('/');
    std::string stem = native.substr(slash == std::string::npos ? 0 : slash + 1);
    std::replace(stem.begin(), stem.end(), '.', '_');
    return {slash == std::string::npos ? "" : native.substr(0, slash + 1), stem + "-"};
}

constexpr std::size_t kEndingLength = 6;
constexpr std::string_view kTemporarySuffix = ".tmp";

bool isTemporaryOf(std::string_view name, std::string_view stem)
{
    if (name.size() != stem.size() + kEndingLength + kTemporarySuffix.size() || !name.starts_with(stem) ||
        !name.ends_with(kTemporarySuffix))
        return false;
    const std::string_view ending = name.substr(stem.size(), kEndingLength);
    return std::all_of(ending.begin(), ending.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

FileFaults::~FileFaults() = default;
int FileFaults::onOpen(const std::string&, bool) { return 0; }
int FileFaults::onRead(const std::string&, std::size_t&) { return 0; }
int FileFaults::onWrite(const std::string&, std::size_t&) { return 0; }
int FileFaults::onSync(const std::string&) { return 0; }
int FileFaults::onRename(const std::string&, const std::string&) { return 0; }
int FileFaults::onReadFolder(const std::string&) { return 0; }
void FileFaults::onSize(const std::string&, std::int64_t&) {}

FileFaults* setFileFaults(FileFaults* faults) { return g_faults.exchange(faults); }
FileFaults* fileFaults() { return g_faults.load(std::memory_order_relaxed); }

std::string temporaryFolder()
{
    if (const char* value = std::getenv("TMPDIR"); value && *value)
        return value;
    return "/tmp";
}

void closeDescriptor(int descriptor)
{
    if (descriptor >= 0)
        ::close(descriptor);
}

std::int64_t bytesWaiting(int descriptor)
{
    int bytes = 0;
    return descriptor >= 0 && ::ioctl(descriptor, FIONREAD, &bytes) == 0 ? bytes : 0;
}

int FileFaults::onSeek(const std::string&)
{
    return 0;
}
int FileFaults::onMap(const std::string&)
{
    return ENOTSUP;
}

File::~File() { close(); }

bool File::open(std::wstring_view path, FileAccess access)
{
    close();
    m_failed = false;
    const int flags = openFlags(access);
    // A new file takes the letter case of an existing one, as a save on the original systems did.
    std::string native = creates(access) ? lookupPath(path) : nativePath(path);
    m_fd = openNative(native, flags, 0666);
    if (m_fd < 0 && !creates(access) && (errno == ENOENT || errno == ENOTDIR)) {
        const int error = errno;
        std::string found = lookupPath(path);
        if (found != native) {
            native = std::move(found);
            m_fd = openNative(native, flags, 0666);
        } else {
            errno = error;
        }
    }
    // A folder opens for reading on this system, but is no file.
    struct stat info {};
    if (m_fd >= 0 && ::fstat(m_fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        errno = EISDIR;
    }
    if (m_fd >= 0)
        m_path = std::move(native);
    return m_fd >= 0;
}

bool File::openTemporary(const char* prefix)
{
    close();
    m_failed = false;
    const std::string folder = temporaryFolder();
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        const std::string name = folder + "/" + prefix + uniqueEnding() + ".tmp";
        m_fd = openNative(name, O_RDWR | O_CREAT | O_EXCL, 0600);
        if (m_fd >= 0)
            ::unlink(name.c_str());
        else if (errno != EEXIST)
            return false;
    }
    return m_fd >= 0;
}

bool File::createBeside(std::wstring_view target, int permissions)
{
    close();
    m_failed = false;
    const std::string native = lookupPath(target);
    struct stat info {};
    const bool replaces = ::stat(native.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    const auto [folder, stem] = besideTarget(native);
    const mode_t mode = permissions >= 0 ? static_cast<mode_t>(permissions) & 0777
                        : replaces        ? info.st_mode & 0777
                                          : 0666;
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        std::string name = folder + stem + uniqueEnding() + std::string(kTemporarySuffix);
        // Created with its final mode, so that a private file is never readable by others, not
        // even between its creation and the mode's change below (which the umask makes needed).
        m_fd = openNative(name, O_RDWR | O_CREAT | O_EXCL, mode);
        if (m_fd < 0 && errno != EEXIST)
            return false;
        if (m_fd < 0)
            continue;
        // Locked for as long as it is open: a later save or opening of the target then leaves it
        // alone, and removes it once its writer is gone however that one ended. A cleaner may
        // have taken the name between the creation and the lock: then try another.
        struct stat mine {
        }, named{};
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(m_fd, &mine) == 0 && ::stat(name.c_str(), &named) == 0 &&
            sameFile(mine, named)) {
            m_path = std::move(name);
        } else {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    if (m_fd >= 0 && permissions >= 0)
        ::fchmod(m_fd, static_cast<mode_t>(permissions) & 07777);
    else if (m_fd >= 0 && replaces)
        ::fchmod(m_fd, info.st_mode & 07777);
    return m_fd >= 0;
}

namespace {

struct Cleaning {
    unsigned removed = 0;
    // Temporaries whose writers still live.
    unsigned left = 0;
};

// Removes the temporaries in the folder that the test picks and that nobody holds open any more.
template <class IsTemporary>
Cleaning removeStale(const std::string& folder, IsTemporary isTemporary)
{
    Cleaning cleaning;
    DIR* dir = openFolder(folder);
    if (!dir)
        return cleaning;
    std::vector<std::string> candidates;
    while (const dirent* entry = ::readdir(dir)) {
        if (isTemporary(std::string_view(entry->d_name)))
            candidates.push_back(folder + entry->d_name);
    }
    ::closedir(dir);
    for (const std::string& path : candidates) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            cleaning.left += errno != ENOENT;
            continue;
        }
        // A writer that lives holds the lock; the name must still be the file that was locked.
        struct stat locked {
        }, named{};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &locked) == 0 && S_ISREG(locked.st_mode) &&
            ::lstat(path.c_str(), &named) == 0 && sameFile(locked, named) && ::unlink(path.c_str()) == 0)
            ++cleaning.removed;
        else
            ++cleaning.left;
        ::close(fd);
    }
    return cleaning;
}

bool operator==(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Whether a change now gives a folder changed at the time another time. Times in whole seconds
// may come from a file system that counts in steps of two; finer ones step with the kernel's
// clock tick, a few milliseconds, which a tenth of a second leaves well behind.
bool quietSince(const timespec& changed)
{
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0)
        return false;
    if (changed.tv_nsec == 0)
        return changed.tv_sec + 2 < now.tv_sec;
    const auto nanoseconds = [](const timespec& t) {
        return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
    };
    return nanoseconds(now) - nanoseconds(changed) > 100000000LL;
}

} // namespace

unsigned removeStaleTemporaries(std::wstring_view target)
{
    const auto beside = besideTarget(lookupPath(target));
    const std::string& stem = beside.second;
    return removeStale(beside.first, [&stem](std::string_view name) { return isTemporaryOf(name, stem); }).removed;
}

void removeStaleTemporariesOfAll(std::wstring_view folder, std::string_view extension)
{
    std::string native = lookupPath(folder);
    if (native.empty() || native.back() != '/')
        native.push_back('/');
    if (native == "/" && folder.empty())
        native = "./";
    // The folders found without temporaries, by the time of their last change then. A new
    // temporary changes the folder's time, unless it came within the step of the folder's
    // timestamps: a folder is only taken for clean once it had been left alone for longer than
    // that step when the listing began.
    static std::mutex mutex;
    static std::map<std::string, timespec> clean;
    struct stat before {};
    if (::stat(native.c_str(), &before) != 0)
        return;
    const bool quiet = quietSince(before.st_mtim);
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto found = clean.find(native);
        if (found != clean.end() && found->second == before.st_mtim)
            return;
    }
    // "20240501.vhl" leaves "20240501_vhl-<6 letters or digits>.tmp".
    std::string stemEnd(extension);
    std::replace(stemEnd.begin(), stemEnd.end(), '.', '_');
    stemEnd += '-';
    const Cleaning cleaning = removeStale(native, [&stemEnd](std::string_view name) {
        const std::size_t stemLength = name.size() - std::min(name.size(), kEndingLength + kTemporarySuffix.size());
        return stemLength > stemEnd.size() && isTemporaryOf(name, name.substr(0, stemLength)) &&
               name.substr(0, stemLength).ends_with(stemEnd);
    });
    struct stat after {};
    if (cleaning.removed == 0 && cleaning.left == 0 && quiet && ::stat(native.c_str(), &after) == 0 &&
        after.st_mtim == before.st_mtim) {
        const std::lock_guard<std::mutex> lock(mutex);
        clean[native] = before.st_mtim;
    }
}

template <class Fault, class Call>
std::size_t File::transfer(std::size_t bytes, bool endFails, Fault fault, Call call)
{
    std::size_t done = 0;
    while (m_fd >= 0 && done < bytes) {
        std::size_t step = bytes - done;
        if (FileFaults* faults = fileFaults()) {
            if (const int error = fault(*faults, step)) {
                errno = error;
                m_failed = true;
                break;
            }
        }
        const ssize_t n = call(done, step);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (n == 0 && endFails))
            m_failed = true;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::size_t File::read(void* buffer, std::size_t bytes)
{
    auto* out = static_cast<char*>(buffer);
    return transfer(
        bytes, false, [this](FileFaults& faults, std::size_t& step) { return faults.onRead(m_path, step); },
        [this, out](std::size_t done, std::size_t step) { return ::read(m_fd, out + done, step); });
}

std::size_t File::write(const void* buffer, std::size_t bytes)
{
    const auto* in = static_cast<const char*>(buffer);
    return transfer(
        bytes, true, [this](FileFaults& faults, std::size_t& step) { return faults.onWrite(m_path, step); },
        [this, in](std::size_t done, std::size_t step) { return ::write(m_fd, in + done, step); });
}

std::int64_t File::seek(std::int64_t offset, int whence)
{
    if (m_fd < 0)
        return -1;
    if (FileFaults* faults = fileFaults()) {
        if (const int error = faults->onSeek(m_path)) {
            errno = error;
            return -1;
        }
    }
    return ::lseek(m_fd, static_cast<off_t>(offset), whence);
}

std::int64_t File::size() const
{
    struct stat info {};
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0)
        return -1;
    std::int64_t size = info.st_size;
    if (FileFaults* faults = fileFaults())
        faults->onSize(m_path, size);
    return size;
}

FileIdentity File::identity() const
{
    struct stat info {};
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0)
        return {};
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

bool syncFiles(const std::vector<std::wstring>& paths)
{
    // One at a time, each sync waits for a commit of its own: seconds for a fleet's files.
    constexpr std::size_t kAtOnce = 16;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> all{true};
    const auto syncSome = [&] {
        for (std::size_t i = next++; i < paths.size(); i = next++) {
            const std::string native = nativePath(paths[i]);
            if (FileFaults* faults = fileFaults()) {
                if (faults->onSync(native) != 0) {
                    all = false;
                    continue;
                }
            }
            const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                if (errno != ENOENT)
                    all = false;
                continue;
            }
            if (::fsync(fd) != 0)
                all = false;
            ::close(fd);
        }
    };
    std::vector<std::thread> helpers;
    for (std::size_t n = 1; n < std::min(kAtOnce, paths.size()); ++n)
        helpers.emplace_back(syncSome);
    syncSome();
    for (std::thread& helper : helpers)
        helper.join();
    return all;
}

bool syncFileSystem(std::wstring_view path)
{
    const std::string native = nativePath(path);
    if (FileFaults* faults = fileFaults()) {
        if (const int error = faults->onSync(native)) {
            errno = error;
            return false;
        }
    }
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::syncfs(fd) == 0;
    ::close(fd);
    return synced;
}

bool File::sync()
{
    if (m_fd < 0)
        return false;
    if (FileFaults* faults = fileFaults()) {
        if (const int error = faults->onSync(m_path)) {
            errno = error;
            m_failed = true;
            return false;
        }
    }
    if (::fsync(m_fd) != 0) {
        m_failed = true;
        return false;
    }
    return true;
}

bool File::close()
{
    if (m_fd < 0)
        return !m_failed;
    // The descriptor is gone after close even when it reports an error, so it is never retried.
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    m_path.clear();
    return closed && !m_failed;
}

} // namespace velm::platform
