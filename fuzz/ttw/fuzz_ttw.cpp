// Writable table files of arbitrary bytes: saved profiles come back from the disk, where anything
// may have happened to them. Each input is written as a ".ttw" file, opened as a table and read
// whole through a query; a file that is no table must be refused with the engine's exception.

#include "common/exception.h"
#include "common/unicode.h"
#include "tie_base/base.h"
#include "tie_base/node_predicate.h"
#include "tie_base/query.h"
#include "tie_driver/driver_ttb2w.h"
#include "tie_driver/relation_ttb2w.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string tablePath()
{
    static const std::string path = [] {
        char folder[] = "/tmp/fuzz_ttw_XXXXXX";
        if (::mkdtemp(folder) == nullptr)
            std::abort();
        return std::string(folder) + "/table.ttw";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = tablePath();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);

    tie::base db;
    tie_engine::driverTtb2W driver(velm::unicode::fromUtf8(path.substr(0, path.rfind('/'))));
    db.registerDriver(&driver);
    try {
        tie_engine::relation* table = driver.createRelation(velm::unicode::fromUtf8(path));
        std::vector<tie::projItem> columns;
        for (const tie::attrInfo& column : table->attributes())
            columns.emplace_back(tie::reference("table", column.name()));
        tie::query q(&db, tie::scheme({tie::relItem("table")}, columns, tie::predItem(), tie::_cross));
        std::size_t values = 0;
        if (q.exec()) {
            while (q.fetch())
                values += q.output().size();
        }
        q.free(false, false);
    } catch (const velm::exception&) {
    }
    db.unRegisterDriver(&driver);
    return 0;
}
