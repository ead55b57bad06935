#include "common/runner.h"

namespace velm {

Runner::~Runner() = default;

void Runner::reset(int n)
{
    if (n == -1) {
        m_position = m_count;
        progress();
        return;
    }
    m_position = 0;
    m_count = n;
}

bool Runner::increment()
{
    if (m_position + 1 < m_count)
        ++m_position;
    else
        m_position = m_count > 0 ? m_count - 1 : 0;
    return progress();
}

} // namespace velm
