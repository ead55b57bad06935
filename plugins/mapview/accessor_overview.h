#pragma once

// The overlay of the overview map: the outline of every map window, the active one light, the
// others grey. A window so small in the overview that its outline would be under about twelve
// pixels is drawn as a small circle around its centre instead, and can still be picked.

#include "plugins/mapview/chartpane_export.h"

#include "common/tm_point.h"
#include "ptolemaios/accessor.h"

#include <vector>

class ViewCoreQt;
class ViewList;

class CHARTPANE_EXPORT AccessorOverview : public ptolemaios::Accessor {
public:
    static constexpr unsigned kIdentifier = 736;

    explicit AccessorOverview(const ViewList& views);

    bool draw(ptolemaios::Eclipse& eclipse, const magma::ViewBase& view) const override;

    // The window's outline in earth coordinates at the overview's zoom: its centre alone when it
    // would be smaller than about 12 overview pixels, else its border closed with its first point.
    static std::vector<TmPoint<int>> outline(const ViewCoreQt& window, int overviewZoom);
    // The window whose outline holds the earth point: a single-point outline within 6 overview
    // pixels picks at once, else the smallest polygon that contains it (the later of equals);
    // null when none.
    static ViewCoreQt* pick(const ViewList& views, const TmPoint<int>& earth, int overviewZoom);

private:
    const ViewList& m_views;
};
