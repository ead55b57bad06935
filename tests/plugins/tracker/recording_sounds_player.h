/*
 * Both `play` overloads end in one list guarded by a mutex, so sounds may be recorded on one
 * thread and read on another. Enabling, disabling and volume have no effect on what is recorded.
 */
#pragma once

// A sounds player that plays nothing and keeps what it was asked to play, as "tag|file".

#include "sound/a_sounds_player.h"

#include <QMutex>
#include <QString>
#include <QStringList>

namespace tracker_test {

class RecordingSoundsPlayer : public sound::ASoundsPlayer {
public:
    void enable() override {}
    void disable() override {}
    unsigned char volume() const override { return 100; }
    void setVolume(unsigned char) override {}
    void play(const std::string& tag, const std::list<std::wstring>& files, sound::SoundPlayType type) override
    {
        // The mutex must not be held here, since the overload called locks it itself and a
        // `QMutex` is not recursive by default. An empty list records nothing.
        for (const std::wstring& file : files)
            play(tag, file, type);
    }
    void play(const std::string& tag, const std::wstring& file, sound::SoundPlayType) override
    {
        const QMutexLocker lock(&m_mutex);
        m_played.append(QString::fromStdString(tag) + QLatin1Char('|') + QString::fromStdWString(file));
    }
    QStringList played() const
    {
        // The copy is made under the lock, so later sounds do not change it.
        const QMutexLocker lock(&m_mutex);
        return m_played;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_played;
};

} // namespace tracker_test
