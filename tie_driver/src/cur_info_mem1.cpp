/*
 * Describes a cursor request on a relationMem1: its name, the output and input references, and the
 * pushed predicates joined in m_cnd. Values arrive after construction through setReference, which
 * works on the object's own copies of the predicates. rtti returns a constant that tells this kind
 * of description from others.
 */
#include "tie_driver/cur_info_mem1.h"

#include "tie_driver/relation_mem1.h"

namespace tie_engine {

curInfoMem1::curInfoMem1(relationMem1* rel, const std::string& relName,
                         const std::vector<const tie::predicate*>& predicates,
                         const std::vector<tie::reference>& outNames, const std::vector<tie::reference>& inNames)
    : curInfo(rel), m_outNames(outNames), m_inNames(inNames), m_relName(relName)
{
    for (const tie::predicate* pushed : predicates) {
        // A null entry adds nothing, so a list of nulls leaves m_cnd as empty as an empty list
        // does.
        if (pushed != nullptr)
            m_cnd.addChild(tie::copyNodeAs<tie::predicate>(*pushed).release());
    }
}

curInfoMem1::curInfoMem1(const curInfoMem1& other) = default;
curInfoMem1& curInfoMem1::operator=(const curInfoMem1& other) = default;
curInfoMem1::~curInfoMem1() = default;

std::uint32_t curInfoMem1::rtti() const { return kCurInfoMem1; }

std::size_t curInfoMem1::inCols() const { return m_inNames.size(); }

std::size_t curInfoMem1::outCols() const { return m_outNames.size(); }

std::string curInfoMem1::relName() const { return m_relName; }

bool curInfoMem1::setReference(const tie::reference& ref, const tie::atom& value)
{
    return m_cnd.setReference(ref, value);
}

// The order is the one given to the constructor; linkColumns pairs names with atoms by index.
const std::vector<tie::reference>& curInfoMem1::outNames() const { return m_outNames; }

const std::vector<tie::reference>& curInfoMem1::inNames() const { return m_inNames; }

const tie::andNode& curInfoMem1::cnd() const { return m_cnd; }

} // namespace tie_engine
