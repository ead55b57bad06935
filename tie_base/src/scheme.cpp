#include "tie_base/scheme.h"

#include "tie_base/src/text_widening.h"

#include <set>

namespace tie {

namespace {

const char* typeName(qryType type)
{
    switch (type) {
    case _noqry: return "_noqry";
    case _select: return "_select";
    case _insert: return "_insert";
    case _update: return "_update";
    case _delete: return "_delete";
    }
    return "unknown";
}

const char* operName(qryOper oper)
{
    switch (oper) {
    case _nooper: return "_nooper";
    case _cross: return "_cross";
    case _union: return "_union";
    case _excpt: return "_excpt";
    case _intersect: return "_intersect";
    case _masterdetail: return "_masterdetail";
    }
    return "unknown";
}

// The relations of union queries that no relation item names.
bool isPseudoRelation(const std::string& name) { return name == "#uvcs" || name == "#union"; }

std::vector<relItem> relationOf(const std::vector<projItem>& items)
{
    if (items.empty())
        return {};
    return {relItem(items.front().ref().relation())};
}

template <class Item>
std::wstring listText(const std::vector<Item>& items)
{
    std::wstring text;
    for (const Item& item : items)
        text += detail::widenBytes(item.toText()) + L", ";
    return text;
}

} // namespace

scheme::scheme() : m_type(_noqry), m_oper(_nooper) {}

scheme::scheme(qryType type, const std::vector<relItem>& relations, const std::vector<projItem>& outputs,
               const std::vector<projItem>& inputs, const predItem& pred, qryOper oper)
    : m_type(type), m_oper(oper), m_relations(relations), m_outputs(outputs), m_inputs(inputs), m_pred(pred)
{
}

scheme::scheme(const std::vector<relItem>& relations, const std::vector<projItem>& outputs, const predItem& pred,
               qryOper oper)
    : scheme(_select, relations, outputs, {}, pred, oper)
{
}

scheme::scheme(qryType type, const std::vector<projItem>& items, const predItem& pred)
    : scheme(type, relationOf(items), {}, items, pred, _cross)
{
}

scheme::scheme(const scheme& other) = default;
scheme& scheme::operator=(const scheme& other) = default;
scheme::~scheme() = default;

qryType scheme::type() const { return m_type; }
qryOper scheme::oper() const { return m_oper; }
const std::vector<relItem>& scheme::relations() const { return m_relations; }
const std::vector<projItem>& scheme::outputs() const { return m_outputs; }
const std::vector<projItem>& scheme::inputs() const { return m_inputs; }
const predItem& scheme::pred() const { return m_pred; }

void scheme::setType(qryType type) { m_type = type; }
void scheme::setOper(qryOper oper) { m_oper = oper; }
void scheme::setRelations(const std::vector<relItem>& relations) { m_relations = relations; }
void scheme::setOutputs(const std::vector<projItem>& outputs) { m_outputs = outputs; }
void scheme::setInputs(const std::vector<projItem>& inputs) { m_inputs = inputs; }
void scheme::setPred(const predItem& pred) { m_pred = pred; }

bool scheme::validate() const
{
    if (!validateProj(m_inputs) || !validateProj(m_outputs) || !validatePred())
        return false;
    if (m_oper != _cross && m_oper != _union && m_oper != _masterdetail)
        return false;
    switch (m_type) {
    case _select:
    case _delete:
        return m_inputs.empty();
    case _insert:
        if (!m_outputs.empty() && m_relations.size() == 1)
            return false;
        [[fallthrough]];
    case _update:
        return !m_inputs.empty() && isOneRelation(m_inputs);
    default:
        return false;
    }
}

std::wstring scheme::toText() const
{
    return L"type=" + detail::widenBytes(typeName(m_type)) + L" oper=" + detail::widenBytes(operName(m_oper)) +
           L"\nrels={" + listText(m_relations) + L"}\ninps={" + listText(m_inputs) + L"}\nouts={" +
           listText(m_outputs) + L"}\n pred=" + m_pred.toText() + L"\n";
}

bool scheme::validateProj(const std::vector<projItem>& items) const
{
    for (const projItem& item : items) {
        if (!namesRelation(item.ref().relation()))
            return false;
    }
    return true;
}

bool scheme::validatePred() const
{
    if (!m_pred.validate())
        return false;
    std::set<reference> refs;
    m_pred.pred().getReferences(refs);
    for (const reference& ref : refs) {
        if (ref.isRelation() && !isPseudoRelation(ref.relation()) && !namesRelation(ref.relation()))
            return false;
    }
    return true;
}

bool scheme::isOneRelation(const std::vector<projItem>& items) const
{
    std::set<std::string> names;
    for (const projItem& item : items)
        names.insert(item.ref().relation());
    return names.size() < 2;
}

bool scheme::namesRelation(const std::string& name) const
{
    for (const relItem& relation : m_relations) {
        if (relation.name() == name)
            return true;
    }
    return false;
}

} // namespace tie
