/*
 * Gives a test a database with an in-memory driver, fills integer tables through a single insert
 * query, and turns query results into comma-joined texts that are easy to compare. SetUp has to
 * register the driver before table can create a relation on "mem1".
 */
#include "mem_tables.h"

#include "query_fixture.h"

namespace tie_test {

void MemTables::SetUp() { db.registerDriver(&mem); }

// The database was given the address of mem, which is declared after db and so destroyed before
// it.
void MemTables::TearDown() { db.unRegisterDriver(&mem); }

void MemTables::table(const std::string& name, const std::vector<std::string>& columns,
                      const std::vector<std::vector<int>>& rows)
{
    std::vector<tie::attrInfo> attributes;
    for (const std::string& column : columns)
        attributes.emplace_back(column, tie::_int);
    db.createRelation("mem1", name, attributes, nullptr);
    tie::query insert(&db, oneRelation(tie::_insert, tie::relItem(name), {}, columns, tie::trueNode()));
    ASSERT_TRUE(insert.exec());
    for (const std::vector<int>& row : rows) {
        std::vector<tie::atom> values;
        for (int value : row)
            values.emplace_back(value, tie::_int);
        insert.input(values);
    }
}

Rows MemTables::rows(tie::query& q)
{
    Rows found;
    // A failed exec gives an empty list, the same as a query that matches nothing.
    if (q.exec()) {
        while (q.fetch())
            found.push_back(rowText(q.output()));
    }
    return found;
}

Rows MemTables::rows(const tie::scheme& sch, const std::vector<tie::atom>& params)
{
    tie::query q(&db, sch);
    q.parameters(params);
    return rows(q);
}

std::string rowText(const std::vector<tie::atom>& row)
{
    std::string text;
    for (const tie::atom& value : row) {
        if (!text.empty())
            text += ",";
        for (wchar_t c : value.toText())
            text += static_cast<char>(c);
    }
    return text;
}

} // namespace tie_test
