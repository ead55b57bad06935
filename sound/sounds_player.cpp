#include "sound/sounds_player.h"

#include "common/log_file.h"
#include "sound/player.h"

#include <algorithm>

namespace sound {

APlayer::~APlayer() = default;

ASoundsPlayer::~ASoundsPlayer() = default;

void ASoundsPlayer::setAboutToPlaySoundCallback(AboutToPlaySoundCallback callback, void* data)
{
    m_aboutToPlaySound = callback;
    m_callbackData = data;
}

SoundsQueueThread::SoundsQueueThread(std::unique_ptr<APlayer> player)
    : m_player(std::move(player)), m_savedVolume(m_player->volume())
{
}

SoundsQueueThread::~SoundsQueueThread()
{
    m_player->setVolume(m_savedVolume);
    m_player.reset();
    m_queue.clear();
}

void SoundsQueueThread::enqueue(SoundRequest request, SoundPlayType type)
{
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        request.priority = type == SoundPlayPriority || type == SoundPlayInterrupt || type == SoundPlayReplace;
        switch (type) {
        case SoundPlayPriority: {
            const auto firstNormal = std::find_if(m_queue.begin(), m_queue.end(),
                                                  [](const SoundRequest& queued) { return !queued.priority; });
            m_queue.insert(firstNormal == m_queue.end() ? m_queue.begin() : firstNormal, std::move(request));
            break;
        }
        case SoundPlayInterrupt:
            m_player->stop();
            m_queue.push_front(std::move(request));
            break;
        case SoundPlayReplace:
            m_queue.remove_if([&](const SoundRequest& queued) { return queued.tag == request.tag; });
            m_current.files.clear();
            m_player->stop();
            m_queue.push_front(std::move(request));
            break;
        default:
            m_queue.push_back(std::move(request));
            break;
        }
    }
    workAdded();
}

void SoundsQueueThread::clear()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_player->stop();
    m_queue.clear();
}

std::wstring SoundsQueueThread::nextFile()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (m_current.files.empty())
        return {};
    std::wstring file = std::move(m_current.files.front());
    m_current.files.pop_front();
    return file;
}

void SoundsQueueThread::doWork()
{
    while (!shouldDie()) {
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            if (m_queue.empty()) {
                m_current = SoundRequest();
                return;
            }
            m_current = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // The queue lock is never held while a file plays, so callers can stop it.
        for (std::wstring file = nextFile(); !file.empty() && !shouldDie(); file = nextFile())
            m_player->play(file);
    }
}

SoundsPlayer::SoundsPlayer() : SoundsPlayer(std::make_unique<Player>()) {}

SoundsPlayer::SoundsPlayer(std::unique_ptr<APlayer> player)
    : m_thread(std::make_unique<SoundsQueueThread>(std::move(player)))
{
    m_thread->start(QThread::HighPriority);
    if (!m_thread->isRunning() && !m_thread->isFinished())
        g_log.error(false, L"Failed to start sounds thread");
}

SoundsPlayer::~SoundsPlayer()
{
    m_thread->die();
    m_thread->wait();
}

void SoundsPlayer::enable()
{
    m_enabled = true;
}

void SoundsPlayer::disable()
{
    m_thread->clear();
    m_enabled = false;
}

unsigned char SoundsPlayer::volume() const
{
    return m_thread->player().volume();
}

void SoundsPlayer::setVolume(unsigned char volume)
{
    m_thread->player().setVolume(volume);
}

void SoundsPlayer::play(const std::string& tag, const std::list<std::wstring>& files, SoundPlayType type)
{
    if (!m_enabled)
        return;
    if (m_aboutToPlaySound)
        m_aboutToPlaySound(m_callbackData);
    m_thread->enqueue(SoundRequest{files, tag, false}, type);
}

void SoundsPlayer::play(const std::string& tag, const std::wstring& file, SoundPlayType type)
{
    play(tag, std::list<std::wstring>{file}, type);
}

} // namespace sound
