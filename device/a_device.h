#pragma once

// A communication device: the byte pipe between the system and a tracking unit, a GPS source or
// a replay file. Every kind (serial port, modem call, TCP/IP connection, file, none) offers the
// same interface: connect with a parameter record, disconnect with a reason, raw reads and writes,
// and a receive buffer that protocol readers fill (read) and consume (cutBufferData).
//
// Locks: the general mutex is the device lock that every public operation of a kind takes; the
// receive buffer has its own mutex, held by read() during the raw read, so a consumer holding
// bufferLock() keeps new bytes out until it is done. Both are recursive.
//
// Two routes read a device, and one device serves one of them at a time:
//   - the raw route: a communication thread (communication/) calls the raw read, which leaves the
//     receive buffer alone, and posts the bytes to its receivers as they arrive;
//   - the buffered route: a protocols decoder (protocol/) calls read(params), which appends to the
//     receive buffer, runs its decoders over the buffer and cuts what they used.
// Each raw read takes the bytes off the line, so bytes that one route reads never reach the
// other: a device driven by a communication thread is not also given to a protocols decoder, and
// the reverse. Writes may come from both sides; the device lock keeps them whole.

#include "common/rovenna_export.h"
#include "common/mutex.h"
#include "device/wakeup.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace device {

enum DeviceType : unsigned {
    DeviceTypeUnknown = 0,
    DeviceTypeNone = 1,
    DeviceTypeFile = 2,
    DeviceTypeCom = 3,
    DeviceTypeModem = 4,
    DeviceTypeTcpIp = 5,
};

class ROVENNA_EXPORT ADevice {
public:
    enum DeviceDisconnectReason : unsigned {
        DisconnectOrdinary = 0,
        // No byte arrived for the disconnect timeout.
        DisconnectTimeout = 1,
        // The user stopped the connection or changed its settings.
        DisconnectRequested = 2,
    };

    // Parameters of connect. Each kind reads its own record derived from this one; result is the
    // code that connect writes back: 0 when connected, else the reason it failed, in the kind's
    // own range (the modem's from 1, the serial port's from 2000, TCP/IP's from 3000).
    struct ROVENNA_EXPORT DeviceIoParams {
        DeviceIoParams() = default;
        DeviceIoParams(const DeviceIoParams&) = default;
        DeviceIoParams& operator=(const DeviceIoParams&) = default;
        virtual ~DeviceIoParams();

        std::uint32_t result = 0;
    };

    static constexpr unsigned kDefaultBufferSize = 4096;

    explicit ADevice(unsigned bufferSize = kDefaultBufferSize);
    virtual ~ADevice();
    ADevice(const ADevice&) = delete;
    ADevice& operator=(const ADevice&) = delete;

    virtual DeviceType type() const = 0;
    virtual bool connect(DeviceIoParams* params) = 0;
    virtual bool connected() = 0;
    // Records the reason, then disconnects.
    virtual void disconnect(DeviceDisconnectReason reason);
    virtual void disconnect() = 0;
    // Appends what has arrived to the receive buffer; the number of bytes added.
    virtual unsigned read(DeviceIoParams* params);
    // Raw read of at most size bytes.
    virtual unsigned read(char* buffer, unsigned size, DeviceIoParams* params) = 0;
    // Raw writes until all is written, the device disconnects or timeout ms have passed; at least
    // one raw write is made. The number of bytes written.
    virtual unsigned write(const char* data, unsigned length, unsigned timeout, DeviceIoParams* params);
    // One raw write; the number of bytes accepted.
    virtual unsigned write(const char* data, unsigned length, DeviceIoParams* params) = 0;
    virtual bool writeAll(const char* data, unsigned length, unsigned timeout, DeviceIoParams* params);
    // Waits up to milliseconds until bytes have arrived that no earlier wait announced (or the
    // connection has ended), or until the wake-up is raised, without holding the device lock; what
    // ended the wait. A kind without a line to watch waits for the wake-up only, as does one whose
    // announced bytes nobody has read yet: they must not end every wait at once.
    virtual Wakeup::Woken waitForInput(unsigned milliseconds, Wakeup& wakeup);
    // The peer has been seen not to take or not to answer what it is sent: a raw write has found
    // no room for limit ms or more, or bytes were written at or after the tick-clock time since
    // and no byte has come in answer (none read, none waiting) for limit ms or more, counted from
    // since at the earliest.
    // Safe from any thread. Kinds without such a view never stall.
    virtual bool stalled(unsigned since, unsigned limit);

    // Receive buffer. The bytes held always start at the beginning of the buffer.
    unsigned bufferSize() const;
    unsigned bufferUsedBytesCount() const;
    unsigned bufferFreeBytesCount() const;
    bool bufferEmpty() const;
    bool bufferFull() const;
    void bufferClear();
    // Takes the buffer mutex and returns the start of the bytes held; bufferUnlock releases it.
    const char* bufferLock() const;
    void bufferUnlock() const;
    const char* bufferFirstAvailablePosition() const;
    // Removes count bytes from offset on; nothing when the range starts outside the bytes held.
    void cutBufferData(unsigned count, unsigned offset);
    // Keeps the bytes held; false (nothing changed) when they would not fit.
    bool setBufferSize(unsigned size);

    // Seconds without a received byte after which disconnectTimeouted disconnects; 0: never.
    void setDisconnectTimeout(unsigned seconds);
    void setLastReadTime();
    void setLastReadTime(unsigned seconds);
    unsigned lastReadTime() const;
    // Disconnects with reason 1 and returns true when the timeout has run out.
    bool disconnectTimeouted();

    void setDisconnectReason(DeviceDisconnectReason reason);
    DeviceDisconnectReason disconnectReason() const;

protected:
    static unsigned nowSeconds();

    // The device lock of the kinds.
    synchronisation::Mutex m_mutex;

private:
    synchronisation::Mutex m_reasonMutex;
    DeviceDisconnectReason m_disconnectReason = DisconnectOrdinary;
    unsigned m_disconnectTimeout = 0;
    unsigned m_lastReadTime = 0;

    synchronisation::Mutex m_bufferMutex;
    std::unique_ptr<char[]> m_buffer;
    unsigned m_bufferSize = 0;
    unsigned m_bufferUsed = 0;
};

} // namespace device
