/*
 * Updates the first relation of a join while walking its combinations. exec opens the walk with
 * the addresses of the new values as inputs of the first cursor; input fills them and has that
 * cursor write its current record.
 */
#include "tie_base/exec_mcross.h"

#include "tie_base/cursor.h"
#include "tie_base/src/exec_values.h"
#include "tie_base/tie_error.h"

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_base\\src\\exec_mcross";

} // namespace

execModifCross::execModifCross(const std::vector<curInfoExt>& cursors, const std::vector<tie::reference>& outRefs,
                               const std::vector<tie::reference>& innerRefs,
                               const std::vector<tie::reference>& inRefs)
    : execReadCross(cursors, outRefs, innerRefs), m_inRefs(inRefs)
{
}

execModifCross::execModifCross(const execModifCross&) : execReadCross({}, {}, {})
{
    TIE_REFUSE(kUnit, "execModifCross::execModifCross cannot copy executor");
}

execModifCross& execModifCross::operator=(const execModifCross&)
{
    TIE_REFUSE(kUnit, "execModifCross::execModifCross cannot copy executor");
}

execModifCross::~execModifCross() = default;

bool execModifCross::exec()
{
    // Sized once, before the first cursor binds their addresses.
    if (!m_walk.isOpen())
        m_newValues.assign(m_inRefs.size(), tie::atom());
    // A repeated exec gets here with its values untouched and is refused by the walk.
    return open(detail::constPointersTo(m_newValues));
}

void execModifCross::input(const std::vector<tie::atom>& row)
{
    detail::copyRow(kUnit, "execModifCross::input", row, m_newValues);
    // One first record can belong to several combinations; each input writes it again, and the
    // last row given remains.
    if (m_walk.isOpen() && m_walk.cur(0)->isValid())
        m_walk.cur(0)->setRecord();
}

} // namespace tie_engine
