#include "tie_base/node.h"

#include "tie_base/tie_error.h"

#include <array>

namespace tie {

namespace {

constexpr char kUnit[] = "..\\..\\tie_base\\src\\node";

// One speed per node type. Constant-initialised, so it is valid before any code runs and needs
// no guard against concurrent first use.
std::array<std::int32_t, kNodeTypeCount> g_nodeSpeeds{};

std::size_t speedIndex(_nodeType type, const char* operation)
{
    const int index = static_cast<int>(type);
    if (index < 0 || index >= kNodeTypeCount)
        TIE_THROW(kUnit, tieError("node::%s node type %d is out of range", operation, index));
    return static_cast<std::size_t>(index);
}

} // namespace

node::node() : m_id(0) {}
node::node(std::uint32_t id) : m_id(id) {}
node::node(const node& other) : m_id(other.m_id) {}

node& node::operator=(const node& other)
{
    node::copy(&other);
    return *this;
}

node::~node() = default;

_nodeType node::type() const
{
    return _node;
}

bool node::match(const node& pattern, std::vector<argPair>& bindings) const
{
    if (!isSuperNode(pattern.type()))
        return false;
    if (pattern.id() != 0) {
        bindings.push_back({pattern.id(), this});
        return true;
    }
    return matchOperands(pattern, bindings);
}

bool node::matchOperands(const node&, std::vector<argPair>&) const
{
    return true;
}

std::vector<const node*> node::children() const
{
    return {};
}

void node::replaceChildren(const std::vector<argPair>&) {}

void node::addChild(node*)
{
    TIE_THROW(kUnit, tieError("node::addChild cannot call virtual node::addChild directly"));
}

void node::copy(const node* source)
{
    if (source == nullptr)
        TIE_THROW(kUnit, tieError("node::copy -- the source is not of the '_node' type"));
    m_id = source->m_id;
}

bool node::simplify(const base*)
{
    return false;
}

void node::getReferences(std::set<reference>&) const {}

void node::getReference(const reference&, std::vector<argNode*>&) {}

reference node::getOppositeRef(const reference&) const
{
    return reference();
}

bool node::setReference(const reference&, const atom&)
{
    return false;
}

bool node::canEvaluate() const
{
    return false;
}

std::wstring node::toText() const
{
    return L"node";
}

std::int32_t node::totalSpeed() const
{
    return nodeSpeed(type());
}

bool node::isSuperNode(_nodeType type) const
{
    return type == _node;
}

bool node::isTerminal() const
{
    return false;
}

std::uint32_t node::id() const
{
    return m_id;
}

void node::setId(std::uint32_t id)
{
    m_id = id;
}

std::int32_t node::nodeSpeed(_nodeType type)
{
    return g_nodeSpeeds[speedIndex(type, "nodeSpeed")];
}

void node::setNodeSpeed(_nodeType type, long speed)
{
    g_nodeSpeeds[speedIndex(type, "setNodeSpeed")] = static_cast<std::int32_t>(speed);
}

void node::resetNodeSpeeds()
{
    g_nodeSpeeds.fill(0);
}

const argPair* findBinding(const std::vector<argPair>& bindings, std::uint32_t id)
{
    for (const argPair& pair : bindings) {
        if (pair.id == id)
            return &pair;
    }
    return nullptr;
}

void throwWrongFamily(const node& proto)
{
    TIE_THROW(kUnit, tieError("node::copyNode the copy of '%ls' is not of the expected kind", proto.toText().c_str()));
}

} // namespace tie
