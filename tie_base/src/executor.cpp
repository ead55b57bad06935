#include "tie_base/executor.h"

#include "tie_base/tie_error.h"

namespace tie_engine {

executor::executor() : m_pQuery(nullptr) {}
executor::~executor() = default;
executor::executor(const executor& other) = default;
executor& executor::operator=(const executor& other) = default;

tie::query* executor::query() const { return m_pQuery; }

void executor::setQuery(tie::query* owner) { m_pQuery = owner; }

bool executor::canRerun() const
{
    return false;
}

bool executor::rerun()
{
    return false;
}

void executor::refuse(const char* unit, int line, const char* message)
{
    ::velm::logThrowSite(unit, line);
    throw tie::tieError("%s", message);
}

} // namespace tie_engine
