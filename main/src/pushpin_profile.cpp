/*
 * Supplies the profile behind "pushpin" objects, which can take their position from source data.
 * On creation, a set "conversion" attribute makes sourcePosition turn the source id into map
 * entities, gather their points and reduce them to one. That point is written to the object before
 * the base class creates it; when none is found, creation stops there.
 */
#include "main/pushpin_profile.h"

#include "common/geometry/vector_c.h"
#include "kanagom/attribute.h"

#include <vector>

namespace tavila {

namespace {

// The row of nulls closes the table, so new attributes go above it.
const kanagom::_attr_dscr kSourceAttributes[] = {
    {"source_dbs_data", kanagom::atDbsIds, nullptr, L"Original data to be highlighted", -1, nullptr, false, L"",
     false},
    {"conversion", kanagom::atString, nullptr, L"Effector data conversion name (XXX->MPV)", 16, nullptr, false, L"",
     false},
    {nullptr, kanagom::atNull, nullptr, nullptr, 0, nullptr, false, nullptr, false},
};

} // namespace

PushpinProfile::PushpinProfile(kanagom::tube* base, HighlightsProfile* highlights)
    : UserEntityCoreProfile(), UserEntityIconAndTextProfile(base, highlights)
{
    appendAttributes(kSourceAttributes);
}

void PushpinProfile::init()
{
    UserEntityIconAndTextProfile::init();
    appendAttributes(kSourceAttributes);
}

std::string PushpinProfile::name() const
{
    return "pushpin";
}

bool PushpinProfile::actionCreate(kanagom::usrObject& object)
{
    // Without a conversion name the object keeps the position it came with.
    if (!user_entity::read(&object, "conversion", std::string()).empty()) {
        const TmPoint<int> position = sourcePosition(object);
        if (position == TmPoint<int>::invalid())
            return false;
        object.attr("position") = position;
    }
    return UserEntityCoreProfile::actionCreate(object);
}

TmPoint<int> PushpinProfile::sourcePosition(const kanagom::usrObject& object) const
{
    kanagom::effector* conversion = eff("effectorDataConversion");
    if (!conversion || !object.attrExists("source_dbs_data"))
        return TmPoint<int>::invalid();
    const kanagom::attribute source(std::vector<DbsIds>{object.attrc("source_dbs_data").dbsConstValue()});
    kanagom::attribute entities(kanagom::atMpvIdsArray);
    if (!oper(operCode(conversion, "dbs2mpv"), &source, &entities) || entities.mpvArray().empty())
        return TmPoint<int>::invalid();

    const kanagom::_effOper points = operCode("EffectorFind", "entity_points");
    std::vector<TmPoint<int>> collected;
    bool allOpen = true;
    for (const MpvIds& entity : entities.mpvArray()) {
        const kanagom::attribute in(entity);
        kanagom::attribute out(kanagom::atCoordArray);
        // An entity whose points cannot be read is passed over; the others still decide the place.
        if (!oper(points, &in, &out))
            continue;
        const std::vector<TmPoint<int>>& drawn = out.coordArray();
        // An outline is closed when it ends where it began: A, B, C, A is an area, two equal
        // points are not.
        if (drawn.size() >= 3 && drawn.front() == drawn.back())
            allOpen = false;
        // Vertices run on in entity order: for open lines of 3 and 4 points the middle index is 7
        // / 2 = 3, the first vertex of the second line.
        collected.insert(collected.end(), drawn.begin(), drawn.end());
    }
    if (collected.empty())
        return TmPoint<int>::invalid();
    // Open lines give their middle vertex; any area makes it the centre of mass of everything.
    if (allOpen && collected.size() >= 3)
        return collected[collected.size() / 2];
    // Open entities with only one or two points in all end here too.
    return geometry::VectorC(collected.data(), static_cast<unsigned>(collected.size())).centerOfMass();
}

} // namespace tavila
