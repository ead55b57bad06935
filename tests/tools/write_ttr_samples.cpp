// Writes the packed-table sample files into <folder>/fuzz_ttr/<name>: the seed corpus of the fuzz
// target of packed tables.
//
//   write_ttr_samples fuzz/corpus

#include "tests/tools/ttr_samples.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: write_ttr_samples <folder>\n";
        return 2;
    }
    std::string scratch = (std::filesystem::temp_directory_path() / "ttr_samples_XXXXXX").string();
    if (::mkdtemp(scratch.data()) == nullptr)
        return 1;
    for (const auto& sample : orbisk::test::tie::ttrSamples(scratch)) {
        const std::filesystem::path folder = std::filesystem::path(argv[1]) / sample.fuzzer;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / sample.name, std::ios::binary) << sample.bytes;
    }
    std::filesystem::remove_all(scratch);
    return 0;
}
