#pragma once

// "EffectorMeat": the map-content operations that profiles ask of the map (user categories and
// their entities, drawing parameters of models, redraw blocking, highlights). This class fixes
// the protocol (codes, names, argument order, defaults, results) and hands each operation to a
// handler that the map content holder implements. Inputs are read by position; a null input
// gives 0, the empty text, the point (0, 0) or the empty list, except the flags of
// "show_highlight" and "show_highlight_partial", which default to true.
//
// "block_redraw" nests: each true adds a block, each false takes one away (never below none);
// the false that takes the last one away redraws the collected changes at once.

#include "common/rovenna_export.h"
#include "kanagom/effector.h"
#include "kanagom/map_values.h"

#include <string>
#include <vector>

namespace effectors {

class ROVENNA_EXPORT EffectorMeat : public kanagom::effector {
public:
    EffectorMeat();

    // "EffectorMeat"
    std::string name() const override;
    // Outputs of "unused_id", "entity_count" and "model_param" are written only on success.
    bool operation(int code, kanagom::_posCursor*& cursor, const std::vector<const kanagom::attribute*>& in,
                   const std::vector<kanagom::attribute*>& out) override;
    // Codes 0 to 21.
    bool isOperationAvailable(int code, kanagom::_posCursor*& cursor) override;

protected:
    using Points = std::vector<TmPoint<int>>;
    using Numbers = std::vector<unsigned>;
    using Entities = std::vector<MpvIds>;

    virtual bool _unused_id(unsigned& category) = 0;
    // The unsigned value of -1 when the category does not exist.
    virtual bool _count_entity(unsigned category, unsigned& count) = 0;
    virtual bool _block_redraw(bool on) = 0;
    virtual bool _add_entity_pict(unsigned category, unsigned entity, const TmPoint<int>& point) = 0;
    virtual bool _add_entity_line(unsigned category, unsigned entity, const Points& points) = 0;
    virtual bool _add_entity_area(unsigned category, unsigned entity, const Points& points) = 0;
    virtual bool _add_entity_text(unsigned category, unsigned entity, const TmPoint<int>& point,
                                  const std::wstring& text) = 0;
    virtual bool _add_entities_pict(unsigned category, const Numbers& entities, const Points& points) = 0;
    virtual bool _add_entities_text(unsigned category, const Numbers& entities, const Points& points,
                                    const std::vector<std::wstring>& texts) = 0;
    virtual bool _remove_entity(unsigned category, unsigned entity) = 0;
    virtual bool _remove_entities(unsigned category, const Numbers& entities) = 0;
    virtual bool _add_category(unsigned category, unsigned meaning) = 0;
    virtual bool _remove_category(unsigned category) = 0;
    // Model 0xFFFF: every model of the category (larger numbers arrive as 0xFFFF).
    virtual bool _set_model_param(unsigned category, unsigned model, const char* parameter, const wchar_t* value) = 0;
    virtual bool _model_param(unsigned category, unsigned model, const char* parameter, std::wstring& value) = 0;
    virtual bool _set_highlight_entities(unsigned category, const Entities& entities) = 0;
    virtual bool _set_highlight_route(unsigned category, const Entities& edges, unsigned model1, unsigned model2,
                                      const Points& tail1, const Points& tail2) = 0;
    virtual bool _reset_highlight_entities(unsigned category, const Entities& entities) = 0;
    virtual bool _reset_highlight_route(unsigned category) = 0;
    virtual bool _crop_highlight_route(unsigned category, unsigned count) = 0;
    virtual bool _show_highlight(unsigned category, bool zoomDown, bool zoomUp, bool move) = 0;
    virtual bool _show_highlight_partial(unsigned category, bool zoomDown, bool zoomUp, bool move,
                                         const Entities& entities) = 0;
};

} // namespace effectors
