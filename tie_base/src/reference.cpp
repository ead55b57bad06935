#include "tie_base/reference.h"

#include <tuple>

namespace tie {

reference::reference() = default;

reference::reference(const std::string& relation, const std::string& attribute)
    : m_attribute(attribute), m_relation(relation)
{
}

reference::reference(const std::string& attribute) : m_attribute(attribute) {}

bool reference::operator<(const reference& other) const
{
    return std::tie(m_relation, m_attribute) < std::tie(other.m_relation, other.m_attribute);
}

bool reference::operator==(const reference& other) const
{
    return m_attribute == other.m_attribute &&
           (m_relation == other.m_relation || m_relation.empty() || other.m_relation.empty());
}

bool reference::operator!=(const reference& other) const { return !(*this == other); }

const std::string& reference::attribute() const { return m_attribute; }
const std::string& reference::argument() const { return m_attribute; }
const std::string& reference::relation() const { return m_relation; }
bool reference::isRelation() const { return !m_relation.empty(); }

std::string reference::toText() const { return m_relation + "." + m_attribute; }

} // namespace tie
