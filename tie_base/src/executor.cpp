#include "tie_base/executor.h"

namespace tie_engine {

executor::executor() : m_pQuery(nullptr) {}
executor::~executor() = default;
executor::executor(const executor& other) = default;
executor& executor::operator=(const executor& other) = default;

tie::query* executor::query() const { return m_pQuery; }

void executor::setQuery(tie::query* owner) { m_pQuery = owner; }

} // namespace tie_engine
