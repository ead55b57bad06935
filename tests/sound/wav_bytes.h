#pragma once

// WAV files made by the tests: a RIFF header, then chunks as given, so that a test can put
// chunks in any order, leave them out or give them lengths the file does not hold.

#include <cstdint>
#include <string>
#include <vector>

namespace wavtest {

inline void put16(std::string& out, unsigned value)
{
    out += char(value & 0xFF);
    out += char(value >> 8 & 0xFF);
}

inline void put32(std::string& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// A chunk whose length field says `claimed` (its body's size when negative), padded to even.
inline std::string chunk(const std::string& id, const std::string& body, long long claimed = -1)
{
    std::string out = id;
    put32(out, claimed < 0 ? std::uint32_t(body.size()) : std::uint32_t(claimed));
    out += body;
    if (body.size() % 2)
        out += '\0';
    return out;
}

inline std::string fmtBody(unsigned tag, unsigned channels, unsigned rate, unsigned bits, int blockAlign = -1)
{
    const unsigned block = blockAlign < 0 ? channels * bits / 8 : unsigned(blockAlign);
    std::string out;
    put16(out, tag);
    put16(out, channels);
    put32(out, rate);
    put32(out, rate * block);
    put16(out, block);
    put16(out, bits);
    return out;
}

inline std::string fmtChunk(unsigned channels, unsigned rate, unsigned bits)
{
    return chunk("fmt ", fmtBody(1, channels, rate, bits));
}

inline std::string riff(const std::string& chunks)
{
    std::string out = "RIFF";
    put32(out, std::uint32_t(chunks.size() + 4));
    return out + "WAVE" + chunks;
}

// A plain PCM file of silence.
inline std::string silence(unsigned channels, unsigned rate, unsigned bits, unsigned frames)
{
    const char zero = bits == 8 ? char(0x80) : '\0';
    return riff(fmtChunk(channels, rate, bits) + chunk("data", std::string(frames * channels * bits / 8, zero)));
}

inline std::vector<std::uint8_t> bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

} // namespace wavtest
