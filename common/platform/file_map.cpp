#include "common/platform/file_map.h"

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <list>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace velm::platform {

namespace {

// The copy this thread runs from a mapping, if any: a bus error inside it returns to the copy.
struct Guard {
    const unsigned char* begin = nullptr;
    const unsigned char* end = nullptr;
    sigjmp_buf resume;
};
// Initial-exec: the signal handler reads it without the lazy allocation of dynamic TLS.
__attribute__((tls_model("initial-exec"))) thread_local Guard* t_guard = nullptr;

struct sigaction g_previous {};

void onBusError(int signal, siginfo_t* info, void* context)
{
    Guard* guard = t_guard;
    const auto* at = static_cast<const unsigned char*>(info ? info->si_addr : nullptr);
    if (guard && at >= guard->begin && at < guard->end)
        siglongjmp(guard->resume, 1);
    // Not ours: hand it on as if we had never been there.
    if (g_previous.sa_flags & SA_SIGINFO) {
        if (g_previous.sa_sigaction) {
            g_previous.sa_sigaction(signal, info, context);
            return;
        }
    } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(signal);
        return;
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void installHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previous);
    });
}

} // namespace

FileMap::~FileMap()
{
    unmap();
}

bool FileMap::map(const File& file)
{
    unmap();
    if (!file.isOpen())
        return false;
    if (FileFaults* faults = fileFaults()) {
        if (const int error = faults->onMap(file.path())) {
            errno = error;
            return false;
        }
    }
    const std::int64_t size = file.size();
    if (size <= 0 || static_cast<std::uint64_t>(size) > SIZE_MAX)
        return false;
    void* data = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, file.descriptor(), 0);
    if (data == MAP_FAILED)
        return false;
    installHandler();
    m_data = static_cast<const unsigned char*>(data);
    m_size = static_cast<std::uint64_t>(size);
    return true;
}

void FileMap::unmap()
{
    if (m_data)
        ::munmap(const_cast<unsigned char*>(m_data), static_cast<std::size_t>(m_size));
    m_data = nullptr;
    m_size = 0;
}

bool FileMap::copy(void* buffer, std::uint64_t offset, std::size_t bytes) const
{
    if (!m_data || offset > m_size || bytes > m_size - offset)
        return false;
    Guard guard;
    guard.begin = m_data + offset;
    guard.end = guard.begin + bytes;
    Guard* const outer = t_guard;
    // The signal mask is not saved (no system call); the handler runs with SA_NODEFER, so nothing
    // stays blocked after the jump.
    if (sigsetjmp(guard.resume, 0) != 0) {
        t_guard = outer;
        return false;
    }
    t_guard = &guard;
    std::memcpy(buffer, guard.begin, bytes);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_guard = outer;
    return true;
}

namespace {

// What tells a file from the one it was before: its inode, size and times of change.
struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    explicit Stamp(const struct stat& info)
        : device(info.st_dev), inode(info.st_ino), size(info.st_size), modified(info.st_mtim), changed(info.st_ctim)
    {
    }
    bool operator==(const Stamp& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

struct SharedEntry {
    std::wstring path;
    std::string native; // the name it opened under
    Stamp stamp;
    std::shared_ptr<const FileMap> map;
};

// The mappings kept, the most recently asked first. Bounded, so that files read once (and files
// deleted since, whose disk space a mapping holds) go in time.
constexpr std::size_t kSharedMaps = 64;
std::mutex g_sharedMutex;
std::list<SharedEntry> g_shared;

} // namespace

std::shared_ptr<const FileMap> sharedFileMap(std::wstring_view path)
{
    if (fileFaults())
        return nullptr;
    std::lock_guard lock(g_sharedMutex);
    for (auto entry = g_shared.begin(); entry != g_shared.end(); ++entry) {
        if (entry->path != path)
            continue;
        struct stat info {};
        if (::stat(entry->native.c_str(), &info) == 0 && Stamp(info) == entry->stamp) {
            g_shared.splice(g_shared.begin(), g_shared, entry);
            return entry->map;
        }
        g_shared.erase(entry);
        break;
    }
    File file;
    struct stat info {};
    if (!file.open(path, FileAccess::Read) || ::fstat(file.descriptor(), &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    auto map = std::make_shared<FileMap>();
    if (!map->map(file))
        return nullptr;
    // The mapping outlives the descriptor.
    g_shared.push_front(SharedEntry{std::wstring(path), file.path(), Stamp(info), map});
    if (g_shared.size() > kSharedMaps)
        g_shared.pop_back();
    return map;
}

FileWriteMap::~FileWriteMap()
{
    unmap();
}

bool FileWriteMap::map(File& file, std::uint64_t size)
{
    unmap();
    if (!file.isOpen() || size == 0 || size > SIZE_MAX || size > static_cast<std::uint64_t>(INT64_MAX))
        return false;
    if (FileFaults* faults = fileFaults()) {
        if (const int error = faults->onMap(file.path())) {
            errno = error;
            return false;
        }
    }
    if (::ftruncate(file.descriptor(), static_cast<off_t>(size)) != 0)
        return false;
    if (const int error = ::posix_fallocate(file.descriptor(), 0, static_cast<off_t>(size))) {
        errno = error;
        return false;
    }
    void* data =
        ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, file.descriptor(), 0);
    if (data == MAP_FAILED)
        return false;
    m_data = static_cast<unsigned char*>(data);
    m_size = size;
    return true;
}

void FileWriteMap::unmap()
{
    if (m_data)
        ::munmap(m_data, static_cast<std::size_t>(m_size));
    m_data = nullptr;
    m_size = 0;
}

} // namespace velm::platform
