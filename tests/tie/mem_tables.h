#pragma once

// A database object with a "mem1" driver, for the tests of queries over several relations: memory
// tables of integer columns made from a list of rows, and the rows of a query as short texts
// ("1,10,null") that read like the tables in the tests.

#include "tie_base/base.h"
#include "tie_base/query.h"
#include "tie_driver/mem1/driver_mem1.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tie_test {

using Rows = std::vector<std::string>;

class MemTables : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A memory table of _int columns holding rows, in order.
    void table(const std::string& name, const std::vector<std::string>& columns,
               const std::vector<std::vector<int>>& rows);
    // Every row the query gives from exec on.
    static Rows rows(tie::query& q);
    // The rows of a query over sch with the given parameter values.
    Rows rows(const tie::scheme& sch, const std::vector<tie::atom>& params = {});

    tie::base db;
    tie_engine::driverMem1 mem;
};

// The text of one row: the values' texts joined by ",".
std::string rowText(const std::vector<tie::atom>& row);

} // namespace tie_test
