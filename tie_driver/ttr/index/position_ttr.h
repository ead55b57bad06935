#pragma once

// A stream of record numbers in strictly ascending order that an index of a packed table yields;
// a cursor intersects several by advancing the one with the lowest current number until all agree.


#include <cstdint>

namespace tie_engine {

class positionTtr {
public:
    // current() once the stream is exhausted.
    static constexpr std::uint32_t kExhausted = 0xFFFFFFFF;

    positionTtr();
    positionTtr(const positionTtr&) = delete;
    positionTtr& operator=(const positionTtr&) = delete;
    virtual ~positionTtr();

    virtual void next() = 0;
    virtual std::uint32_t current() const = 0;
};

} // namespace tie_engine
