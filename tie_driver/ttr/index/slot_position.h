#pragma once

// The record numbers of one hashed-index slot, read whole and handed out from the lowest; the
// positions of the 2-byte and 4-byte files differ only in the width they keep them in.

#include "tie_driver/ttr/index/position_ttr.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace tie_engine {

template <class T> class SlotPosition : public positionTtr {
public:
    void next() override
    {
        if (!m_records.empty())
            m_records.pop_back();
    }
    std::uint32_t current() const override { return m_records.empty() ? kExhausted : m_records.back(); }

protected:
    // In descending order.
    explicit SlotPosition(std::vector<T> records) : m_records(std::move(records)) {}

private:
    std::vector<T> m_records;
};

} // namespace tie_engine
