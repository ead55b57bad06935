// Archive files come from disk and may be damaged or foreign: whatever their bytes, loading one
// and reading its members must end in the archive's own exception, never in a crash, a hang or
// a read past what the file holds.

#include "common/exception.h"
#include "common/filedriver/archive_manager.h"
#include "common/filedriver/file_driver.h"
#include "common/filedriver/velm_archive.h"
#include "common/log_file.h"
#include "common/unicode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace filedriver;

namespace {

// One archive file, rewritten for every input; the manager keeps it open and reloads it.
const FilePath& archivePath()
{
    static const FilePath path = [] {
        static std::string folder = "/tmp/orbisk-fuzz-archive-XXXXXX";
        if (!::mkdtemp(folder.data()))
            std::abort();
        std::atexit([] { std::filesystem::remove_all(folder); });
        return FilePath(velm::unicode::fromUtf8(folder + "/fuzz.mca"));
    }();
    return path;
}

void readMember(const FilePath& member, FileMode mode)
{
    const FileDriver file(member, mode);
    char buffer[1000];
    // Enough to cross blocks, small enough to keep every input quick.
    for (int pieces = 0; pieces < 300 && file.read(buffer, sizeof buffer) > 0; ++pieces) {
    }
    file.seek(file.length() / 2, fsBegin);
    file.readUint();
    file.readWstring();
    bool lineGoesOn = false;
    file.readCSVstringFromUTF8(lineGoesOn, ',');
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_log.initFile(L"/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const FilePath& path = archivePath();
    {
        std::ofstream out(velm::unicode::toUtf8(path), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ArchiveManager& manager = ArchiveManager::m_archiveManager;
    try {
        VelmArchive::readAdditionalHeader(path);
    } catch (const velm::exception&) {
    }
    try {
        if (VelmArchive* open = manager.openedArchive(path))
            open->load();
        const VelmArchive& archive = manager.velmArchive(path);
        for (const FilePath& name : archive.fileNames()) {
            const FilePath member = path + L"\\" + name;
            for (const FileMode mode : {fmRead, fmReadBuffered}) {
                try {
                    readMember(member, mode);
                } catch (const velm::exception&) {
                }
            }
        }
    } catch (const velm::exception&) {
    }
    return 0;
}
