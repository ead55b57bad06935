#pragma once

// The settings page "Routing": the precision of route computation, the fuel prices per fuel type,
// the stored vehicle profiles (changed in their file at once) and the number of route result tabs.
// Apply writes the six "/RTG" keys of the page, whatever was changed. Prices are shown and read in
// the user's locale and stored in the C format.

#include "rtg_qt/rtg_qt_export.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QSpinBox;
class QToolButton;

namespace rtg_qt {

class RoutingSubsystem;

class RTG_QT_EXPORT SettingsDlg : public QWidget {
    Q_OBJECT

public:
    explicit SettingsDlg(RoutingSubsystem* subsystem);

    QSlider* m_pComputationPrecisionSlider = nullptr;
    QLineEdit* m_pUnleadedCostLineEdit = nullptr;
    QLineEdit* m_pSuperUnleadedCostLineEdit = nullptr;
    QLineEdit* m_pDieselCostLineEdit = nullptr;
    QLineEdit* m_pLPGCostLineEdit = nullptr;
    QLabel* m_pUnleadedCurrencyTextLabel = nullptr;
    QLabel* m_pSuperUnleadedCurrencyTextLabel = nullptr;
    QLabel* m_pDieselTextLabel = nullptr;
    QLabel* m_pLPGCurrencyTextLabel = nullptr;
    QComboBox* m_pVehiclesProfilesComboBox = nullptr;
    QToolButton* m_pEditProfileToolButton = nullptr;
    QToolButton* m_pAddProfileToolButton = nullptr;
    QToolButton* m_pDeleteProfileToolButton = nullptr;
    QSpinBox* m_pMaxRoutesSpinBox = nullptr;

public slots:
    void applyChanges();

protected slots:
    void vehiclesProfileChanged(const QString& profileName);
    void editVehiclesProfile();
    void addVehiclesProfile();
    void deleteVehiclesProfile();

private:
    void buildForm();

    RoutingSubsystem* m_pSubsystem;
};

} // namespace rtg_qt
