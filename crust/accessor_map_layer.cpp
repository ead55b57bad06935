#include "crust/accessor_map_layer.h"

#include "common/geometry/vector_find_c.h"
#include "magma/category_set.h"
#include "ptolemaios/album.h"
#include "ptolemaios/drawer.h"
#include "ptolemaios/eclipse.h"

#include <cstdio>

namespace crust {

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
    for (int i = 0; i < size(); ++i) {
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
        case dmText:
            eclipse.addText(entity.text ? entity.text : L"", entity.points[0], TmSize<int>(0, 0));
            break;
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
            if (picture != ptolemaios::Properties::DefaultAlbumId) {
                const ptolemaios::PixmapData& pixmap = drawer->album().picturePixmap(picture);
                hit = pixmap.isPixelOpaque(TmPoint<int>(point.x - entity.points[0].x, point.y - entity.points[0].y));
            }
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
    sortEntities([](const magma::MpvData& a, const magma::MpvData& b) {
        if (a.ids.m_model != b.ids.m_model)
            return a.ids.m_model < b.ids.m_model;
        return a.ids.m_entity > b.ids.m_entity;
    });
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
