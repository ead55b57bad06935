#include "vehicles/vehicle_journey.h"

#include "vehicles/vehicle.h"

#include <algorithm>

namespace vehicles {

using synchronisation::MutexLocker;
using vhl::VhlData;

namespace {

velm::DateTime moment(const VhlData& record)
{
    return velm::DateTime(record.date(), record.time());
}

bool earlier(const VhlData& a, const VhlData& b)
{
    return moment(a) < moment(b);
}

// Seconds from a to b; within one day without converting the dates, which a day's walk does for
// nearly every pair.
long long pause(const VhlData& a, const VhlData& b)
{
    if (a.date() == b.date())
        return b.time().secondsOfDay() - a.time().secondsOfDay();
    return moment(b) - moment(a);
}

// Input 1 or 2 names its status field; any other number switches the rule off.
unsigned inputField(std::uint32_t input)
{
    return input == 1 || input == 2 ? input : 0;
}

} // namespace

JourneySeparator::JourneySeparator(unsigned secondsToSeparateJourneys)
    : m_secondsToSeparateJourneys(secondsToSeparateJourneys)
{
}

JourneySeparator::JourneySeparator(const JourneySeparator& other) : m_secondsToSeparateJourneys(0)
{
    *this = other;
}

JourneySeparator& JourneySeparator::operator=(const JourneySeparator& other)
{
    if (this == &other)
        return *this;
    MutexLocker mine(m_mutex);
    MutexLocker theirs(other.m_mutex);
    m_secondsToSeparateJourneys = other.m_secondsToSeparateJourneys;
    m_journeyIndicatorInputNumber = other.m_journeyIndicatorInputNumber;
    m_inputOnWhenJourney = other.m_inputOnWhenJourney;
    m_privateJourneyIndicatorInputNumber = other.m_privateJourneyIndicatorInputNumber;
    m_inputOnWhenPrivateJourney = other.m_inputOnWhenPrivateJourney;
    m_minJourneyMeters = other.m_minJourneyMeters;
    m_minJourneySeconds = other.m_minJourneySeconds;
    return *this;
}

#define SEPARATOR_VALUE(type, getter, setter, member)                                                                  \
    type JourneySeparator::getter() const                                                                              \
    {                                                                                                                  \
        MutexLocker locker(m_mutex);                                                                                   \
        return member;                                                                                                 \
    }                                                                                                                  \
    void JourneySeparator::setter(type value)                                                                          \
    {                                                                                                                  \
        MutexLocker locker(m_mutex);                                                                                   \
        member = value;                                                                                                \
    }

SEPARATOR_VALUE(unsigned, secondsToSeparateJourneys, setSecondsToSeparateJourneys, m_secondsToSeparateJourneys)
SEPARATOR_VALUE(unsigned, journeyIndicatorInputNumber, setJourneyIndicatorInputNumber, m_journeyIndicatorInputNumber)
SEPARATOR_VALUE(bool, inputOnWhenJourney, setInputOnWhenJourney, m_inputOnWhenJourney)
SEPARATOR_VALUE(unsigned, privateJourneyIndicatorInputNumber, setPrivateJourneyIndicatorInputNumber,
                m_privateJourneyIndicatorInputNumber)
SEPARATOR_VALUE(bool, inputOnWhenPrivateJourney, setInputOnWhenPrivateJourney, m_inputOnWhenPrivateJourney)
SEPARATOR_VALUE(unsigned, minJourneyMeters, setMinJourneyMeters, m_minJourneyMeters)
SEPARATOR_VALUE(unsigned, minJourneySeconds, setMinJourneySeconds, m_minJourneySeconds)

#undef SEPARATOR_VALUE

JourneySeparator::Rules JourneySeparator::rulesFor(const Vehicle* vehicle) const
{
    MutexLocker locker(m_mutex);
    Rules rules;
    // The time rule holds unless the vehicle says otherwise; the input rule only when it asks.
    const bool byTime =
        !vehicle || !vehicle->propertyExists(L"__JOURNEY_TIME") || vehicle->propertyValue(L"__JOURNEY_TIME") == L"yes";
    const bool byInput =
        vehicle && vehicle->propertyExists(L"__JOURNEY_INPUT") && vehicle->propertyValue(L"__JOURNEY_INPUT") == L"yes";
    rules.seconds = byTime ? m_secondsToSeparateJourneys : 0;
    rules.inputField = byInput ? inputField(m_journeyIndicatorInputNumber) : 0;
    rules.inputOnWhenJourney = m_inputOnWhenJourney;
    rules.privateField = inputField(m_privateJourneyIndicatorInputNumber);
    return rules;
}

bool JourneySeparator::separate(const Rules& rules, const VhlData& a, const VhlData& b)
{
    if (rules.seconds != 0 && pause(a, b) >= static_cast<long long>(rules.seconds))
        return true;
    if (rules.inputField != 0) {
        const unsigned standing = rules.inputOnWhenJourney ? VhlData::StatusOff : VhlData::StatusOn;
        if (a.statusField(rules.inputField) == standing || b.statusField(rules.inputField) == standing)
            return true;
    }
    return rules.privateField != 0 && a.statusField(rules.privateField) != b.statusField(rules.privateField);
}

bool JourneySeparator::separateJourneys(const Vehicle* vehicle, const VhlData& a, const VhlData& b) const
{
    MutexLocker locker(m_mutex);
    return separate(rulesFor(vehicle), a, b);
}

bool JourneySeparator::isJourneyPrivate(const VhlData& record) const
{
    MutexLocker locker(m_mutex);
    const unsigned field = inputField(m_privateJourneyIndicatorInputNumber);
    if (field == 0)
        return false;
    return record.statusField(field) == (m_inputOnWhenPrivateJourney ? VhlData::StatusOn : VhlData::StatusOff);
}

VehicleJourney::VehicleJourney() : m_pMutex(new synchronisation::Mutex) {}

VehicleJourney::VehicleJourney(const VhlData& start, unsigned startFilePosition, const VhlData& end,
                               unsigned endFilePosition, unsigned positions, unsigned length, unsigned speedMaximal,
                               unsigned speedAverage, bool isPrivate)
    : m_pMutex(new synchronisation::Mutex), m_start(start), m_startFilePosition(startFilePosition), m_end(end),
      m_endFilePosition(endFilePosition), m_positions(positions), m_length(length), m_speedMaximal(speedMaximal),
      m_speedAverage(speedAverage), m_private(isPrivate)
{
}

VehicleJourney::VehicleJourney(const VehicleJourney& other) : m_pMutex(new synchronisation::Mutex)
{
    *this = other;
}

VehicleJourney& VehicleJourney::operator=(const VehicleJourney& other)
{
    if (this == &other)
        return *this;
    MutexLocker mine(*m_pMutex);
    MutexLocker theirs(*other.m_pMutex);
    m_start = other.m_start;
    m_startFilePosition = other.m_startFilePosition;
    m_end = other.m_end;
    m_endFilePosition = other.m_endFilePosition;
    m_positions = other.m_positions;
    m_length = other.m_length;
    m_speedMaximal = other.m_speedMaximal;
    m_speedAverage = other.m_speedAverage;
    m_private = other.m_private;
    return *this;
}

VehicleJourney::~VehicleJourney()
{
    delete m_pMutex;
}

#define JOURNEY_GETTER(type, getter, member)                                                                           \
    type VehicleJourney::getter() const                                                                                \
    {                                                                                                                  \
        MutexLocker locker(*m_pMutex);                                                                                 \
        return member;                                                                                                 \
    }

JOURNEY_GETTER(VhlData, start, m_start)
JOURNEY_GETTER(VhlData, end, m_end)
JOURNEY_GETTER(unsigned, startFilePosition, m_startFilePosition)
JOURNEY_GETTER(unsigned, endFilePosition, m_endFilePosition)
JOURNEY_GETTER(unsigned, positions, m_positions)
JOURNEY_GETTER(unsigned, length, m_length)
JOURNEY_GETTER(unsigned, speedMaximal, m_speedMaximal)
JOURNEY_GETTER(unsigned, speedAverage, m_speedAverage)
JOURNEY_GETTER(bool, isPrivate, m_private)

#undef JOURNEY_GETTER

unsigned VehicleJourney::time() const
{
    MutexLocker locker(*m_pMutex);
    return static_cast<unsigned>(moment(m_end) - moment(m_start));
}

void VehicleJourney::timeShift(bool toLocal)
{
    MutexLocker locker(*m_pMutex);
    for (VhlData* record : {&m_start, &m_end}) {
        const velm::DateTime shifted = toLocal ? moment(*record).toLocal() : moment(*record).toUtc();
        record->setDate(shifted.date());
        record->setTime(shifted.time());
    }
}

bool VehicleJourney::join(const Vehicle* vehicle, const VehicleJourney& other, const JourneySeparator& separator)
{
    if (this == &other)
        return false;
    MutexLocker mine(*m_pMutex);
    MutexLocker theirs(*other.m_pMutex);
    if (earlier(other.m_start, m_start)) {
        if (separator.separateJourneys(vehicle, other.m_end, m_start))
            return false;
        m_start = other.m_start;
        m_startFilePosition = other.m_startFilePosition;
    } else {
        if (!earlier(m_end, other.m_end) || separator.separateJourneys(vehicle, m_end, other.m_start))
            return false;
        m_end = other.m_end;
        m_endFilePosition = other.m_endFilePosition;
    }
    // The mean over both journeys, weighted by their positions, so a long part counts for more
    // than a short one.
    const std::uint64_t weight = std::uint64_t{m_positions} + other.m_positions;
    if (weight != 0)
        m_speedAverage = static_cast<std::uint32_t>(
            (std::uint64_t{m_speedAverage} * m_positions + std::uint64_t{other.m_speedAverage} * other.m_positions) /
            weight);
    m_positions += other.m_positions;
    m_length += other.m_length;
    m_speedMaximal = std::max(m_speedMaximal, other.m_speedMaximal);
    return true;
}

} // namespace vehicles
