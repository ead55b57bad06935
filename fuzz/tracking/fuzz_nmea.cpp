// Bytes from a receiver or a replay file may be anything: whatever arrives, in whatever pieces,
// reading them through the NMEA protocol must end with the buffer drained, never in a crash, a
// read past the bytes held or a reader that stops taking bytes. A fix that decodes must encode
// into sentences that decode again.

#include "common/log_file.h"
#include "protocol/nmea_decoder.h"
#include "protocol/nmea_encoder.h"
#include "protocol/protocol_nmea.h"
#include "tests/device/memory_device.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void checkRoundTrip(const gps::GpsData& fix)
{
    const std::string text = protocol::NmeaEncoder::encode(fix);
    if (text.empty())
        return;
    protocol::NmeaDecoder decoder;
    std::vector<std::pair<unsigned, unsigned>> found;
    unsigned consumed = 0;
    if (!protocol::decodedFix(decoder.decode(text.data(), static_cast<unsigned>(text.size()), found, consumed)))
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
    MemoryDevice device(std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2), chunk, bufferSize);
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
