#include "tie_base/rel_item.h"

namespace tie {

relItem::relItem() = default;
relItem::relItem(const std::string& relation) : m_relation(relation) {}
relItem::relItem(const std::string& relation, const std::string& alias) : m_relation(relation), m_alias(alias) {}
relItem::relItem(const relItem& other) = default;
relItem& relItem::operator=(const relItem& other) = default;
relItem::~relItem() = default;

bool relItem::operator==(const relItem& other) const { return name() == other.name(); }

const std::string& relItem::name() const { return m_alias.empty() ? m_relation : m_alias; }
const std::string& relItem::relation() const { return m_relation; }
const std::string& relItem::alias() const { return m_alias; }

std::string relItem::toText() const { return m_alias + "(" + m_relation + ")"; }

} // namespace tie
