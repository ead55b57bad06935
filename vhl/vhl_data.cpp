#include "vhl/vhl_data.h"

#include "common/byte_order.h"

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
    velm::byteorder::put32(image, static_cast<std::uint32_t>(longitude()));
    velm::byteorder::put32(image + 4, static_cast<std::uint32_t>(latitude()));
    velm::byteorder::put16(image + 8, static_cast<std::uint16_t>(altitude()));
    velm::byteorder::put16(image + 10, speed());
    velm::byteorder::put16(image + 12, static_cast<std::uint16_t>(course()));
    velm::byteorder::put32(image + 16, date().value());
    velm::byteorder::put32(image + 20, time().value());
    image[24] = flags();
    image[28] = m_status;
}

VhlData VhlData::fromImage(const unsigned char* image)
{
    VhlData record;
    record.setLongitude(static_cast<std::int32_t>(velm::byteorder::u32(image)));
    record.setLatitude(static_cast<std::int32_t>(velm::byteorder::u32(image + 4)));
    record.setAltitude(static_cast<std::int16_t>(velm::byteorder::u16(image + 8)));
    record.setSpeed(velm::byteorder::u16(image + 10));
    record.setCourse(static_cast<std::int16_t>(velm::byteorder::u16(image + 12)));
    record.setDate(velm::Date(velm::byteorder::u32(image + 16)));
    record.setTime(velm::Time(velm::byteorder::u32(image + 20)));
    record.setFlags(image[24]);
    record.m_status = image[28];
    return record;
}

} // namespace vhl
