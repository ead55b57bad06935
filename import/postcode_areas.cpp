/*
 * Turns a postcode into a point in two steps: a query on a table's area relation yields an
 * identifier that is converted to map objects, and the centre of those objects is then taken from
 * the atlas. Pcd2Mpv keeps its last query between calls, so the database it refers to must outlive
 * it.
 */
#include "import/postcode_areas.h"

#include "common/data_version.h"
#include "tie_base/compare_functions.h"
#include "tie_base/node_argument.h"
#include "tie_base/node_bool.h"
#include "tie_base/node_cmp.h"
#include "tie_base/query.h"
#include "tie_deps/convert.h"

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
    // The query is rebuilt when the table changes; otherwise a new postcode is bound to the "_par"
    // placeholder of the existing one.
    if (!m_query || table != m_table) {
        const std::string relation = table + "/pcd_area";
        tie::andNode tree;
        tree.addChild(new equalWstring(tie::argNode(relation, "NAME"), tie::argNode("_par")));
        const tie::scheme sch({tie::relItem(relation, std::string())},
                              {tie::projItem(tie::reference(relation, "UNID"))}, tie::predItem(tree, {"_par"}),
                              tie::_cross);
        // Both are cleared first: if building the new query throws, the next call builds again
        // instead of running the old query under a wrong name.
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
    // The UNID identifies a row within its table, so it is paired with the table's index before
    // conversion.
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

namespace digger {

PostcodeAreas::PostcodeAreas(tie::base& db, const AtlasComposer& atlas) : m_areas(db, atlas), m_positions(atlas, dmIcon) {}

PostcodeAreas::~PostcodeAreas() = default;

TmPoint<int> PostcodeAreas::centre(const std::wstring& postcode, const std::vector<std::string>& tables)
{
    // An unknown postcode passes an empty list on, and objectsCentre() decides what point that
    // gives.
    return m_positions.objectsCentre(m_areas.findInTables(postcode, tables));
}

} // namespace digger
