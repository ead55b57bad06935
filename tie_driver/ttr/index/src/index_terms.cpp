#include "tie_driver/ttr/index/src/index_terms.h"

#include "tie_base/node_argument.h"
#include "tie_base/node_value.h"
#include "tie_base/reference.h"

#include <algorithm>

namespace tie_engine::detail {

bool findServedTerm(const std::vector<const tie::node*>& nodes, const std::string& column,
                    const std::function<bool(const tie::node&)>& kind, ServedTerm& found)
{
    // A reference without relation matches the column in whatever relation the query names it.
    const tie::reference wanted(std::string(), column);
    for (std::size_t at = 0; at < nodes.size(); ++at) {
        const tie::node* term = nodes[at];
        if (term == nullptr || !kind(*term))
            continue;
        const std::vector<const tie::node*> operands = term->children();
        const std::size_t count = std::min<std::size_t>(operands.size(), 2);
        const tie::node* argument = nullptr;
        const tie::node* constant = nullptr;
        for (std::size_t i = 0; i < count; ++i) {
            if (operands[i] == nullptr)
                continue;
            if (argument == nullptr && operands[i]->type() == tie::_arg)
                argument = operands[i];
            if (constant == nullptr && operands[i]->type() == tie::_const)
                constant = operands[i];
        }
        if (argument == nullptr || constant == nullptr ||
            !(static_cast<const tie::argNode*>(argument)->ref() == wanted))
            continue;
        found.at = at;
        found.term = term;
        found.constant = static_cast<const tie::valueNode*>(constant)->eval();
        return true;
    }
    return false;
}

bool isIntegerEquality(const tie::node& term)
{
    return term.isSuperNode(tie::_equalInt);
}

} // namespace tie_engine::detail
