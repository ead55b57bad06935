/*
 * Checks the settings in their two stored forms and the merge of two copies. In the vehicles file
 * each group is one element whose pieces are split by semicolons; for the unit the settings are
 * packed into byte blocks, whose length can depend on the connection and, for the older block, on
 * the firmware. Values are written or built, then read back into another object and compared.
 * Defaults matter throughout: what a source does not hold must leave the default in place.
 */
#include "beacon/doc.h"
#include "beacon/r_operator.h"
#include "beacon/rwb_operator.h"
#include "common/transcoder.h"
#include "tests/beacon/beacon_test_support.h"
#include "tests/support/test_support.h"
#include "thd_velm/tracking_hardware_velm_settings.h"

#include <gtest/gtest.h>

using thd_velm::TrackingHardwareVelmSettings;
using Settings = TrackingHardwareVelmSettings;

namespace {

class UnitSettingsFile : public testing::Test {
protected:
    // A vehicles file with one vehicle whose element holds the given children.
    void load(const std::string& vehicleChildren)
    {
        // The children are pasted in as raw XML. Each call rewrites the file and loads it into the
        // same document, so one test can load several in turn.
        orbisk::test::writeFile(m_dir / "settings.veh",
                                "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<vehicles><vehicle><id>1</id>" +
                                    vehicleChildren + "</vehicle></vehicles>");
        m_doc.init(wide(m_dir / "settings.veh").c_str());
    }
    Settings readBack()
    {
        // Starts from the defaults and reads the document in memory, so it also sees a write that
        // was not saved to disk.
        Settings settings;
        beacon::ROperator vehicle(&m_doc, L"/vehicle");
        EXPECT_TRUE(settings.read(vehicle));
        return settings;
    }

    orbisk::test::TempDir m_dir;
    beacon::Doc m_doc;
};

} // namespace

TEST_F(UnitSettingsFile, RoundTripKeepsSemicolonsAndBackslashesInTexts)
{
    load("");
    Settings written;
    written.m_storeMinTime = 7;
    written.m_globalGeofenceLatitude = -180000000;
    // A semicolon splits pieces and a backslash escapes, so both must be escaped on writing; left
    // bare, the semicolon would break the text in two and shift the pieces after it.
    written.m_globalGeofenceText = L"Left; call me \\ now";
    written.m_gprsPassword = L"p;a\\ss";
    written.m_hostServerIp = "10.0.0.7";
    written.m_hostServerPort = 6000;
    written.m_localGeofenceText = L"Ünterwegs";
    written.m_allowedNumber2 = "+420;1";
    written.m_fallAsleepAfter = 30;
    written.m_validGpsWaitOn = true;
    written.m_alarmSmsNumber = "420123456789";
    written.m_deepSleep = true;
    written.m_storingHistoryEdited = true; // never stored
    beacon::RWBOperator vehicle(&m_doc, L"/vehicle");
    ASSERT_TRUE(Settings().write(vehicle)); // saved before: the second save replaces it
    ASSERT_TRUE(written.write(vehicle));
    m_doc.save((wide(m_dir / "settings.veh")).c_str());

    beacon::Doc reloaded;
    reloaded.init(wide(m_dir / "settings.veh").c_str());
    EXPECT_EQ(beacon::ROperator(&reloaded, L"/vehicle").read(L"unit_settings/storing_history", std::nothrow),
              L"7;10;1");
    Settings read;
    beacon::ROperator cursor(&reloaded, L"/vehicle");
    ASSERT_TRUE(read.read(cursor));
    written.m_storingHistoryEdited = false;
    EXPECT_EQ(read.m_globalGeofenceText, written.m_globalGeofenceText);
    EXPECT_EQ(read.m_gprsPassword, written.m_gprsPassword);
    EXPECT_EQ(read.m_hostServerIp, "10.0.0.7");
    EXPECT_EQ(read.m_hostServerPort, 6000u);
    EXPECT_EQ(read.m_localGeofenceText, L"Ünterwegs");
    EXPECT_EQ(read.m_allowedNumber2, "+420;1");
    EXPECT_EQ(read.m_globalGeofenceLatitude, -180000000);
    EXPECT_EQ(read.m_fallAsleepAfter, 30u);
    EXPECT_TRUE(read.m_validGpsWaitOn);
    EXPECT_EQ(read.m_alarmSmsNumber, "420123456789");
    EXPECT_TRUE(read.m_deepSleep);
    EXPECT_EQ(read.m_storeMinTime, 7u);
}

TEST_F(UnitSettingsFile, GprsPasswordIsStoredScrambledAndOlderPlainOnesStillRead)
{
    load("");
    Settings written;
    written.m_gprsPassword = L"Tajn\u00e9;heslo";
    beacon::RWBOperator vehicle(&m_doc, L"/vehicle");
    ASSERT_TRUE(written.write(vehicle));
    const std::wstring stored = beacon::ROperator(&m_doc, L"/vehicle").read(L"unit_settings/gprs_server", std::nothrow);
    EXPECT_EQ(stored.find(L"heslo"), std::wstring::npos) << std::string(stored.begin(), stored.end());
    EXPECT_EQ(readBack().m_gprsPassword, written.m_gprsPassword);

    // Plain passwords of older files, including ones that merely look like the mark.
    for (const wchar_t* plain : {L"heslo", L"{S}zz", L"{S}abc", L""}) {
        // The password is the sixth of eight pieces. A text that starts like the mark but is no
        // scrambled password must come back whole, with its "{S}".
        load("<unit_settings><gprs_server>1;0;1;internet;user;" + velm::Transcoder::codepage(plain) +
             ";10.0.0.1;5555</gprs_server></unit_settings>");
        EXPECT_EQ(readBack().m_gprsPassword, plain);
    }
}

TEST_F(UnitSettingsFile, OlderFilesAndDamagedGroups)
{
    // Groups are read by position and each on its own, so a damaged one leaves the others usable.
    // A group with too few pieces is dropped as a whole, even the pieces it has.
    load("<unit_settings>"
         "<storing_history>9;9</storing_history>"                       // too few: ignored
         "<local_geofence>yes;;42;123;C:\\alarm\\text</local_geofence>" // no escapes, as once written
         "<alarms>0;1;2;1;0;90;extra</alarms>"                          // extra pieces ignored
         "<sleep_parameters>20;3;11;12;999;1</sleep_parameters>"        // only the first four
         "<gprs_packets></gprs_packets>"
         "</unit_settings>");
    const Settings read = readBack();
    const Settings defaults;
    EXPECT_EQ(read.m_storeMinTime, defaults.m_storeMinTime);
    // Both "yes" and the empty piece read as on, while the 0 that starts the alarms group reads as
    // off.
    EXPECT_TRUE(read.m_localGeofenceActive);          // "yes"
    EXPECT_TRUE(read.m_localGeofenceOffWhenInput1On); // an empty piece
    EXPECT_EQ(read.m_localGeofenceRadius, 42u);
    EXPECT_EQ(read.m_localGeofenceText, L"C:\\alarm\\text");
    EXPECT_FALSE(read.m_alarmOnPowerOff);
    EXPECT_EQ(read.m_input1AlarmMode, 2u);
    EXPECT_EQ(read.m_alarmSpeed, 90u);
    EXPECT_EQ(read.m_fallAsleepAfter, 20u);
    EXPECT_EQ(read.m_wakeUpSensitivity, 12u);
    EXPECT_EQ(read.m_validGpsWaitTime, defaults.m_validGpsWaitTime);
    EXPECT_EQ(read.m_sendMinTime, defaults.m_sendMinTime);

    // With no unit_settings element the read still succeeds and leaves the defaults.
    load("");
    const Settings untouched = readBack();
    EXPECT_EQ(untouched.m_globalGeofenceText, L"Geofence alarm");
    EXPECT_EQ(untouched.m_hostServerPort, 5555u);
}

TEST(UnitSettings, UpdateTakesWhatTheDialogsLeftAlone)
{
    // The marks work in two ways. An edited mark on an ordinary group keeps the receiver's own
    // values, while a firmware-9 group is taken from the unit only if it is marked. So the alarm
    // speed stays 130 although the unit has 90, the wake-up time becomes 120, and the unit's power
    // alarm mode 3 is left out.
    Settings mine;
    mine.m_alarmsEdited = true;
    mine.m_alarmSpeed = 130;
    mine.m_vtu9SleepEdited = true;
    Settings unit;
    unit.m_alarmSpeed = 90;
    unit.m_storeMinTime = 33;
    unit.m_wakeUpAfter = 120;
    unit.m_fallAsleepAfter = 45;
    unit.m_powerAlarmMode = 3;
    unit.m_alarmsEdited = false;
    unit.m_gprsServerEdited = true;
    mine.update(unit);
    EXPECT_EQ(mine.m_alarmSpeed, 130u);  // edited: kept
    EXPECT_EQ(mine.m_storeMinTime, 33u); // not edited: taken
    EXPECT_EQ(mine.m_wakeUpAfter, 120u); // firmware-9 sleep marked: taken
    EXPECT_EQ(mine.m_fallAsleepAfter, 45u);
    EXPECT_EQ(mine.m_powerAlarmMode, 0u); // firmware-9 alarms not marked
    EXPECT_TRUE(mine.m_alarmsEdited);
    EXPECT_FALSE(mine.m_gprsServerEdited);
}

TEST(UnitSettings, IntervalCodes)
{
    // The upper six bits hold a number up to 63, the lower two a power of 6 to multiply it by: 90
    // is 15 * 6, so the code is 15 << 2 | 1 = 0x3D. What does not divide evenly is rounded down:
    // 13823 becomes 63 * 216 = 13608, code 0xFF.
    const std::pair<unsigned, unsigned> cases[] = {{15, 0x3C}, {60, 0xF0}, {90, 0x3D},   {120, 0x51},
                                                   {0, 0},     {63, 0xFC}, {2268, 0xFE}, {13823, 0xFF}};
    for (const auto& [value, code] : cases) {
        EXPECT_EQ(Settings::intervalCode(value), code) << value;
        EXPECT_LE(Settings::intervalValue(static_cast<std::uint8_t>(code)), value);
    }
    // 13824 is 64 * 216, and 64 no longer fits in six bits.
    EXPECT_FALSE(Settings::intervalCode(13824));
}

TEST(UnitSettings, OlderBlockLengthsAndRoundTrip)
{
    // Over COM or modem the length grows with the firmware, here from 216 to 239 bytes; TCP/IP
    // gets the full 239 even for 3.5.8.
    const struct {
        device::DeviceType type;
        velm::Version firmware;
        std::size_t size;
    } cases[] = {
        {device::DeviceTypeCom, {3, 5, 8}, 216},   {device::DeviceTypeModem, {3, 5, 9}, 219},
        {device::DeviceTypeCom, {3, 5, 11}, 220},  {device::DeviceTypeCom, {3, 5, 14}, 230},
        {device::DeviceTypeCom, {3, 5, 15}, 239},  {device::DeviceTypeCom, {8, 1, 0}, 239},
        {device::DeviceTypeTcpIp, {3, 5, 8}, 239}, {device::DeviceTypeCom, {2, 9, 99}, 216},
    };
    Settings s;
    // Two different bytes, so the check below proves the high byte goes first: 0x12 at offset 217,
    // 0x34 at 218.
    s.m_sensorPeriod = 0x1234;
    s.m_alarmSpeed = 77;
    for (const auto& c : cases) {
        const auto block = Settings::buildUnitSettingsBlock(s, c.type, c.firmware);
        ASSERT_TRUE(block);
        EXPECT_EQ(block->size(), c.size);
    }
    // 3.5.9 over a modem: the block ends with the sensor period.
    const auto modem = *Settings::buildUnitSettingsBlock(s, device::DeviceTypeModem, {3, 5, 9});
    EXPECT_EQ(modem[217], 0x12);
    EXPECT_EQ(modem[218], 0x34);

    Settings sent;
    sent.m_storeMinTime = 300;
    sent.m_globalGeofenceActive = true;
    sent.m_globalGeofenceAlarmOnEnter = true;
    sent.m_globalGeofenceLatitude = -5;
    // The field takes 50 bytes and ends at offset 110: 49 characters from offset 61 and a zero, so
    // 31 of the 80 are cut.
    sent.m_globalGeofenceText = std::wstring(80, L'x'); // longer than its field
    sent.m_allowedNumber3 = "+42060";
    sent.m_fallAsleepAfter = 20;
    sent.m_input1AlarmMode = 1;
    sent.m_input2AlarmMode = 2;
    sent.m_speedAlarmOn = true;
    sent.m_modemAnswerTimeout = 30;
    const auto block = *Settings::buildUnitSettingsBlock(sent, device::DeviceTypeTcpIp, {});
    EXPECT_EQ(block[7], 3);
    EXPECT_EQ(block[215], 0x40 | 0x10 | 0x0C);
    EXPECT_EQ(block[110], 0); // 49 characters and the terminator
    Settings got;
    ASSERT_TRUE(Settings::parseUnitSettingsBlock(block.data(), block.size(), got));
    EXPECT_EQ(got.m_storeMinTime, 300u);
    EXPECT_TRUE(got.m_globalGeofenceAlarmOnEnter);
    EXPECT_EQ(got.m_globalGeofenceLatitude, -5);
    EXPECT_EQ(got.m_globalGeofenceText, std::wstring(49, L'x'));
    EXPECT_EQ(got.m_allowedNumber3, "+42060");
    EXPECT_EQ(got.m_fallAsleepAfter, 20u);
    EXPECT_EQ(got.m_input1AlarmMode, 1u);
    EXPECT_EQ(got.m_input2AlarmMode, 2u);
    EXPECT_EQ(got.m_modemAnswerTimeout, 30u);

    // A short payload sets what it covers and leaves the rest.
    Settings partial;
    // The store time lies within the first 216 bytes and becomes 300; the modem answer timeout
    // lies beyond them, so it keeps its default 90 and not the 30 that was sent.
    ASSERT_TRUE(Settings::parseUnitSettingsBlock(block.data(), 216, partial));
    EXPECT_EQ(partial.m_storeMinTime, 300u);
    EXPECT_EQ(partial.m_modemAnswerTimeout, 90u);
}

TEST(UnitSettings, TextFieldsNeverSplitACharacter)
{
    Settings s;
    s.m_gprsUserName = std::wstring(13, L'a') + L"é"; // 13 + 2 bytes: the 'é' does not fit in 14
    const auto block = *Settings::buildVtu9SettingsBlock(s, device::DeviceTypeCom);
    Settings got;
    ASSERT_TRUE(Settings::parseVtu9SettingsBlock(block.data(), block.size(), got));
    EXPECT_EQ(got.m_gprsUserName, std::wstring(13, L'a'));
}

TEST(UnitSettings, Vtu9Block)
{
    Settings s;
    // The number is split from the right: the last two digits go into one byte, the seven before
    // them into three bytes and the rest into three more, high byte first. Here 420 is 0x0001A4,
    // 1234567 is 0x12D687 and 89 stays 89.
    s.m_alarmSmsNumber = "420123456789";
    s.m_wakeUpAfter = 90;
    s.m_deepSleep = true;
    s.m_accessPoint = L"internet";
    EXPECT_EQ(Settings::buildVtu9SettingsBlock(s, device::DeviceTypeTcpIp)->size(), 24u);
    const auto block = *Settings::buildVtu9SettingsBlock(s, device::DeviceTypeCom);
    ASSERT_EQ(block.size(), 85u);
    EXPECT_EQ(block[4], 0x08 | 0x02 | 0x01);
    EXPECT_EQ(block[5], 0x3D);
    // 420 | 1234567 | 89
    EXPECT_EQ((std::vector<std::uint8_t>(block.begin() + 11, block.begin() + 18)),
              (std::vector<std::uint8_t>{0x00, 0x01, 0xA4, 0x12, 0xD6, 0x87, 89}));
    Settings got;
    ASSERT_TRUE(Settings::parseVtu9SettingsBlock(block.data(), block.size(), got));
    EXPECT_EQ(got.m_alarmSmsNumber, "420123456789");
    EXPECT_EQ(got.m_wakeUpAfter, 90u);
    EXPECT_EQ(got.m_accessPoint, L"internet");

    std::vector<std::uint8_t> tooLong(86, 0);
    EXPECT_FALSE(Settings::parseVtu9SettingsBlock(tooLong.data(), tooLong.size(), got));

    // A short number comes back padded: the middle part is 0 and gives seven digits, 42 gives two,
    // and the zero front part is left out, which makes nine.
    s.m_alarmSmsNumber = "42";
    const auto small = *Settings::buildVtu9SettingsBlock(s, device::DeviceTypeCom);
    ASSERT_TRUE(Settings::parseVtu9SettingsBlock(small.data(), small.size(), got));
    EXPECT_EQ(got.m_alarmSmsNumber, "000000042");

    // Values beyond their fields are refused rather than sent wrong.
    for (const char* sms : {"+420123", "12 34", "99999999999999999", "16777216000000000"}) {
        // A plus sign or a blank is not a digit. The two long numbers have too large a front part:
        // 99999999 and 16777216 both exceed 16777215, the most three bytes can hold.
        s.m_alarmSmsNumber = sms;
        EXPECT_FALSE(Settings::buildVtu9SettingsBlock(s, device::DeviceTypeCom)) << sms;
    }
    s.m_alarmSmsNumber = "16777215999999999";
    EXPECT_TRUE(Settings::buildVtu9SettingsBlock(s, device::DeviceTypeCom));
    // The number is valid again at this point, so the refusal comes from the time alone.
    s.m_fallAsleepAfter = 20000;
    EXPECT_FALSE(Settings::buildVtu9SettingsBlock(s, device::DeviceTypeCom));
}

TEST(UnitSettings, GprsBlockNeedsADottedHostAddress)
{
    Settings s;
    s.m_hostServerIp = "192.168.10.254";
    s.m_hostServerPort = 5555;
    s.m_gprsPassword = L"secret";
    s.m_validGpsWaitTime = 300;
    const auto block = Settings::buildGprsSettingsBlock(s);
    ASSERT_TRUE(block);
    ASSERT_EQ(block->size(), 105u);
    EXPECT_EQ((*block)[80], 192);
    EXPECT_EQ((*block)[83], 254);
    Settings got;
    got.m_hostServerIp = "";
    ASSERT_TRUE(Settings::parseGprsSettingsBlock(block->data(), block->size(), got));
    EXPECT_EQ(got.m_hostServerIp, "192.168.10.254");
    EXPECT_EQ(got.m_hostServerPort, 5555u);
    EXPECT_EQ(got.m_gprsPassword, L"secret");
    EXPECT_EQ(got.m_validGpsWaitTime, 300);

    // A host name, too few parts, a part above 255, too many parts, nothing, a trailing blank. The
    // block has just four bytes for the address, from offset 80, so a name cannot be sent.
    for (const char* bad : {"gprs.example.net", "1.2.3", "1.2.3.256", "1.2.3.4.5", "", "1.2.3.4 "}) {
        s.m_hostServerIp = bad;
        EXPECT_FALSE(Settings::buildGprsSettingsBlock(s)) << bad;
    }
}
