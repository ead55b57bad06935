/*
 * Translates between the port names shown to users and Linux device paths. Standard ports are
 * called COM<n>, counted from one, while their ttyS devices count from zero; other devices keep
 * their own names.
 */
#include "device/serial_port_names.h"

#include "device/serial_line.h"

#include <QSerialPortInfo>

#include <algorithm>
#include <cwctype>

namespace device {

namespace {

const QString kStandardPrefix = QStringLiteral("ttyS");

// The n of "COM<n>" (any letter case), 0 when the name is not of that form.
unsigned comNumber(const std::wstring& name)
{
    // Four to six characters leave room for one to three digits, so the number ends at 999 and
    // cannot overflow.
    if (name.size() < 4 || name.size() > 6 || std::towupper(name[0]) != L'C' || std::towupper(name[1]) != L'O' ||
        std::towupper(name[2]) != L'M')
        return 0;
    unsigned number = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (name[i] < L'0' || name[i] > L'9')
            return 0;
        number = number * 10 + static_cast<unsigned>(name[i] - L'0');
    }
    return number;
}

} // namespace

QString serialPortLocation(const std::wstring& portName)
{
    if (portName.empty())
        return {};
    // "com3" gives /dev/ttyS2. "COM0" yields 0 and is treated as an ordinary name, which keeps
    // number - 1 from wrapping.
    if (const unsigned number = comNumber(portName))
        return QStringLiteral("/dev/") + kStandardPrefix + QString::number(number - 1);
    const QString name = QString::fromStdWString(portName);
    // "ttyUSB0" becomes /dev/ttyUSB0, while a full path stays as it is.
    return name.startsWith(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name;
}

std::vector<std::wstring> serialPortNames()
{
    std::vector<unsigned> standard;
    std::vector<std::wstring> others;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const QString name = info.portName();
        // Stays false without the prefix and also for names like "ttySAC0", whose rest is no
        // number.
        bool isNumber = false;
        const unsigned index = name.startsWith(kStandardPrefix) ? name.mid(kStandardPrefix.size()).toUInt(&isNumber) : 0;
        if (isNumber)
            standard.push_back(index + 1);
        else
            others.push_back(name.toStdWString());
    }
    // Sorted as numbers, so COM2 comes before COM10.
    std::sort(standard.begin(), standard.end());
    std::sort(others.begin(), others.end());
    std::vector<std::wstring> names;
    for (unsigned number : standard)
        names.push_back(L"COM" + std::to_wstring(number));
    names.insert(names.end(), others.begin(), others.end());
    return names;
}

bool serialPortCanOpen(const std::wstring& portName)
{
    return !portName.empty() && SerialLine::canOpen(serialPortLocation(portName));
}

} // namespace device
