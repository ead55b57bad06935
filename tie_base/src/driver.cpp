/*
 * Keeps a driver's pointer to its database; getBase returns null until setBase has stored one.
 */
#include "tie_base/driver.h"

namespace tie_engine {

driver::driver() : m_pBase(nullptr) {}
driver::driver(const driver& other) = default;
driver& driver::operator=(const driver& other) = default;
driver::~driver() = default;

tie::base* driver::getBase() const
{
    return m_pBase;
}

void driver::setBase(tie::base* db)
{
    m_pBase = db;
}

} // namespace tie_engine
