#pragma once

// The condition a cursor tests its records against: copies of its description's predicates and of
// a walk's extra ones, simplified (bound arguments folded into constants, collations attached).
//
// A walk restarted on the same predicates keeps the copy it prepared and only hands the constants
// the values now bound into the arguments they were folded from: an inner relation of a join,
// restarted for every outer row, copies and allocates no node. "The same" means the same
// description and the same extra predicate objects, changed since only in the values bound into
// their arguments; the copy is made anew when they are other objects, when an argument was bound
// or unbound since (simplify would fold differently), or when the prepared shape depends on a
// value (a term folded whole into true or false, a collation key made from a constant).

#include "tie_base/node_argument.h"
#include "tie_base/node_bool.h"
#include "tie_base/node_value.h"

#include <memory>
#include <utility>
#include <vector>

namespace tie {
class base;
}

namespace tie_engine::detail {

class PreparedCondition {
public:
    // Makes the condition ready for a walk. True when the copy was made anew: the argument nodes
    // the cursor linked to the last copy are gone. False when the last copy only took new values.
    bool prepare(const tie::andNode& pushed, const std::vector<const tie::predicate*>& extra, const tie::base* db);
    // The condition of the last prepare.
    tie::andNode& cond() const { return *m_pCond; }

private:
    struct Folded {
        const tie::argNode* source;
        tie::constNode* constant; // in m_pCond, made from source's value
    };

    // Walks source and its simplified copy alike, recording every argument of source and pairing
    // each bound one with its constant in the copy; false when the copy's shape could depend on a
    // value.
    bool pair(const tie::node& source, const tie::node& prepared, bool underCollation);

    std::unique_ptr<tie::andNode> m_pCond;
    const tie::andNode* m_pPushed = nullptr;
    std::vector<const tie::predicate*> m_extra;
    // Every argument of the sources and whether it was bound when the copy was made.
    std::vector<std::pair<const tie::argNode*, bool>> m_args;
    std::vector<Folded> m_folded;
    bool m_refreshable = false;
};

} // namespace tie_engine::detail
