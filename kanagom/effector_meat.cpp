#include "kanagom/effector_meat.h"

#include "kanagom/effector_inputs.h"

namespace effectors {

using namespace kanagom::inputs;

namespace {

const kanagom::_operation_dscr kMeatOperations[] = {
    {"unused_id", "", "uint"},
    {"entity_count", "uint", "uint"},
    {"block_redraw", "bool", ""},
    {"add_entity_pict", "uint,uint,coord", ""},
    {"add_entity_line", "uint,uint,coord[]", ""},
    {"add_entity_area", "uint,uint,coord[]", ""},
    {"add_entity_text", "uint,uint,coord,wstring", ""},
    {"add_entities_pict", "uint,uint[],coord[]", ""},
    {"add_entities_text", "uint,uint[],coord[],wstring[]", ""},
    {"remove_entity", "uint,uint", ""},
    {"remove_entities", "uint,uint[]", ""},
    {"add_category", "uint,uint", ""},
    {"remove_category", "uint", ""},
    {"model_param", "uint,uint,string", "wstring"},
    {"set_model_param", "uint,uint,string,wstring", ""},
    {"set_highlight_entities", "uint,mpvids[]", ""},
    {"set_highlight_route", "uint,mpvids[],uint,uint,coord[],coord[]", ""},
    {"reset_highlight_entities", "uint,mpvids[]", ""},
    {"reset_highlight_route", "uint", ""},
    {"crop_highlight_route", "uint,uint", ""},
    {"show_highlight", "uint,bool,bool,bool", ""},
    {"show_highlight_partial", "uint,bool,bool,bool,mpvids[]", ""},
    {nullptr, nullptr, nullptr},
};

constexpr int kOperations = 22;
constexpr unsigned kAllModels = 0xFFFF;

} // namespace

EffectorMeat::EffectorMeat()
{
    parse_dscr(kMeatOperations, false);
}

std::string EffectorMeat::name() const
{
    return "EffectorMeat";
}

bool EffectorMeat::isOperationAvailable(int code, kanagom::_posCursor*&)
{
    return code >= 0 && code < kOperations;
}

bool EffectorMeat::operation(int code, kanagom::_posCursor*&, const std::vector<const kanagom::attribute*>& in,
                             const std::vector<kanagom::attribute*>& out)
{
    // Writes output 0 only when the handler succeeds.
    const auto answer = [&out](bool done, const auto& value) {
        if (done)
            *out[0] = value;
        return done;
    };
    // Input 0 is the category of every operation but "unused_id" and "block_redraw".
    const bool byCategory = code == 1 || (code > 2 && code < kOperations);
    const unsigned category = byCategory ? uintIn(in, 0) : 0;
    switch (code) {
    case 0: {
        unsigned id = 0;
        return answer(_unused_id(id), id);
    }
    case 1: {
        unsigned count = 0;
        return answer(_count_entity(category, count), count);
    }
    case 2:
        return _block_redraw(boolIn(in, 0, false));
    case 3:
        return _add_entity_pict(category, uintIn(in, 1), coordIn(in, 2));
    case 4:
        return _add_entity_line(category, uintIn(in, 1), coordsIn(in, 2));
    case 5:
        return _add_entity_area(category, uintIn(in, 1), coordsIn(in, 2));
    case 6:
        return _add_entity_text(category, uintIn(in, 1), coordIn(in, 2), wstringIn(in, 3));
    case 7:
        return _add_entities_pict(category, uintsIn(in, 1), coordsIn(in, 2));
    case 8:
        return _add_entities_text(category, uintsIn(in, 1), coordsIn(in, 2), wstringsIn(in, 3));
    case 9:
        return _remove_entity(category, uintIn(in, 1));
    case 10:
        return _remove_entities(category, uintsIn(in, 1));
    case 11:
        return _add_category(category, uintIn(in, 1));
    case 12:
        return _remove_category(category);
    case 13: {
        std::wstring value;
        if (!_model_param(category, uintIn(in, 1), stringIn(in, 2).c_str(), value))
            return false;
        out[0]->setValue(value, kanagom::atWstring);
        return true;
    }
    case 14: {
        const unsigned model = uintIn(in, 1);
        return _set_model_param(category, model > kAllModels ? kAllModels : model, stringIn(in, 2).c_str(),
                                wstringIn(in, 3).c_str());
    }
    case 15:
        return _set_highlight_entities(category, mpvsIn(in, 1));
    case 16:
        return _set_highlight_route(category, mpvsIn(in, 1), uintIn(in, 2), uintIn(in, 3), coordsIn(in, 4),
                                    coordsIn(in, 5));
    case 17:
        return _reset_highlight_entities(category, mpvsIn(in, 1));
    case 18:
        return _reset_highlight_route(category);
    case 19:
        return _crop_highlight_route(category, uintIn(in, 1));
    case 20:
        return _show_highlight(category, boolIn(in, 1, true), boolIn(in, 2, true), boolIn(in, 3, true));
    case 21:
        return _show_highlight_partial(category, boolIn(in, 1, true), boolIn(in, 2, true), boolIn(in, 3, true),
                                       mpvsIn(in, 4));
    default:
        return false;
    }
}

} // namespace effectors
