#pragma once

// Reading the tracker's "/TRACKER" settings the way its screens show them, and the modem widgets
// that both the settings page and the setup wizard carry.

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QRadioButton;
class QSpinBox;

namespace beacon {
class ROperator;
class RWBOperator;
} // namespace beacon

namespace tracker {

// The readers and writers are made on the document's root.

// A "/TRACKER" key as text; the default for a missing key and for an empty text.
std::wstring settingText(const beacon::ROperator& settings, const wchar_t* key, const std::wstring& fallback);
// The leading whole number of the stored text, so that a distance written with decimals reads
// back as its whole part; the default when the text does not begin with a number.
long settingNumber(const beacon::ROperator& settings, const wchar_t* key, long fallback);
// The path of a "/TRACKER" key from the document's root.
std::wstring settingPath(const wchar_t* key);

// Fills the box with the serial ports (or modems) the device found; the stored name is listed too
// when it is not among them but can be opened now (a pseudo-terminal the system does not
// enumerate). Returns the index of the stored name, -1 when it is not listed.
int listPorts(QComboBox* box, std::vector<std::wstring> names, const std::wstring& stored);

// The dialing, redial and disconnect widgets of a modem.
struct ModemWidgets {
    QRadioButton* toneDialing;
    QRadioButton* pulseDialing;
    QSpinBox* redialAttempts;
    QCheckBox* disconnectAutomatically;
    QSpinBox* disconnectSeconds;

    // Shows "dialing_tone", "reconnect_attempts" and "disconnect_time" (0: the box clear and 15
    // seconds shown), with the seconds enabled exactly when the box is ticked.
    void load(const beacon::ROperator& settings) const;
    void updateEnabled() const;
    // Writes the three keys back: the seconds only when the box is ticked, else 0.
    void store(beacon::RWBOperator& settings) const;
};

} // namespace tracker
