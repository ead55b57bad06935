#include "kanagom/effector_find.h"

#include "kanagom/effector_inputs.h"

namespace effectors {

using namespace kanagom::inputs;

namespace {

const kanagom::_operation_dscr kFindOperations[] = {
    {"data_meaning", "uint", "uint"},
    {"entity_extend", "mpvids", "mpvidsex"},
    {"entity_points", "mpvids", "coord[]"},
    {"find_nearest", "uint,uint,coord,uint,uint", "uint[]"},
    {nullptr, nullptr, nullptr},
};

// Every model of a category.
constexpr std::uint16_t kAllModels = 0xFFFF;

} // namespace

EffectorFind::EffectorFind()
{
    parse_dscr(kFindOperations, false);
}

std::string EffectorFind::name() const
{
    return "EffectorFind";
}

bool EffectorFind::isOperationAvailable(int code, kanagom::_posCursor*&)
{
    return code >= 0 && code < 4;
}

bool EffectorFind::operation(int code, kanagom::_posCursor*&, const std::vector<const kanagom::attribute*>& in,
                             const std::vector<kanagom::attribute*>& out)
{
    switch (code) {
    case 0: {
        unsigned meaning = 0;
        const bool found = _data_meaning(uintIn(in, 0), meaning);
        if (found)
            *out[0] = meaning;
        return found;
    }
    case 1: {
        MpvIdsEx extended;
        const bool found = _entity_extend(mpvIn(in, 0), extended);
        if (found)
            *out[0] = extended;
        return found;
    }
    case 2:
        *out[0] = std::vector<TmPoint<int>>();
        return _entity_points(mpvIn(in, 0), out[0]->coordArray());
    case 3: {
        const kanagom::attribute* model = at(in, 1);
        const std::uint16_t models =
            model && !model->isNull() ? static_cast<std::uint16_t>(model->value(0u)) : kAllModels;
        *out[0] = std::vector<unsigned>();
        return _find_nearest(uintIn(in, 0), models, coordIn(in, 2), uintIn(in, 3), uintIn(in, 4), out[0]->uintArray());
    }
    default:
        return false;
    }
}

} // namespace effectors
