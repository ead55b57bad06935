#pragma once

// Reads some columns of every record of a packed table in record order, through an ordinary
// read cursor under the alias "reader": how the index builds see the table.

#include "tie_base/atom.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tie_engine {

class cursor;
class curInfo;
class relationTtr2;

namespace detail {

class TableScan {
public:
    TableScan(relationTtr2& table, const std::vector<std::string>& columns);
    ~TableScan();
    TableScan(const TableScan&) = delete;
    TableScan& operator=(const TableScan&) = delete;

    // Stands on record 0 again.
    void restart();
    bool valid() const;
    void next();
    // The number of the current record.
    std::uint32_t record() const;
    // The columns' values of the current record, in the order asked for.
    const std::vector<tie::atom>& values();

private:
    relationTtr2& m_table;
    curInfo* m_pInfo;
    cursor* m_pCursor;
    std::vector<tie::atom> m_values;
    std::uint32_t m_loaded;
};

} // namespace detail
} // namespace tie_engine
