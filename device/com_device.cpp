/*
 * Drives a serial port through a SerialLine and translates between the stored setting codes and
 * QSerialPort's values. connect finds the port, merges the requested settings with the current
 * ones, opens the line and only then stores the port name. A non-empty name marks the device as
 * connected, and read and write do nothing without it. The public operations take the device lock,
 * which is recursive, so connect can call disconnect while holding it.
 */
#include "device/com_device.h"

#include "device/serial_line.h"
#include "device/serial_port_names.h"

#include <QFileInfo>
#include <algorithm>

namespace device {

using synchronisation::MutexLocker;

namespace {

// Leaves parity or stop bits as the port has them; for baud rate and byte size 0 does the same.
constexpr std::uint32_t kKeep = 255;

// The stored codes and the port layer's values, both ways, spelled out: the two numberings differ.
constexpr std::pair<ACOMDevice::TParity, QSerialPort::Parity> kParities[] = {
    {ACOMDevice::ParityNone, QSerialPort::NoParity},   {ACOMDevice::ParityOdd, QSerialPort::OddParity},
    {ACOMDevice::ParityEven, QSerialPort::EvenParity}, {ACOMDevice::ParityMark, QSerialPort::MarkParity},
    {ACOMDevice::ParitySpace, QSerialPort::SpaceParity},
};

constexpr std::pair<ACOMDevice::TStopBits, QSerialPort::StopBits> kStopBits[] = {
    {ACOMDevice::StopBitsOne, QSerialPort::OneStop},
    {ACOMDevice::StopBitsOneAndHalf, QSerialPort::OneAndHalfStop},
    {ACOMDevice::StopBitsTwo, QSerialPort::TwoStop},
};

template <class Stored, class Port, std::size_t N>
bool toPort(const std::pair<Stored, Port> (&table)[N], std::uint32_t code, Port& value)
{
    // A code missing from the table leaves value untouched and gives false, which
    // requestedSettings passes on as a refusal.
    for (const auto& [stored, port] : table)
        if (stored == code) {
            value = port;
            return true;
        }
    return false;
}

template <class Stored, class Port, std::size_t N>
Stored toStored(const std::pair<Stored, Port> (&table)[N], Port value, Stored unknown)
{
    for (const auto& [stored, port] : table)
        if (port == value)
            return stored;
    // The port may report a value that has no stored code.
    return unknown;
}

bool keepsAllSettings(const ComIoParams& params)
{
    return params.baudRate == 0 && params.byteSize == 0 && params.parity == kKeep && params.stopBits == kKeep;
}

// The port's current settings with those the parameters give; false for a value the port
// cannot take.
bool requestedSettings(const ComIoParams& params, const QString& location, SerialLineSettings& settings)
{
    // Loaded first, so that each field the parameters leave open keeps the port's own value.
    currentLineSettings(location, settings);
    // Returns before the flow control line below, so a request that gives no setting changes
    // nothing at all. Giving only a baud rate of 9600 keeps the other three settings but still
    // switches flow control off.
    if (keepsAllSettings(params))
        return true;
    if (params.baudRate != 0)
        settings.baudRate = static_cast<qint32>(params.baudRate);
    if (params.byteSize != 0) {
        // The enum values of QSerialPort equal the number of data bits, so the range check makes
        // the cast below valid.
        if (params.byteSize < 5 || params.byteSize > 8)
            return false;
        settings.dataBits = static_cast<QSerialPort::DataBits>(params.byteSize);
    }
    if (params.parity != kKeep && !toPort(kParities, params.parity, settings.parity))
        return false;
    if (params.stopBits != kKeep && !toPort(kStopBits, params.stopBits, settings.stopBits))
        return false;
    settings.flowControl = QSerialPort::NoFlowControl;
    return true;
}

} // namespace

COMDevice::COMDevice() : m_line(std::make_unique<SerialLine>()) {}

COMDevice::~COMDevice() { disconnect(); }

bool COMDevice::connect(DeviceIoParams* params)
{
    MutexLocker locker(m_mutex);
    // An open port is closed before the new parameters are looked at, so a failed connect also
    // ends the earlier connection.
    if (!m_portName.empty())
        disconnect();
    // The cast gives null both for a null pointer and for another kind's record; only the latter
    // has a result to write to.
    auto* comParams = dynamic_cast<ComIoParams*>(params);
    if (!comParams) {
        if (params)
            params->result = ComWrongParameters;
        return false;
    }
    const QString location = serialPortLocation(comParams->portName);
    SerialLineSettings settings;
    // Tested before the settings and the open, so that the result tells a missing port from
    // refused settings or a port that would not open.
    if (location.isEmpty() || !QFileInfo::exists(location)) {
        comParams->result = ComPortNotFound;
        return false;
    }
    if (!requestedSettings(*comParams, location, settings)) {
        comParams->result = ComSettingsRefused;
        return false;
    }
    if (!m_line->open(location, settings)) {
        comParams->result = ComOpenFailed;
        return false;
    }
    comParams->result = ComConnected;
    // Set only after the open succeeded; each failure above leaves the name empty and the device
    // disconnected.
    m_portName = comParams->portName;
    m_readTimeout = comParams->readTimeout;
    if (!keepsAllSettings(*comParams))
        m_line->setControlLines(true, true);
    return true;
}

bool COMDevice::connected()
{
    MutexLocker locker(m_mutex);
    return !m_portName.empty() && m_line->isOpen();
}

void COMDevice::disconnect()
{
    // A raw read holds this lock while it waits for bytes, so a disconnect from another thread can
    // be delayed by up to the read time-out.
    MutexLocker locker(m_mutex);
    m_line->close();
    m_portName.clear();
}

unsigned COMDevice::read(char* buffer, unsigned size, DeviceIoParams*)
{
    MutexLocker locker(m_mutex);
    return m_portName.empty() ? 0 : m_line->read(buffer, size, m_readTimeout);
}

unsigned COMDevice::write(const char* data, unsigned length, DeviceIoParams*)
{
    MutexLocker locker(m_mutex);
    // The time limit is worked out from the length, so a longer block can be given more time than
    // a short one.
    return m_portName.empty() ? 0 : m_line->write(data, length, SerialLine::slowestWriteTime(length));
}

std::vector<std::wstring> COMDevice::availableCOMPorts()
{
    MutexLocker locker(m_mutex);
    std::vector<std::wstring> ports;
    // The device's own port is listed without a trial open, which would fail because the port is
    // already held exclusively. The search below then skips it, so it is neither tried nor listed
    // twice.
    if (!m_portName.empty())
        ports.push_back(m_portName);
    for (const std::wstring& name : serialPortNames()) {
        if (std::find(ports.begin(), ports.end(), name) == ports.end() &&
            SerialLine::canOpen(serialPortLocation(name)))
            ports.push_back(name);
    }
    return ports;
}

const std::wstring& COMDevice::portName()
{
    MutexLocker locker(m_mutex);
    return m_portName;
}

unsigned COMDevice::baudRate()
{
    MutexLocker locker(m_mutex);
    SerialLineSettings settings;
    // Asked of the line rather than remembered from connect, so a rate the parameters left open is
    // reported as well.
    return m_line->settings(settings) ? static_cast<unsigned>(settings.baudRate) : 0;
}

unsigned COMDevice::byteSize()
{
    MutexLocker locker(m_mutex);
    SerialLineSettings settings;
    return m_line->settings(settings) ? static_cast<unsigned>(settings.dataBits) : 0;
}

ACOMDevice::TParity COMDevice::parity()
{
    MutexLocker locker(m_mutex);
    SerialLineSettings settings;
    // ParityUnknown stands both for a closed port and for a parity without a stored code.
    return m_line->settings(settings) ? toStored(kParities, settings.parity, ParityUnknown) : ParityUnknown;
}

ACOMDevice::TStopBits COMDevice::stopBits()
{
    MutexLocker locker(m_mutex);
    SerialLineSettings settings;
    return m_line->settings(settings) ? toStored(kStopBits, settings.stopBits, StopBitsUnknown) : StopBitsUnknown;
}

} // namespace device
