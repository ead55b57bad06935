#pragma once

// A history record as a moving unit reports it, one a second through a day.

#include "vhl/vhl_data.h"

namespace orbisk::bench {

inline vhl::VhlData vhlRecordAt(const velm::Date& day, unsigned second, const TmPoint<int>& position)
{
    vhl::VhlData data;
    data.setCoordinate(position);
    data.setDate(day);
    data.setTime(velm::Time(second / 3600, second / 60 % 60, second % 60));
    data.setAltitude(static_cast<std::int16_t>(30 + second % 20));
    data.setSpeed(static_cast<std::uint16_t>(second % 90));
    data.setCourse(static_cast<std::int16_t>(second % 360));
    data.setSatellites(9);
    data.setFixState(gps::GpsData::FixValid);
    data.setStatus(0x01);
    return data;
}

} // namespace orbisk::bench
