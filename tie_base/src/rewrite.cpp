#include "tie_base/rewrite.h"

namespace tie_engine {

rewrite::rewrite() = default;
rewrite::rewrite(const rewrite& other) = default;
rewrite& rewrite::operator=(const rewrite& other) = default;
rewrite::~rewrite() = default;

void rewrite::addRule(const tie::node& pattern, const tie::node& skeleton) { m_rules.emplace_back(pattern, skeleton); }

std::unique_ptr<tie::node> rewrite::apply(const tie::node& tree) const
{
    std::unique_ptr<tie::node> work = tie::node::copyNode(tree);
    bool changed = true;
    while (changed) {
        changed = false;
        for (const rule& each : m_rules) {
            if (each.pattern() != nullptr && each.skeleton() != nullptr)
                work = applyRule(*work, changed, *each.pattern(), *each.skeleton());
        }
    }
    return work;
}

std::unique_ptr<tie::node> rewrite::applyRule(const tie::node& tree, bool& changed, const tie::node& pattern,
                                              const tie::node& skeleton)
{
    std::vector<tie::argPair> bindings;
    if (tree.match(pattern, bindings)) {
        std::unique_ptr<tie::node> replaced = tie::node::copyNode(skeleton);
        replaced->replaceChildren(bindings);
        changed = true;
        return replaced;
    }
    std::unique_ptr<tie::node> rebuilt = tie::node::createNode(tree);
    for (const tie::node* child : tree.children()) {
        std::unique_ptr<tie::node> part = applyRule(*child, changed, pattern, skeleton);
        rebuilt->addChild(part.get());
        part.release();
    }
    return rebuilt;
}

void rewrite::free() { m_rules.clear(); }

} // namespace tie_engine
