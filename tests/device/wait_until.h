#pragma once

#include <chrono>
#include <functional>
#include <thread>

// An upper bound in ms for how long a step may take that only a hang, or a wait for the wrong and
// much longer time limit, runs past: tests bound steps with it, never with a guess at how fast the
// machine is.
constexpr long long kGenerousLimit = 10000;

// Polls the condition until it holds or timeout ms have passed; whether it came true.
inline bool waitUntil(const std::function<bool()>& condition, unsigned timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
