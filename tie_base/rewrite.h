#pragma once

// An ordered set of rewrite rules, applied to a predicate tree until none changes it. One pass
// runs every rule in order over the whole tree, top-down: where a subtree matches the rule's
// pattern it is replaced by the filled-in skeleton, which is not searched again in that pass.

#include "common/rovenna_export.h"
#include "tie_base/rule.h"

#include <memory>
#include <vector>

namespace tie_engine {

class ROVENNA_EXPORT rewrite {
public:
    rewrite();
    rewrite(const rewrite& other);
    rewrite& operator=(const rewrite& other);
    virtual ~rewrite();

    // Appends a rule made of deep copies; rules apply in the order they were added.
    void addRule(const tie::node& pattern, const tie::node& skeleton);
    // A rewritten copy of tree; tree itself is not changed.
    std::unique_ptr<tie::node> apply(const tie::node& tree) const;
    // One top-down pass of one rule; changed is set when it rewrote anything.
    static std::unique_ptr<tie::node> applyRule(const tie::node& tree, bool& changed, const tie::node& pattern,
                                                const tie::node& skeleton);
    void free();

private:
    std::vector<rule> m_rules;
};

} // namespace tie_engine
