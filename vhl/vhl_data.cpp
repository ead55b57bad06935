#include "vhl/vhl_data.h"

#include "vhl/little_endian.h"

#include <cstring>

namespace vhl {

void VhlData::setStatusField(unsigned field, unsigned value)
{
    const unsigned shift = 2 * (field & 0x03);
    m_status = static_cast<std::uint8_t>((m_status & ~(0x03u << shift)) | ((value & 0x03) << shift));
}

void VhlData::toImage(unsigned char* image) const
{
    std::memset(image, 0, kImageSize);
    le::put32(image, static_cast<std::uint32_t>(longitude()));
    le::put32(image + 4, static_cast<std::uint32_t>(latitude()));
    le::put16(image + 8, static_cast<std::uint16_t>(altitude()));
    le::put16(image + 10, speed());
    le::put16(image + 12, static_cast<std::uint16_t>(course()));
    le::put32(image + 16, date().value());
    le::put32(image + 20, time().value());
    image[24] = flags();
    image[28] = m_status;
}

VhlData VhlData::fromImage(const unsigned char* image)
{
    VhlData record;
    record.setLongitude(static_cast<std::int32_t>(le::get32(image)));
    record.setLatitude(static_cast<std::int32_t>(le::get32(image + 4)));
    record.setAltitude(static_cast<std::int16_t>(le::get16(image + 8)));
    record.setSpeed(le::get16(image + 10));
    record.setCourse(static_cast<std::int16_t>(le::get16(image + 12)));
    record.setDate(velm::Date(le::get32(image + 16)));
    record.setTime(velm::Time(le::get32(image + 20)));
    record.setFlags(image[24]);
    record.m_status = image[28];
    return record;
}

} // namespace vhl
