// The framed binary unit's receive side over arbitrary line bytes: unstuffing in pieces of
// varying size, the search for confirmations of every command, and the decoding of what they carry
// as positions and log records.

#include "thdFixbox/fixbox_protocol.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    thd_fixbox::FixboxProtocol wire;
    // The first byte chooses the size of the reads and whether the buffer is enlarged for history.
    const unsigned piece = 1 + (data[0] & 0x3F);
    if (data[0] & 0x80)
        wire.enlargeBuffers(10000);
    static unsigned char payload[4096];
    for (std::size_t at = 1; at < size; at += piece) {
        const unsigned count = static_cast<unsigned>(std::min<std::size_t>(piece, size - at));
        wire.receive(data + at, count);
        for (std::uint8_t command : {0x21, 0x39, 0x69, 0x6B}) {
            unsigned length = 0;
            if (wire.decodeConfirmation(command, payload, &length, sizeof payload) == thd_fixbox::kNoConfirmation)
                continue;
            wire.cutBuffersStart(length + thd_fixbox::kConfirmationOverhead);
            gps::GpsData fix;
            if (length >= thd_fixbox::kPositionRecordSize)
                thd_fixbox::FixboxProtocol::decodeGPSPosition(payload, fix);
            for (unsigned record = 6; record < length && payload[record] < length - record;
                 record += payload[record] + 1u)
                thd_fixbox::FixboxProtocol::decodeLogPosition(payload + record, payload[record], fix);
        }
    }
    return 0;
}
