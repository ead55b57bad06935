/*
 * Feeds WAV files built in memory to sound::readWav and checks the format fields, data offset and
 * data length it returns, or that it throws. The wavtest builders write chunks in a chosen order
 * with chosen lengths, so a test can place a fault in a small file. read() turns such a string
 * into bytes and parses it, and the last test hands the parsed format on to sound::sampleType. A
 * well-formed file in a format that cannot be played gives SampleType::Unsupported, a damaged one
 * velm::exception.
 */
#include "common/exception.h"
#include "sound/wav_file.h"
#include "wav_bytes.h"

#include <gtest/gtest.h>

using namespace wavtest;
using sound::SampleType;

namespace {

// The byte vector ends with this call, so a test looks at the samples through dataOffset in its
// own string.
sound::WavSound read(const std::string& file)
{
    const auto data = bytes(file);
    return sound::readWav(data.data(), data.size());
}

TEST(WavFile, FindsChunksWhereverTheyLie)
{
    // An odd-sized chunk (padded) before the format and a list chunk between format and data.
    const std::string samples = "\x01\x02\x03\x04\x05\x06\x07";
    // The data bytes start at 72: 12 of RIFF header, 12 for the padded junk chunk, 24 for the
    // format, 16 for the list and 8 of data chunk head. Skipping the junk without its padding byte
    // would put the search one byte off.
    const std::string file =
        riff(chunk("junk", "abc") + fmtChunk(2, 22050, 16) + chunk("LIST", "INFOxxxx") + chunk("data", samples));
    const sound::WavSound sound = read(file);
    EXPECT_EQ(sound.format.formatTag, 1);
    EXPECT_EQ(sound.format.channels, 2);
    EXPECT_EQ(sound.format.samplesPerSecond, 22050u);
    EXPECT_EQ(sound.format.avgBytesPerSecond, 22050u * 4);
    EXPECT_EQ(sound.format.blockAlign, 4);
    EXPECT_EQ(sound.format.bitsPerSample, 16);
    // Cut to whole frames of four bytes.
    EXPECT_EQ(sound.dataLength, 4u);
    EXPECT_EQ(file.substr(sound.dataOffset, 4), samples.substr(0, 4));
}

TEST(WavFile, ReadsAnEmptySoundAndIgnoresDamageAfterTheData)
{
    const sound::WavSound empty = read(riff(fmtChunk(1, 8000, 8) + chunk("data", "")));
    EXPECT_EQ(empty.dataLength, 0u);
    // The list claims 9999 bytes and holds none, yet the file is accepted because the data came
    // first; the same kind of damage before the data is refused below.
    const sound::WavSound tail = read(riff(fmtChunk(1, 8000, 8) + chunk("data", "ab") + chunk("LIST", "", 9999)));
    EXPECT_EQ(tail.dataLength, 2u);
}

TEST(WavFile, RefusesDamagedFiles)
{
    const std::string fmt = fmtChunk(1, 11025, 8);
    // Literals with zero bytes inside need their length given, or the string would end at the
    // first zero. The "no channels" case sets the block alignment to 1 by hand: computed from 0
    // channels it would be 0 too, and the case could pass through the alignment check instead.
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"empty", ""},
        {"shorter than the RIFF header", std::string("RIFF\x04\0\0\0WAV", 11)},
        {"not RIFF", "RIFX" + riff(fmt + chunk("data", "ab")).substr(4)},
        {"not WAVE", std::string("RIFF\x04\0\0\0AVI ", 12) + fmt},
        {"header only", riff("")},
        {"no format chunk", riff(chunk("data", "abcd"))},
        {"no data chunk", riff(fmt + chunk("LIST", "xx"))},
        {"data longer than the file", riff(fmt + chunk("data", "abcd", 0x7FFFFFF0))},
        {"data one byte longer than the file", riff(fmt + chunk("data", "abcd", 5))},
        {"format longer than the file", riff(chunk("fmt ", fmtBody(1, 1, 8000, 8), 0xFFFFFFFF))},
        {"format chunk cut short", riff(chunk("fmt ", fmtBody(1, 1, 8000, 8).substr(0, 14)) + chunk("data", "ab"))},
        {"chunk head cut short", riff(fmt).substr(0, 12 + 6)},
        {"damaged chunk before the data", riff(fmt + chunk("LIST", "", 1000) + chunk("data", "ab"))},
        {"no channels", riff(chunk("fmt ", fmtBody(1, 0, 8000, 8, 1)) + chunk("data", "ab"))},
        {"no sample rate", riff(chunk("fmt ", fmtBody(1, 1, 0, 8)) + chunk("data", "ab"))},
        {"no block alignment", riff(chunk("fmt ", fmtBody(1, 1, 8000, 8, 0)) + chunk("data", "ab"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto data = bytes(c.file);
        EXPECT_THROW(sound::readWav(data.data(), data.size()), velm::exception);
    }
}

TEST(WavFile, TellsWhichSampleFormatsThePlayerTakes)
{
    // The extension is 22 bytes long: 2 for the valid bits, 4 for the channel mask and 16 for the
    // sub-format, whose first two bytes are the coding. With its own length field it brings the
    // format body from 16 to 40 bytes.
    auto extensible = [](unsigned bits, unsigned coding) {
        std::string body = fmtBody(sound::kWavExtensible, 2, 48000, bits);
        put16(body, 22);
        put16(body, bits);
        put32(body, 3);
        put16(body, coding);
        body += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
        return riff(chunk("fmt ", body) + chunk("data", ""));
    };
    const struct {
        const char* name;
        std::string file;
        SampleType type;
    } cases[] = {
        {"8-bit PCM", silence(1, 11025, 8, 0), SampleType::UInt8},
        {"16-bit PCM", silence(2, 44100, 16, 0), SampleType::Int16},
        {"32-bit PCM", silence(1, 8000, 32, 0), SampleType::Int32},
        {"24-bit PCM", silence(1, 8000, 24, 0), SampleType::Unsupported},
        {"32-bit float", riff(chunk("fmt ", fmtBody(3, 1, 8000, 32)) + chunk("data", "")), SampleType::Float},
        {"64-bit float", riff(chunk("fmt ", fmtBody(3, 1, 8000, 64)) + chunk("data", "")), SampleType::Unsupported},
        {"ADPCM", riff(chunk("fmt ", fmtBody(2, 1, 8000, 4, 256)) + chunk("data", "")), SampleType::Unsupported},
        {"block not matching the samples", riff(chunk("fmt ", fmtBody(1, 2, 8000, 16, 6)) + chunk("data", "")),
         SampleType::Unsupported},
        {"extensible 16-bit PCM", extensible(16, 1), SampleType::Int16},
        {"extensible float", extensible(32, 3), SampleType::Float},
        {"extensible without its sub-format",
         riff(chunk("fmt ", fmtBody(sound::kWavExtensible, 1, 8000, 16)) + chunk("data", "")), SampleType::Unsupported},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // read() must not throw here even for the unsupported formats.
        EXPECT_EQ(sound::sampleType(read(c.file).format), c.type);
    }
}

} // namespace
