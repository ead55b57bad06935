#pragma once

// The rules that normalise a predicate before planning: true operands leave conjunctions and
// false operands leave disjunctions, one-child groups dissolve, nested conjunctions and
// disjunctions flatten, and conjunction distributes over disjunction. The database object builds
// its rule set with them.

#include "common/rovenna_export.h"
#include "tie_base/rewrite.h"

namespace tie_engine {

// Appends the nine normalising rules, in their order of application.
ROVENNA_EXPORT void addPredicateRules(rewrite& rules);

} // namespace tie_engine
