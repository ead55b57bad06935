#include "vhl/vhl_element_table.h"

#include "common/byte_order.h"

#include <cstring>

namespace vhl {

namespace elements {

const VhlElementTable& systemTable()
{
    static const VhlElementTable table = {
        {Coordinate, 8}, {Altitude, 2}, {Speed, 2},   {Course, 2},  {Date, 4},     {Time, 4},
        {Satellites, 1}, {FixValid, 1}, {Group, 1},   {Status0, 2}, {Status1, 2},  {Status2, 2},
        {Status3, 2},    {GroupEnd, 0}, {End, 0},
    };
    return table;
}

const VhlElementTable& table_1_0()
{
    static const VhlElementTable table = {
        {Latitude, 4},       {Longitude, 4},      {Altitude, 4},       {Speed, 2},           {Course, 2},
        {Date, 4},           {Time, 4},           {Group, 2},          {TimeKnown, 1},       {CourseKnown, 1},
        {SpeedKnown, 1},     {AltitudeKnown, 1},  {LongitudeKnown, 1}, {LatitudeKnown, 1},   {FixKnown, 1},
        {FixValidBit, 1},    {SatellitesKnown, 1}, {SatellitesBits, 6}, {DateKnown, 1},      {GroupEnd, 0},
        {End, 0},
    };
    return table;
}

const VhlElementTable& table_1_1()
{
    static const VhlElementTable table = {
        {Latitude, 4},       {Longitude, 4},     {Altitude, 4},       {Speed, 2},           {Course, 2},
        {Date, 4},           {Time, 4},          {Group, 2},          {TimeKnown, 1},       {CourseKnown, 1},
        {SpeedKnown, 1},     {AltitudeKnown, 1}, {LongitudeKnown, 1}, {LatitudeKnown, 1},   {FixKnown, 1},
        {FixValidBit, 1},    {Status2, 1},       {Status0Inverse, 1}, {SatellitesKnown, 1}, {SatellitesBits, 3},
        {Status1, 1},        {DateKnown, 1},     {GroupEnd, 0},       {End, 0},
    };
    return table;
}

} // namespace elements

namespace {

using namespace elements;

// The bytes a byte element must have for its meaning; 0 for types that are skipped.
int bytesNeeded(std::uint8_t type)
{
    switch (type) {
    case Coordinate:
        return 8;
    case Altitude:
    case Speed:
    case Course:
        return 2;
    case Date:
    case Time:
    case Latitude:
    case Longitude:
        return 4;
    case Satellites:
    case FixValid:
    case Group:
        return 1;
    default:
        return 0;
    }
}

void applyBits(VhlData& record, std::uint8_t type, unsigned value)
{
    const bool set = value != 0;
    switch (type) {
    case Status0:
    case Status1:
    case Status2:
    case Status3:
        record.setStatusField(type - Status0, set ? VhlData::StatusOn : VhlData::StatusOff);
        break;
    case FixValidBit:
        record.setFixState(set ? gps::GpsData::FixValid : gps::GpsData::FixInvalid);
        break;
    case FixKnown:
        if (!set)
            record.setFixState(gps::GpsData::FixUnknown);
        break;
    case LatitudeKnown:
    case LongitudeKnown:
        if (!set)
            record.invalidateCoordinate();
        break;
    case AltitudeKnown:
        if (!set)
            record.setAltitude(gps::GpsData::kNoAltitude);
        break;
    case SpeedKnown:
        if (!set)
            record.setSpeed(gps::GpsData::kNoSpeed);
        break;
    case CourseKnown:
        if (!set)
            record.setCourse(gps::GpsData::kNoCourse);
        break;
    case TimeKnown:
        if (!set)
            record.setTime(velm::Time());
        break;
    case DateKnown:
        if (!set)
            record.setDate(velm::Date());
        break;
    case SatellitesBits:
        record.setSatellites(value & 0x0F);
        break;
    case SatellitesKnown:
        if (!set)
            record.setSatellites(gps::GpsData::kNoSatellites);
        break;
    case Status0Inverse:
        record.setStatusField(VhlData::StatusValidity, set ? VhlData::StatusOff : VhlData::StatusOn);
        break;
    default:
        break;
    }
}

void applyBytes(VhlData& record, std::uint8_t type, const unsigned char* bytes)
{
    switch (type) {
    case Coordinate:
        record.setCoordinate(TmPoint<int>(static_cast<std::int32_t>(velm::byteorder::u32(bytes)),
                                          static_cast<std::int32_t>(velm::byteorder::u32(bytes + 4))));
        break;
    case Altitude:
        record.setAltitude(static_cast<std::int16_t>(velm::byteorder::u16(bytes)));
        break;
    case Speed:
        record.setSpeed(velm::byteorder::u16(bytes));
        break;
    case Course:
        record.setCourse(static_cast<std::int16_t>(velm::byteorder::u16(bytes)));
        break;
    case Date:
        record.setDate(velm::Date(velm::byteorder::u32(bytes)));
        break;
    case Time:
        record.setTime(velm::Time(velm::byteorder::u32(bytes)));
        break;
    case Satellites:
        record.setSatellites(bytes[0] & 0x0F);
        break;
    case FixValid:
        record.setFixState(bytes[0] != 0 ? gps::GpsData::FixValid : gps::GpsData::FixInvalid);
        break;
    case Latitude:
        record.setLatitude(static_cast<std::int32_t>(velm::byteorder::u32(bytes)));
        break;
    case Longitude:
        record.setLongitude(static_cast<std::int32_t>(velm::byteorder::u32(bytes)));
        break;
    default:
        break;
    }
}

} // namespace

unsigned vhlDataStructureElementsCount(const VhlFileData* table)
{
    unsigned count = 0;
    while (table[count].m_type != End)
        ++count;
    return count;
}

unsigned vhlDataStructureBytesSize(const VhlFileData* table)
{
    unsigned size = 0;
    bool inGroup = false;
    for (const VhlFileData* entry = table; entry->m_type != End; ++entry) {
        if (inGroup) {
            inGroup = entry->m_type != GroupEnd;
            continue;
        }
        size += static_cast<std::uint8_t>(entry->m_size);
        inGroup = entry->m_type == Group;
    }
    return size;
}

bool elementTableValid(const VhlElementTable& table)
{
    if (table.empty() || table.back().m_type != End || table.size() - 1 > kMaxEntries)
        return false;
    unsigned groupBits = 0;
    unsigned usedBits = 0;
    bool inGroup = false;
    for (const VhlFileData& entry : table) {
        if (entry.m_type == End)
            break;
        if (entry.m_size < 0)
            return false;
        const unsigned size = static_cast<unsigned>(entry.m_size);
        if (inGroup) {
            if (entry.m_type == Group)
                return false;
            if (entry.m_type == GroupEnd) {
                inGroup = false;
                continue;
            }
            usedBits += size;
            if (size > 32 || usedBits > groupBits)
                return false;
            continue;
        }
        if (entry.m_type == GroupEnd && size != 0)
            return false;
        if (static_cast<int>(size) < bytesNeeded(entry.m_type))
            return false;
        if (entry.m_type == Group) {
            inGroup = true;
            groupBits = size * 8;
            usedBits = 0;
        }
    }
    const unsigned recordSize = vhlDataStructureBytesSize(table.data());
    return recordSize >= 1 && recordSize <= kMaxRecordSize;
}

unsigned getBitfieldBits(const unsigned char* bytes, unsigned firstBit, unsigned count)
{
    unsigned value = 0;
    for (unsigned bit = firstBit; bit < firstBit + count; ++bit)
        value = (value << 1) | ((bytes[bit / 8] >> (7 - bit % 8)) & 1u);
    return value;
}

void setBitfieldBits(unsigned char* bytes, unsigned firstBit, unsigned count, unsigned value)
{
    for (unsigned k = 0; k < count; ++k) {
        if ((value >> (count - 1 - k)) & 1u) {
            const unsigned bit = firstBit + k;
            bytes[bit / 8] = static_cast<unsigned char>(bytes[bit / 8] | (0x80u >> (bit % 8)));
        }
    }
}

VhlData decodeRecord(const VhlFileData* table, const unsigned char* bytes)
{
    VhlData record;
    const unsigned char* group = nullptr;
    unsigned bit = 0;
    unsigned offset = 0;
    for (const VhlFileData* entry = table; entry->m_type != End; ++entry) {
        const auto size = static_cast<unsigned>(entry->m_size);
        if (group) {
            if (entry->m_type == GroupEnd) {
                group = nullptr;
            } else {
                applyBits(record, entry->m_type, getBitfieldBits(group, bit, size));
                bit += size;
            }
            continue;
        }
        if (entry->m_type == Group) {
            group = bytes + offset;
            bit = 0;
        } else {
            applyBytes(record, entry->m_type, bytes + offset);
        }
        offset += size;
    }
    return record;
}

void encodeRecord(const VhlData& record, unsigned char* bytes)
{
    velm::byteorder::put32(bytes, static_cast<std::uint32_t>(record.longitude()));
    velm::byteorder::put32(bytes + 4, static_cast<std::uint32_t>(record.latitude()));
    velm::byteorder::put16(bytes + 8, static_cast<std::uint16_t>(record.altitude()));
    velm::byteorder::put16(bytes + 10, record.speed());
    velm::byteorder::put16(bytes + 12, static_cast<std::uint16_t>(record.course()));
    velm::byteorder::put32(bytes + 14, record.date().value());
    velm::byteorder::put32(bytes + 18, record.time().value());
    bytes[22] = static_cast<unsigned char>(record.satellites());
    bytes[23] = record.fixState() == gps::GpsData::FixValid ? 1 : 0;
    bytes[24] = 0;
    for (unsigned field = 0; field < 4; ++field) {
        if (record.statusField(field) == VhlData::StatusOn)
            setBitfieldBits(bytes + 24, 2 * field, 2, 1);
    }
}

} // namespace vhl
