#include "tie_driver/src/index_files_ttr.h"

#include "tie_base/tie_error.h"

namespace tie_engine::detail {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\src\\relation_ttr";

} // namespace

// The index formats are not part of this build yet: tables are read by scanning their records.

std::unique_ptr<indexTtr> openIndexFile(IndexFileKind, const std::string&, const std::wstring&, std::uint32_t)
{
    return nullptr;
}

std::unique_ptr<indexTtr> buildIndexFile(IndexFileKind, const std::vector<std::string>&, const std::string&,
                                         const std::wstring& fileName, relationTtr2&, const std::string&)
{
    TIE_THROW(kUnit, tie::tieError("relationTtr2::createIndex cannot build index file '%ls'", fileName.c_str()));
}

std::unique_ptr<indexTtr> implicitIndex(const std::string&, const std::string&)
{
    return nullptr;
}

} // namespace tie_engine::detail
