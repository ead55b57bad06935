#pragma once

// One category of a map view: the category's entities as the last reload left them (clipped to
// the window, in pixels) and the accessor that draws them. Lines and areas draw first (map data
// before user data), then pictures, then texts; texts and pictures are left out while the view
// drags.
//
// The entities are kept by model, ascending, and within one model by entity index, descending.

#include "common/rovenna_export.h"
#include "common/data_meaning.h"
#include "common/item_set.h"
#include "magma/mpv_entities.h"
#include "ptolemaios/accessor.h"

#include <cstdint>

namespace ptolemaios {
class DrawerCabinet;
}

namespace crust {

class ROVENNA_EXPORT AccessorMapLayer : public magma::MpvEntities, public ptolemaios::Accessor {
public:
    // pointLike: the view passes true for texts and pictures.
    AccessorMapLayer(ptolemaios::DrawerCabinet& cabinet, std::uint16_t category, DataMeaning meaning, bool pointLike);
    ~AccessorMapLayer() override;

    // The accessor identifier of a layer: 0x100 for point-like layers (else 0x200) plus the
    // drawing order of its meaning, map data before user data.
    static unsigned identifier(std::uint16_t category, DataMeaning meaning, bool pointLike);

    DataMeaning meaning() const { return m_meaning; }
    std::uint16_t idCategory() const { return m_idCategory; }

    // Hiding also empties the list and releases its memory; showing waits for the next reload.
    void setShow(bool show) override;
    // Draws the entities model by model with their main drawers; false when nothing could draw.
    bool draw(ptolemaios::Eclipse& eclipse, const magma::ViewBase& view) const override;
    // Icons of one map category give way to each other as labels do: in the layer's order (its
    // models as the map lists them), an icon whose picture would overlap the picture of one kept
    // before it is left out of the layer (neither drawn, found nor named); icons without a
    // visible picture take no room. Gives the number left out.
    int giveWay();
    // Appends the ids of the entities under a window point: a picture where it is drawn at its
    // size of the moment, or a couple of pixels beside it.
    void findAffected(const TmPoint<int>& point, ItemSet<MpvIdsEx, 64>& found) const;
    // How far the texts this layer drew since forgetTextReach reach from their points, in
    // pixels; 0 when it drew none.
    int textReach() const { return m_textReach; }
    void forgetTextReach() { m_textReach = 0; }

protected:
    void _sort() override;
    magma::MpvData* _find(const MpvIds& ids) override;

    ptolemaios::DrawerCabinet& m_drawerCabinet;
    DataMeaning m_meaning;
    std::uint16_t m_idCategory;
    mutable int m_textReach = 0;
};

} // namespace crust
