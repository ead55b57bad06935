#pragma once

// Journeys: the rules that cut a vehicle's history into journeys (a long pause, a journey input
// in its standing state, a change of the private-journey input), and one journey cut out of the
// history with its ends, where they lie in their day files, and its counts, length and speeds.

#include "common/rovenna_export.h"
#include "common/mutex.h"
#include "vhl/vhl_data.h"

#include <cstdint>

namespace vehicles {

class Vehicle;

class ROVENNA_EXPORT JourneySeparator {
public:
    // The rules that apply to one vehicle, resolved once so that a day is cut without looking up
    // the vehicle's properties for every pair of records.
    struct Rules {
        std::uint32_t seconds = 0;
        unsigned inputField = 0;
        bool inputOnWhenJourney = true;
        unsigned privateField = 0;
    };

    explicit JourneySeparator(unsigned secondsToSeparateJourneys);
    JourneySeparator(const JourneySeparator& other);
    JourneySeparator& operator=(const JourneySeparator& other);

    unsigned secondsToSeparateJourneys() const;
    void setSecondsToSeparateJourneys(unsigned seconds);
    unsigned journeyIndicatorInputNumber() const;
    void setJourneyIndicatorInputNumber(unsigned input);
    bool inputOnWhenJourney() const;
    void setInputOnWhenJourney(bool on);
    unsigned privateJourneyIndicatorInputNumber() const;
    void setPrivateJourneyIndicatorInputNumber(unsigned input);
    bool inputOnWhenPrivateJourney() const;
    void setInputOnWhenPrivateJourney(bool on);
    unsigned minJourneyMeters() const;
    void setMinJourneyMeters(unsigned meters);
    unsigned minJourneySeconds() const;
    void setMinJourneySeconds(unsigned seconds);

    // A new journey starts between the earlier record a and the later record b.
    bool separateJourneys(const Vehicle* vehicle, const vhl::VhlData& a, const vhl::VhlData& b) const;
    bool isJourneyPrivate(const vhl::VhlData& record) const;

    Rules rulesFor(const Vehicle* vehicle) const;
    static bool separate(const Rules& rules, const vhl::VhlData& a, const vhl::VhlData& b);

private:
    mutable synchronisation::Mutex m_mutex;
    std::uint32_t m_secondsToSeparateJourneys;
    std::uint32_t m_journeyIndicatorInputNumber = 0;
    bool m_inputOnWhenJourney = true;
    std::uint32_t m_privateJourneyIndicatorInputNumber = 0;
    bool m_inputOnWhenPrivateJourney = true;
    std::uint32_t m_minJourneyMeters = 0;
    std::uint32_t m_minJourneySeconds = 0;
};

class ROVENNA_EXPORT VehicleJourney {
public:
    VehicleJourney();
    VehicleJourney(const vhl::VhlData& start, unsigned startFilePosition, const vhl::VhlData& end,
                   unsigned endFilePosition, unsigned positions, unsigned length, unsigned speedMaximal,
                   unsigned speedAverage, bool isPrivate);
    VehicleJourney(const VehicleJourney& other);
    VehicleJourney& operator=(const VehicleJourney& other);
    ~VehicleJourney();

    vhl::VhlData start() const;
    vhl::VhlData end() const;
    unsigned startFilePosition() const;
    unsigned endFilePosition() const;
    unsigned positions() const;
    unsigned length() const;
    unsigned speedMaximal() const;
    unsigned speedAverage() const;
    bool isPrivate() const;

    // Seconds from the start to the end.
    unsigned time() const;
    // Both ends to local time (true) or to UTC (false).
    void timeShift(bool toLocal);
    // Appends an adjacent journey, before or after this one; false (and nothing changes) when
    // the two do not belong together.
    bool join(const Vehicle* vehicle, const VehicleJourney& other, const JourneySeparator& separator);

private:
    synchronisation::Mutex* m_pMutex;
    vhl::VhlData m_start;
    std::uint32_t m_startFilePosition = 0;
    vhl::VhlData m_end;
    std::uint32_t m_endFilePosition = 0;
    std::uint32_t m_positions = 0;
    std::uint32_t m_length = 0;
    std::uint32_t m_speedMaximal = 0;
    std::uint32_t m_speedAverage = 0;
    bool m_private = false;
};

} // namespace vehicles
