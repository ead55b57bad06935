#pragma once

// The application's sounds player: a queue of requests that a worker thread plays one after the
// other through a sound output. Playing never blocks the caller.

#include "app/a_work_thread.h"
#include "sound/a_player.h"
#include "sound/a_sounds_player.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace sound {

struct SoundRequest {
    std::list<std::wstring> files;
    std::string tag;
    bool priority = false;
};

class ROVENNA_EXPORT SoundsQueueThread : public qex::AWorkThread {
public:
    // Keeps the output's volume, which the destructor puts back.
    explicit SoundsQueueThread(std::unique_ptr<APlayer> player);
    // The owner stops the thread first.
    ~SoundsQueueThread() override;

    void enqueue(SoundRequest request, SoundPlayType type);
    // Stops the sound being played and empties the queue; the files still waiting in the request
    // being played go on.
    void clear();
    APlayer& player() { return *m_player; }
    const APlayer& player() const { return *m_player; }

protected:
    void doWork() override;

private:
    // The next file of the current request, empty when it has none left.
    std::wstring nextFile();

    std::list<SoundRequest> m_queue;
    std::mutex m_queueLock;
    SoundRequest m_current;
    std::unique_ptr<APlayer> m_player;
    unsigned char m_savedVolume;
};

class ROVENNA_EXPORT SoundsPlayer : public ASoundsPlayer {
public:
    // Plays through the platform's sound output.
    SoundsPlayer();
    // Plays through the given output.
    explicit SoundsPlayer(std::unique_ptr<APlayer> player);
    // Stops the thread, letting the sound being played end.
    ~SoundsPlayer() override;

    void enable() override;
    void disable() override;
    unsigned char volume() const override;
    void setVolume(unsigned char volume) override;
    void play(const std::string& tag, const std::list<std::wstring>& files, SoundPlayType type) override;
    void play(const std::string& tag, const std::wstring& file, SoundPlayType type) override;

private:
    std::unique_ptr<SoundsQueueThread> m_thread;
    std::atomic<bool> m_enabled{true};
};

} // namespace sound
