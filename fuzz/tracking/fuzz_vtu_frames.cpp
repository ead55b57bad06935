// Bytes from the GPRS server or a unit may be anything: whatever arrives, in whatever pieces,
// receiving frames must end with the buffer drained, never in a crash, a read past the bytes held
// or a link that stops taking bytes; every frame taken must check, and every payload must go
// through the decoders of its contents safely.

#include "common/log_file.h"
#include "tests/device/memory_device.h"
#include "thd_velm/vtu_frame.h"
#include "thd_velm/vtu_protocol.h"
#include "vhl/vhl_data.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void decodeContents(const std::uint8_t* payload, std::size_t length)
{
    vhl::VhlData data;
    thd_velm::decodePositionRecord(payload, length, data);
    thd_velm::decodeHistoryReply(payload, length);
    thd_velm::parseVersionText(payload, length);
    thd_velm::decodeRemoteCommandReply(payload, length);
    thd_velm::decodeNewsReply(payload, length);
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
    const unsigned chunk = 1 + data[0] % 127;
    const unsigned bufferSize = data[1] & 0x80 ? thd_velm::kGprsBufferSize : 16 + 8 * (data[1] & 0x7F);
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

    // The scanner alone, over the whole input, taking frames one after another.
    const auto* all = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::size_t offset = 0; offset < bytes.size();) {
        const thd_velm::FrameScan scan =
            thd_velm::scanFrames(all + offset, bytes.size() - offset, false, thd_velm::kGprsFilter);
        if (scan.consumed > bytes.size() - offset)
            std::abort();
        if (scan.found) {
            if (scan.frame.payload < all + offset ||
                scan.frame.payload + scan.frame.payloadLength > all + offset + scan.consumed)
                std::abort();
            decodeContents(scan.frame.payload, scan.frame.payloadLength);
        }
        if (scan.consumed == 0)
            break; // an unfinished frame at the start waits for more bytes
        offset += scan.consumed;
    }

    // The same bytes through a device in pieces.
    MemoryDevice device(bytes, chunk, bufferSize);
    const thd_velm::GprsProtocol gprs;
    std::vector<std::uint8_t> payload(thd_velm::kMaxLongPayload);
    const std::size_t bound = 2 * (bytes.size() / chunk + 2) + bytes.size();
    for (std::size_t i = 0; i < bound && !(device.exhausted() && device.bufferUsedBytesCount() < 10); ++i) {
        std::uint8_t command = 0;
        std::uint32_t id = 0;
        std::size_t capacity = data[0] & 0x80 ? payload.size() : 64;
        if (gprs.receiveFrame(device, command, payload.data(), capacity, id) == thd_velm::communicationOk)
            decodeContents(payload.data(), capacity);
    }
    // The link grows the buffer to hold the longest frame, so it never stops taking bytes.
    if (!device.exhausted())
        std::abort();
    return 0;
}
