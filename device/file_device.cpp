#include "device/file_device.h"

#include "common/exception.h"
#include "common/platform/native_path.h"

#include <QFile>

namespace device {

using synchronisation::MutexLocker;

namespace {

std::unique_ptr<QFile> openExistingFile(const std::wstring& path)
{
    auto file = std::make_unique<QFile>(QString::fromStdString(velm::platform::nativePath(path)));
    // Unbuffered, so that the position is the file's own and writes reach the file at once.
    const QIODevice::OpenMode common = QIODevice::ExistingOnly | QIODevice::Unbuffered;
    if (file->open(QIODevice::ReadWrite | common) || file->open(QIODevice::ReadOnly | common))
        return file;
    VELM_THROW(velm::exception("can't open file '%ls' (%ls)", path.c_str(),
                               file->errorString().toStdWString().c_str()));
}

} // namespace

FileDevice::FileDevice() = default;

FileDevice::~FileDevice() { disconnect(); }

bool FileDevice::connect(DeviceIoParams* params)
{
    MutexLocker locker(m_mutex);
    const auto* fileParams = dynamic_cast<const FileIoParams*>(params);
    if (!fileParams)
        return false;
    disconnect();
    try {
        m_file = openExistingFile(fileParams->fileName);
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
}

unsigned FileDevice::read(char* buffer, unsigned size, DeviceIoParams*)
{
    MutexLocker locker(m_mutex);
    if (!m_file || !m_file->isReadable() || size == 0)
        return 0;
    const qint64 count = m_file->read(buffer, size);
    return count > 0 ? static_cast<unsigned>(count) : 0;
}

unsigned FileDevice::write(const char* data, unsigned length, DeviceIoParams*)
{
    MutexLocker locker(m_mutex);
    if (!m_file || !m_file->isWritable() || length == 0)
        return 0;
    const qint64 count = m_file->write(data, length);
    return count > 0 ? static_cast<unsigned>(count) : 0;
}

void FileDevice::init(const std::wstring& path)
{
    MutexLocker locker(m_mutex);
    m_path = path;
}

unsigned FileDevice::fileLength()
{
    MutexLocker locker(m_mutex);
    return m_file ? static_cast<unsigned>(m_file->size()) : 0;
}

unsigned FileDevice::filePosition()
{
    MutexLocker locker(m_mutex);
    return m_file ? static_cast<unsigned>(m_file->pos()) : 0;
}

bool FileDevice::setFilePosition(int position)
{
    MutexLocker locker(m_mutex);
    return m_file && position >= 0 && m_file->seek(position);
}

} // namespace device
