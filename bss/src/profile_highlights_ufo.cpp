#include "bss/profile_highlights_ufo.h"

#include "kanagom/attribute.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object_loose.h"

namespace bss {

namespace {

kanagom::usrObjectLoose withId(unsigned id)
{
    kanagom::usrObjectLoose filter;
    *filter.attp("_id") = id;
    return filter;
}

QString text(const kanagom::usrObject& object, const char* name)
{
    if (!object.attrExists(name))
        return QString();
    return QString::fromStdWString(object.attrc(name).value(L""));
}

} // namespace

ProfileHighlightsUFO::ProfileHighlightsUFO(kanagom::tube* base) : HighlightsProfile(base) {}

ProfileHighlightsUFO::~ProfileHighlightsUFO()
{
    deleteAllUserObjects();
}

void ProfileHighlightsUFO::highlightEnd(unsigned int id)
{
    AHighlightsProfile::highlightEnd(id);
    if (!base())
        return;
    const std::vector<kanagom::usrObject> found = base()->fetch(withId(id));
    if (!found.empty())
        emit newHighlight(text(found.front(), "group_name"), text(found.front(), "highlight_name"));
}

bool ProfileHighlightsUFO::actionDestroy(kanagom::usrObject& object)
{
    AHighlightsProfile::actionDestroy(object);
    emit highlightDeleted(text(object, "group_name"), text(object, "highlight_name"));
    emit highlightDeleted(object.attrExists("_id") ? object.attrc("_id").value(0u) : 0u);
    return true;
}

void ProfileHighlightsUFO::show(unsigned int id, bool visible)
{
    if (!base())
        return;
    const kanagom::usrObjectLoose filter = withId(id);
    base()->apply(filter, visible ? "show" : "hide", nullptr);
    const std::vector<kanagom::usrObject> found = base()->fetch(filter);
    if (!found.empty())
        emit highlightVisibilityChanged(text(found.front(), "group_name"), text(found.front(), "highlight_name"),
                                        visible);
}

bool ProfileHighlightsUFO::erase(unsigned int id) const
{
    return base() && base()->erase(withId(id)) == 1;
}

void ProfileHighlightsUFO::deleteAllUserObjects() const
{
    if (!base())
        return;
    kanagom::usrObjectLoose filter;
    *filter.attp("_profile") = name();
    base()->erase(filter);
}

} // namespace bss
