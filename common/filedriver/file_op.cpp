/*
 * Answers questions about named files and folders and changes them, mostly by handing the work to
 * the platform layer after deciding which call fits the path. Lookups first ask whether the path
 * leads through an archive, and then turn to the archive manager instead of the disk. Whole texts
 * are read through a buffered FileDriver and saved through an AtomicFile, with exceptions of the
 * velm type caught and reported there. The data folder methods share one builder, which creates
 * its folder through createDirectoryStructure when asked to.
 */
#include "common/filedriver/file_op.h"

#include "common/exception.h"
#include "common/filedriver/archive_manager.h"
#include "common/filedriver/atomic_file.h"
#include "common/filedriver/file_driver.h"
#include "common/filedriver/utf8_char.h"
#include "common/platform/data_folders.h"
#include "common/platform/file_system.h"
#include "common/platform/wformat.h"
#include "common/sys_info.h"
#include "common/unicode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace filedriver {

namespace {

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Builds the folder name from the version keys, each of which may be missing: major "4" and minor
// "2" give "Rovenna4.2\" below the system folder, major "4" alone gives "Rovenna4\". Without
// create, the path is returned whether or not the folder exists.
FilePath dataPath(const std::wstring& systemFolder, const FilePath& fallback, bool create)
{
    if (systemFolder.empty())
        return fallback;
    FilePath folder = FilePath(systemFolder).completeDirectoryName() + L"Rovenna";
    if (const std::wstring major = g_sys.readProductKey(L"major_ver"); !major.empty())
        folder += major;
    if (const std::wstring minor = g_sys.readProductKey(L"minor_ver"); !minor.empty())
        folder += L"." + minor;
    folder = folder.completeDirectoryName();
    if (create && !FileOp::createDirectoryStructure(folder))
        return fallback;
    return folder;
}

// One character can give two escapes: where wchar_t holds a whole code point, U+1F600 becomes
// "_d83d__de00_". A dot becomes "_002e_".
void appendEscaped(std::wstring& out, wchar_t c)
{
    for (const char16_t unit : velm::unicode::toUtf16(std::wstring_view(&c, 1)))
        out += velm::platform::formatWide(L"_%04x_", static_cast<unsigned>(unit));
}

} // namespace

bool FileOp::isAccessAllowed(const FilePath& path, bool directory)
{
    if (!ArchiveManager::isFileFromVelmArchive(path)) {
        const velm::platform::FileInfo info = velm::platform::fileInfo(path);
        return info.exists && info.folder == directory;
    }
    // The archive file has to exist before its contents are asked about.
    if (!isAccessAllowed(ArchiveManager::velmArchiveName(path), false))
        return false;
    // extractFilePath returns the path unchanged only when it ends in a separator. Such a folder
    // is accepted without a look at the members.
    if (directory && path.extractFilePath() == path)
        return true;
    return ArchiveManager::m_archiveManager.containsFile(path);
}

bool FileOp::fileCopy(const FilePath& target, const FilePath& source, bool failIfExists)
{
    if (target == source)
        return true;
    if (!createDirectoryStructure(target.extractFilePath()))
        return false;
    // The platform call takes the source first, the reverse of this method's order.
    return velm::platform::copyFile(source, target, failIfExists);
}

bool FileOp::fileRename(const FilePath& from, const FilePath& to) { return velm::platform::moveFile(from, to); }

bool FileOp::fileRemove(const FilePath& path)
{
    // The final separator alone decides between folder and file; the test for an empty path must
    // come first, as back() needs a character.
    if (!path.empty() && isSeparator(path.back()))
        return velm::platform::removeFolder(path);
    return velm::platform::removeFile(path);
}

std::uint32_t FileOp::fileSize(const FilePath& path)
{
    const FilePath name = path.extractFileName(false);
    // Only the last part of the path may hold wildcards; the part before it is used as a plain
    // folder name.
    if (name.find_first_of(L"*?") == std::wstring::npos) {
        const velm::platform::FileInfo info = velm::platform::fileInfo(path);
        // Sizes from 4 GB up wrap: a file of 5368709120 bytes is given as 1073741824.
        return info.exists && !info.folder ? static_cast<std::uint32_t>(info.size) : 0;
    }
    const auto entries = velm::platform::listFolder(path.extractFilePath(), name);
    return entries.empty() || entries.front().folder ? 0 : static_cast<std::uint32_t>(entries.front().size);
}

bool FileOp::createDirectoryStructure(const FilePath& path)
{
    FilePath folder = path;
    // With the separator left on, extractFilePath would return the same text and the recursion
    // below would not climb.
    if (!folder.empty() && isSeparator(folder.back()))
        folder.pop_back();
    // A path of one separator is the root, which always exists.
    if (folder.empty() && !path.empty())
        return true;
    // A tracked fleet makes a folder per vehicle in one folder of hundreds; each lookup of letter
    // case reads that folder, so the levels are looked up once together.
    if (!folder.empty() && !ArchiveManager::isFileFromVelmArchive(folder))
        return velm::platform::makeFolders(folder);
    // Only an empty path or one through an archive gets this far. The parents are made first, each
    // call dropping the last part of the path.
    if (isAccessAllowed(folder, true))
        return true;
    if (!createDirectoryStructure(folder.extractFilePath()))
        return false;
    return velm::platform::makeFolder(folder);
}

std::vector<FilePath> FileOp::findFile(const FilePath& folder, const FilePath& mask, bool withFolders)
{
    std::vector<FilePath> names;
    if (ArchiveManager::isFileFromVelmArchive(folder)) {
        ArchiveManager::m_archiveManager.findFile(names, folder, mask);
        return names;
    }
    // Joining and splitting again lets the mask carry folders of its own: the mask "sub\*.txt"
    // searches the folder "sub" below the given one.
    const FilePath pattern = folder.completeDirectoryName() + mask;
    for (const velm::platform::FolderEntry& entry :
         velm::platform::listFolder(pattern.extractFilePath(), pattern.extractFileName(false))) {
        if (withFolders || !entry.folder)
            names.push_back(entry.name);
    }
    return names;
}

int FileOp::append(FileDriver& target, const FileDriver& source)
{
    source.seek(0, fsBegin);
    target.seek(0, fsEnd);
    char buffer[4096];
    // The length is taken once, before copying, and a read that yields nothing ends the loop
    // early. Both drivers are left at new positions.
    for (int left = source.length(); left > 0;) {
        const unsigned got = source.read(buffer, static_cast<unsigned>(std::min<int>(left, sizeof buffer)));
        if (got == 0)
            break;
        target.write(buffer, got);
        left -= static_cast<int>(got);
    }
    return target.length();
}

std::wstring FileOp::fileReadText(const FilePath& path)
{
    std::wstring text;
    try {
        const FileDriver file(path, fmReadBuffered);
        // A negative length counts as an empty file, so it cannot turn into a huge size in the
        // cast.
        const auto size = static_cast<std::size_t>(std::max(file.length(), 0));
        // Neither the bytes nor the characters are cleared before they are written: a large
        // document would cost a pass over its memory for each.
        const std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(size);
        // The exception is caught below in this same method. Nothing has been added to the text by
        // then, so the caller gets an empty one.
        if (file.read(bytes.get(), static_cast<unsigned>(size)) != size)
            VELM_THROW(velm::exception("can't read file '%ls'", path.c_str()));
        const auto* const data = reinterpret_cast<const unsigned char*>(bytes.get());
        std::size_t at = size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
        // No more characters than bytes: room made once. The characters gather in a small buffer
        // and go to the text a piece at a time. The bytes of ASCII, most of a settings document,
        // are widened eight at a time; only the others go through the character reader.
        text.reserve(size - at);
        // The position moves on even past the end, where a zero is returned, so that the --at of
        // the give-back undoes exactly one read in both cases.
        const auto next = [&]() -> unsigned { return at < size ? data[at++] : (++at, 0u); };
        constexpr std::size_t kPiece = 4096;
        wchar_t piece[kPiece];
        while (at < size) {
            std::size_t n = 0;
            // A step adds at most eight characters, so this bound keeps the piece from
            // overflowing; up to seven places may stay unused.
            for (; n + 8 <= kPiece && at < size;) {
                std::uint64_t word = 0;
                // The mask tests the top bit of each of the eight bytes at once, whatever the byte
                // order. One byte of 0x80 or more sends the loop to the single steps until the
                // window has moved past it. The copy into word avoids an unaligned read.
                if (at + 8 <= size && (std::memcpy(&word, data + at, 8), (word & 0x8080808080808080u) == 0)) {
                    for (int k = 0; k < 8; ++k)
                        piece[n + k] = static_cast<wchar_t>(data[at + k]);
                    n += 8;
                    at += 8;
                } else if (data[at] < 0x80) {
                    piece[n++] = static_cast<wchar_t>(data[at++]);
                } else {
                    piece[n++] = readUtf8Char(next, [&] { --at; });
                }
            }
            text.append(piece, n);
        }
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    }
    return text;
}

bool FileOp::fileWriteText(const FilePath& path, const std::wstring& text, int permissions)
{
    try {
        std::string bytes = "\xEF\xBB\xBF";
        for (const wchar_t c : text)
            velm::unicode::appendUtf8(bytes, static_cast<char32_t>(c));
        // Opened only once all bytes are ready. If the write or the commit fails, the exception
        // leaves this scope and the destructor removes the new file before the report is made.
        AtomicFile file(path, permissions);
        if (file.file().write(bytes.data(), static_cast<unsigned>(bytes.size())) != bytes.size() || !file.commit())
            VELM_THROW(velm::exception("can't write file '%ls'", path.c_str()));
        return true;
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        return false;
    }
}

FilePath FileOp::suggestFileName(const FilePath& text, bool escapeOther)
{
    std::wstring name;
    // Without this, "." and ".." would pass through the loop unchanged; ".." becomes
    // "_002e__002e_".
    if (!text.empty() && text.find_first_not_of(L'.') == std::wstring::npos) {
        for (const wchar_t dot : text)
            appendEscaped(name, dot);
        return name;
    }
    for (const wchar_t c : text) {
        switch (c) {
        case L'"': name += L"_Y_"; break;
        case L'\'': name += L"_I_"; break;
        case L'*': name += L"_A_"; break;
        case L'/': name += L"_S_"; break;
        case L'?': name += L"_Q_"; break;
        case L'\\': name += L"_B_"; break;
        // Escaping the underscore keeps different texts apart: "a/b" becomes "a_S_b", while the
        // text "a_S_b" becomes "a_U_S_U_b".
        case L'_': name += L"_U_"; break;
        default:
            if (escapeOther && (c < 32 || c > 128))
                appendEscaped(name, c);
            else
                name.push_back(c);
        }
    }
    return name;
}

FilePath FileOp::userDataPath(const FilePath& fallback, bool create)
{
    return dataPath(velm::platform::userDataFolder(), fallback, create);
}

FilePath FileOp::commonDataPath(const FilePath& fallback, bool create)
{
    return dataPath(velm::platform::commonDataFolder(), fallback, create);
}

void FileOp::userDataFiles(const FilePath& file, bool common, FilePath* defaultFile, FilePath* userFile)
{
    // Both parts are copied out before anything is written, so an output may be the same object as
    // file.
    const FilePath folder = file.extractFilePath();
    const FilePath name = file.extractFileName(false);
    if (defaultFile)
        *defaultFile = folder + L"default_" + name;
    // Asking for the user file also creates the data folder. If that fails, the fallback is the
    // file's own folder, and the result names the file itself.
    if (userFile)
        *userFile = (common ? commonDataPath(folder, true) : userDataPath(folder, true)) + name;
}

} // namespace filedriver
