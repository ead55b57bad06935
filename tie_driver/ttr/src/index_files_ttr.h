#pragma once

// Where a packed table meets its index formats: the relation opens and builds its index files,
// and makes the index of each unique column, through these three calls, whatever the formats'
// own classes are.

#include "tie_driver/ttr/index/index_ttr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tie_engine {
class relationTtr2;
}

namespace tie_engine::detail {

enum class IndexFileKind {
    hashed,        // ".thn"
    compactHashed, // ".thd"
    flexible       // ".thf", over one text column
};

// The index over an existing index file of the table; fails with the index's own message when
// the file is not one (null would leave the table read without it).
std::unique_ptr<indexTtr> openIndexFile(IndexFileKind kind, const std::string& indexName, const std::wstring& fileName,
                                        std::uint32_t magicInstance);
// Builds the index file of that kind over the table's columns; fails when it cannot.
std::unique_ptr<indexTtr> buildIndexFile(IndexFileKind kind, const std::vector<std::string>& columns,
                                         const std::string& indexName, const std::wstring& fileName,
                                         relationTtr2& table, const std::string& options);
// The index that finds a record by its implicit row number (null would leave it out).
std::unique_ptr<indexTtr> implicitIndex(const std::string& column, const std::string& indexName);

} // namespace tie_engine::detail
