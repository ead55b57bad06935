#include "tie_driver/ttw/cur_info_ttb2w.h"

#include "tie_driver/ttw/relation_ttb2w.h"

namespace tie_engine {

curInfoTtb2W::curInfoTtb2W(relationTtb2W* rel, const std::string& relName,
                           const std::vector<const tie::predicate*>& predicates,
                           const std::vector<tie::reference>& outNames, const std::vector<tie::reference>& inNames)
    : curInfoCommon(rel, relName, predicates, outNames, inNames)
{
}

curInfoTtb2W::~curInfoTtb2W() = default;

std::uint32_t curInfoTtb2W::rtti() const { return kCurInfoTtb2w; }

} // namespace tie_engine
