// Packed table files of arbitrary bytes: tables come with the map data, where anything may have
// happened to them. Each input is written as a ".ttr" file beside the code book its compressed
// columns may name, opened as a relation and read whole through a query; a file that is no table
// must be refused with the engine's exception.

#include "fuzz_input.h"
#include "tests/tools/tcb_writer.h"
#include "tests/tools/ttr_samples.h"

#include "common/exception.h"
#include "common/unicode.h"
#include "tie_base/base.h"
#include "tie_base/node_predicate.h"
#include "tie_base/query.h"
#include "tie_base/relation.h"
#include "tie_driver/ttr/driver_ttr.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// A table of row numbers alone may claim any number of records: reading stops here.
constexpr int kRowsRead = 4096;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string book = orbisk::test::tie::codeBookBytes(orbisk::test::tie::placeNamesBook());
    orbisk::fuzz::writeInput(orbisk::fuzz::scratchFolder("fuzz_ttr") + orbisk::test::tie::ttrSampleBookName(),
                             reinterpret_cast<const std::uint8_t*>(book.data()), book.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string folder = orbisk::fuzz::scratchFolder("fuzz_ttr");
    orbisk::fuzz::writeInput(folder + "table.ttr", data, size);

    tie::base db;
    tie_engine::driverTtr driver(velm::unicode::fromUtf8(folder), false, true);
    db.registerDriver(&driver);
    try {
        tie_engine::relation* table = driver.loadRelation("table", velm::unicode::fromUtf8(folder + "table.ttr"));
        std::vector<tie::projItem> columns;
        for (const tie::attrInfo& column : table->attributes())
            columns.emplace_back(tie::reference("table", column.name()));
        tie::query q(&db, tie::scheme({tie::relItem("table")}, columns, tie::predItem(), tie::_cross));
        if (q.exec()) {
            for (int rows = 0; rows < kRowsRead && q.fetch(); ++rows)
                q.output();
        }
        q.free(false, false);
    } catch (const velm::exception&) {
    }
    db.unRegisterDriver(&driver);
    return 0;
}
