/*
 * Appends records to one relation. exec sizes the input row and creates a cursor bound to the
 * addresses of its values; input and inputArray copy values into that row and call appendRecord,
 * so exec has to come first. No output exists, so next and output refuse.
 */
#include "tie_base/exec_isingle.h"

#include "tie_base/cur_info.h"
#include "tie_base/cursor.h"
#include "tie_base/relation.h"
#include "tie_base/src/exec_values.h"
#include "tie_base/tie_error.h"

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_base\\src\\exec_isingle";

} // namespace

execInsertSingle::execInsertSingle(const curInfo* info) : m_pInfo(info), m_pCur(nullptr) {}

execInsertSingle::execInsertSingle(const execInsertSingle& other)
    : executor(other), m_pInfo(nullptr), m_pCur(nullptr)
{
    TIE_REFUSE(kUnit, "execInsertSingle::execInsertSingle  cannot copy executor");
}

execInsertSingle& execInsertSingle::operator=(const execInsertSingle&)
{
    TIE_REFUSE(kUnit, "execInsertSingle::operator=   cannot assign executor");
}

execInsertSingle::~execInsertSingle()
{
    if (m_pCur != nullptr)
        m_pCur->rel()->destroyCursor(m_pCur);
}

bool execInsertSingle::exec()
{
    if (m_pCur != nullptr)
        TIE_REFUSE(kUnit, "execInsertSingle::exec cannot call exec twice");
    // The row gets its final size before its addresses are handed out; later calls only change the
    // values in place.
    m_inputRow.assign(m_pInfo->inCols(), tie::atom());
    m_pCur = m_pInfo->rel()->createCursor(m_pInfo, {}, detail::constPointersTo(m_inputRow));
    // True means ready for input; no record has been looked for.
    return true;
}

bool execInsertSingle::next()
{
    TIE_REFUSE(kUnit, "execInsertSingle::next  cannot call next when no output is defined by the schema");
}

const std::vector<tie::atom>& execInsertSingle::output()
{
    TIE_REFUSE(kUnit, "execInsertSingle::output  cannot call output() when no output is defined by the schema");
}

void execInsertSingle::input(const std::vector<tie::atom>& row)
{
    detail::copyRow(kUnit, "execInsertSingle::input", row, m_inputRow);
    m_pCur->appendRecord();
}

void execInsertSingle::inputArray(const std::vector<tie::atom>& rows)
{
    // The values arrive as one flat list: for 2 input columns, 6 values make 3 groups and so 3
    // appended records.
    const std::size_t groups = detail::groupCount(kUnit, "execInsertSingle::inputArray", rows, m_inputRow);
    for (std::size_t group = 0; group < groups; ++group) {
        detail::copyGroup(rows, group, m_inputRow);
        m_pCur->appendRecord();
    }
}

void execInsertSingle::free()
{
    if (m_pCur != nullptr)
        m_pCur->lastRecord();
}

} // namespace tie_engine
