/*
 * Walks the combinations of several cursors as nested loops, cursor 0 being the outermost. open
 * creates the cursors and firstRecord searches for the first full combination; next advances the
 * innermost cursor, and nextRecord falls back to the outer ones when it runs out.
 */
#include "tie_base/exec_rcross.h"

#include "tie_base/cursor.h"
#include "tie_base/tie_error.h"

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_base\\src\\exec_rcross";

} // namespace

execReadCross::execReadCross(const std::vector<curInfoExt>& cursors, const std::vector<tie::reference>& outRefs,
                             const std::vector<tie::reference>& innerRefs)
    : m_walk(cursors, outRefs, innerRefs)
{
}

execReadCross::execReadCross(const execReadCross& other) : executor(other)
{
    TIE_REFUSE(kUnit, "execReadCross::execReadCross cannot copy executor");
}

execReadCross& execReadCross::operator=(const execReadCross&)
{
    TIE_REFUSE(kUnit, "execReadCross::operator= cannot assign executor");
}

execReadCross::~execReadCross() = default;

bool execReadCross::exec() { return open({}); }

bool execReadCross::open(const std::vector<const tie::atom*>& firstInputs)
{
    m_walk.open(kUnit, "execReadCross::exec cannot call exec twice", firstInputs, nullptr);
    return m_walk.size() != 0 && firstRecord(0);
}

// Finds the first record of cursor k for which the inner cursors find one too. If the outer cursor
// has records 1 and 2 and only 2 has a match, firstRecord(0) fails below 1, steps on and stops at
// 2.
bool execReadCross::firstRecord(std::size_t k)
{
    cursor* cur = m_walk.cur(k);
    m_walk.restart(k);
    for (;;) {
        if (!cur->isValid())
            return false;
        // Must precede the inner firstRecord, whose restart binds the values read here.
        cur->getRecord();
        if (k + 1 == m_walk.size() || firstRecord(k + 1))
            return true;
        cur->nextRecord();
    }
}

bool execReadCross::nextRecord(std::size_t k)
{
    cursor* cur = m_walk.cur(k);
    cur->nextRecord();
    if (cur->isValid()) {
        cur->getRecord();
        return true;
    }
    if (k == 0)
        return false;
    // Through the virtual step, so that a derived executor's own way of leaving a row is used.
    for (;;) {
        if (!nextRecord(k - 1))
            return false;
        // Cursor k - 1 has moved, so cursor k starts again under the new values; without a match
        // the loop moves the outer cursor once more.
        if (firstRecord(k))
            return true;
    }
}

bool execReadCross::next()
{
    if (!m_walk.isOpen())
        return false;
    // An open walk has at least one cursor, so the subtraction cannot wrap.
    return nextRecord(m_walk.size() - 1);
}

void execReadCross::input(const std::vector<tie::atom>&)
{
    TIE_REFUSE(kUnit, "execReadCross::input cannot call input in non-modifying query");
}

void execReadCross::inputArray(const std::vector<tie::atom>&)
{
    TIE_REFUSE(kUnit, "execReadCross::inputArray cannot call input in cross operations");
}

const std::vector<tie::atom>& execReadCross::output() { return m_walk.row(); }

void execReadCross::free() { m_walk.free(); }

bool execReadCross::canRerun() const
{
    return m_walk.reusable();
}

bool execReadCross::rerun()
{
    m_walk.reopen();
    return firstRecord(0);
}

} // namespace tie_engine
