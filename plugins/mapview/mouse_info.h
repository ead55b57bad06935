#pragma once

// One mouse position over a map window with the map entities under it: the record of the last
// click and of the place where the mouse came to rest. The position is kept in the planar
// coordinates of the window's view, so it follows the map when the view moves; "none" (the
// invalid point) marks a record whose click a mouse action has used up.

#include "plugins/mapview/chartpane_export.h"
#include "plugins/mapview/mpv_types.h"

#include "common/item_set.h"
#include "common/tm_point.h"
#include "kanagom/map_values.h"

#include <vector>

namespace crust {
class ViewCore;
}

class CHARTPANE_EXPORT MouseInfo {
public:
    explicit MouseInfo(const crust::ViewCore& view);
    MouseInfo(const MouseInfo& other);
    virtual ~MouseInfo();

    // Forgets the entities (and their memory with freeMemory) and the position.
    void clear(bool freeMemory);
    // Takes the point given in that system and collects the entities under it; false, keeping
    // the record, when it names the position already held.
    bool setPosition(mapview::CoordinateSystem system, const TmPoint<int>& point);
    // The position in that system; the invalid point for none or an unknown system.
    TmPoint<int> position(mapview::CoordinateSystem system) const;
    // The first entity or all of them, in the order found; empty without entities.
    std::vector<MpvIdsEx> mpvIds(bool firstOnly) const;
    // True once a mouse action has used the click up (the position is none).
    bool isUsed() const { return m_position == TmPoint<int>::invalid(); }
    const crust::ViewCore& viewCore() const { return m_view; }
    int entityCount() const { return m_entities.count(); }

private:
    // A record belongs to its window's view; assigning one to another is not meaningful.
    MouseInfo& operator=(const MouseInfo&) { return *this; }

    const crust::ViewCore& m_view;
    TmPoint<int> m_position;
    ItemSet<MpvIdsEx, 64> m_entities;
};
