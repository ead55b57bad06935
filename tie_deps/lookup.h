#pragma once

// Descriptive texts of database rows: for a row, the user name of its category followed by the
// text columns that the category's lookup query reads. One query per category stays prepared
// for the sheet last asked for; only the last row's texts are cached.

#include "common/rovenna_export.h"
#include "kanagom/map_values.h"
#include "tie_deps/dbs_config.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tie {
class base;
} // namespace tie

namespace tie_deps {

class ROVENNA_EXPORT Lookup {
public:
    Lookup();
    virtual ~Lookup();
    // Copies share the configuration (one more reference) and start with unprepared queries.
    Lookup(const Lookup& other);
    Lookup& operator=(const Lookup& other);

    // The column of the town name, and the row category of zoomed streets.
    static std::wstring townID() { return L"area09_name"; }
    static std::uint16_t zoomStreetId() { return 99; }

    // The lookups of that purpose; frees first. The configuration outlives the lookup.
    void init(tie::base* db, DbsConfig& config, const std::wstring& purpose);
    bool isInited() const { return !m_map.empty(); }
    void free();
    // The number of categories held.
    std::size_t size() const { return m_map.size(); }

    // The category's user name, column user names and column names; empty for an unknown one.
    std::wstring id(std::uint32_t category) const;
    std::vector<std::wstring> names(std::uint32_t category) const;
    std::vector<std::wstring> columns(std::uint32_t category) const;

    // The row's texts, the user name first; the last non-text output goes to type (0xFFFF none).
    std::vector<std::wstring> info(const DbsIds& row, std::uint16_t* type = nullptr);
    bool info(const DbsIds& row, std::wstring& name, std::wstring& type, std::wstring& number);
    // The other texts, without empty and repeated ones, joined by ", " into the description; the
    // subtype column's text becomes the type.
    bool info(const DbsIds& row, std::wstring& name, std::wstring& type, std::wstring& description,
              std::wstring& number, std::uint16_t* typeValue = nullptr);

protected:
    std::vector<std::wstring> infoNotCached(const DbsIds& row, std::uint16_t* type);
    bool infoCore(std::vector<std::wstring>& texts, const DbsIds& row, std::wstring& name, std::wstring& type,
                  std::wstring& number, std::uint16_t* typeValue, std::uint16_t& subtypePosition);
    void optimisationCore(std::uint16_t sheet, LookupSlotExt& entry, const std::string& sheetId);

private:
    // Resets the entry's query and gives back the frequent-use marks of its sheet.
    void release(LookupSlotExt& entry);

    tie::base* m_db = nullptr;
    std::map<unsigned, LookupSlotExt> m_map;
    DbsIds m_cacheKey{0, 0xFFFF, 0};
    std::vector<std::wstring> m_cache;
    std::uint16_t m_cacheType = 0xFFFF;
    DbsConfig* m_config = nullptr;
};

} // namespace tie_deps
