/*
 * Turns byte values and codec-built frames into strings, which tests can join, cut and compare,
 * and gives strings back as byte pointers.
 */
#pragma once

// Frames for tests, built by hand or by the codec, as byte strings.

#include "thd_velm/vtu_frame.h"

#include <cstdint>
#include <string>
#include <vector>

// Values are ints so that 0x80 and above need no cast in a test.
inline std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

inline std::string frame(std::uint8_t command, const std::string& payload, std::uint32_t requestId = 0,
                         bool shortFrame = false)
{
    std::vector<std::uint8_t> out;
    thd_velm::buildFrame(out, command, reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size(), requestId,
                         shortFrame);
    return std::string(out.begin(), out.end());
}

// The pointer borrows from text and is valid while that string lives unchanged.
inline const std::uint8_t* u8(const std::string& text)
{
    return reinterpret_cast<const std::uint8_t*>(text.data());
}
