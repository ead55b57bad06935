/*
 * Returns the records of several relations one after another, with one execReadSingle per
 * description. exec builds the parts, but each is opened only when the walk reaches it; next stays
 * in the current part until it runs out and then moves to the following one. Rows are not
 * compared, so duplicates stay.
 */
#include "tie_base/exec_runion.h"

#include "tie_base/tie_error.h"

#include <algorithm>

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_base\\src\\exec_runion";

} // namespace

execReadUnion::execReadUnion(const std::vector<const curInfo*>& infos) : m_infos(infos), m_current(0) {}

execReadUnion::execReadUnion(const execReadUnion& other) : executor(other), m_current(0)
{
    TIE_REFUSE(kUnit, "execReadUnion::execReadUnion  cannot copy executor");
}

execReadUnion& execReadUnion::operator=(const execReadUnion&)
{
    TIE_REFUSE(kUnit, "execReadUnion::operator=  cannot copy executor");
}

execReadUnion::~execReadUnion() = default;

bool execReadUnion::exec()
{
    // A second exec is refused by the first part, whose cursor is open.
    if (!m_parts.empty()) {
        m_parts.front()->exec();
        return false;
    }
    for (const curInfo* info : m_infos)
        m_parts.push_back(std::make_unique<execReadSingle>(info));
    m_current = 0;
    return openFromCurrent();
}

bool execReadUnion::openFromCurrent()
{
    // Parts without records are passed over: with 0, 2 and 1 records the first call stops at
    // m_current = 1. At the end m_current equals the number of parts, which next and output test
    // for.
    for (; m_current < m_parts.size(); ++m_current) {
        execReadSingle& part = *m_parts[m_current];
        // A part opened in an earlier run must be rerun, as its exec refuses a second call.
        if (part.isOpen() ? part.rerun() : part.exec())
            return true;
    }
    return false;
}

bool execReadUnion::canRerun() const
{
    // A part that was not reached does not stand in the way, since openFromCurrent can still open
    // it.
    return !m_parts.empty() && std::all_of(m_parts.begin(), m_parts.end(),
                                           [](const auto& part) { return !part->isOpen() || part->canRerun(); });
}

bool execReadUnion::rerun()
{
    m_current = 0;
    return openFromCurrent();
}

bool execReadUnion::next()
{
    if (m_current >= m_parts.size())
        return false;
    if (m_parts[m_current]->next())
        return true;
    ++m_current;
    return openFromCurrent();
}

void execReadUnion::input(const std::vector<tie::atom>&)
{
    TIE_REFUSE(kUnit, "execReadUnion::inputArray  cannot call when no output is defined");
}

void execReadUnion::inputArray(const std::vector<tie::atom>&)
{
    TIE_REFUSE(kUnit, "execReadUnion::inputArray  cannot call when no output is defined");
}

const std::vector<tie::atom>& execReadUnion::output()
{
    if (m_current >= m_parts.size())
        return m_none;
    return m_parts[m_current]->output();
}

void execReadUnion::free()
{
    // Parts that were not reached have no cursor, and their free does nothing.
    for (const auto& part : m_parts)
        part->free();
}

} // namespace tie_engine
