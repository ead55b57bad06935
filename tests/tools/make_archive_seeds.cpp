// Writes small packed archives into a folder: the seed corpus of the archive fuzzer.
//   make_archive_seeds <folder>
// Each seed is a sound archive of a few tiny members: stored and zlib blocks, blocks that split
// members, empty members, properties, and an archive of empty members only.

#include "common/filedriver/velm_archive.h"
#include "common/unicode.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using filedriver::FilePath;
using filedriver::VelmArchive;

namespace {

struct Seed {
    const char* name;
    int compressionType;
    int blockSize;
    std::vector<std::pair<const char*, std::string>> members;
    VelmArchive::Properties properties;
};

FilePath wide(const fs::path& path) { return velm::unicode::fromUtf8(path.string()); }

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    const fs::path work = fs::temp_directory_path() / "orbisk-archive-seeds";
    fs::create_directories(out);
    fs::create_directories(work);
    const std::string text = "roads,rails;rivers\r\n\"quoted, field\"\n";
    const Seed seeds[] = {
        {"stored.mca", 0, 16, {{"roads.dat", text}, {"empty", ""}, {"one", "x"}}, {}},
        {"zlib.mca", 1, 64, {{"roads.dat", text + text + text}, {"u16.bin", std::string("a\0b\0\0\0", 6)}},
         {{L"version", L"1000"}, {L"name", L"Praha"}}},
        {"empty.mca", 1, 4096, {{"a", ""}, {"b", ""}}, {}},
        {"single.mca", 1, 4096, {{"Readme.TXT", text}}, {{L"k", L"v"}}},
    };
    for (const Seed& seed : seeds) {
        std::vector<FilePath> files;
        for (const auto& [name, bytes] : seed.members) {
            std::ofstream(work / name, std::ios::binary | std::ios::trunc) << bytes;
            files.push_back(wide(work / name));
        }
        VelmArchive::pack(wide(out / seed.name), files,
                          {{"compressionType", seed.compressionType}, {"blockSize", seed.blockSize}},
                          seed.properties);
    }
    fs::remove_all(work);
    return 0;
}
