#pragma once

// One GPS fix, as receivers, tracking units and history records hand it around. Every field has
// a value that marks it as not present, and a new fix has none present:
//   longitude, latitude  signed 32-bit, milliseconds of arc, east and north positive;
//                        the invalid coordinate holds 2147483647 in both
//   altitude             signed 16-bit metres, 32767 not present
//   speed                unsigned 16-bit km/h, 65535 not present
//   course               signed 16-bit degrees, 32767 not present
//   date, time           velm::Date and velm::Time, 4294967295 not present
//   flags                bits 0-3 the number of satellites (15 not present),
//                        bits 4-5 the fix state (0 no valid fix, 1 valid, 2 not known)
// The fields lie in this order with two reserved bytes after the course and three after the
// flags, so a fix occupies 28 bytes; files never see this layout (history records are written
// field by field).

#include "common/basis_export.h"
#include "common/date_time.h"
#include "common/tm_point.h"

#include <cstdint>

namespace gps {

class BASIS_EXPORT GpsData {
public:
    static constexpr std::int32_t kNoCoordinate = 2147483647;
    static constexpr std::int16_t kNoAltitude = 32767;
    static constexpr std::uint16_t kNoSpeed = 65535;
    static constexpr std::int16_t kNoCourse = 32767;
    static constexpr unsigned kNoSatellites = 15;
    // A coordinate is valid within these bounds (180 and 90 degrees).
    static constexpr std::int32_t kMaxLongitude = 180 * 3600000;
    static constexpr std::int32_t kMaxLatitude = 90 * 3600000;

    enum FixState : unsigned { FixInvalid = 0, FixValid = 1, FixUnknown = 2 };

    GpsData() = default;

    // Every field not present.
    void invalidate() { *this = GpsData(); }
    void invalidateCoordinate();
    void setCoordinate(const TmPoint<int>& point);
    TmPoint<int> coordinate() const { return TmPoint<int>(m_longitude, m_latitude); }
    // Both members present and on the earth.
    bool coordinateValid() const;
    std::int32_t longitude() const { return m_longitude; }
    std::int32_t latitude() const { return m_latitude; }
    void setLongitude(std::int32_t value) { m_longitude = value; }
    void setLatitude(std::int32_t value) { m_latitude = value; }

    std::int16_t altitude() const { return m_altitude; }
    void setAltitude(std::int16_t metres) { m_altitude = metres; }
    bool altitudeValid() const { return m_altitude != kNoAltitude; }

    std::uint16_t speed() const { return m_speed; }
    void setSpeed(std::uint16_t kmh) { m_speed = kmh; }
    bool speedValid() const { return m_speed != kNoSpeed; }

    std::int16_t course() const { return m_course; }
    void setCourse(std::int16_t degrees) { m_course = degrees; }
    // The course is present; with moving, the fix also has a speed above 0, without which a
    // receiver's course means nothing.
    bool courseValid(bool moving = false) const;

    const velm::Date& date() const { return m_date; }
    void setDate(const velm::Date& date) { m_date = date; }
    bool dateValid() const { return m_date.value() != velm::Date::kInvalid; }

    const velm::Time& time() const { return m_time; }
    void setTime(const velm::Time& time) { m_time = time; }
    bool timeValid() const { return m_time.valid(); }

    unsigned satellites() const { return m_flags & 0x0F; }
    // The low 4 bits of the count are kept.
    void setSatellites(unsigned count) { m_flags = static_cast<std::uint8_t>((m_flags & ~0x0Fu) | (count & 0x0F)); }
    bool satellitesValid() const { return satellites() != kNoSatellites; }

    unsigned fixState() const { return (m_flags >> 4) & 0x03; }
    void setFixState(unsigned state)
    {
        m_flags = static_cast<std::uint8_t>((m_flags & ~0x30u) | ((state & 0x03) << 4));
    }
    // State 0 or 1; 2 (and the unused 3) say nothing.
    bool fixStateValid() const { return fixState() < FixUnknown; }

    std::uint8_t flags() const { return m_flags; }
    void setFlags(std::uint8_t flags) { m_flags = flags; }

    // The fields of a fix, as a mask for merge.
    enum Field : unsigned {
        FieldLongitude = 1u << 0,
        FieldLatitude = 1u << 1,
        FieldAltitude = 1u << 2,
        FieldSpeed = 1u << 3,
        FieldCourse = 1u << 4,
        FieldDate = 1u << 5,
        FieldTime = 1u << 6,
        FieldSatellites = 1u << 7,
        FieldFixState = 1u << 8,
        FieldCoordinate = FieldLongitude | FieldLatitude,
        FieldAll = (1u << 9) - 1,
    };

    // Copies the fields present in other (the coordinate only when it is valid).
    void mergeValid(const GpsData& other);
    // Copies the fields of other that the mask (Field values or'ed) selects, as they are, present
    // or not.
    void merge(const GpsData& other, unsigned fields);

    bool operator==(const GpsData&) const = default;

private:
    std::int32_t m_longitude = kNoCoordinate;
    std::int32_t m_latitude = kNoCoordinate;
    std::int16_t m_altitude = kNoAltitude;
    std::uint16_t m_speed = kNoSpeed;
    std::int16_t m_course = kNoCourse;
    std::uint16_t m_reserved = 0;
    velm::Date m_date;
    velm::Time m_time;
    std::uint8_t m_flags = kNoSatellites | (FixUnknown << 4);
    std::uint8_t m_reservedFlags[3] = {0, 0, 0};
};

} // namespace gps
