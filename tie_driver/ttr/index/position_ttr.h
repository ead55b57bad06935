#pragma once

// A stream of record numbers in strictly ascending order that an index of a packed table yields;
// a cursor intersects several by advancing the one with the lowest current number until all agree.

#include "tie_base/info_attribute.h"
#include "tie_base/node.h"

#include <cstdint>
#include <vector>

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
    // Stands anew on the records of the terms' constants now, as a new position of its index
    // would, for terms of the shape it was made for (the same terms with other constants). False
    // when it cannot (the default): the caller asks the index for a new position then.
    virtual bool restart(const std::vector<const tie::node*>& nodes, const std::vector<tie::attrInfo>& columns);
};

} // namespace tie_engine
