#pragma once

// How the indexes of packed tables recognise the predicate terms they serve: a comparison whose
// first column operand reads the indexed column and that has a constant operand. Only the first
// two operands count; the first column operand and the first constant are the ones taken.

#include "tie_base/atom.h"
#include "tie_base/node.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tie_engine::detail {

struct ServedTerm {
    std::size_t at = 0; // its place in the list
    const tie::node* term = nullptr;
    // The constant operand's value: the node's own, or a copy in held when the node keeps none
    // ready. Valid while the term lives and this object is not copied.
    const tie::atom* constant = nullptr;
    tie::atom held;
};

// The first term of nodes that kind accepts and that compares column with a constant; false when
// there is none.
bool findServedTerm(const std::vector<const tie::node*>& nodes, const std::string& column,
                    bool (*kind)(const tie::node&), ServedTerm& found);

// The integer equality "column == constant" that the hashed and unique indexes serve.
bool isIntegerEquality(const tie::node& term);

} // namespace tie_engine::detail
