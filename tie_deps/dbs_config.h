#pragma once

// The application's description of the map database, read from the database configuration
// document: the database categories of the search purposes with their two search queries, the
// lookup categories of every other purpose with their lookup query, the templates they are made
// from, the code tables that name type numbers, and the categories of imported data sets.

#include "atlas/atlas_categoriser.h"
#include "common/rovenna_export.h"
#include "tie_base/query.h"
#include "tie_base/scheme.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace beacon {
class Doc;
class ROperator;
} // namespace beacon

namespace tie_deps {

class ROVENNA_EXPORT TranslateCbk {
public:
    virtual ~TranslateCbk() = default;
    virtual std::wstring translate(const std::wstring& text) = 0;
};

struct TDBInputColumn {
    std::wstring name;
    std::wstring userName;
};

struct TDBOutputColumn {
    std::wstring name;
    std::wstring userName;
    bool visible = true;
    bool binding = false;
    std::string tableName; // the referred table of a foreign key; empty for a table column
};

struct TDBCategory {
    std::int32_t id = -1;
    std::vector<std::uint32_t> models;
    std::string name;
    std::wstring userName;
    std::wstring group;
    std::string profileName;
    std::wstring resultsGroup;
    std::vector<TDBInputColumn> inputColumns;
    std::vector<TDBOutputColumn> outputColumns;
    std::vector<std::wstring> constValues;
    bool enabled = true;
    tie::scheme beginScheme;
    tie::scheme middleScheme;
    std::wstring purpose;
};

struct LookupSlot {
    tie::scheme scheme;
    std::wstring userName;
    std::wstring name;
    std::vector<std::wstring> columnUserNames;
    std::vector<std::wstring> columnNames;
    std::wstring purpose;
    std::uint32_t id = 0;
    std::uint16_t subtypeIndex = 0xFFFF;
};

// What a lookup keeps per lookup category; slot points into the configuration, which keeps it
// in place for its whole life.
struct LookupSlotExt {
    tie::query query;
    std::int32_t sheetIndex = -1;
    const LookupSlot* slot = nullptr;
    // The query reads only packed tables, which take no lock: it keeps its cursors from one row to
    // the next.
    bool keepsCursors = false;
};

struct DbsConfigRow {
    std::uint16_t id = 0;
    std::wstring name;
};

struct DbsConfigTable {
    std::vector<DbsConfigRow> rows; // sorted by name
    std::wstring parentTable;
    bool isParent = false;
};

class ROVENNA_EXPORT DbsConfig {
public:
    using ImportInfo = AtlasCategoriser::AtlasImportInfo;

    DbsConfig();
    virtual ~DbsConfig();
    DbsConfig(const DbsConfig&) = delete;
    DbsConfig& operator=(const DbsConfig&) = delete;

    // Reads the document once, on an empty configuration.
    void init(const std::wstring& path, TranslateCbk& translate, const std::vector<std::wstring>& dbPurposes,
              const std::vector<ImportInfo>* imports);
    // Adds the categories of the data sets not added before.
    void appendInfoConfig(const std::vector<ImportInfo>& imports);

    void parseDbCategories(std::map<std::wstring, TDBCategory>& out) const;
    void parseDbCategories(std::map<std::string, TDBCategory>& out, const std::wstring& purpose) const;
    void parseDbCategories(std::map<unsigned, LookupSlotExt>& out, const std::wstring& purpose) const;

    // The table that the type column of table refers to; an empty type column becomes "POITYPE"
    // for "poi" and "TYPE" otherwise, for the caller too.
    std::string detailTableConnected(const std::string& table, std::wstring& typeColumn,
                                     const std::wstring& purpose) const;
    std::vector<std::wstring> availableTables() const;
    DbsConfigTable configTable(const std::wstring& id) const;

    void incRef() { ++m_refCount; }
    void decRef() { --m_refCount; }

    // Read-only views for the search and the lookups. The categories never move once read:
    // lookups keep pointers to them while imports add more.
    const std::deque<TDBCategory>& dbCategories() const { return m_dbCategories; }
    const std::deque<LookupSlot>& lookupCategories() const { return m_lookupCategories; }

protected:
    void addDBCategory(const beacon::ROperator& element, const std::wstring& purpose, TranslateCbk& translate,
                       TDBCategory& category);
    TDBCategory addDBTemplated(const beacon::ROperator& element, const TDBCategory& templ, TranslateCbk& translate);
    void addLookupCategory(const beacon::ROperator& element, const std::wstring& purpose, LookupSlot& category);
    LookupSlot addLookupTemplated(const beacon::ROperator& element, const LookupSlot& templ);
    void initTables(beacon::Doc& doc, TranslateCbk& translate);
    bool isDBPurpose(const std::wstring& purpose) const;

private:
    std::deque<TDBCategory> m_dbCategories;
    std::deque<LookupSlot> m_lookupCategories;
    std::int32_t m_refCount = 0;
    std::map<std::wstring, std::vector<TDBCategory>> m_dbTemplates;
    std::map<std::wstring, std::vector<LookupSlot>> m_lookupTemplates;
    std::vector<std::wstring> m_dbPurposes;
    std::vector<ImportInfo> m_appendedImports;
    std::map<std::wstring, DbsConfigTable> m_tables;
};

} // namespace tie_deps
