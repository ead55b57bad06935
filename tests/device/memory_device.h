#pragma once

// A device that hands out bytes held in memory, in pieces of at most a set size, as a serial
// line or a file would; it is always connected and takes no writes.

#include "device/a_device.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

class MemoryDevice : public device::ADevice {
public:
    MemoryDevice(std::string_view bytes, unsigned piece, unsigned bufferSize = kDefaultBufferSize)
        : ADevice(bufferSize), m_bytes(bytes), m_piece(piece)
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
        const auto count = static_cast<unsigned>(std::min<std::size_t>({size, m_piece, m_bytes.size() - m_position}));
        std::copy_n(m_bytes.data() + m_position, count, buffer);
        m_position += count;
        return count;
    }
    using ADevice::write;
    unsigned write(const char*, unsigned, DeviceIoParams*) override { return 0; }

    bool exhausted() const { return m_position == m_bytes.size(); }
    void rewind() { m_position = 0; }

private:
    std::string_view m_bytes;
    std::size_t m_position = 0;
    unsigned m_piece;
};
