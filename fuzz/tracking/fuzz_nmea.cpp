// Bytes from a receiver or a replay file may be anything: whatever arrives, in whatever pieces,
// reading them through the NMEA protocol must end with the buffer drained, never in a crash, a
// read past the bytes held or a reader that stops taking bytes. A fix that decodes must encode
// into sentences that decode again.

#include "common/log_file.h"
#include "device/a_device.h"
#include "protocol/nmea_decoder.h"
#include "protocol/nmea_encoder.h"
#include "protocol/protocol_nmea.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Hands out the input in pieces of a fixed size.
class ChunkDevice : public device::ADevice {
public:
    ChunkDevice(const std::uint8_t* data, std::size_t size, unsigned chunk, unsigned bufferSize)
        : ADevice(bufferSize), m_data(data), m_size(size), m_chunk(chunk)
    {
    }
    device::DeviceType type() const override { return device::DeviceTypeFile; }
    bool connect(DeviceIoParams*) override { return true; }
    bool connected() override { return true; }
    using ADevice::disconnect;
    void disconnect() override {}
    using ADevice::read;
    unsigned read(char* buffer, unsigned size, DeviceIoParams*) override
    {
        const auto count = static_cast<unsigned>(std::min<std::size_t>({size, m_chunk, m_size - m_position}));
        std::copy(m_data + m_position, m_data + m_position + count, buffer);
        m_position += count;
        return count;
    }
    using ADevice::write;
    unsigned write(const char*, unsigned, DeviceIoParams*) override { return 0; }
    bool exhausted() const { return m_position == m_size; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
    unsigned m_chunk;
};

void checkRoundTrip(const gps::GpsData& fix)
{
    const std::string text = protocol::NmeaEncoder::encode(fix);
    if (text.empty())
        return;
    protocol::NmeaDecoder decoder;
    std::vector<std::pair<unsigned, unsigned>> found;
    unsigned consumed = 0;
    if (!decoder.decode(text.data(), static_cast<unsigned>(text.size()), found, consumed))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_log.initFile(L"/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const unsigned chunk = 1 + data[0] % 97;
    const unsigned bufferSize = 64 + 16 * (data[1] % 64);
    const bool verify = data[0] & 0x80;
    const bool mostRecent = data[1] & 0x80;
    ChunkDevice device(data + 2, size - 2, chunk, bufferSize);
    protocol::ProtocolNmea reader(&device, verify);
    gps::GpsData fix;
    // Each read takes a piece or drains the buffer; more reads than that mean a stall.
    const std::size_t bound = 2 * (size / chunk + 2) + size;
    std::size_t reads = 0;
    for (;;) {
        if (reader.readGPSPosition(fix, nullptr, nullptr, mostRecent))
            checkRoundTrip(fix);
        else if (device.exhausted())
            break;
        if (++reads > bound)
            std::abort();
    }
    // What stays is at most one unfinished sentence.
    if (device.bufferFull())
        std::abort();
    return 0;
}
