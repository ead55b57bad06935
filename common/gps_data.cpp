#include "common/gps_data.h"

namespace gps {

void GpsData::invalidateCoordinate()
{
    m_longitude = kNoCoordinate;
    m_latitude = kNoCoordinate;
}

void GpsData::setCoordinate(const TmPoint<int>& point)
{
    m_longitude = point.lon();
    m_latitude = point.lat();
}

bool GpsData::coordinateValid() const
{
    // The bounds also keep out the marker 2147483647 and the one value without a magnitude.
    return m_longitude >= -kMaxLongitude && m_longitude <= kMaxLongitude && m_latitude >= -kMaxLatitude &&
           m_latitude <= kMaxLatitude;
}

bool GpsData::courseValid(bool moving) const
{
    if (m_course == kNoCourse)
        return false;
    return !moving || (speedValid() && m_speed > 0);
}

void GpsData::mergeValid(const GpsData& other)
{
    merge(other, other.coordinateValid(), other.coordinateValid(), other.altitudeValid(), other.speedValid(),
          other.m_course != kNoCourse, other.dateValid(), other.timeValid(), other.satellitesValid(),
          other.fixStateValid());
}

void GpsData::merge(const GpsData& other, bool longitude, bool latitude, bool altitude, bool speed, bool course,
                    bool date, bool time, bool satellites, bool fixState)
{
    if (longitude)
        m_longitude = other.m_longitude;
    if (latitude)
        m_latitude = other.m_latitude;
    if (altitude)
        m_altitude = other.m_altitude;
    if (speed)
        m_speed = other.m_speed;
    if (course)
        m_course = other.m_course;
    if (date)
        m_date = other.m_date;
    if (time)
        m_time = other.m_time;
    if (satellites)
        setSatellites(other.satellites());
    if (fixState)
        setFixState(other.fixState());
}

} // namespace gps
