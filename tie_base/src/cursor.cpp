/*
 * Base part of a cursor: it keeps the query given to setQuery, null until then, and reports itself
 * as not reusable.
 */
#include "tie_base/cursor.h"

namespace tie_engine {

cursor::cursor() : m_pQuery(nullptr) {}
cursor::cursor(const cursor& other) = default;
cursor& cursor::operator=(const cursor& other) = default;
cursor::~cursor() = default;

tie::query* cursor::query() const
{
    return m_pQuery;
}

void cursor::setQuery(tie::query* owner)
{
    m_pQuery = owner;
}

bool cursor::reusable() const
{
    return false;
}

} // namespace tie_engine
