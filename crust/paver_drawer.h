#pragma once

// A label style of the label placement built over a map text drawer: it measures texts with the
// drawer's font and draws placed labels back through the label layer that owns it.

#include "common/rovenna_export.h"
#include "label_layout/category.h"
#include "ptolemaios/drawer.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace crust {

class AccessorDynamite;

class ROVENNA_EXPORT PaverDrawer : public laytext::category, public ptolemaios::Drawer {
public:
    // A copy with values of its own, so that it can shrink, whatever the drawer's faces.
    PaverDrawer(const AccessorDynamite& owner, const ptolemaios::Drawer& drawer);
    PaverDrawer(const PaverDrawer& other);
    PaverDrawer& operator=(const PaverDrawer& other);
    ~PaverDrawer() override;

    unsigned height6b() const override;
    unsigned width6b(const std::wstring& text) const override;
    unsigned width6b(wchar_t c) const override;
    unsigned shiftLabel6b() const override { return 0; }
    unsigned horzBordDist6b() const override;
    unsigned vertBordDist6b() const override;
    bool canShrink() const override;
    void shrink() override;
    laytext::category* createNewCopy() const override;
    int preference() const override { return 0; }
    int horizontalAlignment() const override;
    int verticalAlignment() const override;
    void startDraw(const TmRect<int>& scene) override;
    int kerning6b(wchar_t left, wchar_t right) const override;
    void advances6b(const std::wstring& text, std::vector<int>& widths) const override;
    void textDraw(const std::wstring& text, const TmPoint<int>& begin, const TmPoint<int>& end) override;
    void textLayerDraw(const std::wstring& text, const TmPoint<int>& begin, const TmPoint<int>& end,
                       Layer layer) override;
    void stopDraw() override {}

    // Takes the drawer's values as its face for the current zoom gives them.
    void refresh(const ptolemaios::Drawer& drawer);

private:
    int effect() const;
    int labelSize() const;

    const AccessorDynamite& m_owner;
    // The alignment bits of the style's text effect, which the pieces' own effect replaces.
    int m_alignment = 0;
    // Labels measure their texts again on every frame: the advances by font and text (the font
    // first), dropped whole when they grow too many.
    mutable std::unordered_map<std::wstring, std::vector<int>> m_advances;
};

} // namespace crust
