#pragma once

// Small sample files of every storage-engine format these generators write: the seeds of the
// fuzz targets (fuzz/corpus/) come from here, written by the program write_tie_samples.

#include "tests/tools/tcb_writer.h"

#include <string>
#include <utility>
#include <vector>

namespace orbisk::test::tie {

// The code book that the compressed lookup-table samples (and the fuzz target) use.
CodeBook houseNumberBook();
// Place names, and a code book made for them (the compressed packed-table samples use it).
std::vector<std::wstring> placeNames();
CodeBook placeNamesBook();

struct Sample {
    std::string fuzzer; // the fuzz target whose seed it is
    std::string name;
    std::string bytes;
};

std::vector<Sample> tieSamples();

} // namespace orbisk::test::tie
