/*
 * Builds and owns the parts of an open map's content, and gathers what changes to it ask of the
 * views. The core reaches the parts through plain pointers that MeatHolder sets to the objects it
 * owns. Changes raise flags, and process or block leads to settle, which at block depth 0
 * recomputes the blinking flag and clears the rest.
 */
#include "ptolemaios/meat_holder.h"

#include "common/filedriver/file_op.h"
#include "magma/category_set.h"
#include "magma/data_provider.h"
#include "magma/find_processor.h"
#include "ptolemaios/album.h"
#include "ptolemaios/drawer.h"
#include "ptolemaios/mh_effectors.h"
#include "ptolemaios/overlays.h"
#include "ptolemaios/pixmap_loader.h"

#include <algorithm>
#include <cstring>

namespace magma {

// ---- MeatHolderCore ----

MeatHolderCore::MeatHolderCore() = default;

MeatHolderCore::~MeatHolderCore() = default;

bool MeatHolderCore::ensureCategory(std::uint16_t id, DataMeaning meaning, int models, EntityHolder** holder,
                                    ptolemaios::DrawerFarm** farm)
{
    // The chain stops at the first refusal, and then neither holder nor farm is written. The
    // synchronise flag is raised even when the category already existed.
    if (m_pCategorySet->createCategory(id, meaning, models) == csRefused ||
        m_pMeat->createCategory(id, meaning, models) == csRefused ||
        m_pCabinet->createCategory(id, meaning, models) == csRefused)
        return false;
    setSynchronise();
    if (holder)
        *holder = m_pMeat->categoryHolder(id);
    if (farm)
        *farm = (*m_pCabinet)[id];
    return true;
}

void MeatHolderCore::destroyCategory(std::uint16_t id)
{
    // The data provider would drop a map category's sheet loaders too: only user layers go.
    if (m_pCategorySet->origin(id) != doUser)
        return;
    // Taken apart in the reverse of the order in which ensureCategory makes it.
    m_pCabinet->destroyCategory(id);
    m_pMeat->destroyCategory(id);
    m_pCategorySet->destroyCategory(id);
    setSynchronise();
}

void MeatHolderCore::setViewAdapt(const TmRect<int>& rect, bool zoomDown, bool zoomUp, bool move)
{
    m_adaptBorder.enlarge(rect);
    m_adaptZoomDown = m_adaptZoomDown || zoomDown;
    m_adaptZoomUp = m_adaptZoomUp || zoomUp;
    m_adaptMove = m_adaptMove || move;
}

void MeatHolderCore::addRecalculateCategory(std::uint32_t id)
{
    // The list stays ascending and ends with its 0.
    const auto end = m_recalculate.end() - 1;
    // The search leaves out the closing 0, which would break the ascending order. Adding 5 to {3,
    // 9, 0} gives {3, 5, 9, 0}; adding 12 inserts just before the 0; an id already listed is not
    // repeated.
    const auto at = std::lower_bound(m_recalculate.begin(), end, id);
    if (at == end || *at != id)
        m_recalculate.insert(at, id);
}

bool MeatHolderCore::_isRecalculateCategory(std::uint32_t id) const
{
    return std::binary_search(m_recalculate.begin(), m_recalculate.end() - 1, id);
}

bool MeatHolderCore::_isBlinkingCategory() const
{
    const ptolemaios::DrawerCabinet& cabinet = *m_pCabinet;
    return std::any_of(cabinet.ordering().begin(), cabinet.ordering().end(), [&cabinet](std::uint16_t id) {
        const ptolemaios::DrawerFarm* farm = cabinet[id];
        return farm && farm->isBlinking();
    });
}

void MeatHolderCore::_clearStatus()
{
    m_reloadMeat = m_drawStable = m_drawMotion = m_synchronise = false;
    // Reset to a single 0 and not emptied: readers of recalculateCategories stop at that 0, and
    // the searches take end() - 1.
    m_recalculate.assign(1, 0);
    m_adaptZoomDown = m_adaptZoomUp = m_adaptMove = m_adaptCompass = false;
    m_adaptBorder.clear();
}

// ---- MeatHolder ----

MeatHolder::MeatHolder(const AtlasComposer& atlas)
    : m_categorySet(std::make_unique<CategorySet>()), m_meat(std::make_unique<DataProvider>(*m_categorySet)),
      m_find(std::make_unique<FindProcessor>(*m_meat)), m_pLogo(std::make_unique<ptolemaios::Pixmap>())
{
    // Stays empty when the atlas has no style item. Otherwise the user's copy wins if it is
    // accessible, then the shipped file, then the item's own name.
    filedriver::FilePath style;
    const std::wstring styleItem = atlas.item(L"mpv_style");
    if (!styleItem.empty()) {
        filedriver::FilePath shipped, own;
        filedriver::FileOp::userDataFiles(styleItem, false, &shipped, &own);
        style = filedriver::FileOp::isAccessAllowed(own, false) ? own : shipped;
        // An atlas that ships its album under the item's own name (the atlas builder's) has no
        // "default_" copy.
        if (!filedriver::FileOp::isAccessAllowed(style, false))
            style = styleItem;
    }
    m_album = std::make_unique<ptolemaios::Album>(style);
    // The pool joins file names straight to the folder: it needs its final separator.
    const std::wstring images = atlas.item(L"images");
    m_album->setPicturePath(images.empty() ? L"" : filedriver::FilePath(images).completeDirectoryName().c_str());
    for (const std::wstring& folder : atlas.item(L"font_path", L"."))
        m_album->addFontPath(folder);
    m_album->poluteFonts();
    m_album->setScheme(ptolemaios::PoolProperty::m_defaultScheme);
    // The core's accessors dereference these pointers, so they are set before the effectors below
    // receive the holder. The cabinet needs the album, so it comes after it.
    m_pCategorySet = m_categorySet.get();
    m_pMeat = m_meat.get();
    m_pFind = m_find.get();
    m_pAlbum = m_album.get();
    m_cabinet = std::make_unique<ptolemaios::DrawerCabinet>(*m_album);
    m_pCabinet = m_cabinet.get();
    m_effectorMeat = std::make_unique<MhEffectorMeat>(*this);
    m_effectorFind = std::make_unique<MhEffectorFind>(*this);
    _clearStatus();
}

// Defined here because the header only forward-declares the owned types, and unique_ptr needs them
// complete to delete them.
MeatHolder::~MeatHolder() = default;

// Calls nest: after two block(true), the first block(false) leaves the depth at 1 and settle does
// nothing; the second settles. A surplus block(false) keeps the depth at 0 and still settles.
void MeatHolder::block(bool on)
{
    if (on)
        ++m_blockDepth;
    else if (m_blockDepth > 0)
        --m_blockDepth;
    settle();
}

void MeatHolder::process()
{
    settle();
}

void MeatHolder::settle()
{
    if (m_blockDepth != 0)
        return;
    // Nothing is redrawn here; the flags are simply dropped, so a holder that must act on them has
    // to do so before they are cleared.
    m_blinking = _isBlinkingCategory();
    _clearStatus();
}

kanagom::effector& MeatHolder::effectorMeat() const
{
    return *m_effectorMeat;
}

kanagom::effector& MeatHolder::effectorFind() const
{
    return *m_effectorFind;
}

void MeatHolder::setLogo(const wchar_t* name)
{
    if (!name) {
        m_pLogo->null();
    } else if (std::wcscmp(name, L"velmora") == 0) {
        *m_pLogo = static_cast<const ptolemaios::PixmapData&>(ptolemaios::AccessorLogo::orbiskMark());
    } else if (std::wcscmp(name, kResellerLogo) == 0) {
        // The reseller shows the same mark in plain grey.
        const ptolemaios::Pixmap mark = ptolemaios::AccessorLogo::orbiskMark();
        *m_pLogo = static_cast<const ptolemaios::PixmapData&>(ptolemaios::Pixmap(mark, velm::Colour(96, 96, 96), 128));
    } else {
        // Emptied first, so the previous logo does not remain if the file yields no picture.
        m_pLogo->null();
        ptolemaios::PixmapLoader(*m_pLogo, filedriver::FilePath(name), ptolemaios::pftDetect);
    }
    // The flag must be raised before process, which is where a derived holder acts on it. While
    // the holder is blocked it stays set until the last release.
    setDrawStable();
    process();
}

} // namespace magma
