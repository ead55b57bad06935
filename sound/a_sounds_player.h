#pragma once

// The sounds player that the application hands out. Requests are queued and played one after
// the other; each carries a short tag of its source and a queueing type.

#include "common/rovenna_export.h"

#include <list>
#include <string>

namespace sound {

enum SoundPlayType : unsigned {
    // At the end of the queue.
    SoundPlayNormal = 0,
    // Before the first queued normal request; at the front when there is none.
    SoundPlayPriority = 1,
    // Stops the sound being played and goes to the front; the rest of the stopped request
    // still plays first.
    SoundPlayInterrupt = 2,
    // Removes the queued requests of the same tag and the rest of the request being played,
    // stops the sound and goes to the front.
    SoundPlayReplace = 3,
};

class ROVENNA_EXPORT ASoundsPlayer {
public:
    using AboutToPlaySoundCallback = void (*)(void*);

    virtual ~ASoundsPlayer();
    virtual void enable() = 0;
    virtual void disable() = 0;
    virtual unsigned char volume() const = 0;
    virtual void setVolume(unsigned char volume) = 0;
    virtual void play(const std::string& tag, const std::list<std::wstring>& files, SoundPlayType type) = 0;
    virtual void play(const std::string& tag, const std::wstring& file, SoundPlayType type) = 0;

    // Called with its data by every play of an enabled player, before the request is queued.
    void setAboutToPlaySoundCallback(AboutToPlaySoundCallback callback, void* data);

protected:
    AboutToPlaySoundCallback m_aboutToPlaySound = nullptr;
    void* m_callbackData = nullptr;
};

} // namespace sound
