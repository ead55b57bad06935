#include "tie_base/rule.h"

namespace tie_engine {

namespace {

std::unique_ptr<tie::node> copyTree(const std::unique_ptr<tie::node>& tree)
{
    return tree ? tie::node::copyNode(*tree) : nullptr;
}

} // namespace

rule::rule() = default;

rule::rule(const tie::node& pattern, const tie::node& skeleton)
    : m_pPattern(tie::node::copyNode(pattern)), m_pSkeleton(tie::node::copyNode(skeleton))
{
}

rule::rule(const rule& other) : m_pPattern(copyTree(other.m_pPattern)), m_pSkeleton(copyTree(other.m_pSkeleton)) {}

rule& rule::operator=(const rule& other)
{
    if (this != &other) {
        std::unique_ptr<tie::node> pattern = copyTree(other.m_pPattern);
        m_pSkeleton = copyTree(other.m_pSkeleton);
        m_pPattern = std::move(pattern);
    }
    return *this;
}

rule::~rule() = default;

const tie::node* rule::pattern() const { return m_pPattern.get(); }

const tie::node* rule::skeleton() const { return m_pSkeleton.get(); }

void rule::free()
{
    m_pPattern.reset();
    m_pSkeleton.reset();
}

} // namespace tie_engine
