#pragma once

// "EffectorFind": the map-search operations that profiles ask of the map content. This class
// fixes the protocol (codes, names, argument order, defaults, results) and hands each operation
// to a handler that the map content holder implements.
//
//   0 "data_meaning"  (uint category; out uint)           1 text, 2 picture, 3 line, 4 area
//   1 "entity_extend" (mpvids; out mpvidsex)              fails when the entity does not exist
//   2 "entity_points" (mpvids; out coord[])               fails when the entity does not exist
//   3 "find_nearest"  (category, model, point, most hits, farthest distance; out uint[]): six
//                     numbers per entity (sheet, plot, entity, model, flags, distance); a null
//                     model means every model of the category

#include "common/rovenna_export.h"
#include "kanagom/effector.h"
#include "kanagom/map_values.h"

#include <cstdint>

namespace effectors {

class ROVENNA_EXPORT EffectorFind : public kanagom::effector {
public:
    EffectorFind();

    // "EffectorFind"
    std::string name() const override;
    bool operation(int code, kanagom::_posCursor*& cursor, const std::vector<const kanagom::attribute*>& in,
                   const std::vector<kanagom::attribute*>& out) override;
    // Codes 0 to 3.
    bool isOperationAvailable(int code, kanagom::_posCursor*& cursor) override;

protected:
    virtual bool _data_meaning(unsigned category, unsigned& meaning) = 0;
    virtual bool _entity_extend(const MpvIds& entity, MpvIdsEx& extended) = 0;
    virtual bool _entity_points(const MpvIds& entity, std::vector<TmPoint<int>>& points) = 0;
    virtual bool _find_nearest(unsigned category, std::uint16_t model, const TmPoint<int>& point, unsigned maxHits,
                               unsigned maxDistance, std::vector<unsigned>& found) = 0;
};

} // namespace effectors
