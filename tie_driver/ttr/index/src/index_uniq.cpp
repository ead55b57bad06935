/*
 * Treats a column's value as the record number itself, so an equality term is answered without
 * reading a file. createIndexPos turns the term's constant into a PositionUniq, which yields that
 * one record and is then exhausted.
 */
#include "tie_driver/ttr/index/index_uniq.h"

#include "tie_driver/ttr/index/src/index_terms.h"

namespace tie_engine {

IndexUniq::IndexUniq() = default;

IndexUniq::IndexUniq(const std::string& column, const std::string& name) : m_name(name), m_column(column) {}

IndexUniq::~IndexUniq() = default;

std::string IndexUniq::name() const
{
    return m_name;
}

// Returns null if no integer equality on the column exists. The constant is not compared with the
// table's size here, so the position may name a record the table does not have.
std::unique_ptr<positionTtr> IndexUniq::createIndexPos(const std::vector<const tie::node*>& nodes,
                                                       const std::vector<tie::attrInfo>&)
{
    detail::ServedTerm term;
    if (!detail::findServedTerm(nodes, m_column, detail::isIntegerEquality, term))
        return nullptr;
    return std::make_unique<PositionUniq>(static_cast<std::uint32_t>(term.constant->getInt()));
}

// Unlike indexThnTtr::match, this leaves the served term in nodes.
bool IndexUniq::match(std::vector<const tie::node*>& nodes, const std::vector<tie::attrInfo>&)
{
    detail::ServedTerm term;
    return detail::findServedTerm(nodes, m_column, detail::isIntegerEquality, term);
}

std::uint32_t IndexUniq::strength() const
{
    return 1;
}

void IndexUniq::frequentUse(bool) {}

std::string IndexUniq::specInfo() const
{
    return "internal IndexUniq specific info for index name=" + m_name + "\n" + " column_name = '" + m_column + "'\n";
}

PositionUniq::PositionUniq(std::uint32_t record) : m_record(record) {}

PositionUniq::~PositionUniq() = default;

void PositionUniq::next()
{
    m_record = kExhausted;
}

std::uint32_t PositionUniq::current() const
{
    return m_record;
}

} // namespace tie_engine
