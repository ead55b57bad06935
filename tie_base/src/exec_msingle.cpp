/*
 * Updates the records of one relation one by one while they are read. exec binds the new values to
 * the cursor as inputs, the inherited next and output move and read, and input writes into the
 * current record without moving on.
 */
#include "tie_base/exec_msingle.h"

#include "tie_base/cur_info.h"
#include "tie_base/cursor.h"
#include "tie_base/src/exec_values.h"
#include "tie_base/tie_error.h"

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_base\\src\\exec_msingle";

} // namespace

execModifSingle::execModifSingle(const curInfo* info) : execReadSingle(info) {}

execModifSingle::execModifSingle(const execModifSingle& other) : execReadSingle(other.m_pInfo)
{
    TIE_REFUSE(kUnit, "execModifSingle::execModifSingle  cannot copy executor");
}

execModifSingle& execModifSingle::operator=(const execModifSingle&)
{
    TIE_REFUSE(kUnit, "execModifSingle::operator=  cannot assign executor");
}

execModifSingle::~execModifSingle() = default;

bool execModifSingle::exec()
{
    // Sized before the cursor binds their addresses, never resized afterwards.
    m_newValues.assign(m_pInfo->inCols(), tie::atom());
    // The values are passed by address, so input only has to change them before it calls
    // setRecord.
    return open(detail::constPointersTo(m_newValues));
}

void execModifSingle::input(const std::vector<tie::atom>& row)
{
    detail::copyRow(kUnit, "execModifSingle::input", row, m_newValues);
    // Without a valid record the values are still copied, but nothing is written and no error is
    // raised.
    if (m_pCur != nullptr && m_pCur->isValid())
        m_pCur->setRecord();
}

void execModifSingle::inputArray(const std::vector<tie::atom>&)
{
    TIE_REFUSE(kUnit, "execModifNFSingle::inputArray  cannot call inputArray when the output is defined "
                      "by the schema");
}

} // namespace tie_engine
