#include "tie_base/proj_item.h"

namespace tie {

projItem::projItem() : m_type(_notype) {}
projItem::projItem(const reference& ref) : m_ref(ref), m_type(_notype) {}
projItem::projItem(const reference& ref, aType type) : m_ref(ref), m_type(type) {}
projItem::projItem(const reference& ref, const reference& alias) : m_ref(ref), m_alias(alias), m_type(_notype) {}
projItem::projItem(const reference& ref, const reference& alias, aType type) : m_ref(ref), m_alias(alias), m_type(type)
{
}
projItem::projItem(const reference& ref, const std::string& alias)
    : m_ref(ref), m_alias(alias, std::string()), m_type(_notype)
{
}
projItem::projItem(const reference& ref, const std::string& alias, aType type)
    : m_ref(ref), m_alias(alias, std::string()), m_type(type)
{
}
projItem::projItem(const projItem& other) = default;
projItem& projItem::operator=(const projItem& other) = default;
projItem::~projItem() = default;

bool projItem::operator==(const projItem& other) const
{
    return name() == other.name() && m_ref.attribute() == other.m_ref.attribute() && m_type == other.m_type;
}

bool projItem::operator!=(const projItem& other) const { return !(*this == other); }

const reference& projItem::ref() const { return m_ref; }
const std::string& projItem::alias() const { return m_alias.relation(); }
const std::string& projItem::name() const { return m_alias.isRelation() ? m_alias.relation() : m_ref.relation(); }

const std::string& projItem::atname() const
{
    return m_alias.attribute().empty() ? m_ref.attribute() : m_alias.attribute();
}

aType projItem::type() const { return m_type; }

std::string projItem::toText() const { return "ref=" + m_ref.toText() + " (alias=" + m_alias.toText() + ")"; }

std::vector<projItem> projItem::fromAttrInfo(const std::string& relation, const std::vector<attrInfo>& columns,
                                             const std::string& alias)
{
    std::vector<projItem> items;
    items.reserve(columns.size());
    for (const attrInfo& column : columns)
        items.emplace_back(reference(relation, column.name()), alias);
    return items;
}

} // namespace tie
