#pragma once

// One rewrite rule: a pattern tree and its replacement ("skeleton"), both owned. Placeholders
// (nodes with a non-zero id) in the pattern bind subtrees; in the skeleton they are replaced by
// copies of what was bound to the same id.

#include "common/rovenna_export.h"
#include "tie_base/node.h"

#include <memory>

namespace tie_engine {

class ROVENNA_EXPORT rule {
public:
    // Both trees absent.
    rule();
    // Deep copies of both trees.
    rule(const tie::node& pattern, const tie::node& skeleton);
    rule(const rule& other);
    rule& operator=(const rule& other);
    virtual ~rule();

    const tie::node* pattern() const;
    const tie::node* skeleton() const;

protected:
    void free();

private:
    std::unique_ptr<tie::node> m_pPattern;
    std::unique_ptr<tie::node> m_pSkeleton;
};

} // namespace tie_engine
