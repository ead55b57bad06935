// The positions panel and the settings page "GPS" as the subsystem makes them: rows per second,
// the row limit, the slider that follows a replay, the buttons of each state, and the page's
// defaults, ranges and writes.

#include "plugins/gps/device_thread.h"
#include "plugins/gps/gps_positions_dlg.h"
#include "plugins/gps/gps_subsystem.h"
#include "plugins/gps/settings_dlg.h"

#include "beacon/r_operator.h"
#include "tests/plugins/gps/gps_fixture.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace gps_panel_tests {

using gps_qt::GpsPositionsDlg;
using gps_test::GpsFixture;
using gps_test::fileDialogs;
using gps_test::messages;
using gps_test::sentence;
using gps_test::spinUntil;

// One degree in thousandths of an arc second: 60 × 60 × 1000. A minute is then 60000 and a second
// 1000.
constexpr int kDegree = 3600000;

// Leaves a picture of the widget for people to look at. The result of save() is not checked, so a
// picture that could not be written does not fail the test.
void screenshot(QWidget& widget, const QString& name, const QSize& size)
{
    widget.resize(size);
    widget.show();
    QDir().mkpath(QStringLiteral(ORBISK_SCREENSHOT_DIR));
    widget.grab().save(QStringLiteral(ORBISK_SCREENSHOT_DIR "/%1.png").arg(name));
}

// Sets nothing but the time, so a test adds just the fields whose columns it wants filled.
gps::GpsData fixAt(int second)
{
    gps::GpsData fix;
    fix.setTime(velm::Time(12, 3, second));
    return fix;
}

QStringList row(GpsPositionsDlg& panel, int index)
{
    QStringList texts;
    // topLevelItem() gives null for an index out of range, and the loop then leaves the list
    // empty; check the row count before using at() on the result.
    QTreeWidgetItem* item = panel.m_pGpsPositionsTreeWidget->topLevelItem(index);
    for (int column = 0; item && column < GpsPositionsDlg::ColumnCount; ++column)
        texts.append(item->text(column));
    return texts;
}

// Opens the positions panel on a subsystem limited to five rows. The constructor must show the
// tab, because panel() dereferences the dialog that the subsystem then holds.
class Panel : public ::testing::Test {
protected:
    Panel() : fixture("<maxpositionsinlist>5</maxpositionsinlist>")
    {
        // With local time equal to UTC the time column shows a fix's time unchanged in whatever
        // zone the test runs. The offset is static, so the destructor sets it back to the system's
        // rules for later tests.
        velm::DateTime::m_timeLocal2UtcSeconds = 0;
        fixture.gps().showGpsPositionsTab(true);
    }
    ~Panel() override { velm::DateTime::m_timeLocal2UtcSeconds = velm::DateTime::kSystemRules; }
    GpsPositionsDlg& panel() { return *fixture.gps().positionsDlg(); }
    int rows() { return panel().m_pGpsPositionsTreeWidget->topLevelItemCount(); }

    GpsFixture fixture;
};

TEST_F(Panel, TheSentencesOfOneSecondFillOneRowAndTheNextSecondStartsANewOneOnTop)
{
    ASSERT_NE(fixture.gps().positionsDlg(), nullptr);
    EXPECT_EQ(panel().maxPositions(), 5);
    gps::GpsData rmc = fixAt(4);
    rmc.setLatitude(50 * kDegree + 30 * 60000);
    // 14 degrees, 15 minutes and 7250 thousandths of a second make 51307250, shown as 14°15'7.250"
    // and, unformatted, in the last column.
    rmc.setLongitude(14 * kDegree + 15 * 60000 + 7250);
    rmc.setDate(velm::Date(2026, 3, 15));
    rmc.setSpeed(100);
    rmc.setCourse(90);
    rmc.setFixState(gps::GpsData::FixValid);
    gps::GpsData gga = fixAt(4);
    gga.setAltitude(250);
    gga.setSatellites(7);
    // The RMC part has no altitude or satellites and the GGA part no speed, course or date. Having
    // the same second, they must complete one another in a single row.
    panel().addGpsData(rmc);
    panel().addGpsData(gga);
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(row(panel(), 0), QStringList({"YES", "15.03.2026", "12:03:04", "+050\u00B030'0.000\"",
                                            "+014\u00B015'7.250\"", "250 m", "100 km/h", "90\u00B0", "7",
                                            QString::number(50 * kDegree + 30 * 60000),
                                            QString::number(14 * kDegree + 15 * 60000 + 7250)}));

    // A VTG alone carries no time: it updates the top row.
    gps::GpsData vtg;
    vtg.setSpeed(54);
    panel().addGpsData(vtg);
    ASSERT_EQ(rows(), 1);
    // The new speed replaces the 100 km/h of the row's earlier sentence.
    EXPECT_EQ(row(panel(), 0).at(GpsPositionsDlg::ColSpeed), "54 km/h");

    // A new second without coordinates: a new row on top, its position columns empty.
    gps::GpsData next = fixAt(5);
    // An invalid fix still gets its row, marked "NO", and takes over no position or date from the
    // row below.
    next.setFixState(gps::GpsData::FixInvalid);
    panel().addGpsData(next);
    ASSERT_EQ(rows(), 2);
    const QStringList top = row(panel(), 0);
    EXPECT_EQ(top.at(GpsPositionsDlg::ColSignal), "NO");
    EXPECT_EQ(top.at(GpsPositionsDlg::ColTime), "12:03:05");
    for (int column : {GpsPositionsDlg::ColLatitude, GpsPositionsDlg::ColLongitude, GpsPositionsDlg::ColLatitudeValue,
                       GpsPositionsDlg::ColLongitudeValue, GpsPositionsDlg::ColDate})
        EXPECT_TRUE(top.at(column).isEmpty()) << column;
    EXPECT_EQ(row(panel(), 1).at(GpsPositionsDlg::ColTime), "12:03:04");
}

TEST_F(Panel, TheSixthRowOfFivePushesTheOldestOutAtTheBottom)
{
    // Seconds 0 to 5 make six rows for five places, so 12:03:00 is the one that must go, leaving
    // 05 on top and 01 at the bottom.
    for (int second = 0; second < 6; ++second)
        panel().addGpsData(fixAt(second));
    ASSERT_EQ(rows(), 5);
    EXPECT_EQ(row(panel(), 0).at(GpsPositionsDlg::ColTime), "12:03:05");
    EXPECT_EQ(row(panel(), 4).at(GpsPositionsDlg::ColTime), "12:03:01");
    panel().clearPositions();
    EXPECT_EQ(rows(), 0);
}

TEST(PanelCoordinates, AreSignedDegreesMinutesAndSecondsWithThreeDecimals)
{
    // The negative value has the same digits as its positive twin, so the sign is split off before
    // the division into degrees. 7250 is less than a minute and gives 7.250 seconds, and 59999
    // stays at 59.999 without rounding up to a full minute.
    for (const auto& [value, text] : std::vector<std::pair<int, QString>>{
             {50 * kDegree + 30 * 60000, "+050\u00B030'0.000\""},
             {-(50 * kDegree + 30 * 60000), "-050\u00B030'0.000\""},
             {7250, "+000\u00B000'7.250\""},
             {179 * kDegree + 59 * 60000 + 59999, "+179\u00B059'59.999\""}})
        EXPECT_EQ(GpsPositionsDlg::coordinateText(value), text) << value;
}

// One RMC sentence per second from 12:00:00, with changing speed and course. Index 75 gives time
// 120115.0, speed 25 (20 + 75 % 7) and course 115. The course grows by one degree per second, so
// up to 320 seconds keep it below 360.
std::string journey(int seconds)
{
    std::string text;
    for (int i = 0; i < seconds; ++i)
        text += sentence(QString("GPRMC,12%1%2.0,A,4344.0000,N,00725.0000,E,%3,%4,150326,,")
                             .arg(i / 60, 2, 10, QChar('0'))
                             .arg(i % 60, 2, 10, QChar('0'))
                             .arg(20 + i % 7)
                             .arg(40 + i)
                             .toStdString());
    return text;
}

TEST_F(Panel, TheSliderFollowsTheReplayWithoutJumpingAndJumpsWhenMovedByHand)
{
    const auto path = fixture.dir() / "journey.nmea";
    // Five minutes of journey at live speed, so the replay is still running when the test stops
    // it.
    orbisk::test::writeFile(path, journey(300));
    fileDialogs().open = QString::fromStdString(path.string());
    ASSERT_TRUE(fixture.gps().startFile());
    // Page 2 of the button stack belongs to a running replay; page 0 is shown when nothing runs.
    EXPECT_EQ(panel().m_pButtonsStackedWidget->currentIndex(), 2);
    panel().m_pPauseContinueReplayPushButton->click();
    EXPECT_TRUE(fixture.gps().isReplayPaused());
    EXPECT_EQ(panel().m_pPauseContinueReplayPushButton->text(), "Continue replay");
    gps_qt::DeviceThread* thread = fixture.gps().deviceThread();
    ASSERT_NE(thread, nullptr);

    // Read while the replay is paused, so the percentage cannot move by itself between the two
    // reads.
    const int before = thread->replayPercent();
    // This is the way the panel follows the replay: the slider moves, but the thread must not take
    // it for a jump.
    panel().setReplayPosition(70);
    EXPECT_EQ(panel().m_pReplayPositionHorizontalSlider->value(), 70);
    EXPECT_EQ(thread->replayPercent(), before);

    // A change made on the slider itself counts as the user's and does move the replay.
    panel().m_pReplayPositionHorizontalSlider->setValue(40);
    EXPECT_EQ(thread->replayPercent(), 40);

    panel().m_pPauseContinueReplayPushButton->click();
    EXPECT_FALSE(fixture.gps().isReplayPaused());
    EXPECT_EQ(panel().m_pPauseContinueReplayPushButton->text(), "Pause replay");
    // The rows arrive at live speed, about one per second, well within the default limit of ten
    // seconds.
    ASSERT_TRUE(spinUntil([&] { return rows() >= 3; }));
    // The rows come from the middle of the journey, where the slider now stands.
    EXPECT_EQ(row(panel(), 0).at(GpsPositionsDlg::ColTime).left(5), "12:02");
    EXPECT_GE(panel().m_pReplayPositionHorizontalSlider->value(), 40);
    fixture.gps().pauseReplay();
    // The replay was paused through the subsystem and not by the button, so the label for the
    // picture is set by hand.
    panel().m_pPauseContinueReplayPushButton->setText("Continue replay");
    screenshot(panel(), "gps_positions_replay", QSize(760, 240));

    panel().m_pStopReplayPushButton->click();
    EXPECT_EQ(fixture.gps().deviceThread(), nullptr);
    EXPECT_EQ(panel().m_pButtonsStackedWidget->currentIndex(), 0);
    // Neither starting, jumping nor stopping may have raised a message box.
    EXPECT_TRUE(messages().shown.isEmpty());
}

TEST_F(Panel, TrackGpsStartsTheSerialSourceAndTheCloseButtonHidesThePanel)
{
    EXPECT_EQ(panel().m_pButtonsStackedWidget->currentIndex(), 0);
    panel().m_pStartTrackingPushButton->click();
    // The fixture's settings name no device, so the click ends in this message, which the fixture
    // answers.
    EXPECT_EQ(messages().shown, QStringList{"There is no communication device selected."});

    // The spy has to exist before the click, or the signal would be missed.
    QSignalSpy visible(&fixture.gps(), SIGNAL(gpsPositionsTabVisible(bool)));
    panel().m_pCloseTabToolButton->click();
    ASSERT_EQ(visible.size(), 1);
    EXPECT_FALSE(visible.at(0).at(0).toBool());
    // The default passed here is 1, so reading 0 proves that hiding the panel was written to the
    // settings.
    EXPECT_EQ(beacon::ROperator(fixture.settings(), L"/GPS").read(L"gpspositionsview", 1, std::nothrow), 0);
    // Destroyed, the panel is forgotten.
    delete fixture.gps().positionsDlg();
    EXPECT_EQ(fixture.gps().positionsDlg(), nullptr);
}

TEST_F(Panel, TheSaveBoxAsksForTheJourneyAndIsUntickedWhenNoneIsChosen)
{
    // The save name is still empty, which the dialog answers as cancelled, so the box must untick
    // itself.
    panel().m_pSaveToFileCheckBox->setChecked(true);
    EXPECT_EQ(fileDialogs().captions, QStringList{"Save journey to"});
    EXPECT_FALSE(panel().saveToFileChecked());
    EXPECT_FALSE(fixture.gps().savingJourney());

    // Ticked before a run, the box asks again when the run starts and saves it.
    fileDialogs().save = QString::fromStdString((fixture.dir() / "run").string());
    panel().m_pSaveToFileCheckBox->setChecked(true);
    ASSERT_TRUE(fixture.gps().savingJourney());
    const auto path = fixture.dir() / "journey.nmea";
    orbisk::test::writeFile(path, journey(3));
    fileDialogs().open = QString::fromStdString(path.string());
    ASSERT_TRUE(fixture.gps().startFile());
    // Four dialogs so far: the cancelled save, the save asked on ticking again, and at the start
    // of the run one to open the journey and one more to save it.
    EXPECT_EQ(fileDialogs().captions.size(), 4);
    EXPECT_TRUE(fixture.gps().savingJourney());
    fixture.gps().stop();
    EXPECT_FALSE(fixture.gps().savingJourney());
    // Stopping ends the saving but leaves the tick, so the user's choice outlasts the run.
    EXPECT_TRUE(panel().saveToFileChecked());
}

// --- the settings page ------------------------------------------------------------------------

class Page : public ::testing::Test {
protected:
    // The document belongs to the fixture while the dialog reads and writes it, so a second call
    // must not be made while an earlier dialog is still in use.
    std::unique_ptr<gps_qt::SettingsDlg> page(const std::string& gpsSettings)
    {
        m_doc = std::make_unique<orbisk::test::FixtureDoc>("<settings><GPS>" + gpsSettings + "</GPS></settings>\n");
        return std::make_unique<gps_qt::SettingsDlg>(m_doc->get());
    }
    std::wstring stored(const wchar_t* key) const
    {
        return beacon::ROperator(m_doc->get(), L"/GPS").read(key, std::wstring(L"<none>"), std::nothrow);
    }

    std::unique_ptr<orbisk::test::FixtureDoc> m_doc;
};

TEST_F(Page, AnEmptyDocumentShowsTheDefaults)
{
    const auto dlg = page("");
    EXPECT_EQ(dlg->tabWidget->currentIndex(), 0);
    // No port is preselected; -1 means that the combo box has no current entry.
    EXPECT_EQ(dlg->m_pPortComboBox->currentIndex(), -1);
    EXPECT_EQ(dlg->m_pBaudRateComboBox->currentText(), "4800");
    EXPECT_EQ(dlg->m_pByteSizeComboBox->currentText(), "8 bytes");
    EXPECT_EQ(dlg->m_pParityComboBox->currentText(), "No parity");
    EXPECT_EQ(dlg->m_pStopBitsComboBox->currentText(), "1 stop bit");
    EXPECT_TRUE(dlg->m_pServerIpNameLineEdit->text().isEmpty());
    EXPECT_EQ(dlg->m_pServerPortLineEdit->text(), "0");
    EXPECT_TRUE(dlg->m_pDisconnectCheckBox->isChecked());
    EXPECT_EQ(dlg->m_pDisconnectSecondsSpinBox->value(), 15);
    EXPECT_TRUE(dlg->m_pDisconnectAskUserRadioButton->isChecked());
    EXPECT_EQ(dlg->m_pGPSPositionsCountInListSpinBox->value(), 100);
    EXPECT_TRUE(dlg->m_pLiveSpeedReplayRadioButton->isChecked());
    EXPECT_EQ(dlg->m_pAccelerateReplaySpinBox->value(), 2);
    // The factor 2 is just a proposal: it stands in a disabled field while live speed is selected.
    // The one-minute gap below is offered in the same way.
    EXPECT_FALSE(dlg->m_pAccelerateReplaySpinBox->isEnabled());
    EXPECT_FALSE(dlg->m_pSkipGapsCheckBox->isChecked());
    EXPECT_EQ(dlg->m_pSkipGapsTimeEdit->time(), QTime(0, 1, 0));
    EXPECT_FALSE(dlg->m_pSkipGapsTimeEdit->isEnabled());
    EXPECT_TRUE(dlg->m_pShowCoordinatesCheckBox->isChecked());
    EXPECT_TRUE(dlg->m_pShowDateCheckBox->isChecked());
    EXPECT_TRUE(dlg->m_pShowTimeCheckBox->isChecked());
    EXPECT_FALSE(dlg->m_pShowSpeedCheckBox->isChecked());
    EXPECT_EQ(dlg->m_pTrailSpinBox->value(), 100);
    EXPECT_EQ(dlg->m_pTrailSpinBox->specialValueText(), "infinite");
    screenshot(*dlg, "gps_settings_general", QSize(460, 560));
    // A grab shows the current tab alone, so each page is brought to the front before its picture.
    dlg->tabWidget->setCurrentIndex(1);
    screenshot(*dlg, "gps_settings_replay", QSize(460, 560));
    dlg->tabWidget->setCurrentIndex(2);
    screenshot(*dlg, "gps_settings_visualization", QSize(460, 560));
}

TEST_F(Page, ValuesBeyondTheRangesAreShownAndWrittenWithinThem)
{
    // The port is not one the list offers, 120 seconds lies above the spin box's limit of 99, and
    // 5400 seconds are one and a half hours, shown as 1:30:00.
    const auto dlg = page("<com>ttyNOSUCHPORT9</com><disconnect_time>120</disconnect_time><skipgaps>5400</skipgaps>"
                          "<acceleratereplay>20</acceleratereplay><parity>1</parity><stopbits>2</stopbits>");
    EXPECT_TRUE(dlg->m_pPortComboBox->currentText().isEmpty());
    EXPECT_EQ(dlg->m_pDisconnectSecondsSpinBox->value(), 99);
    EXPECT_EQ(dlg->m_pSkipGapsTimeEdit->time(), QTime(1, 30, 0));
    EXPECT_TRUE(dlg->m_pSkipGapsTimeEdit->isEnabled());
    // A stored factor above 1 selects the accelerated mode and enables its value.
    EXPECT_TRUE(dlg->m_pAccelerateReplayRadioButton->isChecked());
    EXPECT_EQ(dlg->m_pAccelerateReplaySpinBox->value(), 20);
    EXPECT_EQ(dlg->m_pParityComboBox->currentText(), "Odd parity");
    EXPECT_EQ(dlg->m_pStopBitsComboBox->currentText(), "2 stop bits");
    dlg->applyChanges();
    EXPECT_EQ(stored(L"com"), L"<none>"); // an empty text reads as missing
    // The limited value is written back although nobody touched the field, so applying the page
    // replaces the stored 120.
    EXPECT_EQ(stored(L"disconnect_time"), L"99");
    EXPECT_EQ(stored(L"skipgaps"), L"5400");
    EXPECT_EQ(stored(L"acceleratereplay"), L"20");
    EXPECT_EQ(stored(L"parity"), L"1");
    EXPECT_EQ(stored(L"stopbits"), L"2");
    // This key was absent from the document; applying writes the default the page showed.
    EXPECT_EQ(stored(L"showcoordinates"), L"1");
}

TEST_F(Page, TheSwitchesEnableTheirFieldsAndUntickedOnesWriteZero)
{
    const auto dlg = page("<skipgaps>60</skipgaps>");
    dlg->m_pDisconnectCheckBox->setChecked(false);
    EXPECT_FALSE(dlg->m_pDisconnectSecondsSpinBox->isEnabled());
    EXPECT_FALSE(dlg->m_pDisconnectAskUserRadioButton->isEnabled());
    dlg->m_pSkipGapsCheckBox->setChecked(false);
    EXPECT_FALSE(dlg->m_pSkipGapsTimeEdit->isEnabled());
    dlg->m_pAccelerateReplayRadioButton->setChecked(true);
    EXPECT_TRUE(dlg->m_pAccelerateReplaySpinBox->isEnabled());
    // Radio buttons exclude each other, so this takes the selection away from the accelerated mode
    // again.
    dlg->m_pLiveSpeedReplayRadioButton->setChecked(true);
    dlg->applyChanges();
    // A switch that is off is stored as zero seconds, with no key of its own.
    EXPECT_EQ(stored(L"disconnect_time"), L"0");
    EXPECT_EQ(stored(L"skipgaps"), L"0");
    // Live speed is stored as factor 1, not as 0 like the two switches.
    EXPECT_EQ(stored(L"acceleratereplay"), L"1");
}

TEST_F(Page, AServerPortBeyondSixteenBitsIsRefusedWithTheReason)
{
    // The page works on its own document; this fixture is here for its answerers and for the empty
    // message list it starts with.
    GpsFixture messagesAnswered; // answers the message box
    const auto dlg = page("<server_port>2947</server_port>");
    EXPECT_EQ(dlg->m_pServerPortLineEdit->text(), "2947");
    dlg->m_pServerPortLineEdit->setText("70000");
    // The problem text is available before anything is applied; 70000 is above 65535, the highest
    // TCP port.
    EXPECT_FALSE(dlg->serverPortProblem().isEmpty());
    dlg->applyChanges();
    EXPECT_EQ(messages().shown,
              QStringList{"The server port 70000 is not a TCP port: it must lie between 1 and 65535."});
    // The refused value leaves the earlier port in the document.
    EXPECT_EQ(stored(L"server_port"), L"2947");
    dlg->m_pServerPortLineEdit->setText("10110");
    // The same dialog can be applied again once the port has been corrected.
    dlg->applyChanges();
    EXPECT_EQ(stored(L"server_port"), L"10110");
}

TEST(SettingsPage, IsOfferedUnderTheTitleGpsAndForgottenWhenDestroyed)
{
    GpsFixture fixture;
    // The spy connects by the signature's text, so the argument types must match the subsystem's
    // declaration.
    QSignalSpy offered(&fixture.gps(), SIGNAL(addSettingsWidget(QString, QPixmap, QWidget*)));
    fixture.gps().getSettingsWidgets();
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered.at(0).at(0).toString(), "GPS");
    EXPECT_FALSE(offered.at(0).at(1).value<QPixmap>().isNull());
    ASSERT_NE(fixture.gps().settingsDlg(), nullptr);
    // Nothing in this test takes the offered widget over, so the test deletes it itself; the
    // subsystem must then drop its pointer to it.
    delete fixture.gps().settingsDlg();
    EXPECT_EQ(fixture.gps().settingsDlg(), nullptr);
}

} // namespace gps_panel_tests
