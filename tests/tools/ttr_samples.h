#pragma once

// Small packed tables (".ttr") written through the storage engine itself: the seeds of the fuzz
// target of packed tables, written by the program write_ttr_samples. Their compressed columns
// use the code book "names" (placeNamesBook), which must lie beside them.

#include "tests/tools/tie_samples.h"

#include <filesystem>
#include <vector>

namespace orbisk::test::tie {

// The file name of the code book the samples refer to.
inline const char* ttrSampleBookName()
{
    return "names.tcb";
}

// Builds the tables in the scratch folder (which receives the code book too).
std::vector<Sample> ttrSamples(const std::filesystem::path& scratch);

} // namespace orbisk::test::tie
