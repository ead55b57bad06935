#pragma once

#include <chrono>
#include <functional>
#include <thread>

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
