/*
 * Reads one relation and deletes each record on leaving it: the inherited exec and output position
 * and read, while next removes the current record instead of stepping over it.
 */
#include "tie_base/exec_dsingle.h"

#include "tie_base/cursor.h"
#include "tie_base/tie_error.h"

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_base\\src\\exec_dsingle";

} // namespace

execDeleteSingle::execDeleteSingle(const curInfo* info) : execReadSingle(info) {}

execDeleteSingle::execDeleteSingle(const execDeleteSingle& other) : execReadSingle(other.m_pInfo)
{
    TIE_REFUSE(kUnit, "execDeleteSingle::execDeleteSingle  cannot copy executor");
}

execDeleteSingle& execDeleteSingle::operator=(const execDeleteSingle&)
{
    TIE_REFUSE(kUnit, "execDeleteSingle::operator=  cannot assign executor");
}

execDeleteSingle::~execDeleteSingle() = default;

bool execDeleteSingle::next()
{
    if (m_pCur == nullptr || !m_pCur->isValid())
        return false;
    // The deletion is also the step forward. The last record goes in the call that returns false.
    m_pCur->deleteRecord();
    return m_pCur->isValid();
}

} // namespace tie_engine
