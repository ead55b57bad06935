#include "tie_driver/ttr/index/src/index_terms.h"

#include "tie_base/node_argument.h"
#include "tie_base/node_compare.h"
#include "tie_base/node_value.h"
#include "tie_base/reference.h"

#include <algorithm>

namespace tie_engine::detail {

bool findServedTerm(const std::vector<const tie::node*>& nodes, const std::string& column,
                    bool (*kind)(const tie::node&), ServedTerm& found)
{
    for (std::size_t at = 0; at < nodes.size(); ++at) {
        const tie::node* term = nodes[at];
        if (term == nullptr || !kind(*term))
            continue;
        // Every term an index serves is a comparison: its operands are read in place, as a list
        // of them would cost an allocation per term and index on every execution. Only
        // comparisons answer _compare, which costs less to ask than a dynamic cast.
        if (!term->isSuperNode(tie::_compare))
            continue;
        const auto* compare = static_cast<const tie::compareNode*>(term);
        const tie::node* argument = nullptr;
        const tie::node* constant = nullptr;
        for (const tie::node* operand : {compare->left(), compare->right()}) {
            if (operand == nullptr)
                continue;
            if (argument == nullptr && operand->type() == tie::_arg)
                argument = operand;
            if (constant == nullptr && operand->type() == tie::_const)
                constant = operand;
        }
        // A reference without relation matches the column in whatever relation the query names it.
        if (argument == nullptr || constant == nullptr ||
            static_cast<const tie::argNode*>(argument)->ref().attribute() != column)
            continue;
        found.at = at;
        found.term = term;
        const auto* value = static_cast<const tie::valueNode*>(constant);
        found.constant = value->evaluated();
        if (found.constant == nullptr) {
            found.held = value->eval();
            found.constant = &found.held;
        }
        return true;
    }
    return false;
}

bool isIntegerEquality(const tie::node& term)
{
    return term.isSuperNode(tie::_equalInt);
}

} // namespace tie_engine::detail
