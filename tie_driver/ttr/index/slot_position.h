#pragma once

// The record numbers of one hashed-index slot, read whole and handed out from the lowest; the
// positions of the 2-byte and 4-byte files differ only in the width they keep them in. A
// position restarted for other constants reads the new slot into the room of the last one.

#include "tie_driver/ttr/index/index_thn_ttr.h"
#include "tie_driver/ttr/index/position_ttr.h"

#include <cstdint>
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
    bool restart(const std::vector<const tie::node*>& nodes, const std::vector<tie::attrInfo>& columns) override
    {
        std::uint64_t key = 0;
        if (!m_index.keyOf(nodes, columns, key))
            return false;
        readKey(key);
        return true;
    }

protected:
    explicit SlotPosition(const indexThnTtr& index) : m_index(index) {}
    // Reads the slot of the key into records(), in descending order.
    virtual void readKey(std::uint64_t key) = 0;
    std::vector<T>& records() { return m_records; }
    const indexThnTtr& index() const { return m_index; }

private:
    const indexThnTtr& m_index;
    std::vector<T> m_records;
};

} // namespace tie_engine
