// Cutting a vehicle's day files into journeys and walking one journey's positions.

#include "vehicles/vehicle.h"

#include "common/velm_math.h"
#include "vehicles/day_records.h"
#include "vhl/vhl_file.h"

namespace vehicles {

using synchronisation::MutexLocker;
using vhl::VhlData;
using vhl::VhlFile;

namespace {

bool moving(const VhlData& record)
{
    return record.speedValid() && record.speed() > 0;
}

// Speeds and driven length of a journey being cut.
struct Tally {
    explicit Tally(const VhlData& first) { addSpeed(first); }
    void addSpeed(const VhlData& record)
    {
        if (!record.speedValid())
            return;
        maximum = std::max<unsigned>(maximum, record.speed());
        sum += record.speed();
        ++count;
    }
    unsigned average() const { return count == 0 ? 0 : static_cast<unsigned>(sum / count); }

    unsigned positions = 1;
    double distance = 0.0;
    long long lastMoving = -1;
    unsigned maximum = 0;
    std::uint64_t sum = 0;
    unsigned count = 0;
};

} // namespace

std::vector<VehicleJourney> Vehicle::dayJourneys(const velm::Date& date, const JourneySeparator& separator)
{
    std::vector<VehicleJourney> journeys;
    const JourneySeparator::Rules rules = separator.rulesFor(this);
    DayRecords buffer;
    MutexLocker locker(m_vhlFileMutex);
    if (!openVhlFile(date, true, false))
        return journeys;
    const VhlData* r = buffer.records();
    const unsigned n = buffer.count();
    if (n == 0 || !r)
        return journeys;

    unsigned start = 0;
    Tally tally(r[0]);
    const auto close = [&](unsigned end) {
        journeys.emplace_back(r[start], start, r[end], end, tally.positions, static_cast<unsigned>(tally.distance),
                              tally.maximum, tally.average(), separator.isJourneyPrivate(r[start]));
    };
    for (unsigned i = 1; i < n; ++i) {
        if (JourneySeparator::separate(rules, r[i - 1], r[i])) {
            close(i - 1);
            start = i;
            tally = Tally(r[i]);
            continue;
        }
        ++tally.positions;
        if (tally.lastMoving < 0 && moving(r[i - 1]))
            tally.lastMoving = i - 1;
        if (moving(r[i])) {
            if (tally.lastMoving >= 0)
                tally.distance += velm::orthodrome(r[tally.lastMoving].coordinate(), r[i].coordinate());
            tally.lastMoving = i;
        }
        tally.addSpeed(r[i]);
    }
    close(n - 1);
    return journeys;
}

void Vehicle::completeJourney(VehicleJourney& journey, const JourneySeparator& separator, bool backwards)
{
    velm::Date day = backwards ? journey.start().date() + (-1) : journey.end().date() + 1;
    for (;;) {
        const std::vector<VehicleJourney> list = dayJourneys(day, separator);
        if (list.empty())
            return;
        const VehicleJourney& other = backwards ? list.back() : list.front();
        const bool apart = backwards ? separator.separateJourneys(this, other.end(), journey.start())
                                     : separator.separateJourneys(this, journey.end(), other.start());
        if (apart)
            return;
        journey.join(this, other, separator);
        if (list.size() > 1)
            return;
        day = day + (backwards ? -1 : 1);
    }
}

std::vector<VhlData> Vehicle::journeyPositions(const VehicleJourney& journey, bool hidePrivate)
{
    const VhlData start = journey.start();
    const VhlData end = journey.end();
    if (journey.isPrivate() && hidePrivate)
        return {start, end};
    std::vector<VhlData> positions;
    DayRecords buffer;
    MutexLocker locker(m_vhlFileMutex);
    // A journey never runs backwards; a damaged one gives no positions rather than a long walk.
    if (end.date() < start.date())
        return positions;
    for (velm::Date day = start.date(); day <= end.date(); day = day + 1) {
        if (!openVhlFile(day, true, false) || buffer.count() == 0)
            continue;
        const unsigned last = buffer.count() - 1;
        const unsigned from = day == start.date() ? journey.startFilePosition() : 0;
        const unsigned to = day == end.date() ? std::min(journey.endFilePosition(), last) : last;
        for (unsigned i = from; i <= to; ++i)
            positions.push_back(buffer.records()[i]);
    }
    return positions;
}

bool Vehicle::journeyPosition(const velm::Date& date, unsigned index, const JourneySeparator& separator,
                              unsigned* meters, bool* isFirst, bool* isLast)
{
    const JourneySeparator::Rules rules = separator.rulesFor(this);
    DayRecords buffer;
    MutexLocker locker(m_vhlFileMutex);
    if (!openVhlFile(date, true, false) || index >= buffer.count())
        return false;
    const VhlData record = buffer.records()[index];

    if (isLast) {
        if (index + 1 < buffer.count()) {
            *isLast = JourneySeparator::separate(rules, record, buffer.records()[index + 1]);
        } else {
            *isLast = true;
            for (velm::Date day = nextVhlFile(date); day.valid(false); day = nextVhlFile(day)) {
                if (!openVhlFile(day, false, false))
                    break;
                VhlData first;
                if (m_pVhlFile->vhlDataFirst(first, false)) {
                    *isLast = JourneySeparator::separate(rules, record, first);
                    break;
                }
            }
        }
    }

    if (meters || isFirst) {
        velm::Date day = date;
        if (!openVhlFile(day, true, false))
            return false;
        long long i = index;
        VhlData following = record;
        bool haveMoving = moving(record);
        VhlData lastMoving = record;
        double distance = 0.0;
        bool startsHere = true;
        for (;;) {
            // The record before `following`, in this day or the last of an earlier one.
            while (i == 0) {
                day = prevVhlFile(day);
                if (!day.valid(false) || !openVhlFile(day, true, false)) {
                    i = -1;
                    break;
                }
                i = buffer.count();
            }
            if (i < 0)
                break;
            const VhlData previous = buffer.records()[--i];
            if (JourneySeparator::separate(rules, previous, following))
                break;
            startsHere = false;
            if (moving(previous)) {
                if (haveMoving)
                    distance += velm::orthodrome(lastMoving.coordinate(), previous.coordinate());
                lastMoving = previous;
                haveMoving = true;
            }
            following = previous;
        }
        if (isFirst)
            *isFirst = startsHere;
        if (meters)
            *meters = static_cast<unsigned>(distance);
    }
    return true;
}

} // namespace vehicles
