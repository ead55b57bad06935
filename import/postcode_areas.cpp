#include "import/postcode_areas.h"

#include "common/data_version.h"
#include "common/geometry/vector_c.h"
#include "magma/category_set.h"
#include "magma/data_provider.h"
#include "magma/find_processor.h"
#include "tie_base/compare_functions.h"
#include "tie_base/node_argument.h"
#include "tie_base/node_bool.h"
#include "tie_base/node_cmp.h"
#include "tie_base/query.h"
#include "tie_deps/convert.h"

#include <climits>

namespace tie_deps {

namespace {

using equalWstring = tie::cmpNode<tie_engine::fncmpEqualWstring, tie::_equalWstring>;

// The category of database rows that name postcode areas.
constexpr std::uint16_t kPostcodeAreaRows = 33;

} // namespace

Pcd2Mpv::Pcd2Mpv(tie::base& db, const AtlasComposer& atlas) : m_db(db), m_convert(std::make_unique<Convert>())
{
    m_convert->init(atlas);
}

Pcd2Mpv::~Pcd2Mpv() = default;

std::vector<MpvIds> Pcd2Mpv::find(const std::wstring& postcode, const std::string& table)
{
    std::vector<MpvIds> result;
    if (postcode.empty())
        return result;
    if (!m_query || table != m_table) {
        const std::string relation = table + "/pcd_area";
        tie::andNode tree;
        tree.addChild(new equalWstring(tie::argNode(relation, "NAME"), tie::argNode("_par")));
        const tie::scheme sch({tie::relItem(relation, std::string())},
                              {tie::projItem(tie::reference(relation, "UNID"))}, tie::predItem(tree, {"_par"}),
                              tie::_cross);
        m_query.reset();
        m_table.clear();
        m_query = std::make_unique<tie::query>(&m_db, sch);
        m_table = table;
    }
    m_query->free(true, true);
    m_query->parameters({tie::atom(postcode)});
    if (!m_query->exec() || !m_query->fetch())
        return result;
    const std::vector<tie::atom>& row = m_query->output();
    if (row.empty())
        return result;
    const std::vector<DbsIds> rows{
        DbsIds(kPostcodeAreaRows, velm::atlasID2Index(table.c_str()), static_cast<std::uint32_t>(row.front().getInt()))};
    m_convert->dbs2mpv(rows, result);
    return result;
}

std::vector<MpvIds> Pcd2Mpv::findInTables(const std::wstring& postcode, const std::vector<std::string>& tables)
{
    for (const std::string& table : tables) {
        std::vector<MpvIds> found = find(postcode, table);
        if (!found.empty())
            return found;
    }
    return {};
}

} // namespace tie_deps

namespace magma {

namespace {

constexpr std::uint16_t kUserOffset = 4096;

} // namespace

Mpv2LatLon::Mpv2LatLon(const AtlasComposer& atlas, DataMeaning meaning) : m_atlas(atlas), m_meaning(meaning) {}

Mpv2LatLon::~Mpv2LatLon()
{
    m_find.reset();
    m_provider.reset();
    m_categories.reset();
}

TmPoint<int> Mpv2LatLon::objectsCentre(const std::vector<MpvIds>& ids)
{
    if (ids.empty())
        return {};
    const std::uint16_t category = ids.front().m_category;
    if (category >= 0xFFFF - kUserOffset)
        return {};
    if (!m_categories) {
        m_categories = std::make_unique<CategorySet>();
        m_provider = std::make_unique<DataProvider>(*m_categories);
        m_find = std::make_unique<FindProcessor>(*m_provider);
        m_provider->configure(m_atlas, true);
    }
    if (category != m_current) {
        if (m_current != 0) {
            m_provider->destroyCategory(m_current + kUserOffset);
            m_categories->destroyCategory(m_current + kUserOffset);
            m_categories->destroyCategory(m_current);
        }
        m_categories->createCategory(category, m_meaning, 1);
        m_categories->createCategory(category + kUserOffset, m_meaning, 1);
        m_provider->createCategory(category + kUserOffset, m_meaning, 1);
        m_current = category;
    }
    EntityHolder* holder = m_provider->categoryHolder(category + kUserOffset);
    if (!holder)
        return {};
    holder->clear(false);
    m_find->loadEntities(ids, *holder);
    if (holder->size() == 0)
        return {};
    // Objects without points give no representative point; none at all gives no centre.
    std::vector<TmPoint<int>> points;
    for (int i = 0; i < holder->size(); ++i) {
        const TmPoint<int> point = (*holder)[i].goodPoint();
        if (point.x != INT_MAX || point.y != INT_MAX)
            points.push_back(point);
    }
    if (points.empty())
        return {};
    return geometry::VectorC(points.data(), static_cast<unsigned>(points.size())).centerOfMass();
}

} // namespace magma

namespace digger {

PostcodeAreas::PostcodeAreas(tie::base& db, const AtlasComposer& atlas) : m_areas(db, atlas), m_positions(atlas, dmIcon) {}

PostcodeAreas::~PostcodeAreas() = default;

TmPoint<int> PostcodeAreas::centre(const std::wstring& postcode, const std::vector<std::string>& tables)
{
    return m_positions.objectsCentre(m_areas.findInTables(postcode, tables));
}

} // namespace digger
