#include "protocol/protocol_nmea.h"

namespace protocol {

using synchronisation::MutexLocker;

ProtocolNmea::ProtocolNmea(device::ADevice* device, bool verifyChecksum)
    : ProtocolsDecoder(device), m_pNmeaDecoder(std::make_unique<NmeaDecoder>(verifyChecksum))
{
    registerDecoder(m_pNmeaDecoder.get());
}

ProtocolNmea::~ProtocolNmea() { unregisterDecoder(m_pNmeaDecoder->dataTypeName()); }

bool ProtocolNmea::readGPSPosition(gps::GpsData& fix, gps::GpsData* latest, gps::GpsData* latestValid,
                                   bool mostRecent)
{
    m_pNmeaDecoder->setMostRecentData(mostRecent);
    const auto results = newData();
    const auto found = results.find(m_pNmeaDecoder->dataTypeName());
    const gps::GpsData* decoded = found == results.end() ? nullptr : decodedFix(found->second);
    if (!decoded)
        return false;
    fix = *decoded;
    MutexLocker locker(m_fixMutex);
    m_latestGpsData.merge(fix, gps::GpsData::FieldAll);
    m_latestValidGpsData.mergeValid(fix);
    if (latest)
        *latest = m_latestGpsData;
    if (latestValid)
        *latestValid = m_latestValidGpsData;
    return true;
}

gps::GpsData ProtocolNmea::latestGpsData() const
{
    MutexLocker locker(m_fixMutex);
    return m_latestGpsData;
}

gps::GpsData ProtocolNmea::latestValidGpsData() const
{
    MutexLocker locker(m_fixMutex);
    return m_latestValidGpsData;
}

} // namespace protocol
