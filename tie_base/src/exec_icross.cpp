/*
 * Joins a read over several cursors with an insert into one target: the inherited part walks the
 * source combinations, and input hands a row to m_single, which appends it.
 */
#include "tie_base/exec_icross.h"

#include "tie_base/tie_error.h"

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_base\\src\\exec_icross";

} // namespace

execInsertCross::execInsertCross(const std::vector<curInfoExt>& cursors, const std::vector<tie::reference>& outRefs,
                                 const std::vector<tie::reference>& innerRefs, const curInfo* target)
    : execReadCross(cursors, outRefs, innerRefs), m_single(target)
{
}

execInsertCross::execInsertCross(const execInsertCross&) : execReadCross({}, {}, {}), m_single(nullptr)
{
    TIE_REFUSE(kUnit, "execInsertCross::execInsertCross  cannot copy executor");
}

execInsertCross& execInsertCross::operator=(const execInsertCross&)
{
    TIE_REFUSE(kUnit, "execInsertCrosse::operator=  cannot assign executor");
}

execInsertCross::~execInsertCross() = default;

bool execInsertCross::exec()
{
    // The target is opened first, so it can take input as soon as the first combination is found.
    // The result of exec tells only whether the source has a combination.
    m_single.exec();
    return execReadCross::exec();
}

void execInsertCross::input(const std::vector<tie::atom>& row) { m_single.input(row); }

void execInsertCross::free()
{
    // The target too: a table being written is complete only once its cursor hears lastRecord.
    execReadCross::free();
    m_single.free();
}

} // namespace tie_engine
