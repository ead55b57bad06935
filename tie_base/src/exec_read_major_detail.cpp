/*
 * Joins a master cursor with detail cursors, of which only the first matching record is used. exec
 * takes the first master record and next moves only the master; both end in skipRow, which passes
 * over masters without a complete chain of details. The result therefore has at most one row per
 * master record.
 */
#include "tie_base/exec_read_major_detail.h"

#include "tie_base/cursor.h"
#include "tie_base/tie_error.h"

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_base\\src\\exec_read_major_detail";

} // namespace

ExecReadMajorDetail::ExecReadMajorDetail(const std::vector<curInfoExt>& cursors,
                                         const std::vector<tie::reference>& outRefs,
                                         const std::vector<tie::reference>& innerRefs)
    : m_walk(cursors, outRefs, innerRefs)
{
}

ExecReadMajorDetail::ExecReadMajorDetail(const ExecReadMajorDetail& other) : executor(other)
{
    TIE_REFUSE(kUnit, "ExecReadMajorDetail::ExecReadMajorDetail cannot copy executor");
}

ExecReadMajorDetail& ExecReadMajorDetail::operator=(const ExecReadMajorDetail&)
{
    TIE_REFUSE(kUnit, "ExecReadMajorDetail::operator= cannot assign executor");
}

ExecReadMajorDetail::~ExecReadMajorDetail() = default;

bool ExecReadMajorDetail::exec()
{
    m_walk.open(kUnit, "ExecReadMajorDetail::exec cannot call exec twice", {}, query());
    return m_walk.size() != 0 && firstRow();
}

bool ExecReadMajorDetail::canRerun() const
{
    return m_walk.reusable();
}

bool ExecReadMajorDetail::rerun()
{
    m_walk.reopen();
    return firstRow();
}

bool ExecReadMajorDetail::firstRow()
{
    cursor* master = m_walk.cur(0);
    m_walk.restart(0);
    if (!master->isValid())
        return false;
    master->getRecord();
    return skipRow();
}

bool ExecReadMajorDetail::isChainValid()
{
    // Each detail is read before the next one restarts, so it can depend on the master and on the
    // details before it. With a master alone the loop does not run and every master record counts.
    for (std::size_t k = 1; k < m_walk.size(); ++k) {
        m_walk.restart(k);
        cursor* detail = m_walk.cur(k);
        if (!detail->isValid())
            return false;
        detail->getRecord();
    }
    return true;
}

// Expects the master's current record to have been read. With masters 1, 2 and 3 and a detail only
// for 3, the chain fails for 1 and 2 and the method stops at 3; false means that the master ran
// out.
bool ExecReadMajorDetail::skipRow()
{
    if (isChainValid())
        return true;
    cursor* master = m_walk.cur(0);
    while (master->isValid()) {
        master->nextRecord();
        if (!master->isValid())
            break;
        // The master's values have to be in the row before the chain is tested, because the
        // restarts bind them from there.
        master->getRecord();
        if (isChainValid())
            return true;
    }
    return false;
}

bool ExecReadMajorDetail::next()
{
    if (!m_walk.isOpen())
        return false;
    cursor* master = m_walk.cur(0);
    master->nextRecord();
    if (!master->isValid())
        return false;
    master->getRecord();
    return skipRow();
}

void ExecReadMajorDetail::input(const std::vector<tie::atom>&)
{
    TIE_REFUSE(kUnit, "ExecReadMajorDetail::input cannot call input in non-modifying query");
}

void ExecReadMajorDetail::inputArray(const std::vector<tie::atom>&)
{
    TIE_REFUSE(kUnit, "ExecReadMajorDetail::inputArray cannot call input in cross operations");
}

const std::vector<tie::atom>& ExecReadMajorDetail::output()
{
    return m_walk.row();
}

void ExecReadMajorDetail::free()
{
    m_walk.free();
}

} // namespace tie_engine
