#include "tie_driver/mem1/cur_info_mem1.h"

#include "tie_driver/mem1/relation_mem1.h"

namespace tie_engine {

curInfoMem1::curInfoMem1(relationMem1* rel, const std::string& relName,
                         const std::vector<const tie::predicate*>& predicates,
                         const std::vector<tie::reference>& outNames, const std::vector<tie::reference>& inNames)
    : curInfoCommon(rel, relName, predicates, outNames, inNames)
{
}

curInfoMem1::curInfoMem1(const curInfoMem1& other) = default;
curInfoMem1& curInfoMem1::operator=(const curInfoMem1& other) = default;
curInfoMem1::~curInfoMem1() = default;

std::uint32_t curInfoMem1::rtti() const { return kCurInfoMem1; }

} // namespace tie_engine
