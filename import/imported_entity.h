#pragma once

// One imported object that has a position: its map identifier, the model its style gives, the
// second style byte of the sheet writer (0 for points) and its position in map coordinates.

#include "common/tm_point.h"
#include "kanagom/map_values.h"

#include <cstdint>
#include <tuple>

namespace import {

struct ImportedEntity {
    MpvIds ids;
    std::uint8_t model = 0;
    std::uint8_t style = 0;
    TmPoint<int> position;

    // The order of the sheet writer: plot, entity, model, style, sheet, category, y, x.
    bool operator<(const ImportedEntity& o) const
    {
        return std::tie(ids.m_plot, ids.m_entity, model, style, ids.m_sheet, ids.m_category, position.y, position.x) <
               std::tie(o.ids.m_plot, o.ids.m_entity, o.model, o.style, o.ids.m_sheet, o.ids.m_category, o.position.y,
                        o.position.x);
    }
};

} // namespace import
