#pragma once

// The database information of any map entity for the information bubble and the object browser:
// the map database layer's entity information, with the areas around an entity found by the
// map's finder.

#include "common/rovenna_export.h"
#include "tie_deps/mpv_db_info.h"

#include <memory>

namespace magma {
class FindProcessor;
}

namespace crust {

class ROVENNA_EXPORT DbInfoParams : public tie_deps::AMpvDbInfo {
public:
    // Finds the area of a category that contains an entity.
    class ROVENNA_EXPORT MpvIdsCbk : public tie_deps::AFindMpvIdsCallback {
    public:
        explicit MpvIdsCbk(magma::FindProcessor& finder) : m_finder(finder) {}
        ~MpvIdsCbk() override;
        MpvIdsEx find(const MpvIds& ids, std::uint16_t category) override;

    private:
        magma::FindProcessor& m_finder;
    };

    // The base, configuration, atlas and finder outlive the object.
    DbInfoParams(tie::base* base, tie_deps::DbsConfig& config, const AtlasComposer& atlas, magma::FindProcessor& finder,
                 bool lowerLevels);
    DbInfoParams(const DbInfoParams&) = delete;
    DbInfoParams& operator=(const DbInfoParams&) = delete;

    std::vector<std::wstring> names() override { return m_pInfo->names(); }
    std::vector<std::wstring> columns() override { return m_pInfo->columns(); }
    std::vector<std::wstring> find(const MpvIdsEx& ids) override { return m_pInfo->find(ids); }
    ~DbInfoParams() override;

private:
    // Declared first so that the information object, which holds the callback, goes first.
    std::unique_ptr<MpvIdsCbk> m_pCallback;
    std::unique_ptr<tie_deps::MpvDbInfo> m_pInfo;
};

} // namespace crust
