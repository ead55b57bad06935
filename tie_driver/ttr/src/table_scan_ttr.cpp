#include "tie_driver/ttr/src/table_scan_ttr.h"

#include "tie_base/cursor.h"
#include "tie_base/cursor_able.h"
#include "tie_driver/ttr/relation_ttr.h"

namespace tie_engine::detail {

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFF;
constexpr char kAlias[] = "reader";

} // namespace

TableScan::TableScan(relationTtr2& table, const std::vector<std::string>& columns)
    : m_table(table), m_pInfo(nullptr), m_pCursor(nullptr), m_values(columns.size()), m_loaded(kNone)
{
    std::vector<tie::reference> outputs;
    for (const std::string& column : columns)
        outputs.emplace_back(kAlias, column);
    tie::_cursorAble able;
    able.select = true;
    m_pInfo = table.createCursorInfo(kAlias, able, {}, outputs, {}).front();
    std::vector<tie::atom*> bound;
    for (tie::atom& value : m_values)
        bound.push_back(&value);
    try {
        m_pCursor = table.createCursor(m_pInfo, bound, {});
        m_pCursor->firstRecord({});
    } catch (...) {
        if (m_pCursor != nullptr)
            table.destroyCursor(m_pCursor);
        table.releaseCursorInfo(m_pInfo);
        throw;
    }
}

TableScan::~TableScan()
{
    m_table.destroyCursor(m_pCursor);
    m_table.releaseCursorInfo(m_pInfo);
}

void TableScan::restart()
{
    m_pCursor->firstRecord({});
    m_loaded = kNone;
}

bool TableScan::valid() const
{
    return m_pCursor->isValid();
}

void TableScan::next()
{
    m_pCursor->nextRecord();
}

std::uint32_t TableScan::record() const
{
    return m_pCursor->currentRecord();
}

const std::vector<tie::atom>& TableScan::values()
{
    if (m_loaded != record()) {
        m_pCursor->getRecord();
        m_loaded = record();
    }
    return m_values;
}

} // namespace tie_engine::detail
