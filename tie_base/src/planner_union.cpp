#include "tie_base/planner.h"

#include "tie_base/cursor_able.h"
#include "tie_base/node_argument.h"
#include "tie_base/node_value.h"
#include "tie_base/proj_item.h"
#include "tie_base/relation.h"
#include "tie_base/src/planner_shared.h"
#include "tie_base/tie_error.h"

#include <algorithm>
#include <optional>

namespace tie_engine {

namespace {

constexpr const char* kUnit = detail::kPlannerUnit;

// The pseudo relation that names the union as a whole, and the one that names, in each branch,
// that branch's relation.
const std::string kUnionPin = "#uvcs";
const std::string kUnionBranch = "#union";

// The arguments below root that name exactly relation.attribute; getReference alone would also
// answer arguments without relation (parameters) of that attribute.
std::vector<tie::argNode*> argumentsNaming(tie::node& root, const std::string& relation, const std::string& attribute)
{
    std::vector<tie::argNode*> found;
    root.getReference(tie::reference(relation, attribute), found);
    std::erase_if(found, [&](const tie::argNode* arg) { return arg->ref().relation() != relation; });
    return found;
}

// The value the argument is compared with: the other operand of the first node, in a depth-first
// walk from root, whose two operands include the argument; none when there is no such node.
std::optional<tie::atom> comparedWith(const tie::node& root, const tie::argNode* arg)
{
    std::vector<const tie::node*> stack{&root};
    while (!stack.empty()) {
        const tie::node* current = stack.back();
        stack.pop_back();
        const std::vector<const tie::node*> operands = current->children();
        if (operands.size() == 2 && (operands[0] == arg || operands[1] == arg)) {
            const auto* other = dynamic_cast<const tie::valueNode*>(operands[0] == arg ? operands[1] : operands[0]);
            if (other == nullptr)
                return std::nullopt;
            return other->eval();
        }
        stack.insert(stack.end(), operands.begin(), operands.end());
    }
    return std::nullopt;
}

// Binds the first argument naming the pin column to the value it is compared with, so that the
// comparison folds to a constant; the value, or none.
std::optional<tie::atom> resolvePin(tie::predicate& root, const std::string& column)
{
    const std::vector<tie::argNode*> pins = argumentsNaming(root, kUnionPin, column);
    if (pins.empty())
        return std::nullopt;
    std::optional<tie::atom> value = comparedWith(root, pins.front());
    if (value)
        pins.front()->setReference(*value);
    return value;
}

} // namespace

int planner::findBranch(tie::predicate& root, const std::vector<tie::relItem>& relations)
{
    int branch = -1;
    if (const std::optional<tie::atom> name = resolvePin(root, "name")) {
        const std::string wanted = name->getString();
        const auto found = std::find_if(relations.begin(), relations.end(),
                                        [&](const tie::relItem& item) { return item.name() == wanted; });
        // A name of no relation gives the number of relations: a branch that is not there.
        branch = static_cast<int>(found - relations.begin());
    }
    if (const std::optional<tie::atom> id = resolvePin(root, "id"))
        branch = id->getInt();
    // A negative id pins nothing: every branch is read.
    return branch < 0 ? -1 : branch;
}

void planner::unionDeal(std::vector<_prel>& rels, const std::vector<tie::projItem>& outputs,
                        const std::vector<tie::relItem>& relations)
{
    std::vector<std::string> columns;
    for (const tie::projItem& output : outputs) {
        if (std::find(columns.begin(), columns.end(), output.atname()) == columns.end())
            columns.push_back(output.atname());
    }
    m_branchPredicates.clear();
    for (std::size_t i = 0; i < relations.size(); ++i)
        m_branchPredicates.push_back(tie::node::copyNode(*m_pWorkPredicate));

    std::vector<tie::argNode*> found;
    for (std::size_t i = 0; i < rels.size() && i < m_branchPredicates.size(); ++i) {
        _prel& entry = rels[i];
        auto& copy = static_cast<tie::boolNode&>(*m_branchPredicates[i]);
        entry.unionRefs.assign(columns.size(), tie::reference());
        for (const tie::projItem& output : outputs) {
            if (output.ref().relation() != entry.name())
                continue;
            const auto column = std::find(columns.begin(), columns.end(), output.atname()) - columns.begin();
            entry.unionRefs[static_cast<std::size_t>(column)] = output.ref();
            // The union column's name, with any relation or none, is this branch's column.
            found.clear();
            copy.getReference(tie::reference(output.atname()), found);
            for (tie::argNode* arg : found)
                *arg = tie::argNode(output.ref());
            entry.conditions.clear();
            for (const auto& conjunct : copy.subPredicates())
                entry.conditions.push_back(conjunct.get());
        }
        for (const tie::attrInfo& attribute : entry.rel->attributes()) {
            for (tie::predicate* condition : entry.conditions) {
                for (tie::argNode* arg : argumentsNaming(*condition, kUnionBranch, attribute.name()))
                    *arg = tie::argNode(entry.name(), attribute.name());
            }
        }
    }
}

void planner::createExecReadUnion(const tie::scheme&, tie::base*, std::vector<_prel>& rels)
{
    releaseDescriptions();
    std::vector<const curInfo*> branches;
    std::int32_t factor = 1;
    for (const _prel& entry : rels) {
        // The message names the join builder: callers know union failures by that text.
        const curInfo* chosen = detail::cheapest(
            askEntry("createExecReadCross", entry, {true, false, false, false}, entry.unionRefs, {}),
            detail::readScore, factor);
        factor = chosen->records;
        branches.push_back(chosen);
    }
    m_kind = kReadUnion;
    m_unionCursors = std::move(branches);
    m_pSingle = nullptr;
}

void planner::createExecReadUnionSingle(const tie::scheme&, tie::base*, std::vector<_prel>& rels, unsigned branch)
{
    if (branch >= rels.size()) {
        TIE_THROW(kUnit, tie::tieError("planner::createExecReadUnionSingle cannot find union branch %u among %u "
                                       "relations",
                                       branch, static_cast<unsigned>(rels.size())));
    }
    const _prel& entry = rels[branch];
    releaseDescriptions();
    const std::vector<curInfo*> offered =
        askEntry("createExecReadUnionSingle", entry, {true, false, false, false}, entry.unionRefs, {});
    m_kind = kReadSingle;
    m_pSingle = detail::cheapest(offered, detail::readScore, 1);
}

} // namespace tie_engine
