#pragma once

// Line settings of a serial port in the port layer's terms, and the settings a port has now.

#include <QSerialPort>
#include <QString>

namespace device {

struct SerialLineSettings {
    qint32 baudRate = 9600;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    QSerialPort::FlowControl flowControl = QSerialPort::NoFlowControl;
};

// The settings the port at the path has now, read without changing them; false when the port
// cannot be opened or is no terminal. The port layer applies every setting when it opens a port,
// so "keep the current value" means reading it first.
bool currentLineSettings(const QString& location, SerialLineSettings& settings);

} // namespace device
