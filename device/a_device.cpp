/*
 * Holds what the device kinds share: the receive buffer, the timed write loop, the idle time-out
 * and the disconnect reason. Bytes enter through read(params), which hands the free tail of the
 * buffer to the kind's raw read, and leave through cutBufferData or bufferClear. Buffer, idle time
 * and reason are guarded by three separate mutexes. read(params) takes the buffer mutex before the
 * raw read takes the device lock, so code needing both should keep that order.
 */
#include "device/a_device.h"

#include "common/date_time.h"
#include "common/thread.h"

#include <algorithm>
#include <cstring>

namespace device {

using synchronisation::MutexLocker;

ADevice::DeviceIoParams::~DeviceIoParams() = default;

// A size of 0 still allocates one byte while m_bufferSize stays 0, so such a buffer counts as both
// empty and full and read(params) adds nothing.
ADevice::ADevice(unsigned bufferSize)
    : m_buffer(new char[bufferSize == 0 ? 1 : bufferSize]), m_bufferSize(bufferSize)
{
}

ADevice::~ADevice()
{
    MutexLocker locker(m_bufferMutex);
    m_buffer.reset();
}

void ADevice::disconnect(DeviceDisconnectReason reason)
{
    // Stored before the kind closes its line, so whoever sees the connection gone already finds
    // the reason.
    setDisconnectReason(reason);
    disconnect();
}

unsigned ADevice::read(DeviceIoParams* params)
{
    MutexLocker locker(m_bufferMutex);
    if (!connected() || m_bufferUsed >= m_bufferSize)
        return 0;
    // With 4096 bytes of buffer and 4000 used, the raw read is offered 96 bytes.
    const unsigned room = m_bufferSize - m_bufferUsed;
    // A kind that reported more than it was given must not move the end past the buffer.
    const unsigned count = std::min(read(m_buffer.get() + m_bufferUsed, room, params), room);
    m_bufferUsed += count;
    return count;
}

unsigned ADevice::write(const char* data, unsigned length, unsigned timeout, DeviceIoParams* params)
{
    if (!connected())
        return 0;
    const unsigned start = velm::DateTime::clockMiliseconds();
    unsigned written = 0;
    for (;;) {
        const unsigned accepted = std::min(write(data + written, length - written, params), length - written);
        written += accepted;
        // Tested after the raw write, so a timeout of 0 means exactly one attempt. A raw write
        // that blocks can overrun the timeout, as the clock is read only between attempts.
        if (!connected() || written >= length || velm::DateTime::clockMiliseconds() - start >= timeout)
            break;
        // A device that takes nothing now is not asked again at once.
        if (accepted == 0)
            synchronisation::sleep(1);
    }
    return written;
}

bool ADevice::writeAll(const char* data, unsigned length, unsigned timeout, DeviceIoParams* params)
{
    // On false a part may already have been sent, so repeating the whole block would send those
    // bytes twice.
    return write(data, length, timeout, params) == length;
}

Wakeup::Woken ADevice::waitForInput(unsigned milliseconds, Wakeup& wakeup)
{
    return wakeup.wait(milliseconds);
}

bool ADevice::stalled(unsigned, unsigned) { return false; }

unsigned ADevice::bufferSize() const
{
    MutexLocker locker(m_bufferMutex);
    return m_bufferSize;
}

unsigned ADevice::bufferUsedBytesCount() const
{
    MutexLocker locker(m_bufferMutex);
    return m_bufferUsed;
}

unsigned ADevice::bufferFreeBytesCount() const
{
    MutexLocker locker(m_bufferMutex);
    return m_bufferSize - m_bufferUsed;
}

bool ADevice::bufferEmpty() const { return bufferUsedBytesCount() == 0; }

bool ADevice::bufferFull() const { return bufferFreeBytesCount() == 0; }

void ADevice::bufferClear()
{
    MutexLocker locker(m_bufferMutex);
    m_bufferUsed = 0;
}

// Each call needs its own bufferUnlock on the same thread. The pointer holds until then;
// setBufferSize may replace the memory afterwards.
const char* ADevice::bufferLock() const
{
    m_bufferMutex.lock();
    return m_buffer.get();
}

void ADevice::bufferUnlock() const { m_bufferMutex.unlock(); }

const char* ADevice::bufferFirstAvailablePosition() const
{
    MutexLocker locker(m_bufferMutex);
    return m_buffer.get() + m_bufferUsed;
}

void ADevice::cutBufferData(unsigned count, unsigned offset)
{
    MutexLocker locker(m_bufferMutex);
    if (count == 0 || m_bufferUsed == 0 || offset >= m_bufferUsed)
        return;
    // Compared as a difference, so that offset + count cannot wrap round.
    if (count >= m_bufferUsed - offset) {
        // The range reaches the end, so nothing has to move: with 10 bytes used, offset 4 and
        // count 20 leave 4.
        m_bufferUsed = offset;
        return;
    }
    // Source and target may overlap, hence memmove. With 10 bytes used, offset 2 and count 3 move
    // bytes 5 to 9 down to 2 and leave 7.
    std::memmove(m_buffer.get() + offset, m_buffer.get() + offset + count, m_bufferUsed - offset - count);
    m_bufferUsed -= count;
}

bool ADevice::setBufferSize(unsigned size)
{
    MutexLocker locker(m_bufferMutex);
    if (size < m_bufferUsed)
        return false;
    if (size == m_bufferSize)
        return true;
    // Allocated before the old buffer is given up, so a failed allocation leaves the device
    // unchanged.
    std::unique_ptr<char[]> buffer(new char[size == 0 ? 1 : size]);
    std::memcpy(buffer.get(), m_buffer.get(), m_bufferUsed);
    m_buffer = std::move(buffer);
    m_bufferSize = size;
    return true;
}

void ADevice::setDisconnectTimeout(unsigned seconds)
{
    MutexLocker locker(m_mutex);
    m_disconnectTimeout = seconds;
}

// The time is kept in milliseconds of the tick clock: whole seconds would cut a steady sender
// whose bytes straddle a second boundary, and the unsigned difference survives the wrap.
void ADevice::setLastReadTime()
{
    MutexLocker locker(m_mutex);
    m_lastReadTime = velm::DateTime::clockMiliseconds();
}

void ADevice::setLastReadTime(unsigned seconds)
{
    MutexLocker locker(m_mutex);
    m_lastReadTime = seconds * 1000u;
}

unsigned ADevice::lastReadTime() const
{
    MutexLocker locker(m_mutex);
    // Rounds down: 12345 ms reads as 12, and setting 12 again stores 12000.
    return m_lastReadTime / 1000u;
}

bool ADevice::disconnectTimeouted()
{
    {
        MutexLocker locker(m_mutex);
        const unsigned idle = velm::DateTime::clockMiliseconds() - m_lastReadTime;
        // The product is formed in 64 bits: 5000000 seconds would wrap in 32 bits to about 705033
        // seconds and disconnect far too early.
        if (m_disconnectTimeout == 0 || idle < std::uint64_t{m_disconnectTimeout} * 1000u)
            return false;
    }
    disconnect(DisconnectTimeout);
    return true;
}

void ADevice::setDisconnectReason(DeviceDisconnectReason reason)
{
    // A separate mutex lets the reason be read while another thread holds the device lock in a
    // long operation.
    MutexLocker locker(m_reasonMutex);
    m_disconnectReason = reason;
}

ADevice::DeviceDisconnectReason ADevice::disconnectReason() const
{
    MutexLocker locker(m_reasonMutex);
    return m_disconnectReason;
}

unsigned ADevice::nowSeconds() { return velm::DateTime::clockMiliseconds() / 1000; }

} // namespace device
