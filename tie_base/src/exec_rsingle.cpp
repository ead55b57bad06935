/*
 * Reads the records of one relation through one cursor. open sizes the row, creates the cursor
 * over the addresses of its values and stands it on the first record; next only moves, and output
 * fetches the current values into the row. Derived executors hand open the addresses of their new
 * values as inputs.
 */
#include "tie_base/exec_rsingle.h"

#include "tie_base/cur_info.h"
#include "tie_base/cursor.h"
#include "tie_base/relation.h"
#include "tie_base/src/exec_values.h"
#include "tie_base/tie_error.h"

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_base\\src\\exec_rsingle";

} // namespace

execReadSingle::execReadSingle(const curInfo* info) : m_pInfo(info), m_pCur(nullptr) {}

execReadSingle::execReadSingle(const execReadSingle& other) : executor(other), m_pInfo(nullptr), m_pCur(nullptr)
{
    TIE_REFUSE(kUnit, "execReadSingle::execReadSingle cannot copy executor");
}

execReadSingle& execReadSingle::operator=(const execReadSingle&)
{
    TIE_REFUSE(kUnit, "execReadSingle::operator= cannot assign executor");
}

execReadSingle::~execReadSingle()
{
    if (m_pCur != nullptr)
        m_pCur->rel()->destroyCursor(m_pCur);
}

bool execReadSingle::exec() { return open({}); }

bool execReadSingle::open(const std::vector<const tie::atom*>& inputs)
{
    if (m_pCur != nullptr)
        TIE_REFUSE(kUnit, "execReadSingle::exec cannot call exec twice");
    // Has to be done before pointersTo takes the addresses; resizing the row later could leave the
    // cursor with stale ones.
    m_row.assign(m_pInfo->outCols(), tie::atom());
    m_pCur = m_pInfo->rel()->createCursor(m_pInfo, detail::pointersTo(m_row), inputs);
    m_pCur->firstRecord({});
    return m_pCur->isValid();
}

bool execReadSingle::canRerun() const
{
    return m_pCur != nullptr && m_pCur->reusable();
}

bool execReadSingle::rerun()
{
    // Needs the cursor made by exec, which canRerun tests. Positioning it again is enough, as no
    // conditions are passed.
    m_pCur->firstRecord({});
    return m_pCur->isValid();
}

bool execReadSingle::next()
{
    if (m_pCur == nullptr)
        return false;
    m_pCur->nextRecord();
    return m_pCur->isValid();
}

void execReadSingle::input(const std::vector<tie::atom>&)
{
    TIE_REFUSE(kUnit, "execReadSingle::input cannot call input in non-modifying query");
}

void execReadSingle::inputArray(const std::vector<tie::atom>&)
{
    TIE_REFUSE(kUnit, "execReadSingle::inputArray cannot call input in non-modifying query");
}

const std::vector<tie::atom>& execReadSingle::output()
{
    // The caller gets a reference to the same row each time, so a later call overwrites the values
    // seen through it.
    if (m_pCur != nullptr)
        m_pCur->getRecord();
    return m_row;
}

void execReadSingle::free()
{
    if (m_pCur != nullptr)
        m_pCur->lastRecord();
}

} // namespace tie_engine
