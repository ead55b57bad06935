#pragma once

// Member files of known content in a folder of their own, packed into an archive by the tests,
// and whole members read back through file drivers.

#include "common/filedriver/file_driver.h"
#include "common/filedriver/velm_archive.h"
#include "tests/support/test_support.h"

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Bytes that compress somewhat (runs and text) but not trivially (a pseudo-random part).
inline std::string memberBytes(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    unsigned state = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = (i / 64) % 3 == 0 ? static_cast<char>(state >> 24) : static_cast<char>('a' + (i + seed) % 26);
    }
    return bytes;
}

class PackedFolder {
public:
    PackedFolder() : m_archive((m_dir / "atlas.mca").wstring())
    {
        std::filesystem::create_directory(m_dir / "members");
    }

    void add(const std::string& name, const std::string& bytes)
    {
        orbisk::test::writeFile(m_dir / "members" / name, bytes);
        m_files.emplace_back(name, bytes);
    }

    void pack(int compressionType, int blockSize, const filedriver::VelmArchive::Properties& properties = {})
    {
        std::vector<filedriver::FilePath> paths;
        for (const auto& [name, bytes] : m_files)
            paths.push_back((m_dir / "members" / name).wstring());
        filedriver::VelmArchive::pack(m_archive, paths,
                                      {{"compressionType", compressionType}, {"blockSize", blockSize}}, properties);
    }

    const filedriver::FilePath& archive() const { return m_archive; }
    filedriver::FilePath member(const std::string& name) const
    {
        return m_archive + L"\\" + std::wstring(name.begin(), name.end());
    }
    const std::vector<std::pair<std::string, std::string>>& files() const { return m_files; }
    const orbisk::test::TempDir& dir() const { return m_dir; }

private:
    orbisk::test::TempDir m_dir;
    filedriver::FilePath m_archive;
    std::vector<std::pair<std::string, std::string>> m_files;
};

// A whole member (or file) read in pieces of chunk bytes.
inline std::string readWhole(const filedriver::FilePath& path, filedriver::FileMode mode, unsigned chunk)
{
    const filedriver::FileDriver file(path, mode);
    std::string bytes;
    std::string piece(chunk, '\0');
    while (const unsigned got = file.read(piece.data(), chunk))
        bytes.append(piece, 0, got);
    return bytes;
}
