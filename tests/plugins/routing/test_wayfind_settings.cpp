// The routing settings page and the vehicle profile dialog: the six "/RTG" keys written on Apply,
// profiles made, renamed and deleted in the profiles file.

#include "wayfind_fixture.h"

#include "rtg_qt/settings_dlg.h"
#include "rtg_qt/vehicle_profile_dlg.h"

#include "routing/vehicles_profile.h"

#include "beacon/r_operator.h"
#include "beacon/rwb_operator.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using wayfind_test::messages;
using wayfind_test::WayfindFixture;

namespace {

// Runs the action on the vehicle profile dialog once it is shown modally.
void onProfileDialog(const std::function<void(rtg_qt::VehicleProfileDlg&)>& action)
{
    // The action waits in the event queue until an event loop runs, which is the modal dialog's
    // own loop. It therefore has to be queued before the click that opens the dialog. Each call
    // serves one dialog, and if no VehicleProfileDlg is the active modal widget by then, the
    // action is skipped.
    QTimer::singleShot(0, [action] {
        if (auto* dialog = qobject_cast<rtg_qt::VehicleProfileDlg*>(QApplication::activeModalWidget()))
            action(*dialog);
    });
}

std::wstring rtgText(beacon::Doc* settings, const wchar_t* key)
{
    const beacon::ROperator rtg(settings, L"/RTG");
    // The fallback text makes a key that was not written fail a comparison visibly, where an empty
    // string could pass for a stored value.
    return rtg.read(key, std::wstring(L"<missing>"), std::nothrow);
}

} // namespace

TEST(RoutingSettingsPage, ShowsStoredValuesAndApplyWritesTheSixKeys)
{
    WayfindFixture fixture("<maxresulttabs>0</maxresulttabs><unleaded_cost>1.239</unleaded_cost>");
    REQUIRE_WAYFIND_FIXTURE(fixture);
    rtg_qt::SettingsDlg page(&fixture.routing());
    const QLocale locale;
    // The fixture's settings hold no computation_precision, so 5 is the page's default.
    EXPECT_EQ(page.m_pComputationPrecisionSlider->value(), 5);
    // Prices are shown with two decimals, so the stored 1.239 appears as 1.24.
    EXPECT_EQ(page.m_pUnleadedCostLineEdit->text(), locale.toString(1.24, 'f', 2));
    EXPECT_EQ(page.m_pDieselCostLineEdit->text(), locale.toString(0.0, 'f', 2));
    EXPECT_EQ(page.m_pUnleadedCurrencyTextLabel->text(), locale.currencySymbol());
    // A stored maxresulttabs of 0 comes up as 1, and Apply then writes that 1 back.
    EXPECT_EQ(page.m_pMaxRoutesSpinBox->value(), 1);
    EXPECT_FALSE(page.m_pEditProfileToolButton->isEnabled());
    page.show();
    page.grab().save(QStringLiteral(ORBISK_SCREENSHOT_DIR "/routing_settings_page.png"));

    page.m_pComputationPrecisionSlider->setValue(8);
    page.m_pLPGCostLineEdit->setText(locale.toString(0.75, 'f', 2));
    page.applyChanges();
    beacon::Doc* settings = fixture.routing().sfsDoc();
    EXPECT_EQ(rtgText(settings, L"computation_precision"), L"8");
    // What is written comes from the text shown, not from the old setting: 1.239 was displayed as
    // 1.24 and is stored as 1.24000, with five decimals.
    EXPECT_EQ(rtgText(settings, L"unleaded_cost"), L"1.24000");
    EXPECT_EQ(rtgText(settings, L"super_unleaded_cost"), L"0.00000");
    // The diesel and lpg keys carry no "_cost" suffix, unlike the two unleaded ones.
    EXPECT_EQ(rtgText(settings, L"diesel"), L"0.00000");
    EXPECT_EQ(rtgText(settings, L"lpg"), L"0.75000");
    EXPECT_EQ(rtgText(settings, L"maxresulttabs"), L"1");
}

TEST(RoutingSettingsPage, ProfilesAreAddedRenamedToOneEntryAndDeleted)
{
    WayfindFixture fixture;
    REQUIRE_WAYFIND_FIXTURE(fixture);
    rtg_qt::SettingsDlg page(&fixture.routing());
    const filedriver::FilePath file = fixture.routing().vehiclesProfilesFilePath();

    // A new profile needs a name.
    onProfileDialog([](rtg_qt::VehicleProfileDlg& dialog) {
        // The name is still empty, so OK brings up a message, which the fixture answers, and the
        // dialog stays open for the rest of this action.
        dialog.m_pOkPushButton->click();
        EXPECT_TRUE(dialog.isVisible());
        // Spaces at both ends and the doubled one inside test the clean-up of names: this must be
        // stored as "Lorry 4 m".
        dialog.m_pProfileNameLineEdit->setText(QStringLiteral("  Lorry  4 m "));
        // Types are looked up by their item data, so the test does not depend on the order of the
        // list. The data 1 comes back below as vtTruck.
        dialog.m_pProfileTypeComboBox->setCurrentIndex(dialog.m_pProfileTypeComboBox->findData(1));
        dialog.m_pHeightLineEdit->setText(QLocale().toString(4.0));
        dialog.m_pOkPushButton->click();
    });
    // The click returns only once the dialog has closed, so the checks below see the finished
    // result.
    page.m_pAddProfileToolButton->click();
    EXPECT_EQ(messages().shown, QStringList{QStringLiteral("Enter valid profile name.")});
    ASSERT_EQ(page.m_pVehiclesProfilesComboBox->count(), 1);
    EXPECT_EQ(page.m_pVehiclesProfilesComboBox->itemText(0), QStringLiteral("Lorry 4 m"));
    // Reading the profile from the file by name shows that it was saved, not merely added to the
    // combo box.
    const routing::VehiclesProfile stored(file, L"Lorry 4 m");
    EXPECT_EQ(stored.type(), routing::ARouting::vtTruck);
    EXPECT_DOUBLE_EQ(stored.truckHeight(), 4.0);
    EXPECT_TRUE(page.m_pEditProfileToolButton->isEnabled());

    // A second profile of the same name is refused; a rename keeps one entry, under the new name.
    messages().shown.clear();
    onProfileDialog([](rtg_qt::VehicleProfileDlg& dialog) {
        dialog.m_pProfileNameLineEdit->setText(QStringLiteral("Lorry 4 m"));
        dialog.m_pOkPushButton->click();
        // The refused OK leaves the dialog open, so it must be rejected here or the click that
        // opened it would not return.
        dialog.reject();
    });
    page.m_pAddProfileToolButton->click();
    EXPECT_EQ(messages().shown, QStringList{QStringLiteral("The profile already exists. Enter unique name.")});
    onProfileDialog([](rtg_qt::VehicleProfileDlg& dialog) {
        EXPECT_FALSE(dialog.m_pTruckRestrictionsGroupBox->isHidden());
        dialog.m_pProfileNameLineEdit->setText(QStringLiteral("High lorry"));
        dialog.m_pOkPushButton->click();
    });
    page.m_pEditProfileToolButton->click();
    // Comparing the whole list proves that the rename left no entry under "Lorry 4 m".
    EXPECT_EQ(routing::VehiclesProfile::profilesNames(file), std::vector<std::wstring>{L"High lorry"});
    EXPECT_EQ(page.m_pVehiclesProfilesComboBox->itemText(0), QStringLiteral("High lorry"));
    // The height was not touched in the second dialog, so it must have survived the load and the
    // save under a new name.
    EXPECT_DOUBLE_EQ(routing::VehiclesProfile(file, L"High lorry").truckHeight(), 4.0);

    // The routing panel offers the stored profile beside the built-in ones.
    fixture.routing().xmlDocumentsChanged(false, true, false);

    page.m_pDeleteProfileToolButton->click();
    EXPECT_TRUE(routing::VehiclesProfile::profilesNames(file).empty());
    EXPECT_EQ(page.m_pVehiclesProfilesComboBox->count(), 0);
    EXPECT_FALSE(page.m_pEditProfileToolButton->isEnabled());
    EXPECT_FALSE(page.m_pDeleteProfileToolButton->isEnabled());
}

TEST(VehicleProfileDialog, PedestriansGetShortestWithoutFuelAndNoCarGroups)
{
    WayfindFixture fixture;
    REQUIRE_WAYFIND_FIXTURE(fixture);
    // An empty profile name opens the dialog for a new profile. It is driven directly here,
    // without a modal loop.
    rtg_qt::VehicleProfileDlg dialog(fixture.routing(), QString(), nullptr);
    EXPECT_EQ(dialog.m_pProfileNameLineEdit->text(), QString());
    // isHidden() is used because the dialog has not been shown yet: isVisible() would be false for
    // every child, whatever the type.
    EXPECT_TRUE(dialog.m_pTruckRestrictionsGroupBox->isHidden());
    dialog.m_pProfileTypeComboBox->setCurrentIndex(dialog.m_pProfileTypeComboBox->findData(2));
    EXPECT_EQ(dialog.m_pRoutingModeComboBox->currentData().toInt(), 4);
    EXPECT_EQ(dialog.m_pFuelTypeComboBox->currentData().toInt(), 0);
    EXPECT_FALSE(dialog.m_pRoutingModeComboBox->isEnabled());
    EXPECT_TRUE(dialog.m_pSpeedCarTruckGroupBox->isHidden());
    EXPECT_TRUE(dialog.m_pRoadPreferencesGroupBox->isHidden());
    dialog.m_pProfileTypeComboBox->setCurrentIndex(dialog.m_pProfileTypeComboBox->findData(0));
    EXPECT_TRUE(dialog.m_pRoutingModeComboBox->isEnabled());
    // Going back to type 0 unlocks the routing mode but keeps the 4 that the pedestrian type had
    // set.
    EXPECT_EQ(dialog.m_pRoutingModeComboBox->currentData().toInt(), 4);

    // A class's preference edited, another class shown and the first again: the edit stayed.
    dialog.m_pCategoriesPreferencesComboBox->setCurrentIndex(0);
    dialog.m_pPreferenceSlider->setValue(80);
    dialog.m_pCategoriesPreferencesComboBox->setCurrentIndex(3);
    dialog.m_pCloseCategoryCheckBox->setChecked(true);
    // Closing a category disables its slider without moving it.
    EXPECT_FALSE(dialog.m_pPreferenceSlider->isEnabled());
    dialog.m_pCategoriesPreferencesComboBox->setCurrentIndex(0);
    EXPECT_EQ(dialog.m_pPreferenceSlider->value(), 80);
    dialog.m_pCategoriesPreferencesComboBox->setCurrentIndex(3);
    EXPECT_TRUE(dialog.m_pCloseCategoryCheckBox->isChecked());
    // Entry 3 keeps its own 50, so the 80 given to entry 0 has not leaked into it through the
    // shared slider.
    EXPECT_EQ(dialog.m_pPreferenceSlider->value(), 50);
    dialog.show();
    dialog.grab().save(QStringLiteral(ORBISK_SCREENSHOT_DIR "/vehicle_profile_dialog.png"));
}
