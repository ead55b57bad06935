// The actions of every highlight profile: set the data, show, hide, recolour, remove and zoom.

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

// Changes one highlight's entity records and keeps the map in step by sending operations through
// meat. Showing an entity takes a highlight category from acquireCategory and stores it in the
// record; hiding leaves it there, and recolouring or removing gives it back through
// releaseCategory. Entity actions pick records by ids: a missing list picks all, while an empty
// one makes show, hide, recolour and zoom return false. A route is drawn whole from its stage
// arrays, under a single category kept on the object.
constexpr int kTailMarker = 2147483647;

} // namespace

// The given array replaces the old one as a whole. Without an argument set the data stays as it
// was and the action still succeeds. Only the stored words change here; nothing is drawn.
bool AHighlightsProfile::actSetData(usrObject& object, const attrSet* params)
{
    if (params)
        data(object) = params->attrc("highlight_data").ushortArray();
    return true;
}

// Each stage takes three numbers from "stages_info", the first being its edge count, and two tails
// from "stages_tails", each ended by the marker point M. With info {2, a, b, 1, c, d} and tails
// {p, M, M, q, M, M}, stage one gets entities 0 and 1 with tails {p} and {}, and stage two gets
// entity 2 with tails {q} and {}.
void AHighlightsProfile::showRoute(usrObject& object)
{
    const unsigned id = object.attrc("_id").value(0u);
    // Showing a shown route again keeps its one category use, so that erasing it frees the category.
    unsigned category = object.attrc("route_highlight_category").value(0u);
    if (category == 0 || categoryUsers(id, category) == 0)
        category = acquireCategory(id, kRouteSourceCategory, object.attrc("color").value(0u));
    object.attr("route_highlight_category") = category;
    blockRedraw(true);
    const std::vector<unsigned> info = object.attrc("stages_info").uintArray();
    const std::vector<TmPoint<int>> tails = object.attrc("stages_tails").coordArray();
    auto& words = data(object);
    const unsigned step = highlightDataStructureItems();
    const unsigned entities = entityCount(words);
    const TmPoint<int> marker(kTailMarker, kTailMarker);
    // Stops at the ends of the arrays: a short stage list or a tail without its marker must not
    // read past them.
    const auto readTail = [&tails, &marker](std::size_t& at) {
        std::vector<TmPoint<int>> tail;
        while (at < tails.size() && tails[at] != marker)
            tail.push_back(tails[at++]);
        // Steps over the marker so that the next call starts at the following tail. Without this
        // every later tail would come out empty.
        if (at < tails.size())
            ++at;
        return tail;
    };
    // Runs on across the stages, since the edges of all stages lie one after another in the same
    // data array.
    unsigned next = 0;
    std::size_t tailAt = 0;
    // A last group of fewer than three numbers is ignored.
    for (std::size_t stage = 0; stage + 2 < info.size(); stage += 3) {
        std::vector<MpvIds> edges;
        for (unsigned k = 0; k < info[stage] && next < entities; ++k, ++next) {
            words[next * step + wHighlight] = static_cast<unsigned short>(category);
            edges.push_back(entityIds(words, next));
        }
        const auto tail1 = readTail(tailAt);
        const auto tail2 = readTail(tailAt);
        meat("set_highlight_route", {attribute(category), attribute(edges), attribute(info[stage + 1]),
                                     attribute(info[stage + 2]), attribute(tail1), attribute(tail2)});
    }
    object.attr("visible") = true;
    blockRedraw(false);
}

// Sends the chosen entities in runs and updates each record's visible flag as it goes. The caller
// blocks redrawing around it. Hiding leaves the highlight category in the record, so showing again
// reuses it and does not count a second use.
void AHighlightsProfile::drawEntities(usrObject& object, const std::vector<unsigned>* ids, bool show)
{
    const unsigned id = object.attrc("_id").value(0u);
    const bool perItem = perItemVisibilityFlag();
    const char* operation = show ? "set_highlight_entities" : "reset_highlight_entities";
    auto& words = data(object);
    const unsigned n = entityCount(words);
    const unsigned step = highlightDataStructureItems();
    std::vector<MpvIds> batch;
    unsigned lastCategory = 0, lastColour = 0, lastHighlight = 0;
    for (unsigned i = 0; i < n; ++i) {
        // With a flag per entity, those already in the wanted state are skipped, so repeating a
        // show or hide sends nothing for them.
        if ((perItem && entityVisible(object, i) == show) || !chosen(words, i, ids))
            continue;
        const unsigned colour = entityColor(object, i);
        // Only neighbours are joined: within one source category, colours A, A, B, A give three
        // operations. The flush comes before this record's highlight category is looked at,
        // because lastHighlight must still be that of the finished run.
        const unsigned category = words[i * step + wCategory];
        // One map operation per run of entities of one category and colour.
        if (!batch.empty() && (category != lastCategory || colour != lastColour)) {
            meat(operation, {attribute(lastHighlight), attribute(batch)});
            batch.clear();
        }
        // Held by reference so that a newly acquired category lands in the record. Each entity
        // counts as one user of it, which releaseCategory later takes back entity by entity.
        unsigned short& highlightCategory = words[i * step + wHighlight];
        if (show && highlightCategory == 0)
            highlightCategory = static_cast<unsigned short>(acquireCategory(id, category, colour));
        batch.push_back(entityIds(words, i));
        setEntityVisible(object, i, show);
        lastCategory = category;
        lastColour = colour;
        lastHighlight = highlightCategory;
    }
    if (!batch.empty())
        meat(operation, {attribute(lastHighlight), attribute(batch)});
    object.attr("visible") = show;
}

// A route ignores ids and is drawn whole.
bool AHighlightsProfile::actShow(usrObject& object, const attrSet* params)
{
    if (!hasMeat())
        return false;
    if (object.attrc("route").value(false)) {
        showRoute(object);
        return true;
    }
    const auto* ids = idsOf(params);
    if (ids && ids->empty())
        return false;
    blockRedraw(true);
    // Where the profile keeps no flag per entity, entity 0 answers for the whole highlight, and
    // one already shown is not drawn again.
    if (perItemVisibilityFlag() || (entityCount(data(object)) > 0 && !entityVisible(object, 0)))
        drawEntities(object, ids, true);
    blockRedraw(false);
    return true;
}

// A highlight without entities has nothing to hide unless it is a route, whose drawing is taken
// off by its category alone.
bool AHighlightsProfile::actHide(usrObject& object, const attrSet* params)
{
    if (!hasMeat())
        return false;
    const bool route = object.attrc("route").value(false);
    if (entityCount(data(object)) == 0 && !route)
        return false;
    const auto* ids = idsOf(params);
    if (ids && ids->empty())
        return false;
    blockRedraw(true);
    if (route) {
        meat("reset_highlight_route", {attribute(object.attrc("route_highlight_category").value(0u))});
        // The route's category stays on the object and in the bookkeeping, so showRoute finds it
        // in use and takes it again.
        object.attr("visible") = false;
    } else if (perItemVisibilityFlag() || entityVisible(object, 0)) {
        drawEntities(object, ids, false);
    }
    blockRedraw(false);
    return true;
}

// A category belongs to one colour, so recolouring moves entities to another category: hide,
// release the old one, write the colour, then show what was visible before. Without an argument
// set the colour is 0.
bool AHighlightsProfile::actRecolor(usrObject& object, const attrSet* params)
{
    if (!hasMeat())
        return false;
    const auto* ids = idsOf(params);
    if (ids && ids->empty())
        return false;
    const unsigned id = object.attrc("_id").value(0u);
    blockRedraw(true);
    // Gathered before actHide, which clears the very flags this reads.
    std::vector<unsigned> wereVisible;
    {
        const auto& words = data(object);
        for (unsigned i = 0; i < entityCount(words); ++i)
            if (chosen(words, i, ids) && entityVisible(object, i))
                wereVisible.push_back(userObjectId(words, i));
    }
    // Must precede the release below, because hiding addresses the entities by their old highlight
    // category.
    actHide(object, params);
    const unsigned colour = params ? params->attrc("color").value(0u) : 0u;
    auto& words = data(object);
    const unsigned step = highlightDataStructureItems();
    for (unsigned i = 0; i < entityCount(words); ++i) {
        if (!chosen(words, i, ids))
            continue;
        releaseCategory(id, words[i * step + wHighlight]);
        // Zero makes drawEntities acquire a category for the new colour; a leftover number would
        // put the entity back under the old one.
        words[i * step + wHighlight] = 0;
        setEntityColor(object, i, colour);
    }
    // If nothing was visible this list is empty, and for entity highlights actShow then returns
    // before drawing, so hidden entities stay hidden.
    usrObjectLoose showArgs;
    *showArgs.attp("ids") = wereVisible;
    actShow(object, &showArgs);
    // Collected after showing, when the records hold their new categories. The set gives one
    // colour operation per category however many entities share it; records still at 0 have no
    // category to colour.
    std::set<unsigned> categories;
    for (unsigned i = 0; i < entityCount(words); ++i)
        if (chosen(words, i, ids) && words[i * step + wHighlight] != 0)
            categories.insert(words[i * step + wHighlight]);
    for (unsigned category : categories)
        meat("set_model_param",
             {attribute(category), attribute(kAllModels), attribute("fill_color"), wide(velm::Colour(colour).print())});
    blockRedraw(false);
    return true;
}

// Copies the records to keep into a new array and takes the others off the map one by one. With
// ten words per record, removing entity 1 of three keeps words 0 to 9 and 20 to 29.
void AHighlightsProfile::removeEntities(usrObject& object, const std::function<bool(unsigned)>& picked)
{
    const unsigned id = object.attrc("_id").value(0u);
    blockRedraw(true);
    auto& words = data(object);
    const unsigned step = highlightDataStructureItems();
    std::vector<unsigned short> kept;
    kept.reserve(words.size());
    for (unsigned i = 0; i < entityCount(words); ++i) {
        if (!picked(i)) {
            kept.insert(kept.end(), words.begin() + i * step, words.begin() + (i + 1) * step);
            continue;
        }
        const unsigned category = words[i * step + wHighlight];
        meat("reset_highlight_entities", {attribute(category), attribute(std::vector<MpvIds>{entityIds(words, i)})});
        // The removed entity no longer uses its category; the last user takes it off the map.
        if (category != 0)
            releaseCategory(id, category);
    }
    // Replaced only after the loop: the predicates read the same array by index, so shifting
    // records earlier would make them test the wrong entity.
    words = std::move(kept);
    blockRedraw(false);
}

// Without ids every entity is removed, while an empty list goes through removeEntities like any
// other.
bool AHighlightsProfile::actRemove(usrObject& object, const attrSet* params)
{
    const auto* ids = idsOf(params);
    const auto& words = data(object);
    removeEntities(object, [&](unsigned i) { return chosen(words, i, ids); });
    return true;
}

// A route is shown by its category alone, whatever ids say. Otherwise an empty list or a highlight
// without entities returns false.
bool AHighlightsProfile::actZoom(usrObject& object, const attrSet* params)
{
    if (!base() || !hasMeat())
        return false;
    if (object.attrc("route").value(false))
        return meat("show_highlight", {attribute(object.attrc("route_highlight_category").value(0u)), attribute(true),
                                       attribute(true), attribute(true)});
    const auto* ids = idsOf(params);
    const auto& words = data(object);
    if ((ids && ids->empty()) || entityCount(words) == 0)
        return false;
    const unsigned step = highlightDataStructureItems();
    std::set<unsigned> categories;
    std::vector<MpvIds> batch;
    for (unsigned i = 0; i < entityCount(words); ++i)
        if (chosen(words, i, ids)) {
            categories.insert(words[i * step + wHighlight]);
            batch.push_back(entityIds(words, i));
        }
    bool all = true;
    // The operation stands before "&& all" so that it still runs for the remaining categories
    // after one has failed; the result is true only if all succeed.
    for (unsigned category : categories)
        all = meat("show_highlight_partial",
                   {attribute(category), attribute(true), attribute(true), attribute(true), attribute(batch)}) &&
              all;
    return all;
}
