/*
 * Maps an IndexFileKind to the class that serves it: flexible goes to IndexFlexible, and both
 * hashed kinds share indexThnTtr, which is not told the kind.
 */
#include "tie_driver/ttr/src/index_files_ttr.h"

#include "tie_driver/ttr/index/index_flexible.h"
#include "tie_driver/ttr/index/index_thn_ttr.h"
#include "tie_driver/ttr/index/index_uniq.h"

namespace tie_engine::detail {

std::unique_ptr<indexTtr> openIndexFile(IndexFileKind kind, const std::string& indexName, const std::wstring& fileName,
                                        std::uint32_t magicInstance)
{
    if (kind == IndexFileKind::flexible)
        return std::make_unique<IndexFlexible>(indexName, fileName, magicInstance);
    return std::make_unique<indexThnTtr>(indexName, fileName, magicInstance);
}

// The flexible index takes the first name alone, so columns must not be empty;
// relationTtr2::createIndex checks that before it calls.
std::unique_ptr<indexTtr> buildIndexFile(IndexFileKind kind, const std::vector<std::string>& columns,
                                         const std::string& indexName, const std::wstring& fileName,
                                         relationTtr2& table, const std::string& options)
{
    if (kind == IndexFileKind::flexible)
        return std::make_unique<IndexFlexible>(columns.front(), indexName, fileName, table, options);
    return std::make_unique<indexThnTtr>(columns, indexName, fileName, table, options);
}

// Needs no file name, because a row number is found without stored data.
std::unique_ptr<indexTtr> implicitIndex(const std::string& column, const std::string& indexName)
{
    return std::make_unique<IndexUniq>(column, indexName);
}

} // namespace tie_engine::detail
