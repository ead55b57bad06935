#include "tie_driver/mem1/cursor_mem1.h"

#include "tie_base/driver.h"
#include "tie_base/tie_error.h"
#include "tie_driver/src/cursor_binding.h"

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\mem1\\src\\cursor_mem1";

} // namespace

cursorMem1::cursorMem1(const curInfoMem1& info)
    : m_pRel(static_cast<relationMem1*>(info.rel())), m_info(info), m_current(m_pRel->m_rows.end())
{
}

cursorMem1::cursorMem1(const cursorMem1& other) : cursor(other), m_pRel(other.m_pRel), m_info(other.m_info)
{
    TIE_THROW(kUnit, tie::tieError("cursorMem1::cursorMem1 cannot copy cursor"));
}

cursorMem1& cursorMem1::operator=(const cursorMem1&)
{
    TIE_THROW(kUnit, tie::tieError("cursorMem1::operator= cannot assign cursor"));
}

cursorMem1::~cursorMem1() = default;

void cursorMem1::bindOutput(const std::vector<tie::atom*>& outputs)
{
    m_outLinks = detail::linkColumns(kUnit, "cursorMem1::bindOutput", m_info.outNames(), outputs, m_info.relName(),
                                     [this](const std::string& name) { return m_pRel->attrIdx(name); });
}

void cursorMem1::bindInput(const std::vector<const tie::atom*>& inputs)
{
    m_inLinks = detail::linkColumns(kUnit, "cursorMem1::bindInput", m_info.inNames(), inputs, m_info.relName(),
                                    [this](const std::string& name) { return m_pRel->attrIdx(name); });
}

relation* cursorMem1::rel() const
{
    return m_pRel;
}

void cursorMem1::getRecord()
{
    if (!isValid())
        return;
    for (const auto& [destination, column] : m_outLinks)
        *destination = (*m_current)[column];
}

void cursorMem1::setRecord()
{
    if (!isValid())
        return;
    for (const auto& [source, column] : m_inLinks)
        (*m_current)[column] = *source;
}

void cursorMem1::deleteRecord()
{
    if (!isValid())
        return;
    const auto doomed = m_current;
    nextRecord();
    m_pRel->m_rows.erase(doomed);
}

void cursorMem1::appendRecord()
{
    // Made on the first append: most cursors only read.
    if (m_templateRow.empty()) {
        m_templateRow.reserve(m_pRel->m_columns.size());
        for (const tie::attrInfo& column : m_pRel->m_columns)
            m_templateRow.push_back(column.defVal());
    }
    rowMem1 row = m_templateRow;
    for (const auto& [source, column] : m_inLinks)
        row[column] = *source;
    m_pRel->m_rows.push_back(std::move(row));
}

void cursorMem1::firstRecord(const std::vector<const tie::predicate*>& extra)
{
    if (m_condition.prepare(m_info.cnd(), extra, m_pRel->drv()->getBase()))
        makeLink();
    m_current = m_pRel->m_rows.begin();
    skipInvalidRecords();
}

bool cursorMem1::isValid() const
{
    return m_current != m_pRel->m_rows.end();
}

void cursorMem1::nextRecord()
{
    if (!isValid())
        return;
    ++m_current;
    skipInvalidRecords();
}

void cursorMem1::lastRecord() {}

std::uint32_t cursorMem1::currentRecord() const
{
    return 0;
}

bool cursorMem1::reusable() const
{
    return true;
}

void cursorMem1::makeLink()
{
    m_condLinks.clear();
    const std::vector<tie::attrInfo>& columns = m_pRel->m_columns;
    std::vector<tie::argNode*> readers;
    for (std::size_t column = 0; column < columns.size(); ++column) {
        detail::columnReaders(m_condition.cond(), m_info.relName(), columns[column].name(), readers);
        for (tie::argNode* reader : readers)
            m_condLinks.emplace_back(reader, column);
    }
}

bool cursorMem1::eval(const rowMem1& row)
{
    for (const auto& [reader, column] : m_condLinks)
        reader->setReference(row[column]);
    return m_condition.cond().eval();
}

void cursorMem1::skipInvalidRecords()
{
    while (isValid() && !eval(*m_current))
        ++m_current;
}

} // namespace tie_engine
