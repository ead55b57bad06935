/*
 * Describes a cursor request on a relationTtb2W, with the pushed predicates copied into the
 * conjunction m_cond. setReference fills values into these copies, so one description's values do
 * not reach the predicates it was built from. The reference lists keep the constructor's order and
 * are not filtered by relation.
 */
#include "tie_driver/cur_info_ttb2w.h"

#include "tie_driver/relation_ttb2w.h"

namespace tie_engine {

curInfoTtb2W::curInfoTtb2W(relationTtb2W* rel, const std::string& relName,
                           const std::vector<const tie::predicate*>& predicates,
                           const std::vector<tie::reference>& outNames, const std::vector<tie::reference>& inNames)
    : curInfo(rel), m_outNames(outNames), m_inNames(inNames), m_relName(relName)
{
    for (const tie::predicate* pushed : predicates) {
        // Skips null entries; each copy is released from its smart pointer because addChild takes
        // a raw one.
        if (pushed != nullptr)
            m_cond.addChild(tie::copyNodeAs<tie::predicate>(*pushed).release());
    }
}

curInfoTtb2W::~curInfoTtb2W() = default;

std::uint32_t curInfoTtb2W::rtti() const { return kCurInfoTtb2w; }

std::size_t curInfoTtb2W::inCols() const { return m_inNames.size(); }

std::size_t curInfoTtb2W::outCols() const { return m_outNames.size(); }

std::string curInfoTtb2W::relName() const { return m_relName; }

// Passes on the conjunction's own answer, and changes m_cond in place.
bool curInfoTtb2W::setReference(const tie::reference& ref, const tie::atom& value)
{
    return m_cond.setReference(ref, value);
}

const std::vector<tie::reference>& curInfoTtb2W::outNames() const { return m_outNames; }

const std::vector<tie::reference>& curInfoTtb2W::inNames() const { return m_inNames; }

const tie::andNode& curInfoTtb2W::cond() const { return m_cond; }

} // namespace tie_engine
