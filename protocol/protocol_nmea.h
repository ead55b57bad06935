#pragma once

// NMEA over a communication device: a protocols decoder with one NMEA decoder, which hands out
// each new fix and keeps two summaries: the latest fix as it was decoded, and the latest value
// of every field that was ever present. Those two may be read from any thread while one thread
// reads the device.

#include "common/gps_data.h"
#include "protocol/nmea_decoder.h"
#include "protocol/protocols_decoder.h"

#include <memory>

namespace protocol {

class ROVENNA_EXPORT ProtocolNmea : public ProtocolsDecoder {
public:
    ProtocolNmea(device::ADevice* device, bool verifyChecksum);
    ~ProtocolNmea() override;

    // Reads the device and decodes its complete sentences: with mostRecent all of them merged
    // into one fix, otherwise only the first that decodes (the rest stay for the next call).
    // False, with nothing changed, when no sentence decoded. latest and latestValid, when given,
    // receive copies of the two summaries.
    bool readGPSPosition(gps::GpsData& fix, gps::GpsData* latest, gps::GpsData* latestValid, bool mostRecent);
    gps::GpsData latestGpsData() const;
    gps::GpsData latestValidGpsData() const;

private:
    std::unique_ptr<NmeaDecoder> m_pNmeaDecoder;
    synchronisation::Mutex m_fixMutex;
    gps::GpsData m_latestGpsData;
    gps::GpsData m_latestValidGpsData;
};

} // namespace protocol
