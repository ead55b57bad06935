#pragma once

// The reader of WAV sound files (no Qt, no audio device): it walks the RIFF chunks, takes the
// format from the "fmt " chunk and the samples from the "data" chunk, wherever they lie and
// whatever other chunks stand between. A file that is cut short, names a chunk longer than the
// file or lacks either chunk is refused with a velm::exception; nothing is ever read past the
// bytes given.

#include "common/rovenna_export.h"
#include "common/filedriver/file_path.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sound {

// Format tags of the "fmt " chunk that carry plain samples.
constexpr std::uint16_t kWavPcm = 1;
constexpr std::uint16_t kWavFloat = 3;
constexpr std::uint16_t kWavExtensible = 0xFFFE;

struct WavFormat {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSecond = 0;
    std::uint32_t avgBytesPerSecond = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    // The sample coding: the format tag, or for an extensible format the tag its sub-format names.
    std::uint16_t sampleCoding = 0;
};

// How the samples of a format are stored, as far as the sound output can take them.
enum class SampleType { Unsupported, UInt8, Int16, Int32, Float };

struct WavSound {
    WavFormat format;
    // The samples: the data chunk cut to whole frames, as offset and length in the file's bytes.
    std::size_t dataOffset = 0;
    std::size_t dataLength = 0;
};

// Throws velm::exception naming what is wrong with the file.
ROVENNA_EXPORT WavSound readWav(const std::uint8_t* bytes, std::size_t size);

// Unsupported unless the samples are packed 8-, 16- or 32-bit integers or 32-bit floats.
ROVENNA_EXPORT SampleType sampleType(const WavFormat& format);

// The whole file; throws velm::exception when it cannot be read.
ROVENNA_EXPORT std::vector<std::uint8_t> readWholeFile(const filedriver::FilePath& path);

} // namespace sound
