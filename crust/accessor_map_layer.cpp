#include "crust/accessor_map_layer.h"

#include "common/geometry/vector_find_c.h"
#include "magma/category_set.h"
#include "ptolemaios/album.h"
#include "ptolemaios/drawer.h"
#include "ptolemaios/eclipse.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <vector>

namespace crust {

namespace {

// Window pixels around a picture's opaque pixels that still touch it: a click a pixel beside a
// pin's thin stem is a click on the pin.
constexpr int kPictureSlack = 2;

// Whether an opaque pixel of the picture, drawn at the size given about its hot spot, lies within
// slack pixels of the offset from the hot spot (all in the drawn picture's pixels).
bool touchesPicture(const ptolemaios::PixmapData& picture, const TmSize<int>& drawn, const TmPoint<int>& offset,
                    int slack)
{
    if (picture.isNull() || drawn.cx <= 0 || drawn.cy <= 0)
        return false;
    const double sx = double(picture.width()) / drawn.cx;
    const double sy = double(picture.height()) / drawn.cy;
    const int x0 = static_cast<int>(std::floor((offset.x - slack) * sx));
    const int x1 = static_cast<int>(std::ceil((offset.x + slack) * sx));
    const int y0 = static_cast<int>(std::floor((offset.y - slack) * sy));
    const int y1 = static_cast<int>(std::ceil((offset.y + slack) * sy));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (picture.isPixelOpaque(TmPoint<int>(x, y)))
                return true;
    return false;
}

} // namespace

AccessorMapLayer::AccessorMapLayer(ptolemaios::DrawerCabinet& cabinet, std::uint16_t category, DataMeaning meaning,
                                   bool pointLike)
    : m_drawerCabinet(cabinet), m_meaning(meaning), m_idCategory(category)
{
    m_identifier = identifier(category, meaning, pointLike);
    std::snprintf(m_name, sizeof m_name, "MapLayer%05d", static_cast<int>(category));
}

AccessorMapLayer::~AccessorMapLayer() = default;

unsigned AccessorMapLayer::identifier(std::uint16_t category, DataMeaning meaning, bool pointLike)
{
    const bool user = category >= magma::CategorySet::firstUser();
    unsigned order = 0;
    switch (meaning) {
    case dmText:
        order = user ? 192 : 160;
        break;
    case dmIcon:
        order = user ? 128 : 96;
        break;
    case dmLine:
    case dmArea:
        order = user ? 64 : 32;
        break;
    default:
        break;
    }
    return (pointLike ? kLeftOutWhileDragging : kDrawnWhileDragging) + order;
}

bool AccessorMapLayer::draw(ptolemaios::Eclipse& eclipse, const magma::ViewBase& view) const
{
    if (!Accessor::draw(eclipse, view) || size() == 0)
        return false;
    ptolemaios::DrawerFarm* farm = m_drawerCabinet[m_idCategory];
    if (!farm || !farm->activate(dsVisible))
        return false;
    eclipse.openCategory(m_meaning, *farm);
    const ptolemaios::Drawer* drawer = nullptr;
    int model = -1;
    // The records go in drawing order, their points lie in the pool in loading order: the points
    // of the entities a few ahead are asked for early, so that many small areas do not each wait.
    constexpr int kAhead = 8;
    for (int i = 0; i < size(); ++i) {
        if (i + kAhead < size() && (*this)[i + kAhead].count > 0) {
            const magma::MpvData& ahead = (*this)[i + kAhead];
            __builtin_prefetch(ahead.points);
            __builtin_prefetch(ahead.points + ahead.count - 1);
        }
        const magma::MpvData& entity = (*this)[i];
        if (entity.ids.m_model != model) {
            model = entity.ids.m_model;
            drawer = farm->drawer(static_cast<unsigned short>(model), m_meaning, dpMain);
            if (drawer && drawer->status() < dsVisible)
                drawer = nullptr;
            if (drawer)
                eclipse.changeDrawer(*drawer);
        }
        if (!drawer)
            continue;
        switch (m_meaning) {
        case dmText: {
            const TmPoint<int>& point = entity.points[0];
            const TmRect<int> box = eclipse.addText(entity.text ? entity.text : L"", point, TmSize<int>(0, 0));
            if (box.x0 <= box.x1)
                m_textReach =
                    std::max({m_textReach, point.x - box.x0, box.x1 - point.x, point.y - box.y0, box.y1 - point.y});
            break;
        }
        case dmIcon:
            eclipse.addIcon(entity.points[0]);
            break;
        case dmLine:
            eclipse.addLine(geometry::VectorC(entity.points, static_cast<unsigned>(entity.count)));
            break;
        case dmArea:
            eclipse.addArea(geometry::VectorC(entity.points, static_cast<unsigned>(entity.count)));
            break;
        default:
            break;
        }
    }
    eclipse.closeCategory();
    return true;
}

void AccessorMapLayer::findAffected(const TmPoint<int>& point, ItemSet<MpvIdsEx, 64>& found) const
{
    if (size() == 0)
        return;
    ptolemaios::DrawerFarm* farm = m_drawerCabinet[m_idCategory];
    if (!farm || !farm->activate(dsLoaded))
        return;
    const ptolemaios::Drawer* drawer = nullptr;
    int model = -1;
    bool inside = false;
    const int slack = static_cast<int>(std::lround(kPictureSlack * m_drawerCabinet.pixelRatio()));
    for (int i = 0; i < size(); ++i) {
        const magma::MpvData& entity = (*this)[i];
        if (entity.ids.m_model != model) {
            model = entity.ids.m_model;
            drawer = farm->drawer(static_cast<unsigned short>(model), m_meaning, dpMain);
            inside = false;
        }
        if (!drawer)
            continue;
        bool hit = false;
        switch (m_meaning) {
        case dmIcon: {
            const unsigned picture = drawer->param(ptolemaios::Properties::IdPicture);
            if (picture != ptolemaios::Properties::DefaultAlbumId)
                hit = touchesPicture(drawer->album().picturePixmap(picture), ptolemaios::Eclipse::iconSize(*drawer),
                                     TmPoint<int>(point.x - entity.points[0].x, point.y - entity.points[0].y), slack);
            break;
        }
        case dmLine: {
            const int tolerance = (drawer->param(ptolemaios::Properties::LineWidth, 1) + 1) / 2;
            hit = geometry::VectorFindC(entity.points, static_cast<unsigned>(entity.count))
                      .distance(point, nullptr, nullptr) <= tolerance;
            break;
        }
        case dmArea:
            if (geometry::VectorFindC(entity.points, static_cast<unsigned>(entity.count)).isPtInArea(point, 0)) {
                // Nested polygons of one model cancel in pairs: a hole is not the area.
                if (!inside) {
                    found.append(entity.ids);
                } else if (found.count() > 0) {
                    ItemSet<MpvIdsEx, 64> kept;
                    kept.insert(found.data(), found.count() - 1);
                    found = kept;
                }
                inside = !inside;
            }
            break;
        default:
            break;
        }
        if (hit)
            found.append(entity.ids);
    }
}

void AccessorMapLayer::setShow(bool show)
{
    Accessor::setShow(show);
    if (!show)
        clear(true);
}

void AccessorMapLayer::_sort()
{
    // By model, and within a model from the last entity to the first.
    sortEntitiesByKey([](const magma::MpvData& data) {
        return std::uint32_t(data.ids.m_model) << 16 | std::uint32_t(0xFFFF - data.ids.m_entity);
    });
}

int AccessorMapLayer::giveWay()
{
    ptolemaios::DrawerFarm* farm = m_drawerCabinet[m_idCategory];
    if (m_meaning != dmIcon || size() < 2 || !farm)
        return 0;
    _sort();
    // The kept pictures' boxes, by the cells of a grid they cover.
    constexpr int kCell = 32;
    std::unordered_map<std::int64_t, std::vector<TmRect<int>>> cells;
    const auto cellKey = [](int cx, int cy) { return (std::int64_t(cx) << 32) ^ std::uint32_t(cy); };
    const auto cellOf = [](int v) { return v >= 0 ? v / kCell : (v - kCell + 1) / kCell; };
    int model = -1;
    TmSize<int> size(0, 0);
    int dropped = 0;
    for (int i = 0; i < this->size(); ++i) {
        magma::MpvData& entity = entityAt(i);
        if (entity.ids.m_model != model) {
            model = entity.ids.m_model;
            const ptolemaios::Drawer* drawer = farm->drawer(static_cast<unsigned short>(model), dmIcon, dpMain);
            size = drawer && drawer->status() >= dsVisible ? ptolemaios::Eclipse::iconSize(*drawer) : TmSize<int>(0, 0);
        }
        if (size.cx <= 0 || size.cy <= 0 || entity.count < 1)
            continue;
        const TmPoint<int> at = entity.points[0];
        const TmRect<int> box(at.x - size.cx / 2, at.y - size.cy / 2, at.x + (size.cx + 1) / 2, at.y + (size.cy + 1) / 2);
        bool taken = false;
        for (int cx = cellOf(box.x0); cx <= cellOf(box.x1 - 1) && !taken; ++cx)
            for (int cy = cellOf(box.y0); cy <= cellOf(box.y1 - 1) && !taken; ++cy) {
                const auto found = cells.find(cellKey(cx, cy));
                if (found != cells.end())
                    taken = std::any_of(found->second.begin(), found->second.end(), [&box](const TmRect<int>& kept) {
                        return box.x0 < kept.x1 && kept.x0 < box.x1 && box.y0 < kept.y1 && kept.y0 < box.y1;
                    });
            }
        if (taken) {
            // Left out below, with every entity of no points.
            entity.count = 0;
            ++dropped;
            continue;
        }
        for (int cx = cellOf(box.x0); cx <= cellOf(box.x1 - 1); ++cx)
            for (int cy = cellOf(box.y0); cy <= cellOf(box.y1 - 1); ++cy)
                cells[cellKey(cx, cy)].push_back(box);
    }
    if (dropped > 0)
        deleteEmptyEntities();
    return dropped;
}

magma::MpvData* AccessorMapLayer::_find(const MpvIds& ids)
{
    _sort();
    for (int i = 0; i < size(); ++i)
        if (static_cast<const MpvIds&>(entityAt(i).ids) == ids)
            return &entityAt(i);
    return nullptr;
}

} // namespace crust
