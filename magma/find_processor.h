#pragma once

// The spatial questions asked about map entities: the entities of a category nearest to a
// place, the nearest entity to each of several places, the icons along a line, the entities in
// a polygon, one entity by identifier, the area of a category that contains an entity; and
// loading entities by identifier into a user category, with a run of lines joined into
// continuous lines (a route drawn as a highlight).
//
// The finder is an entity receiver of the data provider: each question prepares its mode and
// lists, asks for the entities of a shape or of identifiers, and judges each one in pickup.
// Distances are metres of a local plane ("Flatten" at the latitude of the search) measured as
// the integer part of the Euclidean length; searches without distances stay in map units.

#include "common/rovenna_export.h"
#include "common/geometry/point_array.h"
#include "common/geometry/vector_c.h"
#include "magma/data_provider.h"
#include "magma/view_base.h"

#include <cstdint>
#include <vector>

// An entity and its distance from a search's place; an empty one holds 0xFF in every byte.
struct MpvDistance {
    MpvIdsEx m_ids;
    std::int32_t m_distance = -1;
};

// An entity and a point of it.
struct MpvPosition {
    MpvPosition() = default;
    MpvPosition(const MpvIdsEx& ids, const TmPoint<int>& point) : m_ids(ids), m_point(point) {}
    MpvIdsEx m_ids;
    TmPoint<int> m_point;
};

namespace magma {

class ROVENNA_EXPORT FindProcessor : public EntityProcessor {
public:
    enum FindMode : std::int32_t {
        fmNone = 0,
        fmEntity = 1,
        fmLoad = 2,
        fmJoin = 3,
        fmPlaces = 4,
        fmLine = 5,
        fmPlace = 6,
        fmPolygon = 7
    };

    explicit FindProcessor(DataProvider& provider);

    void setMapBoundary(const TmRect<int>& boundary) { m_boundary = boundary; }
    DataMeaning dataMeaning(std::uint16_t category) const;
    int idxEnum(const MpvIds& ids);
    MpvEntity mpvEntity(const MpvIds& ids);
    MpvIdsEx containingArea(const MpvIds& entity, std::uint16_t areaCategory);
    bool loadEntities(const std::vector<MpvIds>& ids, EntityHolder& holder);
    bool loadAndJoinLine(const std::vector<MpvIds>& ids, EntityHolder& holder, const TmPoint<int>& start);

    // Models: a list (empty = all), or one model (0xFFFF = all). A single model above 255
    // answers false; a list holding one throws std::out_of_range (the model filter refuses it).
    bool entities(std::uint16_t category, const std::vector<std::uint16_t>& models, const TmPoint<int>& place,
                  int howMany, int howFar, std::vector<MpvDistance>& found);
    bool entities(std::uint16_t category, std::uint16_t model, const TmPoint<int>& place, int howMany, int howFar,
                  std::vector<MpvDistance>& found);
    bool entities(std::uint16_t category, const std::vector<std::uint16_t>& models,
                  const std::vector<TmPoint<int>>& places, int howFar, std::vector<MpvDistance>& found);
    bool entities(std::uint16_t category, std::uint16_t model, const std::vector<TmPoint<int>>& places, int howFar,
                  std::vector<MpvDistance>& found);
    bool entities(std::uint16_t category, const std::vector<std::uint16_t>& models, const geometry::VectorC& outline,
                  std::vector<MpvPosition>& found);
    bool entities(std::uint16_t category, std::uint16_t model, const geometry::VectorC& outline,
                  std::vector<MpvPosition>& found);
    bool entities(std::uint16_t category, const std::vector<std::uint16_t>& models, const geometry::VectorC& line,
                  int howMany, int width, std::vector<MpvDistance>& found);
    bool entities(std::uint16_t category, std::uint16_t model, const geometry::VectorC& line, int howMany, int width,
                  std::vector<MpvDistance>& found);

protected:
    bool pickup() override;

private:
    DataMeaning _clear(FindMode mode, std::uint16_t category, const char* recipe);
    void _appendRoutePart();
    void flatten(int latitude);
    void resetSlots(int count, int limit);
    int filledSlots() const;
    void offer(const MpvDistance& candidate);
    // The distance of the delivered entity to a projected point; 0xFFFFFFFF when it has none.
    std::uint32_t distanceTo(const TmPoint<int>& point) const;
    static bool singleModel(std::uint16_t model, std::vector<std::uint16_t>& models);

    convertor::PlanarProjector m_ownProjector;
    DataProvider& m_provider;
    FindMode m_mode = fmNone;
    EntityHolder* m_pHolder = nullptr;
    std::vector<MpvDistance> m_slots;
    int m_limit = 0;
    std::vector<MpvPosition> m_positions;
    geometry::PointArray m_points;
    std::uint16_t m_model = 0xFFFF;
    TmPoint<int> m_reference;
    int m_working = 0;
    TmRect<int> m_boundary;
};

} // namespace magma
