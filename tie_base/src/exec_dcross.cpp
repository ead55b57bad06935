#include "tie_base/exec_dcross.h"

#include "tie_base/cursor.h"
#include "tie_base/tie_error.h"

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_base\\src\\exec_dcross";

} // namespace

execDeleteCross::execDeleteCross(const std::vector<curInfoExt>& cursors, const std::vector<tie::reference>& outRefs,
                                 const std::vector<tie::reference>& innerRefs)
    : execReadCross(cursors, outRefs, innerRefs), m_returned(false)
{
}

execDeleteCross::execDeleteCross(const execDeleteCross&) : execReadCross({}, {}, {}), m_returned(false)
{
    TIE_REFUSE(kUnit, "execDeleteCross::execDeleteCross  cannot copy executor");
}

execDeleteCross& execDeleteCross::operator=(const execDeleteCross&)
{
    TIE_REFUSE(kUnit, "execDeleteCross::operator=  cannot assign executor");
}

execDeleteCross::~execDeleteCross() = default;

bool execDeleteCross::exec()
{
    m_returned = execReadCross::exec();
    return m_returned;
}

bool execDeleteCross::next()
{
    const bool found = execReadCross::next();
    m_returned = found;
    return found;
}

bool execDeleteCross::nextRecord(std::size_t k)
{
    if (k != 0)
        return execReadCross::nextRecord(k);
    // A record is deleted only once a combination with it was returned; one that the walk passes
    // over on its way to the next combination is kept.
    cursor* first = m_walk.cur(0);
    if (m_returned)
        first->deleteRecord();
    else
        first->nextRecord();
    m_returned = false;
    if (!first->isValid())
        return false;
    first->getRecord();
    return true;
}

} // namespace tie_engine
