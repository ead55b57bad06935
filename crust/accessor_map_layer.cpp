#include "crust/accessor_map_layer.h"

#include "magma/category_set.h"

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
