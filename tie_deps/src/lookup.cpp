/*
 * Answers what the database holds on a row, given as category, sheet and row number, as a list of
 * texts. init fills the category slots from the configuration; a lookup then binds the slot's
 * query to the sheet asked for, runs it with the row number and keeps the last answer in a one-row
 * cache. The info overloads with named texts split that list into name, type, number and
 * description. The queries work on the database passed to init, so it has to stay alive until free
 * or the destructor has released them.
 */
#include "tie_deps/lookup.h"

#include "common/data_version.h"
#include "tie_base/base.h"
#include "tie_base/driver.h"
#include "tie_base/relation.h"
#include "tie_deps/from_xml.h"

#include <algorithm>
#include <cwctype>

namespace tie_deps {

namespace {

// Cuts each character to one char without a code page, so the result is exact for ASCII text.
std::string narrow(const std::wstring& text)
{
    std::string result;
    for (const wchar_t c : text)
        result += static_cast<char>(c);
    return result;
}

std::string sheetIdOf(std::uint16_t sheet)
{
    const char* id = velm::atlasIndex2ID(sheet);
    return id ? id : "";
}

// release passes the sheet's prefix with the slot's own scheme, optimisationCore an empty one with
// the adapted scheme; both have to reach the same relations. Names the database lacks are skipped.
void markRelations(tie::base& db, const tie::scheme& sch, const std::string& prefix, bool heavy)
{
    for (const tie::relItem& rel : sch.relations())
        if (tie_engine::relation* found = db.rel(prefix + rel.relation()))
            found->frequentUse(heavy);
}

// Whether every relation of the scheme is a packed table ("ttr"), whose cursors hold no lock
// between walks.
bool onlyPackedTables(const tie::base& db, const tie::scheme& sch)
{
    return std::all_of(sch.relations().begin(), sch.relations().end(), [&db](const tie::relItem& rel) {
        const tie_engine::relation* found = db.rel(rel.relation());
        return found != nullptr && found->drv()->name() == "ttr";
    });
}

} // namespace

Lookup::Lookup() = default;

Lookup::~Lookup()
{
    free();
}

Lookup::Lookup(const Lookup& other)
{
    *this = other;
}

Lookup& Lookup::operator=(const Lookup& other)
{
    // Without this test free() would empty the map that is about to be copied.
    if (this == &other)
        return *this;
    free();
    m_db = other.m_db;
    // Of an entry, the slot alone is copied: the query, its sheet and its cursors stay with other.
    for (const auto& [category, entry] : other.m_map)
        m_map[category].slot = entry.slot;
    m_cacheKey = other.m_cacheKey;
    m_cache = other.m_cache;
    m_cacheType = other.m_cacheType;
    m_config = other.m_config;
    if (m_config != nullptr)
        m_config->incRef();
    return *this;
}

void Lookup::init(tie::base* db, DbsConfig& config, const std::wstring& purpose)
{
    free();
    m_db = db;
    config.parseDbCategories(m_map, purpose);
    m_config = &config;
    m_config->incRef();
}

// Undoes optimisationCore: frees the query and takes the frequent-use mark off the sheet's
// relations. It needs m_db for that, so free() calls it before clearing m_db.
void Lookup::release(LookupSlotExt& entry)
{
    entry.query.free(false, false);
    entry.keepsCursors = false;
    if (entry.sheetIndex >= 0 && m_db != nullptr && entry.slot != nullptr)
        markRelations(*m_db, entry.slot->scheme, sheetIdOf(static_cast<std::uint16_t>(entry.sheetIndex)) + "/", false);
    entry.sheetIndex = -1;
}

void Lookup::free()
{
    for (auto& [category, entry] : m_map)
        release(entry);
    m_db = nullptr;
    if (m_config != nullptr)
        m_config->decRef();
    m_config = nullptr;
    m_map.clear();
    m_cacheKey = DbsIds(0, 0xFFFF, 0);
    m_cache.clear();
    m_cacheType = 0xFFFF;
}

std::wstring Lookup::id(std::uint32_t category) const
{
    const auto found = m_map.find(category);
    return found == m_map.end() ? std::wstring() : found->second.slot->userName;
}

std::vector<std::wstring> Lookup::names(std::uint32_t category) const
{
    const auto found = m_map.find(category);
    return found == m_map.end() ? std::vector<std::wstring>() : found->second.slot->columnUserNames;
}

std::vector<std::wstring> Lookup::columns(std::uint32_t category) const
{
    const auto found = m_map.find(category);
    return found == m_map.end() ? std::vector<std::wstring>() : found->second.slot->columnNames;
}

void Lookup::optimisationCore(std::uint16_t sheet, LookupSlotExt& entry, const std::string& sheetId)
{
    if (entry.sheetIndex == sheet) {
        // A query over packed tables runs again on the cursors it holds (a row after row walk
        // then makes no cursor); any other lets its cursors go between rows, so that no table
        // stays locked while the lookup waits.
        if (!entry.keepsCursors)
            entry.query.free(true, true);
        return;
    }
    // Has to come before sheetIndex changes, as release finds the relations to unmark through the
    // old sheet.
    release(entry);
    const tie::scheme adapted = fromXml::adaptScheme(entry.slot->scheme, sheetId);
    entry.query.init(m_db, adapted);
    entry.sheetIndex = sheet;
    entry.keepsCursors = onlyPackedTables(*m_db, adapted);
    markRelations(*m_db, adapted, std::string(), true);
}

// The length of the answer tells how far the lookup got: empty without the category or a database,
// the category's user name alone when the sheet, its relation or the row is missing, otherwise
// that name followed by the row's wide texts. Outputs of another type are read as integers and the
// last of them becomes type: "High St", "A4", 5 give the user name, "High St", "A4" and type 5.
std::vector<std::wstring> Lookup::infoNotCached(const DbsIds& row, std::uint16_t* type)
{
    std::vector<std::wstring> texts;
    if (type != nullptr)
        *type = 0xFFFF;
    const auto found = m_map.find(row.m_category);
    if (found == m_map.end() || m_db == nullptr)
        return texts;
    LookupSlotExt& entry = found->second;
    texts.push_back(entry.slot->userName);
    const std::string sheetId = sheetIdOf(row.m_sheet);
    if (sheetId.empty() || m_db->rel(sheetId + "/" + narrow(entry.slot->name)) == nullptr)
        return texts;
    optimisationCore(row.m_sheet, entry, sheetId);
    entry.query.parameters({tie::atom(static_cast<int>(row.m_row), tie::_uint)});
    if (!entry.query.exec() || !entry.query.fetch())
        return texts;
    std::uint16_t last = 0xFFFF;
    for (const tie::atom& value : entry.query.output()) {
        if (value.type() == tie::_wstring)
            texts.push_back(value.getWstring());
        else
            last = static_cast<std::uint16_t>(value.getInt());
    }
    if (type != nullptr)
        *type = last;
    return texts;
}

std::vector<std::wstring> Lookup::info(const DbsIds& row, std::uint16_t* type)
{
    if (row.m_category != m_cacheKey.m_category || row.m_sheet != m_cacheKey.m_sheet || row.m_row != m_cacheKey.m_row) {
        // The type is read even when the caller does not want it, so a later call for the same row
        // finds it cached. The key is set last: if the query throws, the cache still matches its
        // old key. A row that is not found is cached as well.
        std::uint16_t read = 0xFFFF;
        std::vector<std::wstring> texts = infoNotCached(row, &read);
        m_cache = std::move(texts);
        m_cacheType = read;
        m_cacheKey = row;
    }
    if (type != nullptr)
        *type = m_cacheType;
    return m_cache;
}

// texts[0] is the category's user name and texts[1] the row's name. False means there is no name,
// though type may already hold the user name.
bool Lookup::infoCore(std::vector<std::wstring>& texts, const DbsIds& row, std::wstring& name, std::wstring& type,
                      std::wstring& number, std::uint16_t* typeValue, std::uint16_t& subtypePosition)
{
    name.clear();
    type.clear();
    number.clear();
    if (typeValue != nullptr)
        *typeValue = 0xFFFF;
    subtypePosition = 0xFFFF;
    const auto found = m_map.find(row.m_category);
    if (found == m_map.end())
        return false;
    const LookupSlot& slot = *found->second.slot;
    subtypePosition = slot.subtypeIndex;
    texts = info(row, typeValue);
    if (!texts.empty())
        type = texts[0];
    if (texts.size() < 2)
        return false;
    name = texts[1];
    const std::vector<tie::projItem>& outputs = slot.scheme.outputs();
    if (outputs.size() < 2)
        return true;
    std::string second = outputs[1].atname();
    std::transform(second.begin(), second.end(), second.begin(), [](unsigned char c) { return std::tolower(c); });
    // texts has the user name in front, so output 1 is texts[2] as long as output 0 is a text.
    if (texts.size() >= 3 && second == "str_number")
        number = texts[2];
    return true;
}

bool Lookup::info(const DbsIds& row, std::wstring& name, std::wstring& type, std::wstring& number)
{
    std::vector<std::wstring> texts;
    std::uint16_t subtype = 0xFFFF;
    return infoCore(texts, row, name, type, number, nullptr, subtype);
}

bool Lookup::info(const DbsIds& row, std::wstring& name, std::wstring& type, std::wstring& description,
                  std::wstring& number, std::uint16_t* typeValue)
{
    std::vector<std::wstring> texts;
    std::uint16_t subtype = 0xFFFF;
    if (!infoCore(texts, row, name, type, number, typeValue, subtype))
        return false;
    description.clear();
    // Starts after the name, or after the number where there is one, and skips empty texts and
    // repeats of earlier ones. With number "A4", the texts "Road", "High St", "A4", "Leeds",
    // "Leeds", "Kent" give "Leeds, Kent". The text at the subtype position replaces type instead.
    for (std::size_t i = number.empty() ? 2 : 3; i < texts.size(); ++i) {
        if (texts[i].empty() || std::find(texts.begin(), texts.begin() + static_cast<long>(i), texts[i]) !=
                                    texts.begin() + static_cast<long>(i))
            continue;
        if (i == subtype)
            type = texts[i];
        else
            description += texts[i] + L", ";
    }
    if (description.size() >= 2)
        description.resize(description.size() - 2);
    return true;
}

} // namespace tie_deps
