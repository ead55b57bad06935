#include "tie_base/relation.h"

namespace tie_engine {

relation::relation() = default;
relation::~relation() = default;

std::wstring relation::userName() const
{
    return std::wstring();
}

const tie::attrInfo* relation::attribute(const std::string& name) const
{
    for (const tie::attrInfo& column : attributes()) {
        if (column.name() == name)
            return &column;
    }
    return nullptr;
}

} // namespace tie_engine
