#pragma once

// One history record of a vehicle: a GPS fix and a status byte of four 2-bit fields, each 0 off,
// 1 on, 2 or 3 unknown: field 0 (bits 0-1) the record's validity mark, field 1 (bits 2-3) digital
// input 1, field 2 (bits 4-5) digital input 2, field 3 (bits 6-7) spare. 255 knows nothing.
//
// The record image, in which temporary files keep records, is 32 bytes, little-endian:
//   0 longitude (4)   4 latitude (4)   8 altitude (2)   10 speed (2)   12 course (2)
//   14 unused (2)     16 date (4)      20 time (4)      24 fix flags (1)
//   25 unused (3)     28 status (1)    29 unused (3)
// Unused bytes are written as zero and ignored when read.

#include "common/rovenna_export.h"
#include "common/gps_data.h"

#include <cstddef>
#include <cstdint>

namespace vhl {

class ROVENNA_EXPORT VhlData : public gps::GpsData {
public:
    static constexpr std::size_t kImageSize = 32;
    static constexpr std::uint8_t kNoStatus = 255;

    enum StatusField : unsigned { StatusValidity = 0, StatusInput1 = 1, StatusInput2 = 2, StatusSpare = 3 };
    enum StatusValue : unsigned { StatusOff = 0, StatusOn = 1, StatusUnknown = 2 };

    // A fix with nothing present and status 255.
    VhlData() = default;
    explicit VhlData(const gps::GpsData& fix, std::uint8_t status = kNoStatus) : gps::GpsData(fix), m_status(status) {}

    std::uint8_t status() const { return m_status; }
    void setStatus(std::uint8_t status) { m_status = status; }
    unsigned statusField(unsigned field) const { return (m_status >> (2 * field)) & 0x03; }
    void setStatusField(unsigned field, unsigned value);

    void toImage(unsigned char* image) const;
    static VhlData fromImage(const unsigned char* image);

    bool operator==(const VhlData&) const = default;

private:
    std::uint8_t m_status = kNoStatus;
};

} // namespace vhl
