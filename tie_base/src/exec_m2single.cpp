/*
 * Updates records of one relation without returning them. The inherited exec stands the cursor on
 * the first record; input then writes one row of values into all the records from there on, while
 * inputArray writes one group per record. With no output, next and output refuse.
 */
#include "tie_base/exec_m2single.h"

#include "tie_base/cursor.h"
#include "tie_base/src/exec_values.h"
#include "tie_base/tie_error.h"

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_base\\src\\exec_m2single";

} // namespace

execModifNFSingle::execModifNFSingle(const curInfo* info) : execModifSingle(info) {}

execModifNFSingle::execModifNFSingle(const execModifNFSingle& other) : execModifSingle(other.m_pInfo)
{
    TIE_REFUSE(kUnit, "execModifNFSingle::execModifNFSingle  cannot copy executor");
}

execModifNFSingle& execModifNFSingle::operator=(const execModifNFSingle&)
{
    TIE_REFUSE(kUnit, "execModifNFSingle::operator=  cannot assign executor");
}

execModifNFSingle::~execModifNFSingle() = default;

bool execModifNFSingle::next()
{
    TIE_REFUSE(kUnit, "execModifNFSingle::next  cannot call next when no output is defined by the schema");
}

const std::vector<tie::atom>& execModifNFSingle::output()
{
    TIE_REFUSE(kUnit, "execModifNFSingle::output  cannot call output() when no output is defined by the schema");
}

void execModifNFSingle::input(const std::vector<tie::atom>& row)
{
    detail::copyRow(kUnit, "execModifNFSingle::input", row, m_newValues);
    // The loop leaves the cursor past its last record, so a second input changes nothing more.
    while (m_pCur != nullptr && m_pCur->isValid()) {
        m_pCur->setRecord();
        m_pCur->nextRecord();
    }
}

void execModifNFSingle::inputArray(const std::vector<tie::atom>& rows)
{
    const std::size_t groups = detail::groupCount(kUnit, "execModifNFSingle::inputArray", rows, m_newValues);
    for (std::size_t group = 0; group < groups; ++group) {
        // The check is made per group, so earlier groups are already written when it throws: 5
        // groups for 3 records write 3 and report 2 left. Fewer groups than records leave the
        // remaining records unchanged.
        if (m_pCur == nullptr || !m_pCur->isValid()) {
            TIE_THROW(kUnit, tie::tieError("execModifNFSingle::inputArray %u groups of values left after the last "
                                           "record",
                                           static_cast<unsigned>(groups - group)));
        }
        detail::copyGroup(rows, group, m_newValues);
        m_pCur->setRecord();
        m_pCur->nextRecord();
    }
}

} // namespace tie_engine
