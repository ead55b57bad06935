#pragma once

// The base of the positions of a flexible string index: the index they read.

#include "tie_driver/ttr/index/position_ttr.h"

namespace tie_engine {

class IndexFlexible;

class PositionFlexible : public positionTtr {
public:
    explicit PositionFlexible(IndexFlexible& index);
    ~PositionFlexible() override;

protected:
    IndexFlexible& m_index;
};

} // namespace tie_engine
