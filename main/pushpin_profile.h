#pragma once

// The profile of pushpins ("pushpin"): an icon with a name and a description at one point. A
// pushpin made from a database object (a search result) carries the object's identifier in
// "source_dbs_data" and a non-empty "conversion"; its point is worked out when it is created,
// from the map entities of that object: a point object's point, the middle vertex of a line, the
// centre of mass of an area. Neither attribute is saved, so a pushpin loaded again keeps its
// point and no longer its source.

#include "common/tm_point.h"
#include "profiles/user_entity_icon_and_text_profile.h"

#include <string>

namespace tavila {

class PushpinProfile : public UserEntityIconAndTextProfile {
public:
    PushpinProfile(kanagom::tube* base, HighlightsProfile* highlights);

    std::string name() const override;
    // The icon-and-text descriptions, then the two of the source.
    void init() override;
    // Refuses an object whose source has no point; otherwise its point goes to "position" first.
    bool actionCreate(kanagom::usrObject& object) override;

    // The point of the database object the pushpin comes from; the invalid point (2147483647 in
    // both coordinates) when the map knows no entity of it.
    TmPoint<int> sourcePosition(const kanagom::usrObject& object) const;
};

} // namespace tavila
