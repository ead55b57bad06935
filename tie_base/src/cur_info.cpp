/*
 * Starts a cursor description with no operation allowed and zero costs, bound to one relation
 * whose pointer copies share; argumentsOf finds nothing here and leaves its list untouched.
 */
#include "tie_base/cur_info.h"

namespace tie_engine {

curInfo::curInfo(relation* rel)
    : canSelect(false), canUpdate(false), canInsert(false), canDelete(false), records(0), openCost(0), readCost(0),
      updateCost(0), deleteCost(0), insertCost(0), cursorSize(0), m_pRel(rel)
{
}

curInfo::curInfo(const curInfo& other) = default;
curInfo& curInfo::operator=(const curInfo& other) = default;
curInfo::~curInfo() = default;

bool curInfo::argumentsOf(const tie::reference&, std::vector<tie::argNode*>&)
{
    return false;
}

relation* curInfo::rel() const
{
    return m_pRel;
}

} // namespace tie_engine
