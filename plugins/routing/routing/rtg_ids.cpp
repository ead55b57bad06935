/*
 * Orders directed edges so that those differing only in sheet sort together.
 */
#include "routing/rtg_ids.h"

#include <tuple>

bool RtgIdsEx::operator<(const RtgIdsEx& other) const
{
    return std::tie(m_plot, m_entity, m_direction, m_sheet) <
           std::tie(other.m_plot, other.m_entity, other.m_direction, other.m_sheet);
}
