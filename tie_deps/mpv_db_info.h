#pragma once

// Any map entity presented through the database: entities with rows give their row's texts;
// entities without give their category's name and the names of the areas that contain them.

#include "common/rovenna_export.h"
#include "kanagom/map_values.h"
#include "tie_deps/convert.h"
#include "tie_deps/lookup.h"

#include <cstdint>
#include <string>
#include <vector>

class AtlasComposer;

namespace tie_deps {

class ROVENNA_EXPORT AMpvDbInfo {
public:
    virtual std::vector<std::wstring> names() = 0;
    virtual std::vector<std::wstring> columns() = 0;
    virtual std::vector<std::wstring> find(const MpvIdsEx& ids) = 0;
    virtual ~AMpvDbInfo();
};

class ROVENNA_EXPORT AFindMpvIdsCallback {
public:
    virtual ~AFindMpvIdsCallback();
    // The entity of that category whose area contains the entity; sheet 0xFFFF when none does.
    virtual MpvIdsEx find(const MpvIds& ids, std::uint16_t category) = 0;
};

class ROVENNA_EXPORT MpvDbInfo : public AMpvDbInfo {
public:
    // lowerLevels adds the areas of categories 31 and 32 where the road table names them. The
    // database, configuration, atlas and callback outlive the object.
    MpvDbInfo(tie::base* db, DbsConfig& config, const AtlasComposer& atlas, bool lowerLevels,
              AFindMpvIdsCallback& callback);
    ~MpvDbInfo() override;
    MpvDbInfo(const MpvDbInfo&) = delete;
    MpvDbInfo& operator=(const MpvDbInfo&) = delete;

    // Column user names and column names of the road category.
    std::vector<std::wstring> names() override;
    std::vector<std::wstring> columns() override;
    std::vector<std::wstring> find(const MpvIdsEx& ids) override;

private:
    Lookup m_lookup;
    Convert m_convert;
    AFindMpvIdsCallback& m_callback;
    // One category per text after the user name for entities without rows; 0 leaves it empty.
    std::vector<std::uint16_t> m_areas;
    std::uint32_t m_category = kRoadCategory;
};

} // namespace tie_deps
