#include "protocol/protocols_decoder.h"

#include "common/exception.h"
#include "common/log_file.h"
#include "device/a_device.h"
#include "device/device_buffer_locker.h"

#include <algorithm>
#include <climits>
#include <exception>

namespace protocol {

using synchronisation::MutexLocker;

ProtocolsDecoder::ProtocolsDecoder(device::ADevice* device) : m_pDevice(device) {}

ProtocolsDecoder::~ProtocolsDecoder() = default;

device::ADevice* ProtocolsDecoder::setDevice(device::ADevice* device)
{
    MutexLocker locker(m_deviceMutex);
    std::swap(m_pDevice, device);
    return device;
}

device::ADevice* ProtocolsDecoder::device() const
{
    MutexLocker locker(m_deviceMutex);
    return m_pDevice;
}

void ProtocolsDecoder::registerDecoder(ADecoder* decoder)
{
    if (!decoder)
        return;
    MutexLocker locker(m_decodersMutex);
    m_decoders.emplace(decoder->dataTypeName(), decoder);
}

bool ProtocolsDecoder::unregisterDecoder(const std::string& name)
{
    MutexLocker locker(m_decodersMutex);
    return m_decoders.erase(name) > 0;
}

std::map<std::string, DecodedData> ProtocolsDecoder::newData()
{
    std::map<std::string, DecodedData> results;
    try {
        MutexLocker deviceLocker(m_deviceMutex);
        {
            MutexLocker decodersLocker(m_decodersMutex);
            for (const auto& entry : m_decoders)
                results.emplace(entry.first, DecodedData());
        }
        if (!m_pDevice)
            return results;
        device::ADevice& device = *m_pDevice;
        const device::DeviceBufferLocker bufferLocker(device);
        device.read(nullptr);
        const unsigned used = device.bufferUsedBytesCount();
        if (used == 0)
            return results;
        const char* data = device.bufferLock();
        device.bufferUnlock();

        MutexLocker decodersLocker(m_decodersMutex);
        if (m_decoders.empty())
            return results;
        Ranges found;
        unsigned consumed = UINT_MAX;
        for (const auto& [name, decoder] : m_decoders) {
            unsigned decoderConsumed = 0;
            results[name] = decoder->decode(data, used, found, decoderConsumed);
            consumed = std::min(consumed, decoderConsumed);
        }
        const Ranges cut = rangesToCut(std::move(found), consumed, used);
        for (const auto& [first, last] : cut)
            device.cutBufferData(last - first + 1, first);
        if (cut.empty() && device.bufferFull()) {
            device.bufferClear();
            g_log.warning(false, L"%ls", L"A receive buffer full of bytes that no decoder can use was emptied.");
        }
    } catch (std::exception& ex) {
        VELM_REPORT_CAUGHT("", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
    return results;
}

ProtocolsDecoder::Ranges ProtocolsDecoder::rangesToCut(Ranges found, unsigned consumed, unsigned used)
{
    if (used == 0)
        return {};
    // Bytes every decoder is done with leave even when no message was found: a buffer of
    // sentences that never decode must drain, or the device can add nothing more to it.
    consumed = std::min(consumed, used);
    Ranges ranges;
    ranges.reserve(found.size() + 1);
    for (auto [first, last] : found) {
        if (first > last || last >= used || last < consumed)
            continue;
        ranges.emplace_back(std::max(first, consumed), last);
    }
    if (consumed > 0)
        ranges.emplace_back(0, consumed - 1);
    // In order of their first bytes, so that a range holding others swallows them all.
    std::sort(ranges.begin(), ranges.end());
    Ranges merged;
    for (const auto& range : ranges) {
        // Adjacent ranges stay apart; overlapping ones become one.
        if (!merged.empty() && range.first <= merged.back().second) {
            merged.back().second = std::max(merged.back().second, range.second);
        } else {
            merged.push_back(range);
        }
    }
    std::reverse(merged.begin(), merged.end());
    return merged;
}

} // namespace protocol
