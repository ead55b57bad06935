#pragma once

// The map content of the open map: the category set, the data provider, the entity search and
// the style album, the logo, and the two effectors through which the user-object model and the
// plug-ins change the map ("EffectorMeat") and ask about its entities ("EffectorFind").
//
// MeatHolderCore collects what a change requires of the map views as status flags: reload the
// entities, redraw, make the layers follow the category set, recalculate user categories, and
// move or zoom the views to show an area. The map view derives its own holder from MeatHolder,
// replaces block and process, and acts on the flags; MeatHolder itself only clears them.
// Changes made while the holder is blocked accumulate; the last release acts on them once.

#include "atlas/atlas_composer.h"
#include "common/rovenna_export.h"
#include "common/data_meaning.h"
#include "common/geometry/border.h"
#include "common/tm_rect.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kanagom {
class effector;
}

namespace ptolemaios {
class Album;
class DrawerCabinet;
class DrawerFarm;
class Pixmap;
} // namespace ptolemaios

namespace magma {

class CategorySet;
class DataProvider;
class EntityHolder;
class FindProcessor;
class MhEffectorFind;
class MhEffectorMeat;

class ROVENNA_EXPORT MeatHolderCore {
public:
    MeatHolderCore();
    MeatHolderCore(const MeatHolderCore&) = delete;
    MeatHolderCore& operator=(const MeatHolderCore&) = delete;
    virtual ~MeatHolderCore();

    // true raises the block depth, false lowers it (never below 0).
    virtual void block(bool on) = 0;
    // Lets the views act on the status unless blocked.
    virtual void process() = 0;
    // Makes the user category in the category set, the data provider and the drawer cabinet; one
    // that exists with the same meaning counts as made. False when any refuses. The holder and
    // the drawer farm of the category go to the pointers given.
    virtual bool ensureCategory(std::uint16_t id, DataMeaning meaning, int models, EntityHolder** holder = nullptr,
                                ptolemaios::DrawerFarm** farm = nullptr);
    // Removes a user category with its entities; map categories stay.
    virtual void destroyCategory(std::uint16_t id);

    bool reloadMeat() const { return m_reloadMeat; }
    bool drawStable() const { return m_drawStable; }
    bool drawMotion() const { return m_drawMotion; }
    bool synchronise() const { return m_synchronise; }
    bool adaptZoomDown() const { return m_adaptZoomDown; }
    bool adaptZoomUp() const { return m_adaptZoomUp; }
    bool adaptMove() const { return m_adaptMove; }
    bool adaptCompass() const { return m_adaptCompass; }
    const geometry::Border& adaptBorder() const { return m_adaptBorder; }
    // The category ids to recalculate, ascending, ended by 0.
    const std::uint32_t* recalculateCategories() const { return m_recalculate.data(); }

    void setReloadMeat() { m_reloadMeat = true; }
    void setDrawStable() { m_drawStable = true; }
    void setDrawMotion() { m_drawMotion = true; }
    void setSynchronise() { m_synchronise = true; }
    void setCompassAdapt() { m_adaptCompass = true; }
    // Widens the area to show by the rectangle; each flag given true is set (none is cleared).
    void setViewAdapt(const TmRect<int>& rect, bool zoomDown, bool zoomUp, bool move);
    void addRecalculateCategory(std::uint32_t id);
    bool _isRecalculateCategory(std::uint32_t id) const;
    // Whether some category draws with blinking colours.
    bool _isBlinkingCategory() const;
    void _clearStatus();

    int blockDepth() const { return m_blockDepth; }
    CategorySet& getCategorySet() const { return *m_pCategorySet; }
    DataProvider& getMeat() const { return *m_pMeat; }
    FindProcessor& getFind() const { return *m_pFind; }
    ptolemaios::Album& getAlbum() const { return *m_pAlbum; }
    ptolemaios::DrawerCabinet& getCabinet() const { return *m_pCabinet; }

protected:
    CategorySet* m_pCategorySet = nullptr;
    DataProvider* m_pMeat = nullptr;
    FindProcessor* m_pFind = nullptr;
    ptolemaios::Album* m_pAlbum = nullptr;
    ptolemaios::DrawerCabinet* m_pCabinet = nullptr;
    int m_blockDepth = 0;

private:
    bool m_reloadMeat = false;
    bool m_drawStable = false;
    bool m_drawMotion = false;
    bool m_synchronise = false;
    std::vector<std::uint32_t> m_recalculate{0};
    geometry::Border m_adaptBorder;
    bool m_adaptZoomDown = false;
    bool m_adaptZoomUp = false;
    bool m_adaptMove = false;
    bool m_adaptCompass = false;
};

class ROVENNA_EXPORT MeatHolder : public MeatHolderCore {
public:
    // The name of the reseller whose logo is built in beside the maker's ("velmora").
    static constexpr const wchar_t* kResellerLogo = L"tessera";

    // The album from the atlas item "mpv_style" (the user's copy when there is one), its picture
    // folder from "images" and its fonts from every "font_path".
    explicit MeatHolder(const AtlasComposer& atlas);
    // Owns its parts: never copied.
    MeatHolder(const MeatHolder&) = delete;
    MeatHolder& operator=(const MeatHolder&) = delete;
    ~MeatHolder() override;

    void block(bool on) override;
    void process() override;

    bool isBlinkingCategory() const { return m_blinking; }
    bool flashHighlights() const { return m_flashHighlights; }
    void setFlashHighlights(bool flash) { m_flashHighlights = flash; }
    kanagom::effector& effectorMeat() const;
    kanagom::effector& effectorFind() const;
    const ptolemaios::Pixmap& getLogo() const { return *m_pLogo; }
    // Null empties the logo; "velmora" and the reseller's name select the built-in logos; any
    // other name is a picture file.
    void setLogo(const wchar_t* name);

protected:
    // For a holder that replaces block and process: the flag its own processing recomputes.
    void _setBlinking(bool blinking) { m_blinking = blinking; }

private:
    // Clears the status once nothing blocks it.
    void settle();

    std::unique_ptr<CategorySet> m_categorySet;
    std::unique_ptr<DataProvider> m_meat;
    std::unique_ptr<FindProcessor> m_find;
    std::unique_ptr<ptolemaios::Album> m_album;
    std::unique_ptr<ptolemaios::DrawerCabinet> m_cabinet;
    std::unique_ptr<MhEffectorMeat> m_effectorMeat;
    std::unique_ptr<MhEffectorFind> m_effectorFind;
    // Declared last, so freed first; the parts go in the reverse order of their making.
    std::unique_ptr<ptolemaios::Pixmap> m_pLogo;
    bool m_blinking = false;
    bool m_flashHighlights = false;
};

} // namespace magma
