#include "sound/player.h"

#include "common/exception.h"
#include "common/filedriver/file_op.h"
#include "common/log_file.h"

#include <QAudioSink>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace sound {

namespace {

constexpr unsigned kFullLevel = 65535;
// How often a waiting play looks at the sink: well below the sink's buffer time.
constexpr std::chrono::milliseconds kPollInterval(10);
// How long a sink may take beyond the sound's own length to report that it has played it all.
constexpr qint64 kDrainAllowanceMs = 2000;

QAudioFormat::SampleFormat qtSampleFormat(SampleType type)
{
    switch (type) {
    case SampleType::UInt8:
        return QAudioFormat::UInt8;
    case SampleType::Int16:
        return QAudioFormat::Int16;
    case SampleType::Int32:
        return QAudioFormat::Int32;
    case SampleType::Float:
        return QAudioFormat::Float;
    default:
        return QAudioFormat::Unknown;
    }
}

} // namespace

Player::Player() = default;

Player::~Player() = default;

unsigned char Player::volume() const
{
    return static_cast<unsigned char>(m_level.load() * 100u / kFullLevel);
}

void Player::setVolume(unsigned char volume)
{
    const unsigned percent = std::min<unsigned>(volume, 100);
    m_level = static_cast<std::uint16_t>(percent * kFullLevel / 100);
}

bool Player::isPlaying() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_playing;
}

void Player::stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_playing)
        m_stopAsked = true;
    m_stopped.notify_all();
}

bool Player::stopAsked()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopAsked;
}

bool Player::waitForStop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_stopped.wait_for(lock, kPollInterval, [this] { return m_stopAsked; });
}

QAudioFormat Player::lastFormat() const
{
    return m_format;
}

bool Player::play(const std::wstring& path)
{
    std::lock_guard<std::mutex> whole(m_playLock);
    struct PlayingMark {
        Player& player;
        explicit PlayingMark(Player& p) : player(p)
        {
            std::lock_guard<std::mutex> lock(player.m_mutex);
            player.m_playing = true;
            player.m_stopAsked = false;
        }
        ~PlayingMark()
        {
            std::lock_guard<std::mutex> lock(player.m_mutex);
            player.m_playing = false;
            player.m_stopAsked = false;
        }
    };
    try {
        if (!filedriver::FileOp::isAccessAllowed(path, false))
            return false;
        const PlayingMark mark(*this);
        const std::vector<std::uint8_t> bytes = readWholeFile(path);
        const WavSound sound = readWav(bytes.data(), bytes.size());
        return playSamples(sound, bytes.data() + sound.dataOffset);
    } catch (const std::exception& ex) {
        g_log.warning(false, L"Sound '%ls' not played: %hs", path.c_str(), ex.what());
    }
    return false;
}

bool Player::playSamples(const WavSound& sound, const std::uint8_t* samples)
{
    const WavFormat& wav = sound.format;
    const SampleType type = sampleType(wav);
    if (type == SampleType::Unsupported)
        VELM_THROW(velm::exception("sample format not supported: coding %u, %u bits, %u channels, block %u",
                                   unsigned(wav.sampleCoding), unsigned(wav.bitsPerSample), unsigned(wav.channels),
                                   unsigned(wav.blockAlign)));
    if (sound.dataLength == 0)
        return true;

    QAudioFormat format;
    format.setSampleRate(static_cast<int>(std::min<std::uint32_t>(wav.samplesPerSecond, INT32_MAX)));
    format.setChannelCount(wav.channels);
    format.setSampleFormat(qtSampleFormat(type));

    // The device list is kept by the application object; without one there is no output.
    const QAudioDevice device = QCoreApplication::instance() ? QMediaDevices::defaultAudioOutput() : QAudioDevice();
    if (device.isNull()) {
        if (!m_deviceWarned)
            g_log.warning(false, L"No audio output device: sounds are not played");
        m_deviceWarned = true;
        return false;
    }
    m_deviceWarned = false;
    if (!device.isFormatSupported(format))
        VELM_THROW(velm::exception("the audio device can't play %u Hz, %u channels, %u bits",
                                   unsigned(wav.samplesPerSecond), unsigned(wav.channels),
                                   unsigned(wav.bitsPerSample)));
    // A sink of its own for every sound: a sink that ran dry and is fed again, or is started a
    // second time, can stall for about a second before it plays.
    QAudioSink sink(device, format);
    m_levelApplied = static_cast<std::uint16_t>(~m_level.load());
    applyVolume(sink);
    QIODevice* input = sink.start();
    if (!input || sink.error() == QAudio::OpenError) {
        g_log.warning(false, L"The audio device could not be opened");
        return false;
    }
    m_format = format;
    const char* next = reinterpret_cast<const char*>(samples);
    qint64 left = static_cast<qint64>(sound.dataLength);
    const qint64 frame = wav.blockAlign;
    bool stopped = false;
    bool failed = false;
    while (left > 0 && !failed && !(stopped = stopAsked())) {
        QCoreApplication::processEvents();
        applyVolume(sink);
        if (sink.state() == QAudio::StoppedState && sink.error() != QAudio::NoError) {
            failed = true;
            break;
        }
        qint64 room = sink.bytesFree();
        room -= room % frame;
        if (room > 0) {
            const qint64 written = input->write(next, std::min(room, left));
            if (written < 0) {
                failed = true;
                break;
            }
            next += written;
            left -= written;
            if (written > 0)
                continue;
        }
        stopped = waitForStop();
    }
    // The sink counts the time it has played; one that stops counting short of the sound is
    // given up after the sound's own length and an allowance.
    const qint64 soundUs = static_cast<qint64>(sound.dataLength / frame) * 1000000 / wav.samplesPerSecond;
    QElapsedTimer clock;
    clock.start();
    while (!stopped && !failed && sink.processedUSecs() < soundUs &&
           clock.elapsed() < soundUs / 1000 + kDrainAllowanceMs) {
        QCoreApplication::processEvents();
        applyVolume(sink);
        stopped = waitForStop();
    }
    sink.reset();
    sink.stop();
    if (failed)
        g_log.warning(false, L"The audio device failed while playing a sound");
    return !failed;
}

void Player::applyVolume(QAudioSink& sink)
{
    const std::uint16_t level = m_level;
    if (level == m_levelApplied)
        return;
    sink.setVolume(static_cast<qreal>(level) / kFullLevel);
    m_levelApplied = level;
}

} // namespace sound
