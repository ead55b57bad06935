// The actions every user-object profile shares, and the tests that enable them.

#include "profiles/user_entity_core_profile.h"

#include "kanagom/highlights_profile.h"

#include <utility>

using namespace kanagom;
using user_entity::mapIds;
using user_entity::read;

// ---------------------------------------------------------------------------------------------
// Enabled tests

bool UserEntityCoreProfile::action_isMapClosedEnabled(usrObject&) const
{
    return true;
}
bool UserEntityCoreProfile::action_isSetAttributeEnabled(usrObject&) const
{
    return true;
}
bool UserEntityCoreProfile::action_isMapOpenedEnabled(usrObject&) const
{
    return hasMeat();
}
bool UserEntityCoreProfile::action_isShowActionEnabled(usrObject&) const
{
    return hasMeat();
}
bool UserEntityCoreProfile::action_isHideActionEnabled(usrObject&) const
{
    return hasMeat();
}

bool UserEntityCoreProfile::action_isHighlightActionEnabled(usrObject& object) const
{
    return base() && m_highlightsProfile && hasMeat() && read(&object, "highlightable", false);
}

// ---------------------------------------------------------------------------------------------
// Actions

bool UserEntityCoreProfile::action_mapClosed(usrObject& object, const attrSet*)
{
    const unsigned short sheet = userSheet();
    for (const MpvIds& entry : std::vector<MpvIds>(mapIds(std::as_const(object))))
        if (entry.m_sheet == sheet)
            ungetEntityID(entry.m_category);
    mapIds(object).clear();
    return true;
}

bool UserEntityCoreProfile::action_mapOpened(usrObject& object, const attrSet*)
{
    RedrawBlocker bracket(*this);
    if (!createCategory(object))
        return false;
    if (!numberEntries(object, dmNone))
        return false;
    if (m_mapEffectorBlockCount != 0 || read(&object, "status", 2) < 1)
        return true;
    return action_show(object, nullptr);
}

bool UserEntityCoreProfile::action_show(usrObject& object, const attrSet*)
{
    RedrawBlocker bracket(*this);
    if (!createEntity(object))
        return false;
    object.attr("hidden") = false;
    return true;
}

bool UserEntityCoreProfile::action_hide(usrObject& object, const attrSet*)
{
    if (!hasMeat())
        return false;
    RedrawBlocker bracket(*this);
    const unsigned short sheet = userSheet();
    for (const MpvIds& entry : mapIds(std::as_const(object))) {
        if (entry.m_sheet != sheet)
            continue;
        const attribute category(static_cast<unsigned>(entry.m_category));
        const attribute entity(static_cast<unsigned>(entry.m_entity));
        meat("remove_entity", {&category, &entity});
    }
    object.attr("hidden") = true;
    return true;
}

bool UserEntityCoreProfile::action_setVisible(usrObject& object, const attrSet* params)
{
    return read(params, "status", 2) < 1 ? action_hide(object, nullptr) : action_show(object, nullptr);
}

namespace {

bool isWide(atTypeTag tag)
{
    return tag == atWstring || tag == atFilePath;
}

// Equal values; the two wide tags hold the same kind of text, and an enum compares with its text.
bool sameValue(const attribute& a, const attribute& b)
{
    if (isWide(a.type()) && isWide(b.type()))
        return a.value(L"") == b.value(L"");
    const bool textual = (a.type() == atEnum && b.type() == atString) || (a.type() == atString && b.type() == atEnum);
    return (a.type() == b.type() || textual) && a == b;
}

} // namespace

// A wide text keeps the object's wide tag and a text selects in the object's enum, so that the
// attribute stays of the type its profile describes.
bool UserEntityCoreProfile::copyParameter(usrObject& object, const attrSet* params, const char* name)
{
    if (!params || !params->getNames().count(name))
        return false;
    const attribute& source = params->attrc(name);
    attribute& target = object.attr(name);
    if (isWide(target.type()) && isWide(source.type()))
        target.setValue(source.value(L""), target.type());
    else if (target.type() == atEnum && source.type() == atString)
        target = source.value("");
    else
        target = source;
    return true;
}

bool UserEntityCoreProfile::action_setName(usrObject& object, const attrSet* params)
{
    return copyParameter(object, params, "name");
}
bool UserEntityCoreProfile::action_setDescription(usrObject& object, const attrSet* params)
{
    return copyParameter(object, params, "description");
}
bool UserEntityCoreProfile::action_setHidden(usrObject& object, const attrSet* params)
{
    return copyParameter(object, params, "hidden");
}
bool UserEntityCoreProfile::action_setHighlightable(usrObject& object, const attrSet* params)
{
    return copyParameter(object, params, "highlightable");
}

bool UserEntityCoreProfile::action_setMinMaxZoom(usrObject& object, const attrSet* params)
{
    // The old entity stays on the map with its category unless taken off first: others may
    // still use that category.
    if (hasMeat())
        action_hide(object, nullptr);
    action_mapClosed(object, nullptr);
    object.attr("min_zoom") = read(params, "min_zoom", 0);
    object.attr("max_zoom") = read(params, "max_zoom", kMaxZoom);
    return action_mapOpened(object, nullptr);
}

bool UserEntityCoreProfile::action_highlight(usrObject& object, const attrSet* params)
{
    if (!base() || !m_highlightsProfile)
        return false;
    if (!read(&object, "highlightable", false))
        return true;
    if (params && params->getNames().count("highlight_id")) {
        const unsigned id = params->attrc("highlight_id").value(0u);
        attribute& ids = object.attr("highlight_ids");
        if (ids.type() != atUintArray)
            ids = std::vector<unsigned>();
        ids.uintArray().push_back(id);
    }
    RedrawBlocker bracket(*this);
    return m_highlightsProfile->highlight(read(&object, "name", std::wstring()), mapIds(std::as_const(object)), 0);
}

bool UserEntityCoreProfile::restyle(usrObject& object, const attrSet* params, const char* attributeName,
                                    DataMeaning meaning, const std::function<bool(usrObject&)>& ownCreateCategory)
{
    if (!params || !params->getNames().count(attributeName))
        return false;
    if (object.attrExists(attributeName) && sameValue(object.attrc(attributeName), params->attrc(attributeName)))
        return true;
    RedrawBlocker bracket(*this);
    const int status = read(&object, "status", 2);
    if (status > 1)
        action_hide(object, nullptr);
    copyParameter(object, params, attributeName);
    dropEntries(object, meaning);
    if (!ownCreateCategory(object))
        return false;
    if (!numberEntries(object, meaning))
        return false;
    return status > 1 ? action_show(object, nullptr) : true;
}

bool UserEntityCoreProfile::createShapeEntities(const usrObject& object) const
{
    if (!hasMeat())
        return false;
    const auto& names = object.getNames();
    const auto found = names.find("coordinates");
    const attribute points = found == names.end() || object.attrc(found->second).isNull()
                                 ? attribute(std::vector<TmPoint<int>>())
                                 : object.attrc(found->second);
    bool all = true;
    for (const MpvIds& entry : mapIds(object)) {
        const DataMeaning kind = _dataMeaning(entry.m_category);
        if (kind != dmLine && kind != dmArea)
            continue;
        const attribute category(static_cast<unsigned>(entry.m_category));
        const attribute entity(static_cast<unsigned>(entry.m_entity));
        all = meat(kind == dmLine ? "add_entity_line" : "add_entity_area", {&category, &entity, &points}) && all;
    }
    return all;
}
