/*
 * Deletes the records of one relation within exec itself and returns no rows. exec creates a
 * cursor without conditions, outputs or inputs and loops until it is no longer valid. As there is
 * no result, next, output and the input methods refuse. The cursor lives until the destructor
 * hands it back to its relation.
 */
#include "tie_base/exec_d2single.h"

#include "tie_base/cur_info.h"
#include "tie_base/cursor.h"
#include "tie_base/relation.h"
#include "tie_base/tie_error.h"

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_base\\src\\exec_d2single";

} // namespace

execDeleteNFSingle::execDeleteNFSingle(const curInfo* info) : m_pInfo(info), m_pCur(nullptr) {}

execDeleteNFSingle::execDeleteNFSingle(const execDeleteNFSingle& other)
    : executor(other), m_pInfo(nullptr), m_pCur(nullptr)
{
    TIE_REFUSE(kUnit, "execDeleteNFSingle::execDeleteNFSingle cannot copy executor");
}

execDeleteNFSingle& execDeleteNFSingle::operator=(const execDeleteNFSingle&)
{
    TIE_REFUSE(kUnit, "execDeleteNFSingle::operator= cannot assign executor");
}

execDeleteNFSingle::~execDeleteNFSingle()
{
    if (m_pCur != nullptr)
        m_pCur->rel()->destroyCursor(m_pCur);
}

bool execDeleteNFSingle::exec()
{
    // The cursor pointer doubles as the mark that exec has run; another createCursor would
    // overwrite it and lose the first cursor.
    if (m_pCur != nullptr)
        TIE_REFUSE(kUnit, "execDeleteNFSingle::exec cannot call exec twice");
    m_pCur = m_pInfo->rel()->createCursor(m_pInfo, {}, {});
    m_pCur->firstRecord({});
    while (m_pCur->isValid()) {
        m_pCur->getRecord();
        // deleteRecord also brings the cursor to the following record; a nextRecord here would
        // skip one.
        m_pCur->deleteRecord();
    }
    // False means that there is no row to fetch, not that the deletion failed.
    return false;
}

bool execDeleteNFSingle::next()
{
    TIE_REFUSE(kUnit, "execDeleteNFSingle::next cannot call next() when no outputs are defined in schema");
}

const std::vector<tie::atom>& execDeleteNFSingle::output()
{
    TIE_REFUSE(kUnit, "execDeleteNFSingle::output cannot call output() when no outputs are defined in schema");
}

void execDeleteNFSingle::input(const std::vector<tie::atom>&)
{
    TIE_REFUSE(kUnit, "execDeleteNFSingle::input cannot call input when deleting");
}

void execDeleteNFSingle::inputArray(const std::vector<tie::atom>&)
{
    TIE_REFUSE(kUnit, "execDeleteNFSingle::inputArray cannot call input when deleting");
}

void execDeleteNFSingle::free()
{
    if (m_pCur != nullptr)
        m_pCur->lastRecord();
}

} // namespace tie_engine
