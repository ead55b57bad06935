#pragma once

// The buffer of day records that the whole process shares, held for one walk over a vehicle's
// days. Every path takes it before the vehicle's day-file mutex, as the day files take it before
// their own mutex.

#include "vhl/vhl_file.h"

namespace vehicles {

class DayRecords {
public:
    DayRecords() : m_records(vhl::VhlFile::vhlDataBufferGetAccess()) {}
    ~DayRecords() { vhl::VhlFile::vhlDataBufferReleaseAccess(); }
    DayRecords(const DayRecords&) = delete;
    DayRecords& operator=(const DayRecords&) = delete;

    // The records of the day opened buffered last.
    const vhl::VhlData* records() const { return *m_records; }
    unsigned count() const { return vhl::VhlFile::vhlDataBufferUsed(); }

private:
    const vhl::VhlData* const* m_records;
};

} // namespace vehicles
