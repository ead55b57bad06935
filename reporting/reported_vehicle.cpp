#include "reporting/reported_vehicle.h"

#include "vehicles/vehicle.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <tuple>

namespace reporter {

using vehicles::VehicleJourney;

namespace {

velm::DateTime moment(const vhl::VhlData& record)
{
    return velm::DateTime(record.date(), record.time());
}

// What cutting a day into journeys depends on; the minimum duration and length only filter.
auto cuttingRules(const vehicles::JourneySeparator& separator)
{
    return std::make_tuple(separator.secondsToSeparateJourneys(), separator.journeyIndicatorInputNumber(),
                           separator.inputOnWhenJourney(), separator.privateJourneyIndicatorInputNumber(),
                           separator.inputOnWhenPrivateJourney());
}

// UTC to local time (or back) for many records: the system's shift is asked at both ends of a
// record's hour, once per hour, and where it is the same at both it holds for the whole hour; an hour
// in which the zone's shift changes asks for each record. A year of records would otherwise ask the
// system's time zone rules a million times (and back to UTC, the system reads the zone's file anew
// each time).
template <bool ToLocal> class ZoneClock {
public:
    velm::DateTime shifted(const velm::DateTime& moment)
    {
        const std::int64_t seconds = moment.serialSeconds();
        const std::int64_t hour = seconds >= 0 ? seconds / 3600 : -((-seconds + 3599) / 3600);
        if (hour != m_hour) {
            m_hour = hour;
            m_shift = shiftAt(hour * 3600);
            m_steady = shiftAt(hour * 3600 + 3599) == m_shift;
        }
        if (!m_steady)
            return ToLocal ? moment.toLocal() : moment.toUtc();
        return velm::DateTime::fromSerialSeconds(seconds + m_shift);
    }

private:
    static std::int64_t shiftAt(std::int64_t seconds)
    {
        const velm::DateTime moment = velm::DateTime::fromSerialSeconds(seconds);
        return (ToLocal ? moment.toLocal() : moment.toUtc()).serialSeconds() - seconds;
    }

    std::int64_t m_hour = std::numeric_limits<std::int64_t>::min();
    std::int64_t m_shift = 0;
    bool m_steady = false;
};

using LocalClock = ZoneClock<true>;
using UtcClock = ZoneClock<false>;

vhl::VhlData shifted(vhl::VhlData record, UtcClock& clock)
{
    const velm::DateTime utc = clock.shifted(moment(record));
    record.setDate(utc.date());
    record.setTime(utc.time());
    return record;
}

} // namespace

struct ReportedVehicle::ReadDays {
    std::mutex mutex;
    decltype(cuttingRules(vehicles::JourneySeparator(0))) rules;
    std::map<velm::Date, std::vector<VehicleJourney>> days;
    // Journeys go back to UTC one by one, for their positions, which come to local time.
    UtcClock utc;
    LocalClock local;
};

ReportedVehicle::ReportedVehicle(vehicles::Vehicle* vehicle)
    : m_pVehicle(vehicle), m_pReadDays(std::make_shared<ReadDays>())
{
}

std::wstring ReportedVehicle::vehicleName() const
{
    return m_pVehicle->name();
}

std::wstring ReportedVehicle::vehicleGroup() const
{
    return m_pVehicle->groupName();
}

std::vector<std::wstring> ReportedVehicle::vehiclePropertiesIDs() const
{
    std::vector<vehicles::VehicleProperty> properties;
    m_pVehicle->properties(properties);
    std::vector<std::wstring> ids;
    for (const vehicles::VehicleProperty& property : properties)
        if (property.definition)
            ids.push_back(property.definition->id);
    return ids;
}

bool ReportedVehicle::vehicleProperty(const std::wstring& id, std::wstring* name, std::wstring* value) const
{
    if (!m_pVehicle->propertyExists(id))
        return false;
    if (name)
        *name = m_pVehicle->propertyName(id);
    if (value)
        *value = m_pVehicle->propertyValue(id);
    return true;
}

std::vector<VehicleJourney> ReportedVehicle::journeys(const velm::DateTime& from, const velm::DateTime& to,
                                                      const vehicles::JourneySeparator& separator) const
{
    return journeysInternal(from, to, separator);
}

std::vector<VehicleJourney> ReportedVehicle::journeys(const velm::Date& from, const velm::Date& to,
                                                      const vehicles::JourneySeparator& separator) const
{
    return journeysInternal(velm::DateTime(from, velm::Time(0, 0, 0)), velm::DateTime(to, velm::Time(23, 59, 59)),
                            separator);
}

std::vector<VehicleJourney> ReportedVehicle::journeysInternal(const velm::DateTime& from, const velm::DateTime& to,
                                                              const vehicles::JourneySeparator& separator) const
{
    // A day more on either side, so that journeys crossing midnight in either time zone are whole.
    const velm::DateTime start = from.toUtc() + (-86400);
    const velm::DateTime end = to.toUtc() + 86400;
    std::vector<VehicleJourney> collected;
    for (velm::DateTime day = start; day.date() <= end.date(); day = day + 86400) {
        std::vector<VehicleJourney> list = dayJourneys(day.date(), separator);
        auto first = list.begin();
        if (!collected.empty() && first != list.end() && collected.back().join(m_pVehicle, *first, separator))
            ++first;
        collected.insert(collected.end(), first, list.end());
    }
    const int minSeconds = static_cast<int>(separator.minJourneySeconds());
    const unsigned minMeters = separator.minJourneyMeters();
    std::erase_if(collected, [&](const VehicleJourney& journey) {
        const velm::DateTime begins = moment(journey.start());
        const velm::DateTime ends = moment(journey.end());
        return ends < from || begins > to || ends - begins < minSeconds || journey.length() < minMeters;
    });
    return collected;
}

std::vector<VehicleJourney> ReportedVehicle::dayJourneys(const velm::Date& day,
                                                         const vehicles::JourneySeparator& separator) const
{
    std::lock_guard<std::mutex> lock(m_pReadDays->mutex);
    if (m_pReadDays->rules != cuttingRules(separator)) {
        m_pReadDays->days.clear();
        m_pReadDays->rules = cuttingRules(separator);
    }
    auto read = m_pReadDays->days.find(day);
    if (read == m_pReadDays->days.end()) {
        std::vector<VehicleJourney> list = m_pVehicle->dayJourneys(day, separator);
        for (VehicleJourney& journey : list)
            journey.timeShift(true);
        read = m_pReadDays->days.emplace(day, std::move(list)).first;
    }
    return read->second;
}

std::vector<vhl::VhlData> ReportedVehicle::journeyPositions(const VehicleJourney& journey, bool hidePrivate) const
{
    VehicleJourney stored;
    {
        std::lock_guard<std::mutex> lock(m_pReadDays->mutex);
        stored = VehicleJourney(shifted(journey.start(), m_pReadDays->utc), journey.startFilePosition(),
                                shifted(journey.end(), m_pReadDays->utc), journey.endFilePosition(),
                                journey.positions(), journey.length(), journey.speedMaximal(),
                                journey.speedAverage(), journey.isPrivate());
    }
    std::vector<vhl::VhlData> positions = m_pVehicle->journeyPositions(stored, hidePrivate);
    std::lock_guard<std::mutex> lock(m_pReadDays->mutex);
    for (vhl::VhlData& position : positions) {
        const velm::DateTime local = m_pReadDays->local.shifted(moment(position));
        position.setDate(local.date());
        position.setTime(local.time());
    }
    return positions;
}

} // namespace reporter
