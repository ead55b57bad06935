#include "tie_base/pred_item.h"

#include "tie_base/base.h"
#include "tie_base/relation.h"
#include "tie_base/src/text_widening.h"

#include <set>

namespace tie {

namespace {

// The attributes of the tree's references without relation, in reference order.
std::vector<std::string> parameterNames(const predicate& pred)
{
    std::set<reference> refs;
    pred.getReferences(refs);
    std::vector<std::string> names;
    for (const reference& ref : refs) {
        if (!ref.isRelation())
            names.push_back(ref.attribute());
    }
    return names;
}

} // namespace

predItem::predItem() : m_pPred(std::make_unique<trueNode>()) {}

predItem::predItem(const predicate& pred, const std::vector<std::string>& params)
    : m_pPred(copyNodeAs<predicate>(pred)), m_params(params)
{
}

predItem::predItem(const predicate& pred) : m_pPred(copyNodeAs<predicate>(pred)), m_params(parameterNames(pred)) {}

predItem::predItem(const predItem& other) : m_pPred(copyNodeAs<predicate>(*other.m_pPred)), m_params(other.m_params)
{
}

predItem& predItem::operator=(const predItem& other)
{
    if (this != &other) {
        m_pPred = copyNodeAs<predicate>(*other.m_pPred);
        m_params = other.m_params;
    }
    return *this;
}

predItem::~predItem() = default;

const predicate& predItem::pred() const { return *m_pPred; }

const std::vector<std::string>& predItem::params() const { return m_params; }

aType predItem::paramType(const std::string& name, const base& db) const
{
    const reference column = m_pPred->getOppositeRef(reference(name));
    if (!column.isRelation())
        return _notype;
    const tie_engine::relation* holder = db.rel(column.relation());
    const attrInfo* attribute = holder != nullptr ? holder->attribute(column.attribute()) : nullptr;
    return attribute != nullptr ? attribute->type() : _notype;
}

bool predItem::validate() const
{
    const std::vector<std::string> used = parameterNames(*m_pPred);
    return std::set<std::string>(used.begin(), used.end()) ==
           std::set<std::string>(m_params.begin(), m_params.end());
}

std::wstring predItem::toText() const
{
    std::wstring text = L"pred='" + m_pPred->toText() + L"' params=";
    for (const std::string& param : m_params)
        text += detail::widenBytes(param) + L",";
    return text;
}

} // namespace tie
