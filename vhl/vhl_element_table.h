#pragma once

// The element table that describes the records of a daily history file, and records read and
// written through it.
//
// A table is a list of (type, size) entries, ended by an entry of type 0. Byte elements follow
// one another in the record; a group (type 9) of n bytes holds the bit elements that follow it
// up to a type 10, whose sizes are in bits, read from the group's most significant bit on. The
// record size is the sum of the byte elements and of the groups.
//
//   type  bytes  meaning                       type  bits  meaning (v = the element's value)
//   1     8      longitude, then latitude      101-104     status field 0-3 = (v != 0)
//   2     2, 4   altitude (first 2 bytes)      105         fix state = (v != 0)
//   3     2      speed                         106         v == 0: fix state unknown
//   4     2      course                        107, 108    v == 0: no coordinate
//   5     4      date                          109         v == 0: no altitude
//   6     4      time                          110         v == 0: no speed
//   7     1      satellites (low 4 bits)       111         v == 0: no course
//   8     1      fix state = (byte != 0)       112         v == 0: no time
//   9     n      group of n bytes              113         v == 0: no date
//   10    0      end of group                  114         satellites = low 4 bits of v
//   11    4      latitude                      115         v == 0: satellites unknown
//   12    4      longitude                     116         status field 0 = (v == 0)
//   other        skipped                       other       skipped
//
// A table read from a file is used only when it is sound (elementTableValid): at most 255
// entries, a record of 1 to 255 bytes, byte elements at least as long as their meaning needs, no
// group inside a group, and bit elements of at most 32 bits that stay inside their group.

#include "common/rovenna_export.h"
#include "vhl/vhl_data.h"

#include <cstdint>
#include <vector>

namespace vhl {

struct VhlFileData {
    std::uint8_t m_type = 0;
    // Bytes for an element, bits for a bit element inside a group.
    std::int8_t m_size = 0;

    bool operator==(const VhlFileData&) const = default;
};

using VhlElementTable = std::vector<VhlFileData>;

namespace elements {

enum Type : std::uint8_t {
    End = 0,
    Coordinate = 1,
    Altitude = 2,
    Speed = 3,
    Course = 4,
    Date = 5,
    Time = 6,
    Satellites = 7,
    FixValid = 8,
    Group = 9,
    GroupEnd = 10,
    Latitude = 11,
    Longitude = 12,
    Status0 = 101,
    Status1 = 102,
    Status2 = 103,
    Status3 = 104,
    FixValidBit = 105,
    FixKnown = 106,
    LatitudeKnown = 107,
    LongitudeKnown = 108,
    AltitudeKnown = 109,
    SpeedKnown = 110,
    CourseKnown = 111,
    TimeKnown = 112,
    DateKnown = 113,
    SatellitesBits = 114,
    SatellitesKnown = 115,
    Status0Inverse = 116,
};

// The table the system writes (25-byte records), and those of the older versions without a
// binary header (26-byte records); each ends with its type-0 entry.
ROVENNA_EXPORT const VhlElementTable& systemTable();
ROVENNA_EXPORT const VhlElementTable& table_1_0();
ROVENNA_EXPORT const VhlElementTable& table_1_1();

constexpr unsigned kMaxEntries = 255;
constexpr unsigned kMaxRecordSize = 255;
constexpr unsigned kSystemRecordSize = 25;

} // namespace elements

// The entries before the type-0 entry.
ROVENNA_EXPORT unsigned vhlDataStructureElementsCount(const VhlFileData* table);
// The record size of the table.
ROVENNA_EXPORT unsigned vhlDataStructureBytesSize(const VhlFileData* table);
ROVENNA_EXPORT bool elementTableValid(const VhlElementTable& table);

// count bits from firstBit on, bit 0 being the most significant bit of bytes[0]; the value reads
// most significant bit first. count is at most 32.
ROVENNA_EXPORT unsigned getBitfieldBits(const unsigned char* bytes, unsigned firstBit, unsigned count);
// Adds the one bits of value there; the field must be zero before.
ROVENNA_EXPORT void setBitfieldBits(unsigned char* bytes, unsigned firstBit, unsigned count, unsigned value);

// A record of a valid table's record size, into a new record (nothing present, status 255).
ROVENNA_EXPORT VhlData decodeRecord(const VhlFileData* table, const unsigned char* bytes);
// A record in the layout of the system's table (kSystemRecordSize bytes).
ROVENNA_EXPORT void encodeRecord(const VhlData& record, unsigned char* bytes);

} // namespace vhl
