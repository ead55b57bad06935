#include "magma/entity_positions.h"

#include "common/geometry/vector_c.h"
#include "magma/category_set.h"
#include "magma/data_provider.h"
#include "magma/find_processor.h"

#include <climits>

namespace magma {

namespace {

// The category the objects are loaded into: the asked one shifted into the user range.
constexpr std::uint16_t kUserOffset = 4096;

} // namespace

Mpv2LatLon::Mpv2LatLon(const AtlasComposer& atlas, DataMeaning meaning) : m_atlas(atlas), m_meaning(meaning) {}

Mpv2LatLon::~Mpv2LatLon()
{
    m_find.reset();
    m_provider.reset();
    m_categories.reset();
}

std::vector<TmPoint<int>> Mpv2LatLon::objectsPoints(const std::vector<MpvIds>& ids)
{
    std::vector<TmPoint<int>> points;
    if (ids.empty())
        return points;
    const std::uint16_t category = ids.front().m_category;
    if (category >= 0xFFFF - kUserOffset)
        return points;
    if (!m_categories) {
        m_categories = std::make_unique<CategorySet>();
        m_provider = std::make_unique<DataProvider>(*m_categories);
        m_find = std::make_unique<FindProcessor>(*m_provider);
        m_provider->configure(m_atlas, true);
    }
    if (category != m_current) {
        if (m_current != 0) {
            m_provider->destroyCategory(m_current + kUserOffset);
            m_categories->destroyCategory(m_current + kUserOffset);
            m_categories->destroyCategory(m_current);
        }
        m_categories->createCategory(category, m_meaning, 1);
        m_categories->createCategory(category + kUserOffset, m_meaning, 1);
        m_provider->createCategory(category + kUserOffset, m_meaning, 1);
        m_current = category;
    }
    EntityHolder* holder = m_provider->categoryHolder(category + kUserOffset);
    if (!holder)
        return points;
    holder->clear(false);
    m_find->loadEntities(ids, *holder);
    for (int i = 0; i < holder->size(); ++i) {
        const TmPoint<int> point = (*holder)[i].goodPoint();
        if (point.x != INT_MAX || point.y != INT_MAX)
            points.push_back(point);
    }
    return points;
}

TmPoint<int> Mpv2LatLon::objectsCentre(const std::vector<MpvIds>& ids)
{
    std::vector<TmPoint<int>> points = objectsPoints(ids);
    if (points.empty())
        return {};
    return geometry::VectorC(points.data(), static_cast<unsigned>(points.size())).centerOfMass();
}

} // namespace magma
