// The sound output over Qt Multimedia. What needs no audio device runs everywhere; what plays
// runs only where the machine has an output device and skips cleanly elsewhere.

#include "sound/player.h"
#include "tests/common/log_capture.h"
#include "tests/support/test_support.h"
#include "wav_bytes.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>

#include <gtest/gtest.h>

#include <thread>

using namespace wavtest;

namespace {

// The device list of Qt Multimedia needs the application object.
class QtApplication : public ::testing::Environment {
public:
    void SetUp() override
    {
        // QCoreApplication keeps references to argc and argv, so they are static and stay valid
        // for as long as the application exists.
        static int argc = 1;
        static char name[] = "test_sound";
        static char* argv[] = {name, nullptr};
        m_application = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Destroys the application after the last test but still inside the test run, rather than
    // leaving it to static destruction.
    void TearDown() override { m_application.reset(); }

private:
    std::unique_ptr<QCoreApplication> m_application;
};

// Registration happens during static initialisation, before the tests start. GoogleTest takes
// ownership of the environment, so nothing here deletes it.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new QtApplication);

// GoogleTest builds a new fixture for each test, so every test starts with a fresh player. The
// player is declared after the directory and is therefore destroyed first.
class SoundPlayer : public ::testing::Test {
protected:
    std::wstring file(const std::string& name, const std::string& bytes)
    {
        orbisk::test::writeFile(m_dir / name, bytes);
        return (m_dir / name).wstring();
    }

    orbisk::test::TempDir m_dir;
    sound::Player m_player;
};

TEST_F(SoundPlayer, KeepsTheVolumeAsASixteenBitLevel)
{
    // 50 comes back as 49, as truncation in both directions gives: half of 65535 becomes 32767,
    // and 32767 * 100 / 65535 is just under 50. Values above 100 are capped, so 150 reads as 100.
    const struct {
        unsigned set;
        unsigned read;
    } cases[] = {{0, 0}, {50, 49}, {100, 100}, {150, 100}};
    EXPECT_EQ(m_player.volume(), 100);
    for (const auto& c : cases) {
        m_player.setVolume(static_cast<unsigned char>(c.set));
        EXPECT_EQ(m_player.volume(), c.read) << "set " << c.set;
    }
}

TEST_F(SoundPlayer, RefusesFilesItCannotPlayWithALogLine)
{
    // The capture has to exist before the first play(), since the refusals are checked from the
    // collected text.
    const LogCapture log;
    EXPECT_FALSE(m_player.play((m_dir / "missing.wav").wstring()));
    // The data chunk declares 1000 bytes while only two follow.
    EXPECT_FALSE(m_player.play(file("long.wav", riff(fmtChunk(1, 8000, 8) + chunk("data", "ab", 1000)))));
    EXPECT_FALSE(m_player.play(file("short.wav", "RIFF")));
    // This file is well formed; it is the 24-bit sample format that gets it refused, so the
    // message differs from those for damaged files.
    EXPECT_FALSE(m_player.play(file("24bit.wav", silence(1, 8000, 24, 10))));
    EXPECT_FALSE(m_player.isPlaying());
    const std::string text = log.text();
    EXPECT_NE(text.find("long.wav' not played: Velmora exception: WAV file: the 'data' chunk claims 1000 bytes"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("short.wav' not played: Velmora exception: WAV file: no RIFF WAVE header"), std::string::npos);
    EXPECT_NE(text.find("24bit.wav' not played: Velmora exception: sample format not supported: coding 1, 24 bits"),
              std::string::npos);
}

// A sound with no frames counts as success. The test has no device check, so this must hold on
// machines without an output too.
TEST_F(SoundPlayer, AnEmptySoundPlaysNothingAndReturns)
{
    EXPECT_TRUE(m_player.play(file("empty.wav", silence(1, 11025, 8, 0))));
    EXPECT_FALSE(m_player.isPlaying());
}

bool haveAudioOutput()
{
    return !QMediaDevices::defaultAudioOutput().isNull();
}

TEST_F(SoundPlayer, WithoutADeviceNothingPlays)
{
    // The reverse of the other device checks: this case can only be seen where no output exists.
    if (haveAudioOutput())
        GTEST_SKIP() << "this machine has an audio output";
    const LogCapture log;
    EXPECT_FALSE(m_player.play(file("a.wav", silence(1, 11025, 8, 100))));
    // The second attempt fails like the first but must not repeat the warning, which the search
    // from first + 1 confirms.
    EXPECT_FALSE(m_player.play(file("b.wav", silence(1, 11025, 8, 100))));
    const std::string text = log.text();
    const auto first = text.find("No audio output device");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.find("No audio output device", first + 1), std::string::npos) << "warned once";
}

TEST_F(SoundPlayer, PlaysSoundsOfChangingFormatsOneAfterAnother)
{
    if (!haveAudioOutput())
        GTEST_SKIP() << "no audio output device";
    // Each sound lasts about a tenth of a second, for example 4410 frames at 44100 Hz. The second
    // and third rows share a format, so the player meets both a change of format and a repeat. The
    // last row has coding 3 with 32 bits, which maps to Float.
    const struct {
        std::string file;
        int rate;
        int channels;
        QAudioFormat::SampleFormat sampleFormat;
    } cases[] = {
        {silence(1, 11025, 8, 1100), 11025, 1, QAudioFormat::UInt8},
        {silence(2, 44100, 16, 4410), 44100, 2, QAudioFormat::Int16},
        {silence(2, 44100, 16, 4410), 44100, 2, QAudioFormat::Int16},
        {riff(chunk("fmt ", fmtBody(3, 1, 22050, 32)) + chunk("data", std::string(4 * 2205, '\0'))), 22050, 1,
         QAudioFormat::Float},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(m_player.play(file("sound.wav", c.file)));
        EXPECT_EQ(m_player.lastFormat().sampleRate(), c.rate);
        EXPECT_EQ(m_player.lastFormat().channelCount(), c.channels);
        EXPECT_EQ(m_player.lastFormat().sampleFormat(), c.sampleFormat);
    }
}

TEST_F(SoundPlayer, StopEndsTheSoundBeingPlayed)
{
    if (!haveAudioOutput())
        GTEST_SKIP() << "no audio output device";
    // A minute of silence, stopped from another thread as soon as it plays.
    const std::wstring minute = file("minute.wav", silence(1, 8000, 8, 8000 * 60));
    // play() keeps the calling thread until the sound ends, so the stop has to come from a second
    // thread, which first waits until playback has begun.
    std::thread stopper([this] {
        while (!m_player.isPlaying())
            std::this_thread::yield();
        m_player.stop();
    });
    // A sound that was stopped early still counts as played.
    EXPECT_TRUE(m_player.play(minute));
    // The thread uses m_player, so it is joined before the fixture can go away.
    stopper.join();
    EXPECT_FALSE(m_player.isPlaying());
}

} // namespace
