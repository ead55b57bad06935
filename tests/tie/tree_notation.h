#pragma once

// Builds predicate trees from the short notation of worked examples:
//
//   AND(OR(a, b), TRUE, NOT(c))
//
// AND, OR and NOT are the group and negation nodes, TRUE and FALSE the constants, and any other
// word w is the leaf comparison (w == 1) between the parameter w and the constant 1.

#include "tie_base/node_predicate.h"

#include <memory>
#include <string>

namespace tie_test {

std::unique_ptr<tie::predicate> tree(const std::string& notation);

// The printed form of the tree the notation describes.
std::wstring treeText(const std::string& notation);

} // namespace tie_test
