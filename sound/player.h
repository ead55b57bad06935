#pragma once

// The sound output over Qt Multimedia: a QAudioSink in push mode, fed the samples of a WAV file,
// one sink for each sound.
// The volume is kept as a 16-bit level, as the system's mixer kept it, and given to the sink as
// its own volume. Without an audio device a warning is logged once and nothing plays.

#include "sound/a_player.h"
#include "sound/wav_file.h"

#include <QAudioFormat>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class QAudioSink;

namespace sound {

class ROVENNA_EXPORT Player : public APlayer {
public:
    Player();
    ~Player() override;

    unsigned char volume() const override;
    void setVolume(unsigned char volume) override;
    bool play(const std::wstring& path) override;
    bool isPlaying() const override;
    void stop() override;

    // The format of the last sound given to the device (invalid before the first).
    QAudioFormat lastFormat() const;

private:
    bool playSamples(const WavSound& sound, const std::uint8_t* samples);
    // Sleeps until a stop is asked or a short while has passed; whether a stop was asked.
    bool waitForStop();
    bool stopAsked();
    void applyVolume(QAudioSink& sink);

    // Guards the playing and stop marks; stop() and isPlaying() only ever take this.
    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_playing = false;
    bool m_stopAsked = false;
    // Held for a whole play, so that plays never overlap.
    std::mutex m_playLock;

    // Touched only by the playing thread.
    QAudioFormat m_format;
    std::uint16_t m_levelApplied = 0;
    bool m_deviceWarned = false;

    // Both channels' level, 0 to 65535.
    std::atomic<std::uint16_t> m_level{65535};
};

} // namespace sound
