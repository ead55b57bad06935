#include "tie_driver/tth/src/tth_advice.h"

#include "common/exception.h"
#include "tie_base/tie_error.h"

#include <algorithm>

namespace tie_engine {

std::uint16_t adviceThreshold(const std::vector<Tth::Info>& columns, const std::vector<std::uint32_t>& histogram,
                              tthColType dataType, const char* unit, const char* message)
{
    std::uint32_t keyColumns = 0;
    for (const Tth::Info& column : columns) {
        if (column.key)
            ++keyColumns;
        else if (column.type != dataType)
            TIE_THROW(unit, velm::exception("%s", message));
    }
    // No entries to place: any length is as good, the smallest is the plainest.
    if (histogram.empty())
        return 0;
    const std::uint32_t huge = static_cast<std::uint32_t>(histogram.size() - 1);
    // Sizes below the threshold go to slots and chains, the rest to worst-case items.
    std::uint32_t rest = 0;
    for (const std::uint32_t count : histogram)
        rest += count;
    std::uint32_t below = 0;
    std::uint32_t bestCost = 0;
    std::uint32_t best = 0;
    for (std::uint32_t t = 0; t <= huge; ++t) {
        if (t > 0) {
            below += histogram[t - 1];
            rest -= histogram[t - 1];
        }
        const std::uint32_t cost = std::max<std::uint32_t>(4, t + 1) * below + rest * (huge + 4 * keyColumns);
        if (t == 0 || cost <= bestCost) {
            bestCost = cost;
            best = t;
        }
    }
    return static_cast<std::uint16_t>(best);
}

} // namespace tie_engine
