/*
 * Keeps what a cursor is asked for: a relation name, the output and input references, and one
 * conjunction, m_cnd, of the pushed predicates. The constructor fills m_cnd with copies, and
 * setReference later puts values into those copies. The caller's predicates therefore stay
 * unchanged.
 */
#include "tie_driver/cur_info_common.h"

#include "tie_base/node_collation.h"

namespace tie_engine {

curInfoCommon::curInfoCommon(relation* rel, const std::string& relName,
                             const std::vector<const tie::predicate*>& predicates,
                             const std::vector<tie::reference>& outNames, const std::vector<tie::reference>& inNames)
    : curInfo(rel), m_outNames(outNames), m_inNames(inNames), m_relName(relName)
{
    for (const tie::predicate* pushed : predicates) {
        // Null entries are skipped; release hands the new copy over to m_cnd as a raw pointer.
        if (pushed != nullptr)
            m_cnd.addChild(tie::copyNodeAs<tie::predicate>(*pushed).release());
    }
}

curInfoCommon::curInfoCommon(const curInfoCommon& other) = default;
curInfoCommon& curInfoCommon::operator=(const curInfoCommon& other) = default;
curInfoCommon::~curInfoCommon() = default;

// Counts the references as given, including those that name a relation other than m_relName.
std::size_t curInfoCommon::inCols() const { return m_inNames.size(); }

std::size_t curInfoCommon::outCols() const { return m_outNames.size(); }

std::string curInfoCommon::relName() const { return m_relName; }

bool curInfoCommon::setReference(const tie::reference& ref, const tie::atom& value)
{
    return m_cnd.setReference(ref, value);
}

bool curInfoCommon::argumentsOf(const tie::reference& ref, std::vector<tie::argNode*>& out)
{
    // The whole conjunction is tested first; on false, out is left untouched.
    if (!tie::bindsOnlyArguments(m_cnd))
        return false;
    m_cnd.getReference(ref, out);
    return true;
}

const std::vector<tie::reference>& curInfoCommon::outNames() const { return m_outNames; }

const std::vector<tie::reference>& curInfoCommon::inNames() const { return m_inNames; }

const tie::andNode& curInfoCommon::cnd() const { return m_cnd; }

} // namespace tie_engine
