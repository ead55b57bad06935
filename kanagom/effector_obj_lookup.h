#pragma once

// "effectorObjLookup": information texts, column lists and names of database objects, through a
// lookup of the map database layer that it owns.
//
//   0 "dbs2info"  (dbsids; out wstring_array): the information texts of the row
//   1 "dbs2ids"   (uint category; out wstring_array): the category's text id, then its columns
//   2 "dbs2names" (uint category; out wstring_array): "Type", then the category's user names
//
// An unknown category gives an empty id and empty lists. The lookup type provides init(...),
// free(), size() (the number of categories it holds), info(DbsIds), id(n), columns(n) and
// names(n), the texts as std::wstring.

#include "kanagom/attribute.h"
#include "kanagom/effector.h"
#include "kanagom/effector_inputs.h"

#include <string>
#include <utility>
#include <vector>

namespace kanagom {

inline constexpr _operation_dscr kObjLookupOperations[] = {
    {"dbs2info", "dbsids", "wstring_array"},
    {"dbs2ids", "uint", "wstring_array"},
    {"dbs2names", "uint", "wstring_array"},
    {nullptr, nullptr, nullptr},
};

template <class Lookup> class effectorObjLookupOf : public effector {
public:
    effectorObjLookupOf() { parse_dscr(kObjLookupOperations, false); }

    std::string name() const override { return "effectorObjLookup"; }

    bool operation(int code, _posCursor*&, const std::vector<const attribute*>& in,
                   const std::vector<attribute*>& out) override
    {
        std::vector<std::wstring> texts;
        switch (code) {
        case 0: {
            const DbsIds row = inputs::otherIn<DbsIds>(in, 0, [](const attribute& a) { return a.dbsConstValue(); });
            texts = m_lookup.info(row);
            break;
        }
        case 1: {
            const unsigned category = inputs::uintIn(in, 0);
            texts.push_back(m_lookup.id(category));
            for (const std::wstring& column : m_lookup.columns(category))
                texts.push_back(column);
            break;
        }
        case 2: {
            texts.push_back(L"Type");
            for (const std::wstring& name : m_lookup.names(inputs::uintIn(in, 0)))
                texts.push_back(name);
            break;
        }
        default:
            return false;
        }
        *out[0] = texts;
        return true;
    }

    // Every operation, exactly while the lookup holds a category.
    bool isOperationAvailable(int, _posCursor*&) override { return m_lookup.size() > 0; }

    // Forwarded to the lookup (the table database, its configuration; the selector "L").
    template <class... Args> void init(Args&&... args) { m_lookup.init(std::forward<Args>(args)..., L"L"); }
    void free() { m_lookup.free(); }

    Lookup& lookup() { return m_lookup; }

private:
    Lookup m_lookup;
};

} // namespace kanagom
