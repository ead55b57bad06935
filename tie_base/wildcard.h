#pragma once

// The placeholder of rewrite-rule patterns that may stand for several sub-predicates: as the
// last child of an and- or or-pattern it takes every further sub-predicate, each bound to its id
// (see boolNode). Elsewhere it matches one predicate like a plain placeholder. It occurs only in
// rule patterns and cannot be evaluated.

#include "common/rovenna_export.h"
#include "tie_base/node_predicate.h"

namespace tie_engine {

class ROVENNA_EXPORT wildcard : public tie::predicate {
public:
    wildcard();
    explicit wildcard(std::uint32_t id);
    wildcard(const wildcard& other);
    wildcard& operator=(const wildcard& other);
    ~wildcard() override;

    tie::_nodeType type() const override;
    std::wstring toText() const override;
};

} // namespace tie_engine
