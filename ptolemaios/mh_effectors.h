#pragma once

// The map content holder's answers to the two map effectors: "EffectorMeat" changes user
// categories, user entities, highlights and redraw blocking; "EffectorFind" answers questions
// about map entities. A user entity is named by its category, the atlas index of the sheet
// "user", plot 0 and its entity index.
//
// Every change that succeeds marks the views for a redraw and lets the holder process it;
// changes of entities also put their category on the recalculation list. Nothing is thrown to
// the caller of operation: a failure answers false and is logged.

#include "common/rovenna_export.h"
#include "common/data_meaning.h"
#include "kanagom/effector_find.h"
#include "kanagom/effector_meat.h"

namespace magma {

class EntityHolder;
class MeatHolderCore;

class ROVENNA_EXPORT MhEffectorMeat : public effectors::EffectorMeat {
public:
    explicit MhEffectorMeat(MeatHolderCore& holder);

    bool operation(int code, kanagom::_posCursor*& cursor, const std::vector<const kanagom::attribute*>& in,
                   const std::vector<kanagom::attribute*>& out) override;

protected:
    bool _unused_id(unsigned& category) override;
    bool _count_entity(unsigned category, unsigned& count) override;
    bool _block_redraw(bool on) override;
    bool _add_entity_pict(unsigned category, unsigned entity, const TmPoint<int>& point) override;
    bool _add_entity_line(unsigned category, unsigned entity, const Points& points) override;
    bool _add_entity_area(unsigned category, unsigned entity, const Points& points) override;
    bool _add_entity_text(unsigned category, unsigned entity, const TmPoint<int>& point,
                          const std::wstring& text) override;
    bool _add_entities_pict(unsigned category, const Numbers& entities, const Points& points) override;
    bool _add_entities_text(unsigned category, const Numbers& entities, const Points& points,
                            const std::vector<std::wstring>& texts) override;
    bool _remove_entity(unsigned category, unsigned entity) override;
    bool _remove_entities(unsigned category, const Numbers& entities) override;
    bool _add_category(unsigned category, unsigned meaning) override;
    bool _remove_category(unsigned category) override;
    bool _set_model_param(unsigned category, unsigned model, const char* parameter, const wchar_t* value) override;
    bool _model_param(unsigned category, unsigned model, const char* parameter, std::wstring& value) override;
    bool _set_highlight_entities(unsigned category, const Entities& entities) override;
    bool _set_highlight_route(unsigned category, const Entities& edges, unsigned model1, unsigned model2,
                              const Points& tail1, const Points& tail2) override;
    bool _reset_highlight_entities(unsigned category, const Entities& entities) override;
    bool _reset_highlight_route(unsigned category) override;
    bool _crop_highlight_route(unsigned category, unsigned count) override;
    bool _show_highlight(unsigned category, bool zoomDown, bool zoomUp, bool move) override;
    bool _show_highlight_partial(unsigned category, bool zoomDown, bool zoomUp, bool move,
                                 const Entities& entities) override;

private:
    // The user category's holder, made when needed; null when refused.
    EntityHolder* userHolder(unsigned category, DataMeaning meaning);
    // The holder of an existing user category, or null.
    EntityHolder* existingHolder(unsigned category) const;
    // Adds one entity (replacing one of the same id when asked); false for an entity index
    // beyond 16 bits.
    static bool addOne(EntityHolder& holder, unsigned entity, DataMeaning type, const TmPoint<int>* points, int count,
                       const wchar_t* text, bool replace, bool sort);
    // One entity into its user category, replacing the same id; false without points.
    bool addSingle(unsigned category, unsigned entity, DataMeaning type, const TmPoint<int>* points, int count,
                   const wchar_t* text);
    bool addMany(unsigned category, DataMeaning type, const Numbers& entities, const Points& points,
                 const std::vector<std::wstring>* texts);
    // The end of a change that succeeded: recalculation (when asked), redraw, process.
    bool changed(unsigned category, bool recalculate);
    // The holder of a highlight category; a missing one is made with drawers copied from the
    // source category's in highlight style. Null for a map category.
    EntityHolder* highlightHolder(unsigned category, DataMeaning meaning, int models, std::uint16_t source);
    void logWeight(unsigned category, const EntityHolder& holder) const;
    bool showArea(unsigned category, bool zoomDown, bool zoomUp, bool move, const Entities* entities);

    MeatHolderCore& m_holder;
};

class ROVENNA_EXPORT MhEffectorFind : public effectors::EffectorFind {
public:
    explicit MhEffectorFind(MeatHolderCore& holder);

    bool operation(int code, kanagom::_posCursor*& cursor, const std::vector<const kanagom::attribute*>& in,
                   const std::vector<kanagom::attribute*>& out) override;

protected:
    bool _data_meaning(unsigned category, unsigned& meaning) override;
    bool _entity_extend(const MpvIds& entity, MpvIdsEx& extended) override;
    bool _entity_points(const MpvIds& entity, std::vector<TmPoint<int>>& points) override;
    // A model above 255 other than 0xFFFF (every model) names none: false.
    bool _find_nearest(unsigned category, std::uint16_t model, const TmPoint<int>& point, unsigned maxHits,
                       unsigned maxDistance, std::vector<unsigned>& found) override;

private:
    MeatHolderCore& m_holder;
};

} // namespace magma
