// The highlight profile proper: names, and per entity its visibility, colour and selection for an action.

#include "kanagom/highlights_profile.h"

#include "common/colour.h"
#include "common/exception.h"
#include "common/xpath_node.h"
#include "kanagom/attribute.h"
#include "kanagom/effector.h"
#include "kanagom/highlights_record.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object.h"
#include "kanagom/usr_object_loose.h"

#include <algorithm>

using namespace kanagom;
using namespace kanagom::highlights;

namespace {

// Adds names, selection and removal by map entity to the base highlight actions, and reads and
// writes the ten-word entity record. The constructor appends its own actions behind the base ones
// and fills handler and test tables indexed by action number; the dispatch methods look there
// first and pass what is left to the base class or settle it themselves. Selecting only sets a bit
// in the records, which the class-level zoom later reads across all highlights of this profile.
// The null row closing each table marks its end, as no length is passed along.
const _attr_dscr kOwnAttributes[] = {
    {"names", atWstringArray, nullptr, L"User objects names", -1, nullptr, false, L"", false},
    {"source_mpv_data", atMpvIdsArray, nullptr, L"Array of mpv identifiers", -1, nullptr, false, L"0", false},
    {nullptr, atNull, nullptr, nullptr, 0, nullptr, false, nullptr, false},
};

const _action_dscr kOwnActions[] = {
    {"select", "", L"Select for action", L"Select object for an action"},
    {"unselect", "", L"Unselect for action", L"Unselect object for an action"},
    {"remove_source_data", "EffectorMeat", L"Remove entities", L"Remove entities from highlight"},
    {"zoom_selected_objects", "EffectorMeat", L"Zoom to selected highlights",
     L"Set map zoom and move the map to show all selected objects"},
    {nullptr, nullptr, nullptr, nullptr},
};

} // namespace

// ---------------------------------------------------------------------------------------------
// HighlightsProfile

HighlightsProfile::HighlightsProfile(tube* base) : AHighlightsProfile(base)
{
    // Taken before parse_dscr adds to the list, so that lower numbers are base actions and numbers
    // from here on are this class's own. The tables below are sized afterwards to cover both.
    m_baseActions = numOfActions();
    parse_dscr(kOwnAttributes, kOwnActions, true);
    const auto size = static_cast<std::size_t>(numOfActions());
    m_own.assign(size, nullptr);
    m_classLevel.assign(size, nullptr);
    m_ownTests.assign(size, nullptr);
    const auto own = [this](const char* action, OwnHandler handler, Test test) {
        m_own[actIdx(action)] = handler;
        m_ownTests[actIdx(action)] = test;
    };
    // This action already exists in the base class; filling its slot here makes the dispatch
    // prefer this handler, which stores the names too.
    own("set_data", &HighlightsProfile::actSetDataNames, &HighlightsProfile::alwaysEnabled);
    own("select", &HighlightsProfile::actSelect, &HighlightsProfile::alwaysEnabled);
    own("unselect", &HighlightsProfile::actUnselect, &HighlightsProfile::alwaysEnabled);
    own("remove_source_data", &HighlightsProfile::actRemoveSourceData, &HighlightsProfile::meatEnabled);
    // Set in the class-level table only, since the zoom works on all highlights and not on one
    // given object.
    m_classLevel[actIdx("zoom_selected_objects")] = &HighlightsProfile::actZoomSelected;
    // The cast turns a pointer to a member of this class into one of the base class type. That
    // holds because the table is only called through this object, which has the member.
    m_ownTests[actIdx("zoom_selected_objects")] = static_cast<Test>(&HighlightsProfile::zoomSelectedEnabled);
}

std::string HighlightsProfile::name() const
{
    return "highlights";
}

// Base actions without a test here are asked of the base class. An own action without a test
// counts as disabled.
bool HighlightsProfile::actIsEnabled(usrObject& object, int action) const
{
    if (action < 0)
        return false;
    if (action < m_baseActions && !present(m_ownTests, action))
        return AHighlightsProfile::actIsEnabled(object, action);
    return present(m_ownTests, action) && (this->*m_ownTests[action])(object);
}

// An own action with no per-object handler, such as "zoom_selected_objects", returns true without
// doing anything.
bool HighlightsProfile::actionDo(usrObject& object, int action, const attrSet* params)
{
    if (action < 0)
        return false;
    if (action < m_baseActions && !present(m_own, action))
        return AHighlightsProfile::actionDo(object, action, params);
    if (!present(m_own, action))
        return true;
    return (this->*m_own[action])(object, params);
}

// The class-level form has no object. A base action without a handler here returns false, while an
// own one returns true and does nothing.
bool HighlightsProfile::actionDo(int action, const attrSet* params)
{
    if (action < 0)
        return false;
    if (action < m_baseActions && !present(m_classLevel, action))
        return false;
    if (!present(m_classLevel, action))
        return true;
    return (this->*m_classLevel[action])(params);
}

// A route is shown or hidden as a whole, so the object's "visible" attribute answers for each of
// its edges and the flag word is not read.
bool HighlightsProfile::entityVisible(const usrObject& object, unsigned i) const
{
    if (object.attrc("route").value(false))
        return object.attrExists("visible") && object.attrc("visible").value(false);
    return (data(object)[i * 10 + wFlags] & kVisible) != 0;
}

void HighlightsProfile::setEntityVisible(usrObject& object, unsigned i, bool on) const
{
    unsigned short& flags = data(object)[i * 10 + wFlags];
    // Changes the visible bit alone, so an entity keeps its selection when it is hidden and shown.
    flags = on ? (flags | kVisible) : (flags & ~kVisible);
}

unsigned HighlightsProfile::entityColor(const std::vector<unsigned short>& words, unsigned i) const
{
    // The high word is made unsigned before the shift, as a plain 16-bit word would become a
    // signed int and could shift into the sign bit. Words 0x00FF and 0x8040 give 0x00FF8040;
    // setEntityColor splits it the same way.
    return (unsigned(words[i * 10 + wColourHigh]) << 16) | words[i * 10 + wColourLow];
}

unsigned HighlightsProfile::entityColor(const usrObject& object, unsigned i) const
{
    return entityColor(data(object), i);
}

void HighlightsProfile::setEntityColor(usrObject& object, unsigned i, unsigned colour) const
{
    auto& words = data(object);
    words[i * 10 + wColourHigh] = static_cast<unsigned short>(colour >> 16);
    words[i * 10 + wColourLow] = static_cast<unsigned short>(colour & 0xFFFF);
}

// Appends one record, in the order the word indexes expect. The highlight category starts at 0, so
// the first show acquires one, and the flags start at 0, meaning hidden and not selected. Source
// 65538 is stored as the words 1 and 2.
void HighlightsProfile::fillHighlightData(unsigned source, const MpvIds& entity, unsigned colour,
                                          std::vector<unsigned short>& words) const
{
    words.insert(words.end(),
                 {static_cast<unsigned short>(source >> 16), static_cast<unsigned short>(source & 0xFFFF), 0,
                  entity.m_sheet, entity.m_plot, entity.m_entity, entity.m_category,
                  static_cast<unsigned short>(colour >> 16), static_cast<unsigned short>(colour & 0xFFFF), 0});
}

// Data and names are replaced together; without an argument set both stay as they were.
bool HighlightsProfile::actSetDataNames(usrObject& object, const attrSet* params)
{
    actSetData(object, params);
    if (params)
        object.attr("names") = params->attrc("names").wstringArray();
    return true;
}

// Works on the stored records only and sends nothing to the map. A missing id list marks all
// entities, an empty one returns false. The visible bit is left alone.
bool HighlightsProfile::markSelected(usrObject& object, const attrSet* params, bool on)
{
    const auto* ids = idsOf(params);
    if (ids && ids->empty())
        return false;
    auto& words = data(object);
    for (unsigned i = 0; i < entityCount(words); ++i)
        if (chosen(words, i, ids)) {
            unsigned short& flags = words[i * 10 + wFlags];
            flags = on ? (flags | kSelected) : (flags & ~kSelected);
        }
    return true;
}

bool HighlightsProfile::actSelect(usrObject& object, const attrSet* params)
{
    return markSelected(object, params, true);
}

bool HighlightsProfile::actUnselect(usrObject& object, const attrSet* params)
{
    return markSelected(object, params, false);
}

// Picks entities by their map identifiers and not by the source that added them, so an entity
// added by two sources goes in both records. Without an argument set the list is empty and nothing
// is removed, unlike actRemove, which then removes everything.
bool HighlightsProfile::actRemoveSourceData(usrObject& object, const attrSet* params)
{
    const std::vector<MpvIds> listed = params ? params->attrc("source_mpv_data").mpvArray() : std::vector<MpvIds>();
    const auto& words = data(object);
    removeEntities(object, [&](unsigned i) {
        return std::find(listed.begin(), listed.end(), entityIds(words, i)) != listed.end();
    });
    return true;
}

bool HighlightsProfile::zoomSelectedEnabled(usrObject&) const
{
    return base() && hasMeat();
}

// Walks all highlights of this profile and zooms to their selected entities, one operation per
// highlight category. With nothing selected no operation is sent and the result is true.
bool HighlightsProfile::actZoomSelected(const attrSet*)
{
    if (!base() || !hasMeat())
        return false;
    const usrObjectLoose filter = byProfile(name());
    _posCursor* cursor = base()->search(filter);
    bool all = true;
    usrObject object;
    while (base()->fetch(cursor, object)) {
        // Bound anew in each round, since fetch refills the same object.
        const auto& words = data(object);
        std::set<unsigned> categories;
        for (unsigned i = 0; i < entityCount(words); ++i)
            categories.insert(words[i * 10 + wHighlight]);
        for (unsigned category : categories) {
            std::vector<MpvIds> batch;
            for (unsigned i = 0; i < entityCount(words); ++i)
                if (words[i * 10 + wHighlight] == category && (words[i * 10 + wFlags] & kSelected))
                    batch.push_back(entityIds(words, i));
            // Categories without a selected entity are passed over. The operation comes before "&&
            // all" so that a failure does not stop the later ones.
            if (!batch.empty())
                all = meat("show_highlight_partial", {attribute(category), attribute(true), attribute(true),
                                                      attribute(true), attribute(batch)}) &&
                      all;
        }
    }
    // The loop has no early exit, so the cursor from search is given back on the normal path
    // whatever the operations returned.
    base()->release(cursor);
    return all;
}
