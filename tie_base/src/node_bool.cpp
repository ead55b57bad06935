#include "tie_base/node_bool.h"

#include "tie_base/tie_error.h"

#include <algorithm>

namespace tie {

namespace {

constexpr char kUnit[] = "..\\..\\tie_base\\src\\node_bool";

using predicateList = std::vector<std::unique_ptr<predicate>>;

predicateList deepCopy(const predicateList& source)
{
    predicateList copies;
    copies.reserve(source.size());
    for (const auto& sub : source)
        copies.push_back(copyNodeAs<predicate>(*sub));
    return copies;
}

} // namespace

boolNode::boolNode() = default;
boolNode::boolNode(std::uint32_t id) : predicate(id) {}
boolNode::boolNode(const boolNode& other) : predicate(other), m_subPredicates(deepCopy(other.m_subPredicates)) {}

boolNode& boolNode::operator=(const boolNode& other)
{
    boolNode::copy(&other);
    return *this;
}

boolNode::~boolNode() = default;

const std::vector<std::unique_ptr<predicate>>& boolNode::subPredicates() const { return m_subPredicates; }

_nodeType boolNode::type() const { return _bool; }

std::vector<const node*> boolNode::children() const
{
    std::vector<const node*> list;
    list.reserve(m_subPredicates.size());
    for (const auto& sub : m_subPredicates)
        list.push_back(sub.get());
    return list;
}

void boolNode::replaceChildren(const std::vector<argPair>& bindings)
{
    const std::size_t original = m_subPredicates.size();
    std::vector<bool> marked(original, false);
    for (std::size_t i = 0; i < original; ++i)
        marked[i] = findBinding(bindings, m_subPredicates[i]->id()) != nullptr;

    predicateList result;
    for (std::size_t i = 0; i < original; ++i) {
        if (!marked[i])
            result.push_back(std::move(m_subPredicates[i]));
    }
    for (const argPair& pair : bindings) {
        for (std::size_t i = 0; i < original; ++i) {
            if (marked[i] && m_subPredicates[i]->id() == pair.id)
                result.push_back(copyNodeAs<predicate>(*pair.node));
        }
    }
    m_subPredicates = std::move(result);
    for (const auto& sub : m_subPredicates)
        sub->replaceChildren(bindings);
}

void boolNode::addChild(node* child)
{
    auto* sub = dynamic_cast<predicate*>(child);
    if (sub == nullptr)
        TIE_THROW(kUnit, tieError("boolNode::addChild -- the child is not a predicate"));
    m_subPredicates.emplace_back(sub);
}

void boolNode::copy(const node* source)
{
    const auto* other = dynamic_cast<const boolNode*>(source);
    if (other == nullptr)
        TIE_THROW(kUnit, tieError("boolNode::copy -- the source is not of the '_bool' type"));
    // Copy first: the source may be this node or lie below it.
    predicateList copies = deepCopy(other->m_subPredicates);
    setId(other->id());
    m_subPredicates = std::move(copies);
}

bool boolNode::simplify(const base* db)
{
    bool changed = false;
    for (auto& sub : m_subPredicates)
        changed = foldPredicate(sub, db) || changed;
    return changed;
}

void boolNode::getReferences(std::set<reference>& refs) const
{
    for (const auto& sub : m_subPredicates)
        sub->getReferences(refs);
}

void boolNode::getReference(const reference& ref, std::vector<argNode*>& out)
{
    for (const auto& sub : m_subPredicates)
        sub->getReference(ref, out);
}

reference boolNode::getOppositeRef(const reference& ref) const
{
    for (const auto& sub : m_subPredicates) {
        reference opposite = sub->getOppositeRef(ref);
        if (opposite.isRelation())
            return opposite;
    }
    return reference();
}

bool boolNode::setReference(const reference& ref, const atom& value)
{
    bool taken = false;
    for (const auto& sub : m_subPredicates)
        taken = sub->setReference(ref, value) || taken;
    return taken;
}

bool boolNode::canEvaluate() const
{
    return !m_subPredicates.empty() &&
           std::all_of(m_subPredicates.begin(), m_subPredicates.end(), [](const auto& sub) { return sub->canEvaluate(); });
}

std::wstring boolNode::toText() const
{
    if (m_subPredicates.empty())
        return L"(" + toTextConst() + L")";
    std::wstring text = L"(";
    for (std::size_t i = 0; i < m_subPredicates.size(); ++i) {
        if (i > 0)
            text += L" " + toTextConst() + L" ";
        text += m_subPredicates[i]->toText();
    }
    return text + L")";
}

std::int32_t boolNode::totalSpeed() const
{
    std::int64_t speed = nodeSpeed(type());
    for (const auto& sub : m_subPredicates)
        speed += nodeSpeed(sub->type());
    return static_cast<std::int32_t>(speed);
}

bool boolNode::isSuperNode(_nodeType type) const { return type == _bool || predicate::isSuperNode(type); }

bool boolNode::eval() const
{
    TIE_THROW(kUnit, tieError("boolNode::eval cannot evaluate directly boolNode superclass"));
}

std::wstring boolNode::toTextConst() const { return L"bool"; }

bool boolNode::matchOperands(const node& pattern, std::vector<argPair>& bindings) const
{
    std::vector<const node*> wanted = pattern.children();
    if (!wanted.empty() && wanted.back()->type() == _wildcard && m_subPredicates.size() > wanted.size()) {
        const node* trailing = wanted.back();
        wanted.resize(m_subPredicates.size(), trailing);
    }
    if (wanted.size() != m_subPredicates.size())
        return false;

    std::vector<const predicate*> remaining;
    for (const auto& sub : m_subPredicates)
        remaining.push_back(sub.get());
    for (const node* want : wanted) {
        auto partner = remaining.end();
        for (auto it = remaining.begin(); it != remaining.end(); ++it) {
            const std::size_t mark = bindings.size();
            if ((*it)->match(*want, bindings)) {
                partner = it;
                break;
            }
            bindings.resize(mark);
        }
        if (partner == remaining.end())
            return false;
        remaining.erase(partner);
    }
    return true;
}

void boolNode::freeChildren() { m_subPredicates.clear(); }

void boolNode::setPair(const predicate& first, const predicate& second)
{
    predicateList pair;
    pair.push_back(copyNodeAs<predicate>(first));
    pair.push_back(copyNodeAs<predicate>(second));
    m_subPredicates = std::move(pair);
}

andNode::andNode() = default;
andNode::andNode(std::uint32_t id) : boolNode(id) {}
andNode::andNode(const predicate& only) { m_subPredicates.push_back(copyNodeAs<predicate>(only)); }
andNode::andNode(const predicate& first, const predicate& second) { setPair(first, second); }
andNode::andNode(const andNode& other) = default;

andNode& andNode::operator=(const andNode& other)
{
    andNode::copy(&other);
    return *this;
}

andNode::~andNode() = default;

void andNode::setChildren(const predicate& first, const predicate& second) { setPair(first, second); }

_nodeType andNode::type() const { return _and; }

void andNode::copy(const node* source)
{
    if (source == nullptr || source->type() != _and)
        TIE_THROW(kUnit, tieError("andNode::copy -- the source is not of the '_and' type"));
    boolNode::copy(source);
}

bool andNode::isSuperNode(_nodeType type) const { return type == _and || boolNode::isSuperNode(type); }

bool andNode::eval() const
{
    if (m_subPredicates.empty())
        TIE_THROW(kUnit, tieError("andNode::eval cannot evaluate with empty arguments"));
    return std::all_of(m_subPredicates.begin(), m_subPredicates.end(), [](const auto& sub) { return sub->eval(); });
}

std::wstring andNode::toTextConst() const { return L"and"; }

orNode::orNode() = default;
orNode::orNode(std::uint32_t id) : boolNode(id) {}
orNode::orNode(const predicate& only) { m_subPredicates.push_back(copyNodeAs<predicate>(only)); }
orNode::orNode(const predicate& first, const predicate& second) { setPair(first, second); }
orNode::orNode(const orNode& other) = default;

orNode& orNode::operator=(const orNode& other)
{
    orNode::copy(&other);
    return *this;
}

orNode::~orNode() = default;

void orNode::setChildren(const predicate& first, const predicate& second) { setPair(first, second); }

_nodeType orNode::type() const { return _or; }

bool orNode::isSuperNode(_nodeType type) const { return type == _or || boolNode::isSuperNode(type); }

bool orNode::eval() const
{
    if (m_subPredicates.empty())
        TIE_THROW(kUnit, tieError("orNode::eval cannot evaluate with empty arguments"));
    return std::any_of(m_subPredicates.begin(), m_subPredicates.end(), [](const auto& sub) { return sub->eval(); });
}

std::wstring orNode::toTextConst() const { return L"or"; }

} // namespace tie
