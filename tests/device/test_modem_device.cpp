/*
 * Checks dialling, data transfer and hanging up against a scripted modem on a pseudo-terminal.
 * connect opens the named modem, sends AT, then sends the dial command and turns the modem's final
 * answer into a result code in the parameters. The scripted modem records the commands and data it
 * receives, so the tests can compare both ends. They also cover refused numbers, modems that are
 * absent, silent or taken, and dials ended by a time limit or by another thread.
 */
#include "device/modem_device.h"
#include "tests/device/scripted_modem.h"
#include "tests/device/wait_until.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <future>

namespace {

using device::AModemDevice;

// Gives every test a fresh modem, device and set of parameters. A skip in SetUp also keeps the
// test body from running, so the bodies needn't check for the pseudo-terminal.
class ModemDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!m_modem.ready())
            GTEST_SKIP() << "no pseudo-terminal";
        m_params.modemName = std::wstring(m_modem.path().begin(), m_modem.path().end());
        // The punctuation, spaces and pauses are deliberate: they are allowed in a number and must
        // arrive in the dial command unchanged.
        m_params.phoneNumber = "+44 (20) 555-0123,,9";
        m_params.result = 4242;
    }

    // Joins reads until count bytes are there, since one message may arrive in pieces. After five
    // seconds it returns what it has, so lost data fails the comparison instead of hanging the
    // test. Surplus bytes from the last read are kept and would fail it too.
    std::string receive(std::size_t count)
    {
        std::string bytes;
        QElapsedTimer clock;
        clock.start();
        char chunk[64];
        while (bytes.size() < count && clock.elapsed() < 5000)
            bytes.append(chunk, m_device.read(chunk, sizeof(chunk), &m_params));
        return bytes;
    }

    ScriptedModem m_modem;
    device::ModemDevice m_device;
    device::ModemIoParams m_params;
};

} // namespace

TEST_F(ModemDeviceTest, FinalAnswersOfTheDialGiveTheirResultCodes)
{
    struct Case {
        const char* answer;
        std::uint32_t result;
    };
    // CONNECT stands last so that each dial starts from a closed device. The failures before it
    // also show that one device can dial again after a failed call.
    const Case cases[] = {
        {"BUSY", AModemDevice::ModemBusy},
        {"NO CARRIER", AModemDevice::ModemNoAnswer},
        {"NO ANSWER", AModemDevice::ModemNoAnswer},
        {"NO DIALTONE", AModemDevice::ModemNoDialTone},
        {"NO DIAL TONE", AModemDevice::ModemNoDialTone},
        {"BLACKLISTED", AModemDevice::ModemRejected},
        {"DELAYED", AModemDevice::ModemRejected},
        {"ERROR", AModemDevice::ModemCallFailed},
        {"CONNECT 9600", AModemDevice::ModemConnected},
    };
    for (const Case& c : cases) {
        m_modem.setDialAnswer(c.answer);
        EXPECT_EQ(m_device.connect(&m_params), c.result == AModemDevice::ModemConnected) << c.answer;
        EXPECT_EQ(m_params.result, c.result) << c.answer;
        EXPECT_EQ(m_device.connected(), c.result == AModemDevice::ModemConnected) << c.answer;
    }
    const std::vector<std::string> commands = m_modem.commands();
    // Stops the test before the indexing below if fewer commands were recorded.
    ASSERT_GE(commands.size(), 2u);
    // The modem has to answer a plain AT before it is told to dial.
    EXPECT_EQ(commands[0], "AT");
    EXPECT_EQ(commands[1], "ATDT+44 (20) 555-0123,,9");
}

TEST_F(ModemDeviceTest, PulseDiallingAndDataBothWays)
{
    // Pulse dialling changes the command from ATDT to ATDP.
    m_params.toneDialing = false;
    m_modem.setDialAnswer("CONNECT 2400\r\nEARLY");
    ASSERT_TRUE(m_device.connect(&m_params));
    EXPECT_EQ(m_device.type(), device::DeviceTypeModem);
    EXPECT_EQ(m_modem.commands().back(), "ATDP+44 (20) 555-0123,,9");
    // Data the unit sent right behind CONNECT is the call's first data.
    EXPECT_EQ(receive(5), "EARLY");

    EXPECT_TRUE(m_device.writeAll("ping\r\n", 6, 2000, &m_params));
    // The bytes take a moment to cross the pseudo-terminal, so the modem's end is polled.
    EXPECT_TRUE(waitUntil([&] { return m_modem.data() == "ping\r\n"; }, 5000));
    // The length is given because the second byte is zero and would otherwise end the string.
    m_modem.sendData(std::string("\x2a\x00pong", 6));
    EXPECT_EQ(receive(6), std::string("\x2a\x00pong", 6));
}

TEST_F(ModemDeviceTest, DisconnectHangsUpTheCall)
{
    ASSERT_TRUE(m_device.connect(&m_params));
    m_device.disconnect();
    EXPECT_FALSE(m_device.connected());
    // A live call is left by one escape to command mode, followed by ATH.
    EXPECT_EQ(m_modem.escapes(), 1);
    EXPECT_EQ(m_modem.hangUps(), 1);
    EXPECT_EQ(m_modem.commands().back(), "ATH");
    // Disconnecting a closed device does nothing.
    m_device.disconnect();
    EXPECT_EQ(m_modem.hangUps(), 1);
}

TEST_F(ModemDeviceTest, CallEndedByTheFarSideReadsAsNothing)
{
    ASSERT_TRUE(m_device.connect(&m_params));
    m_modem.sendData("last");
    EXPECT_EQ(receive(4), "last");
    m_modem.endCall();
    char chunk[64];
    QElapsedTimer clock;
    clock.start();
    unsigned count = 0;
    // Repeated reads after the call's end must keep returning 0 promptly, not wait for data that
    // can't come.
    for (int i = 0; i < 5; ++i)
        count += m_device.read(chunk, sizeof(chunk), &m_params);
    EXPECT_EQ(count, 0u);
    EXPECT_LT(clock.elapsed(), kGenerousLimit);
    EXPECT_EQ(m_device.write("x", 1, &m_params), 0u);
    // Connected until someone disconnects it.
    EXPECT_TRUE(m_device.connected());
    m_device.disconnect();
    // The call is already over, so disconnect hangs up without sending the escape first.
    EXPECT_EQ(m_modem.escapes(), 0);
    EXPECT_EQ(m_modem.hangUps(), 1);
}

TEST_F(ModemDeviceTest, NumbersCarryingCommandsAreRefusedBeforeDialling)
{
    // A semicolon, a carriage return, an ampersand or command letters could turn the number into
    // further modem commands. These and the empty number are refused before anything is dialled.
    for (const char* number : {"5550123;ATZ", "555\rATH", "", "555&F", "ATD555"}) {
        m_params.phoneNumber = number;
        EXPECT_FALSE(m_device.connect(&m_params)) << number;
        EXPECT_EQ(m_params.result, AModemDevice::ModemCallFailed) << number;
    }
    EXPECT_FALSE(m_modem.dialled());
}

TEST_F(ModemDeviceTest, UnknownSilentAndTakenModems)
{
    // Works on a copy, so m_params keeps the real modem's name for the steps below.
    device::ModemIoParams absent = m_params;
    absent.modemName += L"-absent";
    EXPECT_FALSE(m_device.connect(&absent));
    EXPECT_EQ(absent.result, AModemDevice::ModemNotFound);
    EXPECT_TRUE(m_modem.commands().empty());

    // A silent modem leaves the opening AT unanswered, and the dial command is then not sent.
    m_modem.setMute(true);
    EXPECT_FALSE(m_device.connect(&m_params));
    EXPECT_EQ(m_params.result, AModemDevice::ModemNoProtocol);
    EXPECT_FALSE(m_modem.dialled());

    // A modem that another device holds cannot be opened.
    m_modem.setMute(false);
    device::ModemDevice holder;
    ASSERT_TRUE(holder.connect(&m_params));
    // Separate parameters keep the failed attempt's result apart from the one the holder's call
    // wrote.
    device::ModemIoParams params = m_params;
    EXPECT_FALSE(m_device.connect(&params));
    EXPECT_EQ(params.result, AModemDevice::ModemOpenFailed);
}

TEST_F(ModemDeviceTest, DialThatNeverEndsRunsIntoItsTimeLimit)
{
    // An empty answer leaves the dial without a final result, so the 300 ms limit ends it. The
    // result is ModemCallFailed, the same code as for ERROR.
    m_modem.setDialAnswer("");
    m_device.setDialTimeout(300);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(m_device.connect(&m_params));
    EXPECT_EQ(m_params.result, AModemDevice::ModemCallFailed);
    EXPECT_LT(clock.elapsed(), kGenerousLimit);
}

TEST_F(ModemDeviceTest, DisconnectFromAnotherThreadStopsTheDial)
{
    m_modem.setDialAnswer("");
    auto dialling = std::async(std::launch::async, [&] { return m_device.connect(&m_params); });
    // Waits until the modem has seen the dial command, so that the disconnect meets a dial under
    // way and not one yet to begin.
    ASSERT_TRUE(waitUntil([&] { return m_modem.dialled(); }, 5000));
    QElapsedTimer clock;
    clock.start();
    m_device.disconnect();
    ASSERT_EQ(dialling.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(dialling.get());
    EXPECT_LT(clock.elapsed(), kGenerousLimit);
    // A dial stopped on request has its own code, distinct from one that ran out of time. The
    // parameters are read only after get, when the dialling thread has finished with them.
    EXPECT_EQ(m_params.result, AModemDevice::ModemDialStopped);
    EXPECT_FALSE(m_device.connected());

    // The line is free again for the next call.
    m_modem.setDialAnswer("CONNECT");
    EXPECT_TRUE(m_device.connect(&m_params));
}
