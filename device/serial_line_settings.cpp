/*
 * Reads the termios state a serial port has now and translates it into QSerialPort's terms.
 * currentLineSettings opens the path briefly, takes one snapshot and closes it again; the helpers
 * then only look things up in that snapshot. The caller's settings are written only after the
 * snapshot succeeded, so its defaults survive a failure.
 */
#include "device/serial_line_settings.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <iterator>
#include <utility>

namespace device {

namespace {

// termios names speeds by codes that need not equal the rate, hence a table.
constexpr std::pair<speed_t, qint32> kSpeeds[] = {
    {B50, 50},           {B75, 75},           {B110, 110},         {B134, 134},         {B150, 150},
    {B200, 200},         {B300, 300},         {B600, 600},         {B1200, 1200},       {B1800, 1800},
    {B2400, 2400},       {B4800, 4800},       {B9600, 9600},       {B19200, 19200},     {B38400, 38400},
    {B57600, 57600},     {B115200, 115200},   {B230400, 230400},   {B460800, 460800},   {B500000, 500000},
    {B576000, 576000},   {B921600, 921600},   {B1000000, 1000000}, {B1152000, 1152000}, {B1500000, 1500000},
    {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000}, {B3500000, 3500000}, {B4000000, 4000000},
};

// A speed outside the table, such as B0, keeps the rate the caller came with.
qint32 baudRateOf(speed_t speed, qint32 fallback)
{
    for (const auto& [code, rate] : kSpeeds)
        if (code == speed)
            return rate;
    return fallback;
}

QSerialPort::DataBits dataBitsOf(tcflag_t cflag)
{
    switch (cflag & CSIZE) {
    case CS5:
        return QSerialPort::Data5;
    case CS6:
        return QSerialPort::Data6;
    case CS7:
        return QSerialPort::Data7;
    default:
        return QSerialPort::Data8;
    }
}

// PARODD and CMSPAR count only while PARENB is set, so that is tested first.
QSerialPort::Parity parityOf(tcflag_t cflag)
{
    if (!(cflag & PARENB))
        return QSerialPort::NoParity;
    const bool odd = cflag & PARODD;
    if (cflag & CMSPAR)
        return odd ? QSerialPort::MarkParity : QSerialPort::SpaceParity;
    return odd ? QSerialPort::OddParity : QSerialPort::EvenParity;
}

// Hardware control wins when both kinds are set; XON/XOFF in one direction is enough for software
// control.
QSerialPort::FlowControl flowControlOf(const termios& tio)
{
    if (tio.c_cflag & CRTSCTS)
        return QSerialPort::HardwareControl;
    if (tio.c_iflag & (IXON | IXOFF))
        return QSerialPort::SoftwareControl;
    return QSerialPort::NoFlowControl;
}

} // namespace

bool currentLineSettings(const QString& location, SerialLineSettings& settings)
{
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the port from
    // becoming the process's controlling terminal.
    const int fd = ::open(location.toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    termios tio{};
    const bool ok = ::tcgetattr(fd, &tio) == 0;
    ::close(fd);
    if (!ok)
        return false;
    settings.baudRate = baudRateOf(cfgetospeed(&tio), settings.baudRate);
    settings.dataBits = dataBitsOf(tio.c_cflag);
    settings.parity = parityOf(tio.c_cflag);
    settings.stopBits = (tio.c_cflag & CSTOPB) ? QSerialPort::TwoStop : QSerialPort::OneStop;
    settings.flowControl = flowControlOf(tio);
    return true;
}

} // namespace device
