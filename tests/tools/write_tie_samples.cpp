// Writes the storage-engine sample files into <folder>/<fuzz target>/<name>: the seed corpus of
// the fuzz targets.
//
//   write_tie_samples fuzz/corpus

#include "tests/tools/tie_samples.h"

#include <filesystem>
#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: write_tie_samples <folder>\n";
        return 2;
    }
    for (const auto& sample : orbisk::test::tie::tieSamples()) {
        const std::filesystem::path folder = std::filesystem::path(argv[1]) / sample.fuzzer;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / sample.name, std::ios::binary) << sample.bytes;
    }
    return 0;
}
