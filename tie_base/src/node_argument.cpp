#include "tie_base/node_argument.h"

#include "tie_base/src/text_widening.h"
#include "tie_base/tie_error.h"

namespace tie {

namespace {

constexpr char kUnit[] = "..\\..\\tie_base\\src\\node_argument";

} // namespace

argNode::argNode() = default;
argNode::argNode(std::uint32_t id) : valueNode(id) {}
argNode::argNode(const reference& ref) : m_ref(ref) {}
argNode::argNode(const std::string& relation, const std::string& attribute) : m_ref(relation, attribute) {}
argNode::argNode(const std::string& attribute) : m_ref(attribute) {}
argNode::argNode(const argNode& other) = default;

argNode& argNode::operator=(const argNode& other)
{
    argNode::copy(&other);
    return *this;
}

argNode::~argNode() = default;

const reference& argNode::ref() const { return m_ref; }

void argNode::setReference(const atom& value) { m_value = value; }

_nodeType argNode::type() const { return _arg; }

void argNode::copy(const node* source)
{
    const auto* other = dynamic_cast<const argNode*>(source);
    if (other == nullptr)
        TIE_THROW(kUnit, tieError("argNode::copy -- the source is not of the '_arg' type"));
    setId(other->id());
    m_value = other->m_value;
    m_ref = other->m_ref;
}

void argNode::getReferences(std::set<reference>& refs) const
{
    if (!m_ref.attribute().empty())
        refs.insert(m_ref);
}

void argNode::getReference(const reference& ref, std::vector<argNode*>& out)
{
    if (m_ref == ref)
        out.push_back(this);
}

bool argNode::setReference(const reference& ref, const atom& value)
{
    if (m_ref != ref)
        return false;
    setReference(value);
    return true;
}

bool argNode::canEvaluate() const { return m_value.type() != _notype; }

std::wstring argNode::toText() const
{
    if (m_ref.attribute().empty())
        return L"[arg]";
    if (m_ref.isRelation())
        return detail::widenBytes(m_ref.relation()) + L"." + detail::widenBytes(m_ref.attribute());
    return detail::widenBytes(m_ref.attribute());
}

bool argNode::isSuperNode(_nodeType type) const { return type == _arg || valueNode::isSuperNode(type); }

bool argNode::isTerminal() const { return true; }

atom argNode::eval() const
{
    if (!canEvaluate()) {
        TIE_THROW(kUnit, tieError("argNode::eval cannot evaluate undefined reference '%ls' (missing attribute from "
                                  "relation?)",
                                  toText().c_str()));
    }
    return m_value;
}

} // namespace tie

namespace tie {

const atom* argNode::evaluated() const { return canEvaluate() ? &m_value : nullptr; }

} // namespace tie
