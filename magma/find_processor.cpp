#include "magma/find_processor.h"

#include "common/convertor/conversion_set.h"
#include "common/data_version.h"
#include "common/geometry/vector_find_c.h"
#include "common/velm_math.h"

#include <algorithm>
#include <cstdio>

namespace magma {

namespace {

constexpr int kBatchSpan = 2560000;
constexpr int kJoinLimit = 2048;

MpvDistance emptySlot()
{
    MpvDistance slot;
    slot.m_ids = MpvIdsEx(MpvIds(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF), 0xFF, 0xFF);
    slot.m_distance = -1;
    return slot;
}

bool isEmpty(const MpvDistance& slot)
{
    return slot.m_distance == -1 && slot.m_ids.m_category == 0xFFFF && slot.m_ids.m_sheet == 0xFFFF &&
           slot.m_ids.m_plot == 0xFFFF && slot.m_ids.m_entity == 0xFFFF;
}

int clampTo(int v, int low, int high)
{
    return v > high ? high : v < low ? low : v;
}

// A coordinate grown by a margin, held within 32 bits.
int held(std::int64_t v)
{
    return static_cast<int>(std::clamp<std::int64_t>(v, -2147483647 - 1, 2147483647));
}

} // namespace

FindProcessor::FindProcessor(DataProvider& provider) : m_provider(provider), m_boundary(convertor::g_earthBoundary)
{
    m_pProjector = &m_ownProjector;
}

DataMeaning FindProcessor::dataMeaning(std::uint16_t category) const
{
    return m_provider.categorySet().meaning(category);
}

DataMeaning FindProcessor::_clear(FindMode mode, std::uint16_t category, const char* recipe)
{
    m_mode = mode;
    m_pHolder = nullptr;
    const bool distances = mode == fmPlaces || mode == fmLine || mode == fmPlace;
    if (distances)
        m_slots.clear();
    else
        std::vector<MpvDistance>().swap(m_slots);
    if (mode == fmPolygon)
        m_positions.clear();
    else
        std::vector<MpvPosition>().swap(m_positions);
    if (mode == fmJoin) {
        m_points.reserve(kJoinLimit);
    } else if (mode == fmPlaces || mode == fmLine) {
        m_points.clear(false);
    } else {
        m_points.clear(true);
    }
    if (recipe)
        m_ownProjector.setCalculateRecipe(recipe);
    return dataMeaning(category);
}

void FindProcessor::flatten(int latitude)
{
    char recipe[64];
    std::snprintf(recipe, sizeof recipe, "[%s(%lf)]", "Flatten", latitude / 3600000.0);
    m_ownProjector.setCalculateRecipe(recipe);
}

void FindProcessor::resetSlots(int count, int limit)
{
    m_slots.assign(static_cast<std::size_t>(count), emptySlot());
    m_limit = limit;
}

int FindProcessor::filledSlots() const
{
    int n = static_cast<int>(m_slots.size());
    while (n > 0 && isEmpty(m_slots[static_cast<std::size_t>(n - 1)]))
        --n;
    return n;
}

void FindProcessor::offer(const MpvDistance& candidate)
{
    if (m_slots.empty())
        return;
    const auto d = static_cast<std::uint32_t>(candidate.m_distance);
    if (d >= static_cast<std::uint32_t>(m_slots.back().m_distance) || candidate.m_distance > m_limit)
        return;
    std::size_t i = 0;
    while (static_cast<std::uint32_t>(m_slots[i].m_distance) < d)
        ++i;
    const bool same = static_cast<const MpvIds&>(m_slots[i].m_ids) == static_cast<const MpvIds&>(candidate.m_ids);
    if (i + 1 < m_slots.size() && !same)
        std::move_backward(m_slots.begin() + static_cast<std::ptrdiff_t>(i), m_slots.end() - 1, m_slots.end());
    m_slots[i] = candidate;
}

std::uint32_t FindProcessor::distanceTo(const TmPoint<int>& point) const
{
    const MpvData& e = m_cache;
    if (e.count <= 0)
        return 0xFFFFFFFFu;
    const geometry::VectorFindC shape(e.points, static_cast<unsigned>(e.count));
    switch (e.type) {
    case dmIcon:
        return velm::pythagorasNorm(e.points[0].x - point.x, e.points[0].y - point.y);
    case dmLine:
        return static_cast<std::uint32_t>(shape.distance(point, nullptr, nullptr));
    case dmArea:
        return shape.isPtInArea(point, 0) ? 0u : static_cast<std::uint32_t>(shape.distance(point, nullptr, nullptr));
    default:
        return 0xFFFFFFFFu;
    }
}

bool FindProcessor::pickup()
{
    switch (m_mode) {
    case fmEntity:
        return false;
    case fmLoad:
        m_pHolder->addEntity(m_cache, false);
        return true;
    case fmJoin: {
        if (m_cache.ids.m_model != m_model || m_points.count() + m_cache.count > kJoinLimit)
            _appendRoutePart();
        m_model = m_cache.ids.m_model;
        if (m_cache.count <= 0)
            return true;
        const bool reverse = m_cache.points[0] != m_reference;
        for (int k = 0; k < m_cache.count; ++k) {
            const TmPoint<int>& p = m_cache.points[reverse ? m_cache.count - 1 - k : k];
            if (k == 0 && m_points.count() > 0)
                continue; // the join point is there already
            m_points.append(p);
        }
        m_reference = m_cache.points[reverse ? 0 : m_cache.count - 1];
        return true;
    }
    case fmPlaces: {
        const TmPoint<int>* places = m_points.data();
        for (int k = 0; k < m_points.count(); ++k) {
            const std::uint32_t d = distanceTo(places[k]);
            MpvDistance& slot = m_slots[static_cast<std::size_t>(m_working + k)];
            if (d < static_cast<std::uint32_t>(slot.m_distance)) {
                slot.m_ids = m_cache.ids;
                slot.m_distance = static_cast<std::int32_t>(d);
            }
        }
        return true;
    }
    case fmLine: {
        if (m_cache.type != dmIcon || m_cache.count <= 0)
            return true;
        const geometry::VectorFindC line(m_points.data(), static_cast<unsigned>(m_points.count()));
        int feature = 0;
        const int off = line.distance(m_cache.points[0], &feature, nullptr);
        if (off <= m_working && feature != 0) {
            const TmPoint<int>& p = m_cache.points[0];
            offer({m_cache.ids,
                   static_cast<std::int32_t>(velm::pythagorasNorm(p.x - m_reference.x, p.y - m_reference.y))});
        }
        return true;
    }
    case fmPlace:
        offer({m_cache.ids, static_cast<std::int32_t>(distanceTo(m_reference))});
        return true;
    case fmPolygon:
        if (m_cache.count > 0)
            m_positions.emplace_back(m_cache.ids, m_cache.points[0]);
        return true;
    default:
        return false;
    }
}

bool FindProcessor::singleModel(std::uint16_t model, std::vector<std::uint16_t>& models)
{
    if (model == 0xFFFF)
        return true;
    // The model filter holds models 0 to 255; other numbers (a sheet number passed by a caller
    // in this slot) find nothing instead of throwing through the caller.
    if (model > 255)
        return false;
    models.push_back(model);
    return true;
}

bool FindProcessor::entities(std::uint16_t category, const std::vector<std::uint16_t>& models,
                             const TmPoint<int>& place, int howMany, int howFar, std::vector<MpvDistance>& found)
{
    const DataSet dataSet(category, models);
    _clear(fmPlace, category, nullptr);
    const TmPoint<int> clamped(clampTo(place.x, m_boundary.x0, m_boundary.x1),
                               clampTo(place.y, m_boundary.y0, m_boundary.y1));
    flatten(clamped.y);
    TmPoint<int> centre = clamped, given = place;
    m_ownProjector.projectF(centre);
    m_ownProjector.projectF(given);
    m_reference = given;
    if (howFar != 0 && velm::pythagorasNorm(given.x - centre.x, given.y - centre.y) > unsigned(std::max(howFar, 0)))
        return false;
    if (howMany <= 0) {
        found.clear();
        return true;
    }
    int g = howFar >= 1 && howFar <= 99 ? howFar : 100;
    int n = 0;
    for (;;) {
        Shape square(m_ownProjector, nullptr);
        square.init(Shape::PlanarSide, centre.x - g, centre.y - g, centre.x + g, centre.y + g);
        const geometry::Border& earth = square.latlonBorder();
        if (earth.x1() < m_boundary.x0 && earth.y1() < m_boundary.y0 && earth.x2() > m_boundary.x1 &&
            earth.y2() > m_boundary.y1)
            break;
        resetSlots(howMany, g);
        m_provider.loadMeatShape(*this, 0, square, dataSet);
        n = filledSlots();
        if (howFar != 0 && g == howFar)
            break;
        const long long next = 2LL * g;
        g = howFar != 0 && next > howFar ? howFar : static_cast<int>(std::min<long long>(next, 2147483647));
        if (n >= howMany)
            break;
    }
    found.assign(m_slots.begin(), m_slots.begin() + n);
    return true;
}

bool FindProcessor::entities(std::uint16_t category, const std::vector<std::uint16_t>& models,
                             const std::vector<TmPoint<int>>& places, int howFar, std::vector<MpvDistance>& found)
{
    const DataSet dataSet(category, models);
    _clear(fmPlaces, category, nullptr);
    resetSlots(static_cast<int>(places.size()), howFar);
    const auto loadBatch = [&](std::size_t first, std::size_t end, const geometry::Border& box) {
        flatten(box.rect().cty());
        m_points.clear(false);
        geometry::Border planar;
        for (std::size_t k = first; k < end; ++k) {
            TmPoint<int> p = places[k];
            m_ownProjector.projectF(p);
            m_points.append(p);
            planar.enlarge(p);
        }
        m_working = static_cast<int>(first);
        const std::int64_t margin = std::max(howFar, 0);
        Shape area(m_ownProjector, nullptr);
        area.init(Shape::PlanarSide, held(planar.x1() - margin), held(planar.y1() - margin), held(planar.x2() + margin),
                  held(planar.y2() + margin));
        m_provider.loadMeatShape(*this, 0, area, dataSet);
    };
    std::size_t first = 0;
    geometry::Border box;
    for (std::size_t k = 0; k < places.size(); ++k) {
        geometry::Border grown = box;
        grown.enlarge(places[k]);
        const bool tooBig =
            std::int64_t(grown.x2()) - grown.x1() > kBatchSpan || std::int64_t(grown.y2()) - grown.y1() > kBatchSpan;
        if (k > first && tooBig) {
            loadBatch(first, k, box);
            first = k;
            box.clear();
            box.enlarge(places[k]);
        } else {
            box = grown;
        }
    }
    if (first < places.size())
        loadBatch(first, places.size(), box);
    found = m_slots;
    return true;
}

bool FindProcessor::entities(std::uint16_t category, const std::vector<std::uint16_t>& models,
                             const geometry::VectorC& outline, std::vector<MpvPosition>& found)
{
    const DataSet dataSet(category, models);
    _clear(fmPolygon, category, "[Null()]");
    Shape area(m_ownProjector, nullptr);
    area.init(Shape::LatlonSide, outline);
    m_provider.loadMeatShape(*this, 0, area, dataSet);
    if (!m_positions.empty())
        found = m_positions;
    return true;
}

bool FindProcessor::entities(std::uint16_t category, const std::vector<std::uint16_t>& models,
                             const geometry::VectorC& line, int howMany, int width, std::vector<MpvDistance>& found)
{
    const DataSet dataSet(category, models);
    // A corridor of no width would step along the line by 0 forever.
    if (width <= 0)
        return false;
    _clear(fmLine, category, nullptr);
    found.clear();
    if (howMany <= 0 || line.count() == 0)
        return true;
    flatten(line[0].y);
    m_points.insert(line.points(), static_cast<int>(line.count()));
    m_ownProjector.projectF(m_points, dmLine);
    if (m_points.count() == 0)
        return true;
    m_reference = m_points.data()[0];
    resetSlots(howMany, 2147483647);
    m_working = width;
    const int h = static_cast<int>(std::int64_t(width) * 933 / 808);
    int n = 0;
    for (std::int64_t along = 0; along <= 0xFFFFFFFFLL; along += std::max(h, 1)) {
        const geometry::VectorFindC projected(m_points.data(), static_cast<unsigned>(m_points.count()));
        const TmPoint<int> at = projected.findPoint(static_cast<unsigned>(along));
        if (at == TmPoint<int>::invalid())
            break;
        Shape square(m_ownProjector, nullptr);
        square.init(Shape::PlanarSide, at.x - h, at.y - h, at.x + h, at.y + h);
        m_provider.loadMeatShape(*this, 0, square, dataSet);
        n = filledSlots();
        if (n >= howMany)
            break;
    }
    found.assign(m_slots.begin(), m_slots.begin() + n);
    return true;
}

bool FindProcessor::entities(std::uint16_t category, std::uint16_t model, const TmPoint<int>& place, int howMany,
                             int howFar, std::vector<MpvDistance>& found)
{
    std::vector<std::uint16_t> models;
    return singleModel(model, models) && entities(category, models, place, howMany, howFar, found);
}

bool FindProcessor::entities(std::uint16_t category, std::uint16_t model, const std::vector<TmPoint<int>>& places,
                             int howFar, std::vector<MpvDistance>& found)
{
    std::vector<std::uint16_t> models;
    return singleModel(model, models) && entities(category, models, places, howFar, found);
}

bool FindProcessor::entities(std::uint16_t category, std::uint16_t model, const geometry::VectorC& outline,
                             std::vector<MpvPosition>& found)
{
    std::vector<std::uint16_t> models;
    return singleModel(model, models) && entities(category, models, outline, found);
}

bool FindProcessor::entities(std::uint16_t category, std::uint16_t model, const geometry::VectorC& line, int howMany,
                             int width, std::vector<MpvDistance>& found)
{
    std::vector<std::uint16_t> models;
    return singleModel(model, models) && entities(category, models, line, howMany, width, found);
}

int FindProcessor::idxEnum(const MpvIds& ids)
{
    int total = ids.m_entity;
    for (std::uint16_t plot = 0; plot < ids.m_plot; ++plot)
        total += m_provider.meatEntities(ids.m_category, ids.m_sheet, plot);
    return total;
}

MpvEntity FindProcessor::mpvEntity(const MpvIds& ids)
{
    if (_clear(fmEntity, ids.m_category, "[Null()]") == dmNone)
        return MpvEntity();
    m_cache = MpvData();
    m_provider.loadMeatIds(*this, {ids}, true);
    if (!(static_cast<const MpvIds&>(m_cache.ids) == ids))
        return MpvEntity();
    return MpvEntity(m_cache);
}

MpvIdsEx FindProcessor::containingArea(const MpvIds& entity, std::uint16_t areaCategory)
{
    MpvIdsEx answer;
    if (_clear(fmEntity, entity.m_category, "[Null()]") == dmNone)
        return answer;
    m_cache = MpvData();
    m_provider.loadMeatIds(*this, {entity}, true);
    if (!(static_cast<const MpvIds&>(m_cache.ids) == entity))
        return answer;
    const TmPoint<int> point = m_cache.goodPoint();
    if (point == TmPoint<int>::invalid() || dataMeaning(areaCategory) != dmArea)
        return answer;
    _clear(fmPlace, areaCategory, "[Null()]");
    m_reference = point;
    resetSlots(1, 0);
    Shape square(m_ownProjector, nullptr);
    square.init(Shape::LatlonSide, held(std::int64_t(point.x) - 1000), held(std::int64_t(point.y) - 1000),
                held(std::int64_t(point.x) + 1000), held(std::int64_t(point.y) + 1000));
    m_provider.loadMeatShape(*this, 0, square, DataSet(areaCategory));
    if (filledSlots() > 0)
        answer = m_slots[0].m_ids;
    return answer;
}

bool FindProcessor::loadEntities(const std::vector<MpvIds>& ids, EntityHolder& holder)
{
    if (_clear(fmLoad, holder.idCategory(), "[Null()]") == dmNone)
        return false;
    m_pHolder = &holder;
    m_provider.loadMeatIds(*this, ids, true);
    holder.sort();
    return true;
}

bool FindProcessor::loadAndJoinLine(const std::vector<MpvIds>& ids, EntityHolder& holder, const TmPoint<int>& start)
{
    if (_clear(fmJoin, holder.idCategory(), "[Null()]") != dmLine)
        return false;
    m_pHolder = &holder;
    m_model = 0xFFFF;
    m_reference = start;
    m_provider.loadMeatIds(*this, ids, false);
    _appendRoutePart();
    return true;
}

void FindProcessor::_appendRoutePart()
{
    if (m_points.count() == 0)
        return;
    MpvData line;
    line.ids = MpvIdsEx(MpvIds(m_pHolder->idCategory(), velm::atlasID2Index("user"), 0,
                               static_cast<std::uint16_t>(m_pHolder->size() + 1)),
                        static_cast<std::uint8_t>(m_model & 0xFF), 0);
    line.type = dmLine;
    line.points = m_points.data();
    line.count = m_points.count();
    m_pHolder->addEntity(line, false);
    m_points.clear(false);
}

} // namespace magma
