/*
 * Answers effector requests by changing or querying one MeatHolderCore that both classes refer to
 * but do not own. A request enters through operation, which runs the base class's version under
 * guarded, and the underscore methods do the work. The adding methods check the numbers, fetch or
 * make the category's EntityHolder, fill it and end in changed, which queues recalculation, marks
 * the redraw and starts processing. Highlights follow the same path, but a new highlight category
 * first takes its look from a source category. The find methods only read and copy what they find
 * into the caller's output.
 */
#include "ptolemaios/mh_effectors.h"

#include "common/data_version.h"
#include "common/exception.h"
#include "common/log_file.h"
#include "magma/category_set.h"
#include "magma/data_provider.h"
#include "magma/find_processor.h"
#include "ptolemaios/drawer.h"
#include "ptolemaios/meat_holder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>

namespace magma {

namespace {

// The count answered for a category without a holder, so that it can be told from an existing but
// empty category, which counts 0.
constexpr unsigned kNoHolder = 0xFFFFFFFFu;
// Stands for all models in _find_nearest. _model_param refuses it because a read needs one
// particular model, and as model2 of _set_highlight_route it means that there is no second tail.
constexpr unsigned kAllModels = 0xFFFF;
constexpr std::uint16_t kRoadCategory = 1;

// Has to pass before a number is narrowed to 16 bits: 65537 would turn into 1 and address a
// different category or entity.
bool fits16(unsigned value)
{
    return value <= 0xFFFF;
}

std::uint16_t userSheet()
{
    return velm::atlasID2Index("user");
}

// Narrows both numbers without testing them, which is why addOne and _remove_entities call fits16
// on the entity index first.
MpvIds userIds(unsigned category, unsigned entity)
{
    return MpvIds(static_cast<std::uint16_t>(category), userSheet(), 0, static_cast<std::uint16_t>(entity));
}

// Caps instead of wrapping: 3000000000 becomes 2147483647, where a plain cast would give a
// negative limit.
int toInt(unsigned value)
{
    return static_cast<int>(std::min<unsigned>(value, INT_MAX));
}

// Runs an operation so that nothing it throws reaches the caller: the failure is logged and
// answered false.
template <typename Run> bool guarded(const char* effector, int code, Run run)
{
    // Only the answer is turned into false; changes that run made before it threw are not rolled
    // back.
    try {
        return run();
    } catch (const std::exception& ex) {
        g_log.error(false, L"%hs operation %d failed: %hs", effector, code, ex.what());
        return false;
    }
}

} // namespace

// ---- MhEffectorMeat ----

MhEffectorMeat::MhEffectorMeat(MeatHolderCore& holder) : m_holder(holder) {}

bool MhEffectorMeat::operation(int code, kanagom::_posCursor*& cursor, const std::vector<const kanagom::attribute*>& in,
                               const std::vector<kanagom::attribute*>& out)
{
    // The qualified name selects the base version; an unqualified call would land in this override
    // again and recurse without end.
    return guarded("EffectorMeat", code, [&] { return EffectorMeat::operation(code, cursor, in, out); });
}

// Gets or makes the category with one model. The range test stands before the cast, so a number
// beyond 16 bits never creates a category under its truncated id.
EntityHolder* MhEffectorMeat::userHolder(unsigned category, DataMeaning meaning)
{
    EntityHolder* holder = nullptr;
    if (!fits16(category) || !m_holder.ensureCategory(static_cast<std::uint16_t>(category), meaning, 1, &holder))
        return nullptr;
    return holder;
}

EntityHolder* MhEffectorMeat::existingHolder(unsigned category) const
{
    return fits16(category) ? m_holder.getMeat().categoryHolder(static_cast<std::uint16_t>(category)) : nullptr;
}

bool MhEffectorMeat::addOne(EntityHolder& holder, unsigned entity, DataMeaning type, const TmPoint<int>* points,
                            int count, const wchar_t* text, bool replace, bool sort)
{
    // A wider index would land on another entity's id.
    if (!fits16(entity))
        return false;
    MpvData data;
    // The category comes from the holder itself, so an entity's id cannot disagree with the holder
    // it is put into.
    data.ids = MpvIdsEx(userIds(holder.idCategory(), entity), 0, 0);
    data.type = type;
    // The cast only satisfies the non-const field. data borrows the caller's points and text, so
    // both must stay alive until the add below has returned.
    data.points = const_cast<TmPoint<int>*>(points);
    data.count = count;
    data.text = text;
    // One entity replaces its id; many at once are only added.
    if (replace) {
        holder.deleteEntity(data.ids);
        holder.addEntity(data, sort);
    } else {
        holder.appendEntity(data, sort);
    }
    return true;
}

// The closing step of a change. The recalculation entry and the redraw mark are set before process
// runs, so that it finds both. It answers true in all cases, which lets callers return it directly
// or end a chain of conditions with it.
bool MhEffectorMeat::changed(unsigned category, bool recalculate)
{
    if (recalculate)
        m_holder.addRecalculateCategory(category);
    m_holder.setDrawStable();
    m_holder.process();
    return true;
}

bool MhEffectorMeat::_unused_id(unsigned& category)
{
    category = m_holder.getCategorySet().unusedId();
    return true;
}

bool MhEffectorMeat::_count_entity(unsigned category, unsigned& count)
{
    const EntityHolder* holder = existingHolder(category);
    // A missing category is an answer here and not a failure: the method still returns true.
    count = holder ? static_cast<unsigned>(holder->size()) : kNoHolder;
    return true;
}

bool MhEffectorMeat::_block_redraw(bool on)
{
    m_holder.block(on);
    return true;
}

bool MhEffectorMeat::addSingle(unsigned category, unsigned entity, DataMeaning type, const TmPoint<int>* points,
                               int count, const wchar_t* text)
{
    // Tested before userHolder, so an empty line or area does not create a category as a side
    // effect.
    if (count == 0)
        return false;
    EntityHolder* holder = userHolder(category, type);
    // The chain stops at the first refusal, so changed runs only once the entity has really been
    // added.
    return holder && addOne(*holder, entity, type, points, count, text, true, true) && changed(category, true);
}

bool MhEffectorMeat::_add_entity_pict(unsigned category, unsigned entity, const TmPoint<int>& point)
{
    // A single point is passed as an array of length one, so icons and texts share the path of
    // lines and areas.
    return addSingle(category, entity, dmIcon, &point, 1, nullptr);
}

bool MhEffectorMeat::_add_entity_line(unsigned category, unsigned entity, const Points& points)
{
    return addSingle(category, entity, dmLine, points.data(), static_cast<int>(points.size()), nullptr);
}

bool MhEffectorMeat::_add_entity_area(unsigned category, unsigned entity, const Points& points)
{
    return addSingle(category, entity, dmArea, points.data(), static_cast<int>(points.size()), nullptr);
}

bool MhEffectorMeat::_add_entity_text(unsigned category, unsigned entity, const TmPoint<int>& point,
                                      const std::wstring& text)
{
    return addSingle(category, entity, dmText, &point, 1, text.c_str());
}

// Checks the lists before touching the holder, so a refused request leaves nothing half added.
// Points and texts may be longer than the entity list, and the surplus is ignored: two entities
// with three points use the first two, while three entities with two points are refused.
bool MhEffectorMeat::addMany(unsigned category, DataMeaning type, const Numbers& entities, const Points& points,
                             const std::vector<std::wstring>* texts)
{
    if (points.size() < entities.size() || (texts && texts->size() < entities.size()))
        return false;
    // One index such as 70000 refuses the entire list. Because of this test addOne cannot fail in
    // the loop below, and its result needs no check there.
    if (std::any_of(entities.begin(), entities.end(), [](unsigned entity) { return !fits16(entity); }))
        return false;
    EntityHolder* holder = userHolder(category, type);
    if (!holder)
        return false;
    for (std::size_t i = 0; i < entities.size(); ++i)
        addOne(*holder, entities[i], type, &points[i], 1, texts ? (*texts)[i].c_str() : nullptr, false, false);
    // The entities were appended unsorted, so one sort does for the whole batch. It has to come
    // before changed, which starts the processing.
    holder->sort();
    return changed(category, true);
}

bool MhEffectorMeat::_add_entities_pict(unsigned category, const Numbers& entities, const Points& points)
{
    return addMany(category, dmIcon, entities, points, nullptr);
}

bool MhEffectorMeat::_add_entities_text(unsigned category, const Numbers& entities, const Points& points,
                                        const std::vector<std::wstring>& texts)
{
    return addMany(category, dmText, entities, points, &texts);
}

bool MhEffectorMeat::_remove_entity(unsigned category, unsigned entity)
{
    return _remove_entities(category, Numbers{entity});
}

bool MhEffectorMeat::_remove_entities(unsigned category, const Numbers& entities)
{
    EntityHolder* holder = existingHolder(category);
    if (!holder)
        return false;
    // Indexes beyond 16 bits are passed over, since no user entity can have one and narrowing
    // 65537 would delete entity 1. They do not make the call fail.
    for (unsigned entity : entities)
        if (fits16(entity))
            holder->deleteEntity(userIds(category, entity));
    return changed(category, true);
}

bool MhEffectorMeat::_add_category(unsigned category, unsigned meaning)
{
    if (!fits16(category) ||
        !m_holder.ensureCategory(static_cast<std::uint16_t>(category), static_cast<DataMeaning>(meaning), 1))
        return false;
    // No entity has changed, so a redraw is enough and the category is not queued for
    // recalculation.
    return changed(category, false);
}

bool MhEffectorMeat::_remove_category(unsigned category)
{
    if (!fits16(category))
        return false;
    const auto id = static_cast<std::uint16_t>(category);
    // A map category is not the user's to remove.
    if (m_holder.getCategorySet().origin(id) == doMap)
        return false;
    m_holder.destroyCategory(id);
    return changed(category, false);
}

namespace {

// Parameter names are plain ASCII keys.
std::wstring widened(const char* text)
{
    // Each char is converted by value with no decoding, which is correct for ASCII only. A null
    // name gives an empty string.
    return text ? std::wstring(text, text + std::strlen(text)) : std::wstring();
}

} // namespace

bool MhEffectorMeat::_set_model_param(unsigned category, unsigned model, const char* parameter, const wchar_t* value)
{
    // A null value is stored as an empty string. Unlike _model_param, this does not turn
    // kAllModels away but hands it on to the cabinet.
    if (category == 0 || !fits16(category) ||
        !m_holder.getCabinet().setModelParam(static_cast<std::uint16_t>(category), model, widened(parameter),
                                             value ? value : L""))
        return false;
    return changed(category, false);
}

// value is written only when the answer is true; on a refusal it keeps what the caller had in it.
bool MhEffectorMeat::_model_param(unsigned category, unsigned model, const char* parameter, std::wstring& value)
{
    // A category without drawers has no parameters to read.
    if (category == 0 || !fits16(category) || model == kAllModels ||
        !m_holder.getCabinet()[static_cast<std::uint16_t>(category)])
        return false;
    value = m_holder.getCabinet().modelParam(static_cast<std::uint16_t>(category), model, widened(parameter));
    return true;
}

EntityHolder* MhEffectorMeat::highlightHolder(unsigned category, DataMeaning meaning, int models, std::uint16_t source)
{
    if (!fits16(category))
        return nullptr;
    const auto id = static_cast<std::uint16_t>(category);
    CategorySet& categories = m_holder.getCategorySet();
    // meaning, models and source matter only while the category is being made. An existing one
    // keeps its drawers, so later highlights in it are not restyled after another source.
    if (!categories.category(id)) {
        ptolemaios::DrawerFarm* farm = nullptr;
        if (!m_holder.ensureCategory(id, meaning, models, nullptr, &farm))
            return nullptr;
        // Drawn like the source, in the blinking highlight style.
        const ptolemaios::DrawerFarm* model = m_holder.getCabinet()[source];
        if (farm && model)
            farm->highlightiseFrom(*model);
    }
    // Checked for existing categories too, so that highlighting can never write into the map's own
    // data.
    if (categories.origin(id) == doMap)
        return nullptr;
    return m_holder.getMeat().categoryHolder(id);
}

void MhEffectorMeat::logWeight(unsigned category, const EntityHolder& holder) const
{
    g_log.info(false, L"Highlight category %u: memory consumption %d bytes", category, holder.weight());
}

bool MhEffectorMeat::_set_highlight_entities(unsigned category, const Entities& entities)
{
    // These starting values are never used to make a category: an existing category ignores them,
    // a number beyond 16 bits is refused by highlightHolder, and in the remaining case they are
    // overwritten below.
    DataMeaning meaning = dmNone;
    int models = 1;
    std::uint16_t source = 0;
    if (fits16(category) && !m_holder.getCategorySet().category(static_cast<std::uint16_t>(category))) {
        // A new highlight category is drawn like the category of its first entity.
        if (entities.empty())
            return false;
        const CategorySet::OneCategory* first = m_holder.getCategorySet().category(entities.front().m_category);
        if (!first)
            return false;
        meaning = first->meaning;
        models = first->models;
        source = entities.front().m_category;
    }
    EntityHolder* holder = highlightHolder(category, meaning, models, source);
    if (!holder)
        return false;
    m_holder.getFind().loadEntities(entities, *holder);
    logWeight(category, *holder);
    return changed(category, true);
}

bool MhEffectorMeat::_set_highlight_route(unsigned category, const Entities& edges, unsigned model1, unsigned model2,
                                          const Points& tail1, const Points& tail2)
{
    const CategorySet::OneCategory* roads = m_holder.getCategorySet().category(kRoadCategory);
    EntityHolder* holder = highlightHolder(category, dmLine, roads ? roads->models : 1, kRoadCategory);
    // tail1 must have at least one point because its last one is handed to the join below, and
    // back() on an empty vector is undefined.
    if (!holder || tail1.empty())
        return false;
    const auto addTail = [holder](unsigned model, const Points& tail) {
        MpvData data;
        // The size is read at each call, so every tail gets the next number: in an empty holder
        // the first tail becomes entity 1.
        data.ids = MpvIdsEx(userIds(holder->idCategory(), static_cast<unsigned>(holder->size() + 1)),
                            static_cast<std::uint8_t>(model & 0xFF), 0);
        data.type = dmLine;
        data.points = const_cast<TmPoint<int>*>(tail.data());
        data.count = static_cast<int>(tail.size());
        holder->addEntity(data, true);
    };
    // The first tail goes in before the edges, which are joined on from its last point. The second
    // follows them, so its number is counted from the holder's size after the join.
    addTail(model1, tail1);
    m_holder.getFind().loadAndJoinLine(edges, *holder, tail1.back());
    if (model2 != kAllModels && !tail2.empty())
        addTail(model2, tail2);
    logWeight(category, *holder);
    return changed(category, true);
}

bool MhEffectorMeat::_reset_highlight_entities(unsigned category, const Entities& entities)
{
    EntityHolder* holder = existingHolder(category);
    // Nothing to remove counts as success and saves the redraw.
    if (!holder || holder->size() == 0)
        return true;
    // The ids are used as given and not rebuilt with userIds, so they can name entities of any
    // sheet.
    for (const MpvIds& ids : entities)
        holder->deleteEntity(ids);
    return changed(category, true);
}

bool MhEffectorMeat::_reset_highlight_route(unsigned category)
{
    EntityHolder* holder = existingHolder(category);
    if (!holder || holder->size() == 0)
        return true;
    // Only the content is cleared. The category is not removed here, so the next route can use it
    // again with its drawers.
    holder->clear(true);
    return changed(category, true);
}

bool MhEffectorMeat::_crop_highlight_route(unsigned category, unsigned count)
{
    EntityHolder* holder = existingHolder(category);
    if (!holder)
        return false;
    // Points come off the start of the route, entity by entity in list order.
    int left = toInt(count);
    // crop returns how many points are still to be taken. With entities of 10 and 20 points and a
    // count of 15, the first uses up 10, the second gives the other 5 and the loop ends.
    for (int i = 0; i < holder->size() && left > 0; ++i)
        left = holder->crop((*holder)[i].ids, left);
    if (left > 0)
        return false;
    // Emptied entities are deleted only after the loop; deleting inside it would move the next
    // entity to the current index and the loop would skip it.
    holder->deleteEmptyEntities();
    return changed(category, true);
}

bool MhEffectorMeat::showArea(unsigned category, bool zoomDown, bool zoomUp, bool move, const Entities* entities)
{
    const EntityHolder* holder = existingHolder(category);
    if (!holder)
        return false;
    // Nothing in the category changes, so this calls process directly instead of going through
    // changed. entities is null when the whole highlight is to be shown.
    m_holder.setViewAdapt(holder->unionBorder(entities), zoomDown, zoomUp, move);
    m_holder.process();
    return true;
}

bool MhEffectorMeat::_show_highlight(unsigned category, bool zoomDown, bool zoomUp, bool move)
{
    return showArea(category, zoomDown, zoomUp, move, nullptr);
}

bool MhEffectorMeat::_show_highlight_partial(unsigned category, bool zoomDown, bool zoomUp, bool move,
                                             const Entities& entities)
{
    return showArea(category, zoomDown, zoomUp, move, &entities);
}

// ---- MhEffectorFind ----

MhEffectorFind::MhEffectorFind(MeatHolderCore& holder) : m_holder(holder) {}

bool MhEffectorFind::operation(int code, kanagom::_posCursor*& cursor, const std::vector<const kanagom::attribute*>& in,
                               const std::vector<kanagom::attribute*>& out)
{
    return guarded("EffectorFind", code, [&] { return EffectorFind::operation(code, cursor, in, out); });
}

bool MhEffectorFind::_data_meaning(unsigned category, unsigned& meaning)
{
    // An impossible category number gets the same kind of answer as one without a meaning, dmNone
    // with true, and not a failure.
    meaning = fits16(category) ? m_holder.getCategorySet().meaning(static_cast<std::uint16_t>(category)) : dmNone;
    return true;
}

bool MhEffectorFind::_entity_extend(const MpvIds& entity, MpvIdsEx& extended)
{
    const MpvEntity found = m_holder.getFind().mpvEntity(entity);
    // Default ids are the sign that nothing was found. The cast limits the comparison to the
    // MpvIds part, leaving model and flags out of it.
    if (static_cast<const MpvIds&>(found.core().ids) == MpvIds())
        return false;
    extended = found.core().ids;
    return true;
}

bool MhEffectorFind::_entity_points(const MpvIds& entity, std::vector<TmPoint<int>>& points)
{
    const MpvEntity found = m_holder.getFind().mpvEntity(entity);
    const MpvData& data = found.core();
    if (static_cast<const MpvIds&>(data.ids) == MpvIds())
        return false;
    // Copies the points out while found is still alive, since data refers into it. Earlier content
    // of points is replaced.
    points.assign(data.points, data.points + data.count);
    return true;
}

bool MhEffectorFind::_find_nearest(unsigned category, std::uint16_t model, const TmPoint<int>& point, unsigned maxHits,
                                   unsigned maxDistance, std::vector<unsigned>& found)
{
    if (!fits16(category) || (model > 255 && model != kAllModels))
        return false;
    std::vector<MpvDistance> hits;
    if (!m_holder.getFind().entities(static_cast<std::uint16_t>(category), model, point, toInt(maxHits),
                                     toInt(maxDistance), hits))
        return false;
    // Each hit becomes six numbers in a flat list: sheet, plot, entity, model, flags and distance.
    // Two hits add twelve, with the second distance last. The list is appended to and not cleared,
    // and the category is left out because the caller named it.
    for (const MpvDistance& hit : hits)
        found.insert(found.end(), {hit.m_ids.m_sheet, hit.m_ids.m_plot, hit.m_ids.m_entity, hit.m_ids.m_model,
                                   hit.m_ids.m_flags, static_cast<unsigned>(hit.m_distance)});
    return true;
}

} // namespace magma
