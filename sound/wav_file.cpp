#include "sound/wav_file.h"
#include "common/byte_order.h"

#include "common/exception.h"
#include "common/filedriver/file_driver.h"

#include <cstring>

namespace sound {

namespace {

std::uint16_t u16(const std::uint8_t* at) { return static_cast<std::uint16_t>(velm::byteorder::get(at, 2)); }

std::uint32_t u32(const std::uint8_t* at) { return static_cast<std::uint32_t>(velm::byteorder::get(at, 4)); }

bool isId(const std::uint8_t* at, const char* id)
{
    return std::memcmp(at, id, 4) == 0;
}

constexpr std::size_t kChunkHead = 8;
constexpr std::size_t kFormatSize = 16;
// An extensible format adds its extra size, valid bits, channel mask and the 16-byte sub-format,
// whose first two bytes are the coding's format tag.
constexpr std::size_t kExtensibleSize = 40;
constexpr std::size_t kSubFormatOffset = 24;

WavFormat readFormat(const std::uint8_t* chunk, std::size_t length)
{
    if (length < kFormatSize)
        VELM_THROW(velm::exception("WAV file: the 'fmt ' chunk holds %u bytes, fewer than 16", unsigned(length)));
    WavFormat format;
    format.formatTag = u16(chunk);
    format.channels = u16(chunk + 2);
    format.samplesPerSecond = u32(chunk + 4);
    format.avgBytesPerSecond = u32(chunk + 8);
    format.blockAlign = u16(chunk + 12);
    format.bitsPerSample = u16(chunk + 14);
    format.sampleCoding = format.formatTag;
    if (format.formatTag == kWavExtensible)
        format.sampleCoding = length >= kExtensibleSize ? u16(chunk + kSubFormatOffset) : 0;
    if (format.channels == 0 || format.samplesPerSecond == 0 || format.blockAlign == 0 || format.bitsPerSample == 0)
        VELM_THROW(velm::exception("WAV file: invalid format (%u channels, %u Hz, %u bits, block %u)",
                                   unsigned(format.channels), unsigned(format.samplesPerSecond),
                                   unsigned(format.bitsPerSample), unsigned(format.blockAlign)));
    return format;
}

} // namespace

WavSound readWav(const std::uint8_t* bytes, std::size_t size)
{
    if (size < 12 || !isId(bytes, "RIFF") || !isId(bytes + 8, "WAVE"))
        VELM_THROW(velm::exception("WAV file: no RIFF WAVE header"));
    WavSound sound;
    bool haveFormat = false;
    bool haveData = false;
    std::size_t at = 12;
    while (size - at >= kChunkHead && !(haveFormat && haveData)) {
        const std::uint8_t* head = bytes + at;
        const std::size_t body = at + kChunkHead;
        const std::size_t length = u32(head + 4);
        const bool isFormat = isId(head, "fmt ");
        const bool isData = isId(head, "data");
        if (length > size - body) {
            if (isFormat || isData)
                VELM_THROW(velm::exception("WAV file: the '%hs' chunk claims %u bytes, only %u follow",
                                           isFormat ? "fmt " : "data", unsigned(length), unsigned(size - body)));
            break; // a damaged chunk of another kind: nothing after it can be trusted
        }
        if (isFormat && !haveFormat) {
            sound.format = readFormat(bytes + body, length);
            haveFormat = true;
        } else if (isData && !haveData) {
            sound.dataOffset = body;
            sound.dataLength = length;
            haveData = true;
        }
        // Chunks are padded to an even length; a missing pad byte at the very end is harmless.
        at = body + length + (length & 1);
        if (at > size)
            break;
    }
    if (!haveFormat)
        VELM_THROW(velm::exception("WAV file: no 'fmt ' chunk"));
    if (!haveData)
        VELM_THROW(velm::exception("WAV file: no 'data' chunk"));
    sound.dataLength -= sound.dataLength % sound.format.blockAlign;
    return sound;
}

SampleType sampleType(const WavFormat& format)
{
    if (format.bitsPerSample % 8 != 0 ||
        std::size_t(format.blockAlign) != std::size_t(format.channels) * (format.bitsPerSample / 8))
        return SampleType::Unsupported;
    if (format.sampleCoding == kWavPcm) {
        switch (format.bitsPerSample) {
        case 8:
            return SampleType::UInt8;
        case 16:
            return SampleType::Int16;
        case 32:
            return SampleType::Int32;
        default:
            return SampleType::Unsupported;
        }
    }
    if (format.sampleCoding == kWavFloat && format.bitsPerSample == 32)
        return SampleType::Float;
    return SampleType::Unsupported;
}

std::vector<std::uint8_t> readWholeFile(const filedriver::FilePath& path)
{
    const filedriver::FileDriver file(path, filedriver::fmRead);
    const int length = file.length();
    if (length < 0)
        VELM_THROW(velm::exception("can't read file '%ls'", path.c_str()));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    if (length > 0 && file.read(bytes.data(), static_cast<unsigned>(length)) != static_cast<unsigned>(length))
        VELM_THROW(velm::exception("can't read file '%ls'", path.c_str()));
    return bytes;
}

} // namespace sound
