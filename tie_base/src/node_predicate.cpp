/*
 * Provides the base of the predicate nodes, the two constants true and false, and the folding step
 * that turns a predicate into one of them. The constants are terminal and can be evaluated,
 * whereas the plain predicate throws from eval. foldPredicate relies on this: it asks canEvaluate
 * before it calls eval.
 */
#include "tie_base/node_predicate.h"

#include "tie_base/tie_error.h"

namespace tie {

namespace {

constexpr char kUnit[] = "..\\..\\tie_base\\src\\node_predicate";

// The types a plain predicate counts as. Derived classes add their own tag and then ask
// predicate::isSuperNode, so a tag added here holds for them too.
bool isPredicateType(_nodeType type) { return type == _node || type == _wildcard || type == _predicate; }

} // namespace

predicate::predicate() = default;
predicate::predicate(std::uint32_t id) : node(id) {}
predicate::predicate(const predicate& other) = default;

predicate& predicate::operator=(const predicate& other)
{
    // No member of predicate itself is assigned here; what is copied is up to node.
    node::operator=(other);
    return *this;
}

predicate::~predicate() = default;

_nodeType predicate::type() const { return _predicate; }

std::wstring predicate::toText() const { return L"predicate"; }

bool predicate::isSuperNode(_nodeType type) const { return isPredicateType(type); }

bool predicate::eval() const
{
    // Derived predicates that report canEvaluate as true must override eval, or folding them ends
    // in this exception.
    TIE_THROW(kUnit, tieError("predicate::eval cannot evaluate directly predicate superclass"));
}

trueNode::trueNode() = default;
trueNode::trueNode(std::uint32_t id) : predicate(id) {}
trueNode::trueNode(const trueNode& other) = default;

trueNode& trueNode::operator=(const trueNode& other)
{
    predicate::operator=(other);
    return *this;
}

trueNode::~trueNode() = default;

_nodeType trueNode::type() const { return _true; }
bool trueNode::canEvaluate() const { return true; }
std::wstring trueNode::toText() const { return L"true"; }
bool trueNode::isSuperNode(_nodeType type) const { return type == _true || predicate::isSuperNode(type); }
// Being terminal makes node::createNode copy the prototype's contents into the new node.
bool trueNode::isTerminal() const { return true; }
bool trueNode::eval() const { return true; }

falseNode::falseNode() = default;
falseNode::falseNode(std::uint32_t id) : predicate(id) {}
falseNode::falseNode(const falseNode& other) = default;

falseNode& falseNode::operator=(const falseNode& other)
{
    predicate::operator=(other);
    return *this;
}

falseNode::~falseNode() = default;

_nodeType falseNode::type() const { return _false; }
bool falseNode::canEvaluate() const { return true; }
std::wstring falseNode::toText() const { return L"false"; }
bool falseNode::isSuperNode(_nodeType type) const { return type == _false || predicate::isSuperNode(type); }
bool falseNode::isTerminal() const { return true; }
bool falseNode::eval() const { return false; }

bool foldPredicate(std::unique_ptr<predicate>& p, const base* db)
{
    // The pointer must not be null. Children are folded first, which can make the predicate as a
    // whole ready for evaluation.
    bool changed = p->simplify(db);
    // A predicate that is already true or false is left alone, so repeated folding settles and
    // reports no change. For a negated trueNode, eval gives false and a falseNode takes its place,
    // without the old id.
    if (p->type() != _true && p->type() != _false && p->canEvaluate()) {
        if (p->eval())
            p = std::make_unique<trueNode>();
        else
            p = std::make_unique<falseNode>();
        changed = true;
    }
    return changed;
}

} // namespace tie
