#pragma once

// A file read as if it were a port: reads deliver the file's bytes in order, writes append where
// the position stands. A replay reader moves through the file with filePosition,
// setFilePosition and fileLength. The file must exist; one that cannot be opened for writing
// (a read-only log, a medium without write access) is opened for reading only. Paths are the
// system's own: either separator, and letter case ignored when the path does not name a file as
// written (the common library's file layer).

#include "common/platform/file.h"
#include "device/a_device.h"

#include <memory>
#include <string>

namespace device {

struct ROVENNA_EXPORT FileIoParams : ADevice::DeviceIoParams {
    // The path of an existing file.
    std::wstring fileName;
};

class ROVENNA_EXPORT FileDevice : public ADevice {
public:
    FileDevice();
    ~FileDevice() override;

    DeviceType type() const override { return DeviceTypeFile; }
    // Failures are logged as the catch convention says and answered with false.
    bool connect(DeviceIoParams* params) override;
    bool connected() override;
    using ADevice::disconnect;
    void disconnect() override;
    using ADevice::read;
    unsigned read(char* buffer, unsigned size, DeviceIoParams* params) override;
    using ADevice::write;
    unsigned write(const char* data, unsigned length, DeviceIoParams* params) override;

    void init(const std::wstring& path);
    // Both 0 while no file is open.
    unsigned fileLength();
    unsigned filePosition();
    // False when no file is open or the position cannot be reached.
    bool setFilePosition(int position);

private:
    std::unique_ptr<velm::platform::File> m_file;
    bool m_writable = false;
    std::wstring m_path;
};

} // namespace device
