/*
 * Lets a file act as a device: raw reads and writes share one file position, which can also be
 * queried and set. A non-null m_file is what connected means, and m_writable decides whether
 * writes are accepted. The file operations run under the device lock, so a seek cannot fall into
 * the middle of a read.
 */
#include "device/file_device.h"

#include "common/exception.h"

#include <cerrno>
#include <cstring>

namespace device {

using synchronisation::MutexLocker;
using velm::platform::File;
using velm::platform::FileAccess;

FileDevice::FileDevice() = default;

FileDevice::~FileDevice() { disconnect(); }

bool FileDevice::connect(DeviceIoParams* params)
{
    MutexLocker locker(m_mutex);
    // Null or another kind's record ends the call before disconnect, so a file that is already
    // open stays open.
    const auto* fileParams = dynamic_cast<const FileIoParams*>(params);
    if (!fileParams)
        return false;
    disconnect();
    try {
        auto file = std::make_unique<File>();
        // Reading alone is tried only when this fails; m_writable keeps which of the two
        // succeeded.
        m_writable = file->open(fileParams->fileName, FileAccess::ReadWrite);
        if (!m_writable && !file->open(fileParams->fileName, FileAccess::Read))
            VELM_THROW(velm::exception("can't open file '%ls' (%hs)", fileParams->fileName.c_str(),
                                       std::strerror(errno)));
        // Reached only with an open file, so a failure leaves m_file null and the device
        // disconnected.
        m_file = std::move(file);
        return true;
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
    return false;
}

bool FileDevice::connected()
{
    MutexLocker locker(m_mutex);
    return m_file != nullptr;
}

void FileDevice::disconnect()
{
    MutexLocker locker(m_mutex);
    m_file.reset();
    m_writable = false;
}

unsigned FileDevice::read(char* buffer, unsigned size, DeviceIoParams*)
{
    MutexLocker locker(m_mutex);
    if (!m_file || size == 0)
        return 0;
    return static_cast<unsigned>(m_file->read(buffer, size));
}

// A file opened for reading only accepts 0 bytes yet stays connected, so the timed write of the
// base class keeps trying until its timeout.
unsigned FileDevice::write(const char* data, unsigned length, DeviceIoParams*)
{
    MutexLocker locker(m_mutex);
    if (!m_file || !m_writable || length == 0)
        return 0;
    return static_cast<unsigned>(m_file->write(data, length));
}

void FileDevice::init(const std::wstring& path)
{
    MutexLocker locker(m_mutex);
    m_path = path;
}

unsigned FileDevice::fileLength()
{
    MutexLocker locker(m_mutex);
    const std::int64_t size = m_file ? m_file->size() : 0;
    return size > 0 ? static_cast<unsigned>(size) : 0;
}

unsigned FileDevice::filePosition()
{
    MutexLocker locker(m_mutex);
    // Moving by 0 from the current place reports the position without changing it.
    const std::int64_t position = m_file ? m_file->seek(0, SEEK_CUR) : 0;
    return position > 0 ? static_cast<unsigned>(position) : 0;
}

bool FileDevice::setFilePosition(int position)
{
    MutexLocker locker(m_mutex);
    // Succeeds only if the seek lands exactly on the position asked for; a negative one is refused
    // before the file is touched.
    return m_file && position >= 0 && m_file->seek(position, SEEK_SET) == position;
}

} // namespace device
