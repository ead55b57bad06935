#pragma once

// What the cursors of every driver do alike: binding the atoms an executor gives them, and
// joining their description's predicates with the extra ones of firstRecord.
//
// An executor gives one pointer per reference of the description, in the description's order;
// the pointers of the cursor's own relation are paired with their columns, the others (columns of
// other relations in a join) are skipped.

#include "tie_base/atom.h"
#include "tie_base/node_argument.h"
#include "tie_base/node_bool.h"
#include "tie_base/reference.h"
#include "tie_base/tie_error.h"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tie_engine::detail {

// column gives the column number of a name (and fails for a name the relation lacks). operation
// names the binding call in the message ("cursorMem1::bindOutput"); unit is the raising unit.
template <class Atom, class ColumnOf>
std::vector<std::pair<Atom*, std::size_t>> linkColumns(const char* unit, const char* operation,
                                                       const std::vector<tie::reference>& names,
                                                       const std::vector<Atom*>& pointers,
                                                       const std::string& relName, ColumnOf column)
{
    if (pointers.size() != names.size()) {
        TIE_THROW(unit, tie::tieError("%s %u values given for %u columns", operation,
                                      static_cast<unsigned>(pointers.size()), static_cast<unsigned>(names.size())));
    }
    std::vector<std::pair<Atom*, std::size_t>> links;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].relation() == relName)
            links.emplace_back(pointers[i], column(names[i].attribute()));
    }
    return links;
}

// The arguments below cond that read relName.column. An argument without relation names a query
// parameter, never a column: a parameter left without a value stays unbound instead of becoming
// the column of the same name.
inline void columnReaders(tie::node& cond, const std::string& relName, const std::string& column,
                          std::vector<tie::argNode*>& out)
{
    out.clear();
    cond.getReference(tie::reference(relName, column), out);
    std::erase_if(out, [&relName](const tie::argNode* arg) { return arg->ref().relation() != relName; });
}

// A new conjunction of copies of the description's predicates and then of the extra ones (null
// entries skipped); a true node when there are none at all.
inline std::unique_ptr<tie::andNode> joinConditions(const tie::andNode& pushed,
                                                    const std::vector<const tie::predicate*>& extra)
{
    if (extra.empty() && !pushed.subPredicates().empty())
        return std::make_unique<tie::andNode>(pushed);
    auto joined = std::make_unique<tie::andNode>();
    if (extra.empty() && pushed.subPredicates().empty())
        joined->addChild(std::make_unique<tie::trueNode>().release());
    for (const auto& predicate : pushed.subPredicates())
        joined->addChild(tie::copyNodeAs<tie::predicate>(*predicate).release());
    for (const tie::predicate* predicate : extra) {
        if (predicate != nullptr)
            joined->addChild(tie::copyNodeAs<tie::predicate>(*predicate).release());
    }
    return joined;
}

} // namespace tie_engine::detail
