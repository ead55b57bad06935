#pragma once

// The tracker's page of the settings dialog: the communication devices (modem, GPRS server,
// serial port), the vehicle label and trail on the map, journey splitting and hiding, position
// descriptions, history replay, private journeys and the two protection flags, all kept under
// "/TRACKER" of the settings document. The page reads the settings once, when it is built, and
// writes them on each Apply or OK; the settings dialog owns it.
//
// With an administrator password that has not been entered the "Protection" tab is disabled, and
// so is "Private journeys" while those settings are protected.

#include <QWidget>

class QCheckBox;
class QComboBox;
class QExUnitsEditor;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;

namespace tracker {

struct ModemWidgets;
class TrackerSubsystem;

class SettingsDlg : public QWidget {
    Q_OBJECT

public:
    explicit SettingsDlg(TrackerSubsystem* subsystem);
    ~SettingsDlg() override;

    QTabWidget* m_pSettingsTabWidget = nullptr;
    // Communication
    QComboBox* m_pModemsComboBox = nullptr;
    QRadioButton* m_pPulseDialingRadioButton = nullptr;
    QRadioButton* m_pToneDialingRadioButton = nullptr;
    QSpinBox* m_pAutomaticRedialAttemptsSpinBox = nullptr;
    QCheckBox* m_pDisconnectAutomaticallyCheckBox = nullptr;
    QSpinBox* m_pDisconnectAutomaticallySpinBox = nullptr;
    QLineEdit* m_pIpNameLineEdit = nullptr;
    QLineEdit* m_pPortLineEdit = nullptr;
    QLineEdit* m_pUserNameLineEdit = nullptr;
    QLineEdit* m_pPasswordLineEdit = nullptr;
    QComboBox* m_pPortsComboBox = nullptr;
    QComboBox* m_pBaudRateComboBox = nullptr;
    QComboBox* m_pByteSizeComboBox = nullptr;
    QComboBox* m_pParityComboBox = nullptr;
    QComboBox* m_pStopBitsComboBox = nullptr;
    // Map
    QCheckBox* m_pShowVehicleNameCheckBox = nullptr;
    QCheckBox* m_pShowDateCheckBox = nullptr;
    QCheckBox* m_pShowTimeCheckBox = nullptr;
    QCheckBox* m_pShowCoordinateCheckBox = nullptr;
    QCheckBox* m_pShowSpeedCheckBox = nullptr;
    QCheckBox* m_pShowInput1CheckBox = nullptr;
    QCheckBox* m_pShowInput2CheckBox = nullptr;
    QSpinBox* m_pTransparencySpinBox = nullptr;
    QSpinBox* m_trailSpinBox = nullptr;
    // History
    QCheckBox* m_pClearHistoryAfterDownloadCheckBox = nullptr;
    QSpinBox* m_pNewJourneyAfterHoursSpinBox = nullptr;
    QSpinBox* m_pNewJourneyAfterMinutes = nullptr;
    QComboBox* m_pJourneyInputNumberComboBox = nullptr;
    QComboBox* m_pJourneyInputStateComboBox = nullptr;
    QCheckBox* m_pHideJourneysByTimeCheckBox = nullptr;
    QSpinBox* m_pMinJourneyTimeSpinBox = nullptr;
    QCheckBox* m_pHideJourneysByDistanceCheckBox = nullptr;
    QExUnitsEditor* m_pMinJourneyDistanceUnitsEditor = nullptr;
    QTreeWidget* m_pNearestObjectsTypesTreeWidget = nullptr;
    QRadioButton* m_pNearestForJourneyStartEndRadioButton = nullptr;
    QRadioButton* m_pNearestForEachPositionRadioButton = nullptr;
    QExUnitsEditor* m_userObjectsDistanceUnitsEditor = nullptr;
    QCheckBox* m_pSkipLagsCheckBox = nullptr;
    QSpinBox* m_pLagSpinBox = nullptr;
    QRadioButton* m_pLagMinutesRadioButton = nullptr;
    QRadioButton* m_pLagSecondsRadioButton = nullptr;
    QCheckBox* m_pAccelerateReplayCheckBox = nullptr;
    QSpinBox* m_pHistoryReplayAccelerationSpinBox = nullptr;
    // Private journeys
    QCheckBox* m_pHidePrivateJourneysCheckBox = nullptr;
    QComboBox* m_pInputNumberComboBox = nullptr;
    QComboBox* m_pInputStateComboBox = nullptr;
    // Protection
    QCheckBox* m_pPasswordForPrivateJourneysCheckBox = nullptr;
    QCheckBox* m_pPasswordForUnitSettingsCheckBox = nullptr;

public slots:
    void applyChanges();

protected slots:
    void updateDisconnectWidgets();
    void updateHidingJourneysWidgets();
    void updateAccelerateReplayWidgets();
    void updateSkippingLagsWidgets();
    void updatePrivateJourneysWidgets();
    void verifyUserName();
    void verifyPassword();

private:
    void buildForm();
    void fillLists();
    void load();
    void makeConnections();
    void applyProtection(int privacy);
    ModemWidgets modemWidgets() const;
    // Removes what is not an ASCII letter or digit, with one warning; whether anything was.
    bool keepAlphanumeric(QLineEdit* field, const QString& warning);

    TrackerSubsystem* m_pSubsystem;
};

} // namespace tracker
