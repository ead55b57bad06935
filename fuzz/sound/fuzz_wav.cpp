// Sound files come from the atlas folder and may be damaged or foreign: whatever their bytes,
// reading one ends in a refusal or in samples that lie wholly inside the file.

#include "common/exception.h"
#include "common/log_file.h"
#include "sound/wav_file.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_log.initFile(L"/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const sound::WavSound sound = sound::readWav(data, size);
        if (sound.dataOffset > size || sound.dataLength > size - sound.dataOffset ||
            sound.dataLength % sound.format.blockAlign != 0)
            std::abort();
        sound::sampleType(sound.format);
        // Touch the first and last sample byte, so a bad range shows under the sanitizer.
        if (sound.dataLength > 0 && data[sound.dataOffset] + data[sound.dataOffset + sound.dataLength - 1] > 510)
            std::abort();
    } catch (const velm::exception&) {
    }
    return 0;
}
