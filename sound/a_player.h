#pragma once

// What the sounds queue needs of a sound output: play one file to its end, stop it from another
// thread, and a volume in percent.

#include "common/rovenna_export.h"

#include <string>

namespace sound {

class ROVENNA_EXPORT APlayer {
public:
    virtual ~APlayer();
    virtual unsigned char volume() const = 0;
    // Percent; values above 100 mean 100.
    virtual void setVolume(unsigned char volume) = 0;
    // Blocks until the sound has played or was stopped; false when the file was not played.
    virtual bool play(const std::wstring& path) = 0;
    virtual bool isPlaying() const = 0;
    // Ends the sound being played at once; callable from any thread.
    virtual void stop() = 0;
};

} // namespace sound
