/*
 * Keeps a simplified copy of a joined condition and reuses it while nothing but the values of its
 * bound arguments changes. On a rebuild, pair walks the sources and the copy in step and notes
 * which argument became which constant; later calls of prepare write fresh values straight into
 * those constants. A copy that could not be paired is rebuilt on the next call. The answer of
 * prepare is true after a rebuild and false after a refresh.
 */
#include "tie_driver/prepared_condition.h"

#include "tie_base/node_collation.h"
#include "tie_driver/src/cursor_binding.h"

#include <algorithm>

namespace tie_engine::detail {

bool PreparedCondition::prepare(const tie::andNode& pushed, const std::vector<const tie::predicate*>& extra,
                                const tie::base* db)
{
    // The pushed condition is compared by address. An argument that was unbound still stands in
    // the copy as an argument, so a change of its bound state needs a rebuild.
    if (m_pCond && m_refreshable && m_pPushed == &pushed && m_extra == extra &&
        std::all_of(m_args.begin(), m_args.end(),
                    [](const auto& arg) { return arg.first->canEvaluate() == arg.second; })) {
        // Arguments listed here were bound when paired, and the test above found them still bound,
        // so evaluated() has a value to give.
        for (const Folded& folded : m_folded)
            folded.constant->setValue(*folded.source->evaluated());
        return false;
    }
    m_pCond = joinConditions(pushed, extra);
    m_pCond->simplify(db);
    m_pPushed = &pushed;
    m_extra = extra;
    m_args.clear();
    m_folded.clear();

    // The copy's terms stand in the order of their sources: the description's, then the extra ones.
    std::vector<const tie::node*> sources;
    for (const auto& predicate : pushed.subPredicates())
        sources.push_back(predicate.get());
    for (const tie::predicate* predicate : extra) {
        if (predicate != nullptr)
            sources.push_back(predicate);
    }
    const std::vector<const tie::node*> terms = m_pCond->children();
    // Without any source the copy is a lone true term.
    m_refreshable = sources.empty() || sources.size() == terms.size();
    // The first mismatch ends the pairing. The lists may then be incomplete, which does no harm
    // because the cleared flag prevents their use.
    for (std::size_t i = 0; m_refreshable && i < sources.size(); ++i)
        m_refreshable = pair(*sources[i], *terms[i], false);
    return true;
}

bool PreparedCondition::pair(const tie::node& source, const tie::node& prepared, bool underCollation)
{
    if (source.type() == tie::_arg) {
        const auto& arg = static_cast<const tie::argNode&>(source);
        const bool bound = arg.canEvaluate();
        m_args.emplace_back(&arg, bound);
        if (!bound)
            return prepared.type() == tie::_arg;
        // A bound argument below a collation is refused even if it became a constant, which leads
        // to a rebuild instead of a refresh.
        if (prepared.type() != tie::_const || underCollation)
            return false;
        // The copy is this object's own: its constants are changed only here.
        m_folded.push_back({&arg, const_cast<tie::constNode*>(static_cast<const tie::constNode*>(&prepared))});
        return true;
    }
    // Simplifying may have replaced a subtree; a different type or number of children means that
    // positions no longer correspond.
    if (source.type() != prepared.type())
        return false;
    const std::vector<const tie::node*> from = source.children();
    const std::vector<const tie::node*> to = prepared.children();
    if (from.size() != to.size())
        return false;
    // Its subclasses do not all answer isSuperNode(_collation).
    const bool collation = underCollation || dynamic_cast<const tie::CollationNode*>(&prepared) != nullptr;
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (!pair(*from[i], *to[i], collation))
            return false;
    }
    return true;
}

} // namespace tie_engine::detail
