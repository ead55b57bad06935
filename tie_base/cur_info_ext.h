#pragma once

// One relation of a plan over several relations, as the planner hands it to an executor: the
// chosen cursor description, and the join conditions that are tested at this relation against
// the current rows of the relations before it. The planner keeps both; an executor copies the
// conditions it needs.

#include "tie_base/node_predicate.h"

#include <vector>

namespace tie_engine {

class curInfo;

struct curInfoExt {
    const curInfo* info = nullptr;
    std::vector<const tie::predicate*> preds;
};

} // namespace tie_engine
