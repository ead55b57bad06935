/*
 * Sets, checks and merges the fields of a fix. mergeValid turns the presence tests on the other
 * fix into a mask and hands it to merge, which goes by the mask alone, so a direct call of merge
 * can also replace a present field with a not-present marker.
 */
#include "common/gps_data.h"

#include <utility>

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
    // A speed not present is 65535, which is above 0, so speedValid is asked as well.
    return !moving || (speedValid() && m_speed > 0);
}

void GpsData::mergeValid(const GpsData& other)
{
    // The coordinate goes as a pair: a good longitude beside a latitude of 2147483647 copies
    // neither. The course is tested for presence alone, whatever the speed.
    const std::pair<bool, Field> present[] = {
        {other.coordinateValid(), FieldCoordinate},
        {other.altitudeValid(), FieldAltitude},
        {other.speedValid(), FieldSpeed},
        {other.m_course != kNoCourse, FieldCourse},
        {other.dateValid(), FieldDate},
        {other.timeValid(), FieldTime},
        {other.satellitesValid(), FieldSatellites},
        {other.fixStateValid(), FieldFixState},
    };
    unsigned fields = 0;
    for (const auto& [valid, field] : present) {
        if (valid)
            fields |= field;
    }
    merge(other, fields);
}

void GpsData::merge(const GpsData& other, unsigned fields)
{
    if (fields & FieldLongitude)
        m_longitude = other.m_longitude;
    if (fields & FieldLatitude)
        m_latitude = other.m_latitude;
    if (fields & FieldAltitude)
        m_altitude = other.m_altitude;
    if (fields & FieldSpeed)
        m_speed = other.m_speed;
    if (fields & FieldCourse)
        m_course = other.m_course;
    if (fields & FieldDate)
        m_date = other.m_date;
    if (fields & FieldTime)
        m_time = other.m_time;
    // Satellites and fix state share m_flags; each setter leaves the other's bits as they were.
    if (fields & FieldSatellites)
        setSatellites(other.satellites());
    if (fields & FieldFixState)
        setFixState(other.fixState());
}

} // namespace gps
