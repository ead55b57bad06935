#include "tie_base/rewrite.h"

namespace tie_engine {

namespace {

// Whether a pass of the rule would replace anything: a match at a node, or else below it.
bool matchesAnywhere(const tie::node& tree, const tie::node& pattern, std::vector<tie::argPair>& bindings)
{
    bindings.clear();
    if (tree.match(pattern, bindings))
        return true;
    for (const tie::node* child : tree.children()) {
        if (matchesAnywhere(*child, pattern, bindings))
            return true;
    }
    return false;
}

} // namespace

rewrite::rewrite() = default;
rewrite::rewrite(const rewrite& other) = default;
rewrite& rewrite::operator=(const rewrite& other) = default;
rewrite::~rewrite() = default;

void rewrite::addRule(const tie::node& pattern, const tie::node& skeleton) { m_rules.emplace_back(pattern, skeleton); }

std::unique_ptr<tie::node> rewrite::apply(const tie::node& tree) const
{
    std::unique_ptr<tie::node> work = tie::node::copyNode(tree);
    // A pass rebuilds the whole tree, and the rebuilt inner nodes keep only their children. Once
    // the tree is such a rebuild, a pass of a rule that matches nowhere would give it back as it
    // is: that pass is skipped, and most passes cost a walk instead of a copy of the tree.
    bool rebuilt = false;
    std::vector<tie::argPair> bindings;
    bool changed = true;
    while (changed) {
        changed = false;
        for (const rule& each : m_rules) {
            if (each.pattern() == nullptr || each.skeleton() == nullptr)
                continue;
            if (rebuilt && !matchesAnywhere(*work, *each.pattern(), bindings))
                continue;
            bool replaced = false;
            work = applyRule(*work, replaced, *each.pattern(), *each.skeleton());
            // A filled-in skeleton is a copy with all its state, not yet a rebuild.
            rebuilt = !replaced;
            changed = changed || replaced;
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
