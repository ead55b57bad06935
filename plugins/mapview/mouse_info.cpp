/*
 * Converts a mouse position to planar coordinates and keeps it together with the entities found
 * there. Entities are looked up once, when the position changes; later reads convert the stored
 * point through the view as it is then.
 */
#include "plugins/mapview/mouse_info.h"

#include "crust/view_core.h"

using namespace mapview;

MouseInfo::MouseInfo(const crust::ViewCore& view) : m_view(view) {}

MouseInfo::MouseInfo(const MouseInfo& other)
    : m_view(other.m_view), m_position(other.m_position), m_entities(other.m_entities)
{
}

MouseInfo::~MouseInfo() = default;

void MouseInfo::clear(bool freeMemory)
{
    m_entities.clear(freeMemory);
    m_position = TmPoint<int>::invalid();
}

bool MouseInfo::setPosition(CoordinateSystem system, const TmPoint<int>& point)
{
    TmPoint<int> planar = point, screen = point;
    switch (system) {
    case CoordinateEarth:
        m_view.convertCoord(planar, magma::EarthToPlanar);
        m_view.convertCoord(screen, magma::EarthToScreen);
        break;
    case CoordinatePlanar:
        m_view.convertCoord(screen, magma::PlanarToScreen);
        break;
    case CoordinateScreen:
        m_view.convertCoord(planar, magma::ScreenToPlanar);
        break;
    }
    // Compared in planar coordinates, so the same screen pixel counts as new once the map has
    // moved beneath it. After clear() the stored point is invalid, and the same place is accepted
    // again.
    if (planar == m_position)
        return false;
    m_position = planar;
    m_entities.clear(false);
    // The search needs the screen form of the point, which is why both forms are computed above.
    m_view.findAffected(screen, m_entities, dmNone);
    return true;
}

TmPoint<int> MouseInfo::position(CoordinateSystem system) const
{
    TmPoint<int> point = m_position;
    switch (system) {
    case CoordinateEarth:
        m_view.convertCoord(point, magma::PlanarToEarth);
        return point;
    case CoordinatePlanar:
        return point;
    case CoordinateScreen:
        m_view.convertCoord(point, magma::PlanarToScreen);
        return point;
    }
    return TmPoint<int>::invalid();
}

std::vector<MpvIdsEx> MouseInfo::mpvIds(bool firstOnly) const
{
    // The lower bound keeps an empty record from being read at its first element.
    const int n = firstOnly ? std::min(m_entities.count(), 1) : m_entities.count();
    return std::vector<MpvIdsEx>(m_entities.data(), m_entities.data() + n);
}
