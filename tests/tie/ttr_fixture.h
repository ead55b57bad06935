#pragma once

// Packed tables for the tests: a database object with a "ttr" driver over a folder, code books
// generated for a corpus, column descriptions, and the little-endian fields of the file.

#include "tests/support/file_bytes.h"
#include "tests/tools/tcb_writer.h"
#include "tie_base/base.h"
#include "tie_base/info_attribute.h"
#include "tie_driver/ttr/driver_ttr.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tie_test {

class TtrTables {
public:
    explicit TtrTables(const std::filesystem::path& folder, bool discover = true);
    ~TtrTables();

    tie::base db;
    tie_engine::driverTtr driver;
};

// Writes a code book for the corpus as <name>.tcb into the folder.
orbisk::test::tie::CodeBook writeCodeBook(const std::filesystem::path& folder, const std::string& name,
                                          const std::vector<std::wstring>& corpus);

// A not-null column (every column of a packed table is one); texts of length 0 are variable.
tie::attrInfo ttrColumn(const std::string& name, tie::aType type, std::uint32_t length = 0,
                        const std::string& coding = "");

using orbisk::test::le32;
using orbisk::test::le32At;
using orbisk::test::patched;

} // namespace tie_test
