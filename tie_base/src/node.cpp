#include "tie_base/node.h"

#include "tie_base/node_argument.h"
#include "tie_base/node_bool.h"
#include "tie_base/node_cmp.h"
#include "tie_base/node_collation.h"
#include "tie_base/node_not.h"
#include "tie_base/tie_error.h"
#include "tie_base/wildcard.h"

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

// The code-page set a new narrow-string collation node takes over from the node it is made from.
const _tagCodepageSet* codecOf(const node& proto)
{
    if (const auto* begin = dynamic_cast<const BeginLikeStringNode*>(&proto))
        return begin->getCodec();
    if (const auto* middle = dynamic_cast<const MiddleLikeStringNode*>(&proto))
        return middle->getCodec();
    return nullptr;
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

_nodeType node::type() const { return _node; }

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

bool node::matchOperands(const node&, std::vector<argPair>&) const { return true; }

std::vector<const node*> node::children() const { return {}; }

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

bool node::simplify(const base*) { return false; }

void node::getReferences(std::set<reference>&) const {}

void node::getReference(const reference&, std::vector<argNode*>&) {}

reference node::getOppositeRef(const reference&) const { return reference(); }

bool node::setReference(const reference&, const atom&) { return false; }

bool node::canEvaluate() const { return false; }

std::wstring node::toText() const { return L"node"; }

std::int32_t node::totalSpeed() const { return nodeSpeed(type()); }

bool node::isSuperNode(_nodeType type) const { return type == _node; }

bool node::isTerminal() const { return false; }

std::uint32_t node::id() const { return m_id; }

void node::setId(std::uint32_t id) { m_id = id; }

std::unique_ptr<node> node::createNode(const node& proto)
{
    std::unique_ptr<node> created = createNodeInternal(proto);
    if (proto.isTerminal())
        created->copy(&proto);
    return created;
}

std::unique_ptr<node> node::copyNode(const node& proto)
{
    std::unique_ptr<node> created = createNodeInternal(proto);
    created->copy(&proto);
    return created;
}

std::unique_ptr<node> node::createNodeInternal(const node& proto)
{
#define TIE_CMP_NODE_CASE(family, nodeType) \
    case nodeType:                          \
        return std::make_unique<TIE_CMP_NODE_TYPE(family, nodeType)>();

    switch (proto.type()) {
    case _node: return std::make_unique<node>();
    case _wildcard: return std::make_unique<tie_engine::wildcard>();
    case _predicate: return std::make_unique<predicate>();
    case _not: return std::make_unique<notNode>();
    case _bool: return std::make_unique<boolNode>();
    case _and: return std::make_unique<andNode>();
    case _or: return std::make_unique<orNode>();
    case _true: return std::make_unique<trueNode>();
    case _false: return std::make_unique<falseNode>();
    case _compare: return std::make_unique<compareNode>();
    TIE_CMP_NODE_INSTANCES(TIE_CMP_NODE_CASE)
    case _val: return std::make_unique<valueNode>();
    case _const: return std::make_unique<constNode>();
    case _arg: return std::make_unique<argNode>();
    case _collBeginLikeString: return std::make_unique<BeginLikeStringNode>(codecOf(proto));
    case _collBeginLikeWstring: return std::make_unique<BeginLikeWstringNode>();
    case _collMiddleLikeString: return std::make_unique<MiddleLikeStringNode>(codecOf(proto));
    case _collMiddleLikeWstring: return std::make_unique<MiddleLikeWstringNode>();
    case _collWordsBeginWstring: return std::make_unique<WordsBeginWstringNode>();
    default:
        break;
    }
#undef TIE_CMP_NODE_CASE
    TIE_THROW(kUnit, tieError("node::createNodeInternal cannot create a node of type %d",
                              static_cast<int>(proto.type())));
}

std::int32_t node::nodeSpeed(_nodeType type) { return g_nodeSpeeds[speedIndex(type, "nodeSpeed")]; }

void node::setNodeSpeed(_nodeType type, long speed)
{
    g_nodeSpeeds[speedIndex(type, "setNodeSpeed")] = static_cast<std::int32_t>(speed);
}

void node::resetNodeSpeeds() { g_nodeSpeeds.fill(0); }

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
