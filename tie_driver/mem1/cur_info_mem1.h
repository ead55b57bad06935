#pragma once

// The cursor description of a memory table.

#include "tie_driver/cur_info_common.h"

namespace tie_engine {

class relationMem1;

class curInfoMem1 : public curInfoCommon {
public:
    curInfoMem1(relationMem1* rel, const std::string& relName, const std::vector<const tie::predicate*>& predicates,
                const std::vector<tie::reference>& outNames, const std::vector<tie::reference>& inNames);
    curInfoMem1(const curInfoMem1& other);
    curInfoMem1& operator=(const curInfoMem1& other);
    ~curInfoMem1() override;

    // 234234
    std::uint32_t rtti() const override;
};

} // namespace tie_engine
