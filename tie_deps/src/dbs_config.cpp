/*
 * Reads an XML description of searchable tables into two lists, database categories and lookup
 * slots, plus a map of small sorted value tables. init drives the work: it stores the database
 * purposes, reads the templates, then the tables, which either describe themselves or copy a
 * template, and at the end appends the imports. The purpose text decides which of the two lists an
 * entry joins. A copy is adapted by swapping the template's relation name for its own inside the
 * stored schemes. The const methods serve what init has stored, so init has to run before them.
 */
#include "tie_deps/dbs_config.h"

#include "beacon/doc.h"
#include "beacon/r_operator.h"
#include "common/data_version.h"
#include "common/exception.h"
#include "common/platform/c_locale.h"
#include "tie_deps/from_xml.h"
#include "tie_deps/src/xml_walk.h"

#include <algorithm>
#include <cwchar>
#include <memory>
#include <new>
#include <set>

namespace tie_deps {

namespace {

// Template name that appendInfoConfig looks up in both template maps; a configuration without such
// a template gets no entries for its imports.
constexpr const wchar_t* kImportTemplate = L"import";

// The numbers of a comma-separated list; empty pieces are skipped.
void appendNumbers(const std::wstring& text, std::vector<std::uint32_t>& numbers)
{
    std::size_t start = 0;
    // For "3,,7" the pieces are "3", "" and "7", which gives 3 and 7; then end is 4, start becomes
    // 5 and the loop stops. A trailing comma leaves start equal to size(), which yields one more
    // empty piece.
    while (start <= text.size()) {
        // find returns npos when no comma is left. Capping it at size() also keeps end + 1 from
        // wrapping round to 0, which would start the loop again.
        const std::size_t end = std::min(text.find(L',', start), text.size());
        const std::wstring piece = text.substr(start, end - start);
        // Text that does not start with a number still adds an entry, since wcstoul returns 0 for
        // it.
        if (!piece.empty())
            numbers.push_back(static_cast<std::uint32_t>(std::wcstoul(piece.c_str(), nullptr, 10)));
        start = end + 1;
    }
}

// A templated or imported copy names its own id in the last constant; a template without an "id"
// has none to replace, so the copy gets one.
void setLastConstValue(std::vector<std::wstring>& values, const std::wstring& value)
{
    if (values.empty())
        values.push_back(value);
    else
        values.back() = value;
}

int readInt(const beacon::ROperator& element, const wchar_t* path, int def)
{
    return element.read(path, def, std::nothrow);
}

// Turns the sheet index of an import into the identifier that serves as its relation name. A null
// result becomes an empty string, so no null pointer reaches widen.
std::wstring importIdentifier(const DbsConfig::ImportInfo& info)
{
    const char* id = velm::atlasIndex2ID(info.sheetIndex);
    return id != nullptr ? widen(id) : std::wstring();
}

} // namespace

DbsConfig::DbsConfig() = default;
DbsConfig::~DbsConfig() = default;

// The order of the steps matters: templates have to be in their maps before the tables are read,
// and appendInfoConfig needs them too. An exception leaves what was read so far in the members.
void DbsConfig::init(const std::wstring& path, TranslateCbk& translate, const std::vector<std::wstring>& dbPurposes,
                     const std::vector<ImportInfo>* imports)
{
    // isDBPurpose searches this list during both walks below, so it has to be set first.
    m_dbPurposes = dbPurposes;
    const std::unique_ptr<beacon::Doc> doc(beacon::Doc::createDoc(beacon::XmlDocument));
    doc->init(path.c_str());

    forEachNode(*doc, L"/dbsearch/db_template", [&](const beacon::ROperator& element) {
        const std::wstring name = element.read(L"name");
        const std::wstring named = element.read(L"template", std::nothrow);
        // Templates cannot build on other templates, so a reference to one is rejected here.
        if (!named.empty())
            VELM_THROW(velm::exception("DbsConfig::init - no template '%ls' spec here, please", named.c_str()));
        // Without a purpose the loop below would store nothing, and a table naming this template
        // would later fail as if the template did not exist.
        if (!element.pathExist(L"purpose"))
            VELM_THROW(velm::exception("DbsConfig::init - no purpose specified in template"));
        // A template with several purposes is stored as several entries under one name, and a
        // table that uses it gets one category or slot for each of them.
        forEachChild(element, L"purpose", [&](const beacon::ROperator& purposeNode) {
            const std::wstring purpose = purposeNode.read();
            if (isDBPurpose(purpose)) {
                TDBCategory category;
                addDBCategory(element, purpose, translate, category);
                m_dbTemplates[name].push_back(std::move(category));
            } else {
                LookupSlot slot;
                addLookupCategory(element, purpose, slot);
                m_lookupTemplates[name].push_back(std::move(slot));
            }
        });
    });

    forEachNode(*doc, L"/dbsearch/db_table", [&](const beacon::ROperator& element) {
        const std::wstring named = element.read(L"template", std::nothrow);
        if (!named.empty()) {
            // A template with mixed purposes has entries in both maps, so both are searched, and
            // the error is raised only when neither knows the name.
            const auto dbTemplate = m_dbTemplates.find(named);
            const auto lookupTemplate = m_lookupTemplates.find(named);
            if (dbTemplate != m_dbTemplates.end()) {
                for (const TDBCategory& category : dbTemplate->second)
                    m_dbCategories.push_back(addDBTemplated(element, category, translate));
            }
            if (lookupTemplate != m_lookupTemplates.end()) {
                for (const LookupSlot& slot : lookupTemplate->second)
                    m_lookupCategories.push_back(addLookupTemplated(element, slot));
            }
            if (dbTemplate == m_dbTemplates.end() && lookupTemplate == m_lookupTemplates.end())
                VELM_THROW(velm::exception("DbsConfig::init (1) - no template '%ls' found", named.c_str()));
            // Purposes and columns written in a templated element are not read; they come from the
            // template.
            return;
        }
        forEachChild(element, L"purpose", [&](const beacon::ROperator& purposeNode) {
            const std::wstring purpose = purposeNode.read();
            if (isDBPurpose(purpose)) {
                TDBCategory category;
                addDBCategory(element, purpose, translate, category);
                m_dbCategories.push_back(std::move(category));
            } else {
                LookupSlot slot;
                addLookupCategory(element, purpose, slot);
                m_lookupCategories.push_back(std::move(slot));
            }
        });
    });

    initTables(*doc, translate);

    // With the record cleared, appendInfoConfig treats the imports of this call as new.
    m_appendedImports.clear();
    if (imports != nullptr && !imports->empty())
        appendInfoConfig(*imports);
}

// Fills category for one purpose, so an element with three purposes is parsed three times, picking
// the matching columns each time. The caller passes an empty category, because models, constants
// and columns are appended.
void DbsConfig::addDBCategory(const beacon::ROperator& element, const std::wstring& purpose, TranslateCbk& translate,
                              TDBCategory& category)
{
    category.name = narrow(element.read(L"name"));
    appendNumbers(element.read(L"models_id", std::nothrow), category.models);
    category.id = readInt(element, L"id", -1);
    category.userName = translate.translate(element.read(L"user_name", std::nothrow));
    category.purpose = purpose;
    // Both schemes are kept. They share relations, joins and outputs and differ in how text inputs
    // are compared.
    fromXml::parseSchemeByOperator(narrow(purpose), element, category.beginScheme, category.middleScheme,
                                   tie::_masterdetail);
    // An absent element means enabled; any value other than 1, such as 2, means disabled.
    category.enabled = readInt(element, L"category_enabled", 1) == 1;
    category.group = translate.translate(element.read(L"group", std::nothrow));
    category.resultsGroup = translate.translate(element.read(L"resultsgroup", std::nothrow));
    // Without an "id" element no constant is added, although category.id is then -1; an empty one
    // adds the text "-1".
    if (element.pathExist(L"id")) {
        const std::wstring id = element.read(L"id", std::nothrow);
        category.constValues.push_back(id.empty() ? L"-1" : id);
    }

    forEachChild(element, L"*", [&](const beacon::ROperator& child) {
        const std::wstring kind = child.nodeName();
        const bool foreignKey = kind == L"foreign_key";
        if (!foreignKey && kind != L"table_column")
            return;
        // Input and output are tested separately, so a column can serve the search, the results or
        // both.
        if (hasText(child, L"input", purpose))
            category.inputColumns.push_back(
                {child.read(L"name", std::nothrow), translate.translate(child.read(L"user_name", std::nothrow))});
        if (!hasText(child, L"output", purpose))
            return;
        TDBOutputColumn column;
        column.name = child.read(L"name", std::nothrow);
        column.userName = translate.translate(child.read(L"user_name", std::nothrow));
        column.visible = readInt(child, L"visible", 1) == 1;
        column.binding = readInt(child, L"binding", 0) > 0;
        if (foreignKey) {
            // A foreign key that is neither shown nor identifying has nothing to offer.
            if (!column.visible && !column.binding)
                return;
            // detailTableConnected returns this name; for a plain table_column it stays empty.
            column.tableName = narrow(child.read(L"table_name", std::nothrow));
        }
        category.outputColumns.push_back(std::move(column));
    });
}

// Copies templ and overwrites what identifies the table. Purpose, columns, group names and the
// enabled flag stay those of the template.
TDBCategory DbsConfig::addDBTemplated(const beacon::ROperator& element, const TDBCategory& templ,
                                      TranslateCbk& translate)
{
    TDBCategory category(templ);
    category.name = narrow(element.read(L"name"));
    // The copy already holds the template's models, so the lists add up: "1,2" in the template and
    // "3" in the table give 1, 2, 3.
    appendNumbers(element.read(L"models_id", std::nothrow), category.models);
    category.id = readInt(element, L"id", -1);
    category.userName = translate.translate(element.read(L"user_name", std::nothrow));
    // The old relation name has to come from templ, because category.name is already the new one.
    category.beginScheme = fromXml::adaptSchemeTemplate(templ.beginScheme, templ.name, category.name);
    category.middleScheme = fromXml::adaptSchemeTemplate(templ.middleScheme, templ.name, category.name);
    setLastConstValue(category.constValues, std::to_wstring(category.id));
    return category;
}

// Lookup counterpart of addDBCategory. User names are stored untranslated here, and a missing id
// gives 0 instead of -1.
void DbsConfig::addLookupCategory(const beacon::ROperator& element, const std::wstring& purpose, LookupSlot& category)
{
    category.name = element.read(L"name");
    category.id = element.read(L"id", 0u, std::nothrow);
    category.userName = element.read(L"user_name", std::nothrow);
    category.purpose = purpose;
    // This value stays when no visible output column has subtype 1.
    category.subtypeIndex = 0xFFFF;
    // The parser fills two schemes; a lookup slot keeps the first and drops the second.
    tie::scheme unused;
    fromXml::parseSchemeByOperator(narrow(purpose), element, category.scheme, unused, tie::_masterdetail);

    // Starts at 1 and moves on after a wchar column, so subtypeIndex is one more than the number
    // of visible wchar outputs before the subtype column. For wchar, a number with subtype 1,
    // wchar, the index is 2. Hidden columns return earlier and do not count.
    std::uint16_t position = 1;
    forEachChild(element, L"*", [&](const beacon::ROperator& child) {
        const std::wstring kind = child.nodeName();
        const bool foreignKey = kind == L"foreign_key";
        if ((!foreignKey && kind != L"table_column") || !hasText(child, L"output", purpose))
            return;
        if (readInt(child, L"visible", 1) == 0)
            return;
        category.columnUserNames.push_back(child.read(L"user_name", std::nothrow));
        // Runs in parallel with columnUserNames; a foreign key is listed by the table it leads to.
        category.columnNames.push_back(child.read(foreignKey ? L"table_name" : L"name", std::nothrow));
        if (readInt(child, L"subtype", 0) == 1)
            category.subtypeIndex = position;
        if (child.read(L"column_type", std::nothrow) == L"wchar")
            ++position;
    });
}

// Column lists, purpose and subtypeIndex are taken over from the template unchanged.
LookupSlot DbsConfig::addLookupTemplated(const beacon::ROperator& element, const LookupSlot& templ)
{
    LookupSlot slot(templ);
    slot.name = element.read(L"name");
    slot.id = element.read(L"id", 0u, std::nothrow);
    slot.userName = element.read(L"user_name", std::nothrow);
    // Relation names inside a scheme are narrow strings, hence the conversion of both names.
    slot.scheme = fromXml::adaptSchemeTemplate(templ.scheme, narrow(templ.name), narrow(slot.name));
    return slot;
}

void DbsConfig::initTables(beacon::Doc& doc, TranslateCbk& translate)
{
    m_tables.clear();
    std::set<std::wstring> parents;
    forEachNode(doc, L"/table_data/table_content", [&](const beacon::ROperator& element) {
        const std::wstring id = element.read(L"id");
        DbsConfigTable& table = m_tables[id];
        // A repeated id replaces the earlier table instead of adding rows to it.
        table = DbsConfigTable();
        table.parentTable = element.read(L"parent_table", std::nothrow);
        if (!table.parentTable.empty())
            parents.insert(table.parentTable);
        forEachChild(element, L"row", [&](const beacon::ROperator& row) {
            const std::uint16_t rowId = row.read(L"id", static_cast<unsigned short>(0));
            table.rows.push_back({rowId, translate.translate(row.read(L"name"))});
        });
        // Rows are ordered by their translated names, so sorting has to wait until the translation
        // is done.
        std::sort(table.rows.begin(), table.rows.end(), [](const DbsConfigRow& a, const DbsConfigRow& b) {
            return velm::platform::collateText(a.name, b.name) < 0;
        });
    });
    // Parents are marked after the walk, because a parent may stand later in the document and its
    // fresh table would lose the flag. The [] operator also creates an empty table for a parent
    // that has no table_content.
    for (const std::wstring& parent : parents)
        m_tables[parent].isParent = true;
}

void DbsConfig::appendInfoConfig(const std::vector<ImportInfo>& imports)
{
    const auto dbTemplate = m_dbTemplates.find(kImportTemplate);
    const auto lookupTemplate = m_lookupTemplates.find(kImportTemplate);
    for (const ImportInfo& info : imports) {
        // Compares by infoIndex with the imports already recorded, so a duplicate within the same
        // list is skipped too and the first one wins.
        const bool known = std::any_of(m_appendedImports.begin(), m_appendedImports.end(),
                                       [&](const ImportInfo& done) { return done.infoIndex == info.infoIndex; });
        if (known)
            continue;
        m_appendedImports.push_back(info);
        const std::wstring atlasId = importIdentifier(info);
        const std::string relation = narrow(atlasId);
        if (lookupTemplate != m_lookupTemplates.end()) {
            for (const LookupSlot& templ : lookupTemplate->second) {
                LookupSlot slot(templ);
                // Unlike a templated table, an import takes its values from ImportInfo: the
                // identifier becomes the relation name, infoIndex the id and m_name the user name.
                slot.name = atlasId;
                slot.id = info.infoIndex;
                slot.userName = info.config.m_name;
                slot.scheme = fromXml::adaptSchemeTemplate(templ.scheme, narrow(templ.name), relation);
                m_lookupCategories.push_back(std::move(slot));
            }
        }
        if (dbTemplate != m_dbTemplates.end()) {
            for (const TDBCategory& templ : dbTemplate->second) {
                TDBCategory category(templ);
                category.name = relation;
                category.id = info.infoIndex;
                category.userName = info.config.m_name;
                category.beginScheme = fromXml::adaptSchemeTemplate(templ.beginScheme, templ.name, relation);
                category.middleScheme = fromXml::adaptSchemeTemplate(templ.middleScheme, templ.name, relation);
                // Keeps the constant in step with category.id: infoIndex 12 gives "12".
                setLastConstValue(category.constValues, std::to_wstring(info.infoIndex));
                m_dbCategories.push_back(std::move(category));
            }
        }
    }
}

// Keyed by name without regard to purpose, so when a name occurs with several purposes, the
// category stored last wins.
void DbsConfig::parseDbCategories(std::map<std::wstring, TDBCategory>& out) const
{
    for (const TDBCategory& category : m_dbCategories)
        out[widen(category.name)] = category;
}

void DbsConfig::parseDbCategories(std::map<std::string, TDBCategory>& out, const std::wstring& purpose) const
{
    for (const TDBCategory& category : m_dbCategories) {
        if (category.purpose == purpose)
            out[category.name] = category;
    }
}

// Keyed by slot id. out may already hold entries, so query is freed and the other fields are set
// anew before reuse.
void DbsConfig::parseDbCategories(std::map<unsigned, LookupSlotExt>& out, const std::wstring& purpose) const
{
    for (const LookupSlot& slot : m_lookupCategories) {
        if (slot.purpose != purpose)
            continue;
        LookupSlotExt& ext = out[slot.id];
        ext.query.free(false, false);
        ext.sheetIndex = -1;
        // Points at the element inside this object, not at a copy, so out must not be used after
        // the object is gone.
        ext.slot = &slot;
    }
}

// typeColumn is both input and output: an empty one is replaced by a default, and the caller sees
// the choice. The first column of that name in a category with matching name and purpose decides.
// A plain column gives an empty string, the same as no match.
std::string DbsConfig::detailTableConnected(const std::string& table, std::wstring& typeColumn,
                                            const std::wstring& purpose) const
{
    if (typeColumn.empty())
        typeColumn = table == "poi" ? L"POITYPE" : L"TYPE";
    for (const TDBCategory& category : m_dbCategories) {
        if (category.purpose != purpose || category.name != table)
            continue;
        for (const TDBOutputColumn& column : category.outputColumns) {
            if (column.name == typeColumn)
                return column.tableName;
        }
    }
    return std::string();
}

// Includes the empty tables that initTables creates for parents without content.
std::vector<std::wstring> DbsConfig::availableTables() const
{
    std::vector<std::wstring> ids;
    for (const auto& entry : m_tables)
        ids.push_back(entry.first);
    return ids;
}

// An unknown id gives a default table rather than an error, and using find keeps the lookup from
// adding an entry.
DbsConfigTable DbsConfig::configTable(const std::wstring& id) const
{
    const auto found = m_tables.find(id);
    return found != m_tables.end() ? found->second : DbsConfigTable();
}

bool DbsConfig::isDBPurpose(const std::wstring& purpose) const
{
    return std::find(m_dbPurposes.begin(), m_dbPurposes.end(), purpose) != m_dbPurposes.end();
}

} // namespace tie_deps
