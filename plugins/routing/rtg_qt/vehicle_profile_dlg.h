#pragma once

// The dialog in which the user makes or edits one stored vehicle profile: name, vehicle type,
// preferred routing mode, fuel, consumption, maximal speed, speeds and preferences per road class
// and the truck dimensions and weights. It edits its own copy of the profile and writes it to the
// vehicle profiles file on OK; Cancel leaves the file alone.

#include "rtg_qt/rtg_qt_export.h"

#include "routing/vehicles_profile.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QExUnitsEditor;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSlider;

namespace rtg_qt {

class RoutingSubsystem;

class RTG_QT_EXPORT VehicleProfileDlg : public QDialog {
    Q_OBJECT

public:
    // An empty name makes a new profile, starting as the default car profile.
    VehicleProfileDlg(RoutingSubsystem& subsystem, const QString& profileName, QWidget* parent);
    ~VehicleProfileDlg() override;

    const routing::VehiclesProfile& profile() const { return *m_pProfile; }

    QLineEdit* m_pProfileNameLineEdit = nullptr;
    QComboBox* m_pProfileTypeComboBox = nullptr;
    QComboBox* m_pRoutingModeComboBox = nullptr;
    QComboBox* m_pFuelTypeComboBox = nullptr;
    QGroupBox* m_pConsumptionGroupBox = nullptr;
    QExUnitsEditor* m_pConsumptionUrbanUnitsEditor = nullptr;
    QExUnitsEditor* m_pConsumptionExtraUrbanUnitsEditor = nullptr;
    QExUnitsEditor* m_pSpeedLimitUnitsEditor = nullptr;
    QGroupBox* m_pSpeedCarTruckGroupBox = nullptr;
    QComboBox* m_pCategoriesSpeedComboBox = nullptr;
    QExUnitsEditor* m_pSpeedUrbanUnitsEditor = nullptr;
    QExUnitsEditor* m_pSpeedExtraUrbanUnitsEditor = nullptr;
    QCheckBox* m_pSpeedRestrictionsCheckBox = nullptr;
    QGroupBox* m_pRoadPreferencesGroupBox = nullptr;
    QComboBox* m_pCategoriesPreferencesComboBox = nullptr;
    QCheckBox* m_pCloseCategoryCheckBox = nullptr;
    QSlider* m_pPreferenceSlider = nullptr;
    QPushButton* m_pResetPreferencePushButton = nullptr;
    QGroupBox* m_pTruckRestrictionsGroupBox = nullptr;
    QLineEdit* m_pGrossWeightLineEdit = nullptr;
    QLineEdit* m_pWidthLineEdit = nullptr;
    QLineEdit* m_pTotalLengthLineEdit = nullptr;
    QLineEdit* m_pWeightPerAxleLineEdit = nullptr;
    QLineEdit* m_pHeightLineEdit = nullptr;
    QPushButton* m_pOkPushButton = nullptr;
    QPushButton* m_pCancelPushButton = nullptr;

public slots:
    void accept() override;

protected slots:
    void vehicleTypeChanged(int iVehicleType);
    void categorySpeedChanged(int iCategory);
    void categoryPreferenceChanged(int iCategory);
    void updateCategoryPreferenceWidgets();
    void resetPreference();
    void saveRoadClassSpeed();
    void saveRoadClassPreference();

private:
    void buildForm();
    routing::RoutingFlags::FunctionalRoadClass roadClassAt(const QComboBox* box, int index) const;

    RoutingSubsystem* m_pSubsystem;
    routing::VehiclesProfile* m_pProfile = nullptr;
    QString m_profileName;
    int m_speedCategory = -1;
    int m_preferenceCategory = -1;
};

} // namespace rtg_qt
