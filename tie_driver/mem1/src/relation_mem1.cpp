#include "tie_driver/mem1/relation_mem1.h"

#include "tie_base/tie_error.h"
#include "tie_driver/mem1/cur_info_mem1.h"
#include "tie_driver/mem1/cursor_mem1.h"
#include "tie_driver/mem1/driver_mem1.h"

#include <algorithm>

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\mem1\\src\\relation_mem1";

} // namespace

relationMem1::relationMem1(driverMem1* owner, const std::vector<tie::attrInfo>& columns, const std::string& name)
    : m_pDriver(owner), m_columns(columns), m_name(name)
{
}

relationMem1::~relationMem1() = default;

driver* relationMem1::drv() const { return m_pDriver; }

std::string relationMem1::name() const { return m_name; }

const std::vector<tie::attrInfo>& relationMem1::attributes() const { return m_columns; }

cursor* relationMem1::createCursor(const curInfo* info, const std::vector<tie::atom*>& outputs,
                                   const std::vector<const tie::atom*>& inputs)
{
    // Only this relation's descriptions name it, and its descriptions are all of one class.
    if (info == nullptr || info->rel() != this || info->rtti() != kCurInfoMem1) {
        TIE_THROW(kUnit, tie::tieError("relationMem1::createCursor the cursor description is not one of relation '%s'",
                                       m_name.c_str()));
    }
    const auto* description = static_cast<const curInfoMem1*>(info);
    auto created = std::make_unique<cursorMem1>(*description);
    created->bindOutput(outputs);
    created->bindInput(inputs);
    return created.release();
}

void relationMem1::destroyCursor(cursor* cur) { delete cur; }

std::vector<curInfo*> relationMem1::createCursorInfo(const std::string& relName, const tie::_cursorAble&,
                                                     const std::vector<const tie::predicate*>& predicates,
                                                     const std::vector<tie::reference>& outputs,
                                                     const std::vector<tie::reference>& inputs)
{
    auto description = std::make_unique<curInfoMem1>(this, relName, predicates, outputs, inputs);
    description->canSelect = true;
    description->canUpdate = true;
    description->canInsert = true;
    description->canDelete = true;
    description->records = static_cast<std::int32_t>(std::min<std::size_t>(m_rows.size(), INT32_MAX));
    description->cursorSize = static_cast<std::uint32_t>(sizeof(cursorMem1));
    m_descriptions.push_back(std::move(description));
    return {m_descriptions.back().get()};
}

void relationMem1::releaseCursorInfo(curInfo* info)
{
    std::erase_if(m_descriptions, [info](const auto& held) { return held.get() == info; });
}

void relationMem1::createIndex(const std::string&, const std::vector<std::string>&, const std::string&) {}

void relationMem1::dropIndex(const std::string&) {}

bool relationMem1::indexExists(const std::string&) const { return false; }

void relationMem1::frequentUse(bool) {}

std::string relationMem1::specInfo() const { return std::string(); }

std::size_t relationMem1::attrIdx(const std::string& column) const
{
    for (std::size_t index = 0; index < m_columns.size(); ++index) {
        if (m_columns[index].name() == column)
            return index;
    }
    TIE_THROW(kUnit, tie::tieError("relationMem1::attrIdx cannot find attribute name '%s' (relation '%s')",
                                   column.c_str(), m_name.c_str()));
}

} // namespace tie_engine
