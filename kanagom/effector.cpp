#include "kanagom/effector.h"

#include <cstring>

namespace kanagom {

_posCursor::~_posCursor() = default;

effector::effector() = default;
effector::effector(const effector& other) = default;
effector& effector::operator=(const effector& other) = default;
effector::~effector() = default;

void effector::parse_dscr(const _operation_dscr* rows, bool append)
{
    if (!append)
        m_operations.clear();
    for (const _operation_dscr* row = rows; row && row->name; ++row)
        m_operations.push_back(row);
}

int effector::opCode(const char* name) const
{
    if (!name)
        return -1;
    for (std::size_t code = 0; code < m_operations.size(); ++code) {
        if (std::strcmp(m_operations[code]->name, name) == 0)
            return static_cast<int>(code);
    }
    return -1;
}

int effector::numOfOperations() const
{
    return static_cast<int>(m_operations.size());
}

} // namespace kanagom
