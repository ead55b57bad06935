// Writable table files of arbitrary bytes: saved profiles come back from the disk, where anything
// may have happened to them. Each input is written as a ".ttw" file, opened as a table and read
// whole through a query; a file that is no table must be refused with the engine's exception.

#include "fuzz/tie/fuzz_input.h"

#include "common/exception.h"
#include "common/unicode.h"
#include "tie_base/base.h"
#include "tie_base/node_predicate.h"
#include "tie_base/query.h"
#include "tie_driver/ttw/driver_ttb2w.h"
#include "tie_driver/ttw/relation_ttb2w.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = orbisk::fuzz::scratchFolder("fuzz_ttw") + "table.ttw";
    orbisk::fuzz::writeInput(path, data, size);

    tie::base db;
    tie_engine::driverTtb2W driver(velm::unicode::fromUtf8(path.substr(0, path.rfind('/'))));
    db.registerDriver(&driver);
    try {
        tie_engine::relation* table = driver.createRelation(velm::unicode::fromUtf8(path));
        std::vector<tie::projItem> columns;
        for (const tie::attrInfo& column : table->attributes())
            columns.emplace_back(tie::reference("table", column.name()));
        tie::query q(&db, tie::scheme({tie::relItem("table")}, columns, tie::predItem(), tie::_cross));
        if (q.exec()) {
            while (q.fetch())
                q.output();
        }
        q.free(false, false);
    } catch (const velm::exception&) {
    }
    db.unRegisterDriver(&driver);
    return 0;
}
