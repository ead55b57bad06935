#include "crust/db_info_params.h"

#include "magma/find_processor.h"

namespace crust {

DbInfoParams::MpvIdsCbk::~MpvIdsCbk() = default;

MpvIdsEx DbInfoParams::MpvIdsCbk::find(const MpvIds& ids, std::uint16_t category)
{
    return m_finder.containingArea(ids, category);
}

DbInfoParams::DbInfoParams(tie::base* base, tie_deps::DbsConfig& config, const AtlasComposer& atlas,
                           magma::FindProcessor& finder, bool lowerLevels)
    : m_pCallback(std::make_unique<MpvIdsCbk>(finder)),
      m_pInfo(std::make_unique<tie_deps::MpvDbInfo>(base, config, atlas, lowerLevels, *m_pCallback))
{
}

DbInfoParams::~DbInfoParams() = default;

} // namespace crust
