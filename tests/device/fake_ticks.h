#pragma once

// The tick clock that the devices' idle limits read, moved by hand: tests of the limits wait for
// no real time. One at a time; the steady clock is back when it goes.

#include "common/platform/clock.h"

#include <atomic>
#include <cstdint>

class FakeTicks {
public:
    explicit FakeTicks(std::uint32_t start = 100000)
    {
        ticks().store(start);
        velm::platform::setTickSource(&read);
    }
    ~FakeTicks() { velm::platform::setTickSource(nullptr); }
    FakeTicks(const FakeTicks&) = delete;
    FakeTicks& operator=(const FakeTicks&) = delete;

    void advance(std::uint32_t milliseconds) { ticks() += milliseconds; }

private:
    static std::atomic<std::uint32_t>& ticks()
    {
        static std::atomic<std::uint32_t> value{0};
        return value;
    }
    static std::uint32_t read() { return ticks().load(); }
};
