/*
 * Puts input bytes where readers that take a path can open them: in one in-memory file for each
 * name, or on disk under a folder made for each prefix. Two static maps keep the descriptors and
 * folders for the life of the process, so later calls with the same key get the same path. A
 * failed create, open or write aborts the run.
 */
#include "fuzz_input.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sys/mman.h>
#include <unistd.h>

namespace orbisk::fuzz {

std::wstring inputFile(const std::uint8_t* data, std::size_t size, const char* name)
{
    static std::map<std::string, int> files;
    auto found = files.find(name);
    if (found == files.end()) {
        const int descriptor = ::memfd_create(name, MFD_CLOEXEC);
        if (descriptor < 0)
            std::abort();
        found = files.emplace(name, descriptor).first;
    }
    const int descriptor = found->second;
    // Emptying the file first keeps the tail of a longer earlier input from staying behind a
    // shorter one.
    if (::ftruncate(descriptor, 0) != 0)
        std::abort();
    // pwrite may take fewer bytes than asked, so the loop resumes at done.
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::pwrite(descriptor, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0)
            std::abort();
        done += static_cast<std::size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
    return std::wstring(path.begin(), path.end());
}

const std::string& scratchFolder(const char* prefix)
{
    static std::map<std::string, std::string> folders;
    auto found = folders.find(prefix);
    if (found == folders.end()) {
        std::string name = std::string("/tmp/") + prefix + "_XXXXXX";
        if (::mkdtemp(name.data()) == nullptr)
            std::abort();
        found = folders.emplace(prefix, name + "/").first;
    }
    return found->second;
}

void writeInput(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || (size > 0 && std::fwrite(data, 1, size, file) != size))
        std::abort();
    std::fclose(file);
}

} // namespace orbisk::fuzz
