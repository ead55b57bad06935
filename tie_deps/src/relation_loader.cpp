#include "tie_deps/relation_loader.h"

#include "common/log_file.h"
#include "tie_base/base.h"
#include "tie_base/info_attribute.h"
#include "tie_base/node_predicate.h"
#include "tie_base/query.h"
#include "tie_base/tie_error.h"
#include "tie_deps/dbs_config.h"
#include "tie_deps/src/xml_walk.h"
#include "tie_driver/mem1/driver_mem1.h"

#include <map>
#include <set>

namespace tie_deps {

namespace {

constexpr char kUnit[] = "..\\..\\tie_deps\\src\\relation_loader";

// Whether following the parents from id comes back to id.
bool inParentCycle(const DbsConfig& config, const std::wstring& id)
{
    std::set<std::wstring> seen;
    std::wstring at = config.configTable(id).parentTable;
    while (!at.empty() && seen.insert(at).second) {
        if (at == id)
            return true;
        at = config.configTable(at).parentTable;
    }
    return false;
}

void insertRows(tie::base& db, const std::string& relation, const std::wstring& table,
                const std::vector<DbsConfigRow>& rows)
{
    const std::vector<tie::projItem> items{tie::projItem(tie::reference(relation, "UNID")),
                                           tie::projItem(tie::reference(relation, "NAME"))};
    tie::query insert(&db, tie::scheme(tie::_insert, items, tie::predItem()));
    if (!insert.exec())
        TIE_THROW(kUnit, tie::tieError("RelationLoader cannot insert into relation '%s'", relation.c_str()));
    // Rows are sorted by name; they go in by descending name.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        // The column is 8 bits wide, which joins rely on; a larger id shares its value with another.
        if (row->id > 255)
            g_log.warning(false, L"RelationLoader: row %u '%ls' of table '%ls' is stored as %u", row->id,
                          row->name.c_str(), table.c_str(), row->id & 0xFFu);
        insert.input({tie::atom(static_cast<int>(row->id & 0xFFu), tie::_uchar), tie::atom(row->name)});
    }
    insert.free(false, false);
}

} // namespace

RelationLoader::RelationLoader(const DbsConfig& config, tie::base& db)
    : m_db(db), m_driver(std::make_unique<tie_engine::driverMem1>())
{
    m_db.registerDriver(m_driver.get());
    // On failure no loader exists to free the driver, and the database must not keep it.
    try {
        load(config);
    } catch (...) {
        free();
        throw;
    }
}

void RelationLoader::load(const DbsConfig& config)
{
    // Where each table's rows go: its parent's relation, its own, or none (a parent's own rows).
    // Tables whose parents lead back to themselves are loaded as plain tables.
    std::map<std::wstring, std::wstring> targets;
    std::set<std::wstring> relations;
    for (const std::wstring& id : config.availableTables()) {
        const DbsConfigTable table = config.configTable(id);
        const bool cycle = !table.parentTable.empty() && inParentCycle(config, id);
        if (cycle)
            g_log.warning(false,
                          L"RelationLoader: table '%ls' lies on a cycle of parent tables; loaded as a plain table",
                          id.c_str());
        if (!table.parentTable.empty() && !cycle) {
            targets[id] = table.parentTable;
            relations.insert(table.parentTable);
        } else {
            relations.insert(id);
            if (!table.isParent || cycle)
                targets[id] = id;
        }
    }

    // Every relation exists before any row goes in, so the order of the identifiers does not matter.
    const std::vector<tie::attrInfo> columns{tie::attrInfo("UNID", tie::_uchar), tie::attrInfo("NAME", tie::_wstring)};
    for (const std::wstring& name : relations)
        m_db.createRelation("mem1", narrow(name), columns, nullptr);
    for (const auto& [id, target] : targets)
        insertRows(m_db, narrow(target), id, config.configTable(id).rows);
}

RelationLoader::~RelationLoader()
{
    free();
}

void RelationLoader::free()
{
    if (!m_driver)
        return;
    m_db.unRegisterDriver(m_driver.get());
    m_driver.reset();
}

} // namespace tie_deps
