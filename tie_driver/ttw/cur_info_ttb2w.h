#pragma once

// The cursor description of a writable table.

#include "tie_driver/cur_info_common.h"

namespace tie_engine {

class relationTtb2W;

class curInfoTtb2W : public curInfoCommon {
public:
    curInfoTtb2W(relationTtb2W* rel, const std::string& relName, const std::vector<const tie::predicate*>& predicates,
                 const std::vector<tie::reference>& outNames, const std::vector<tie::reference>& inNames);
    ~curInfoTtb2W() override;

    // 534442
    std::uint32_t rtti() const override;
};

} // namespace tie_engine
