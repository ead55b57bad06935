#include "plugins/tracker/tracker_settings_values.h"

#include "beacon/r_operator.h"
#include "beacon/rwb_operator.h"
#include "device/serial_port_names.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSpinBox>

#include <algorithm>
#include <cwchar>

namespace tracker {

std::wstring settingPath(const wchar_t* key)
{
    return std::wstring(L"/TRACKER/") + key;
}

std::wstring settingText(const beacon::ROperator& settings, const wchar_t* key, const std::wstring& fallback)
{
    const std::wstring stored = settings.read(settingPath(key).c_str(), std::nothrow);
    return stored.empty() ? fallback : stored;
}

long settingNumber(const beacon::ROperator& settings, const wchar_t* key, long fallback)
{
    const std::wstring stored = settingText(settings, key, std::wstring());
    if (stored.empty())
        return fallback;
    wchar_t* end = nullptr;
    const long value = std::wcstol(stored.c_str(), &end, 10);
    return end == stored.c_str() ? fallback : value;
}

int listPorts(QComboBox* box, std::vector<std::wstring> names, const std::wstring& stored)
{
    if (!stored.empty() && std::find(names.begin(), names.end(), stored) == names.end() &&
        device::serialPortCanOpen(stored))
        names.push_back(stored);
    for (const std::wstring& name : names)
        box->addItem(QString::fromStdWString(name));
    return stored.empty() ? -1
                          : box->findText(QString::fromStdWString(stored), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void ModemWidgets::load(const beacon::ROperator& settings) const
{
    (settingNumber(settings, L"dialing_tone", 1) != 0 ? toneDialing : pulseDialing)->setChecked(true);
    const long disconnect = settingNumber(settings, L"disconnect_time", 30);
    disconnectAutomatically->setChecked(disconnect != 0);
    disconnectSeconds->setValue(disconnect != 0 ? int(disconnect) : 15);
    redialAttempts->setValue(int(settingNumber(settings, L"reconnect_attempts", 2)));
    updateEnabled();
}

void ModemWidgets::updateEnabled() const
{
    disconnectSeconds->setEnabled(disconnectAutomatically->isChecked());
}

void ModemWidgets::store(beacon::RWBOperator& settings) const
{
    settings.write(settingPath(L"dialing_tone").c_str(), toneDialing->isChecked() ? 1L : 0L, std::nothrow);
    settings.write(settingPath(L"disconnect_time").c_str(),
                   long(disconnectAutomatically->isChecked() ? disconnectSeconds->value() : 0), std::nothrow);
    settings.write(settingPath(L"reconnect_attempts").c_str(), long(redialAttempts->value()), std::nothrow);
}

} // namespace tracker
