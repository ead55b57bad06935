#pragma once

// Runs every registered decoder over the receive buffer of one communication device and removes
// from the buffer the bytes that the decoders used or no longer need, so that a reader only has
// to call newData again and again. Bytes every decoder is done with and every message any
// decoder used leave the buffer; an unfinished message at the end stays for the next call. A
// buffer that filled up without any decoder taking a byte of it is emptied, since the device
// could never add the bytes that would finish a message.
//
// Locks: the device pointer, then the device's receive buffer, then the decoders; each is held
// for the whole of newData.

#include "common/rovenna_export.h"
#include "common/mutex.h"
#include "protocol/a_decoder.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace device {
class ADevice;
}

namespace protocol {

class ROVENNA_EXPORT ProtocolsDecoder {
public:
    using Ranges = std::vector<std::pair<unsigned, unsigned>>;

    explicit ProtocolsDecoder(device::ADevice* device);
    virtual ~ProtocolsDecoder();
    ProtocolsDecoder(const ProtocolsDecoder&) = delete;
    ProtocolsDecoder& operator=(const ProtocolsDecoder&) = delete;

    // Replaces the device (not owned); the previous one.
    device::ADevice* setDevice(device::ADevice* device);
    device::ADevice* device() const;

    // Keeps the first decoder of a name; decoders are not owned.
    void registerDecoder(ADecoder* decoder);
    // False when no decoder has the name.
    bool unregisterDecoder(const std::string& name);

    // Reads what the device has and runs the decoders over its buffer: every registered name
    // with its decoder's result (nothing when it decoded nothing). Failures are logged as the catch
    // convention says; the map is then as far as it was filled.
    std::map<std::string, DecodedData> newData();

    // The byte ranges (first, last, both inclusive) to remove from a buffer of used bytes, last
    // range first: the messages found, and the first consumed bytes, merged where they overlap.
    static Ranges rangesToCut(Ranges found, unsigned consumed, unsigned used);

private:
    device::ADevice* m_pDevice;
    synchronisation::Mutex m_deviceMutex;
    std::map<std::string, ADecoder*> m_decoders;
    synchronisation::Mutex m_decodersMutex;
};

} // namespace protocol
