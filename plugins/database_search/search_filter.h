#pragma once

// The sources of a search engine's raw rows: one filter per map sheet for a category of the map
// database (SearchFilter, a query over the sheet's packed table, which the table's indexes
// answer), or one filter over the user-object store for a category of user objects (SrchUsr).
// A raw row holds one text per output value, in the order of the category's output columns,
// made straight from the values read: it is the text the engine gives its caller.
//
// Filters live for one run of their engine. The engine hands a filter the property values by
// position (an empty value means no condition), then asks it for rows until it has none.
// CategorySchemes holds a category's queries adapted to each sheet's relations, and the queries
// prepared from them (PreparedQueries), made once for the category's engines rather than for
// every run.

#include "database_search/dbs_types.h"
#include "kanagom/usr_object_loose.h"
#include "tie_base/query.h"
#include "tie_base/scheme.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kanagom {
class tube;
class _posCursor;
} // namespace kanagom
namespace tie {
class base;
}
namespace tie_engine {
class relation;
}

// A found text as the caller takes it. Texts of the basic plane, almost all of them, are copied
// unit for unit, without the decoder that the rest of Unicode needs.
DBS_EXPORT QString textFromWide(const std::wstring& text);

class DBS_EXPORT AbstractSrch {
public:
    // The first part of the identifiers of this filter's rows: its map index in decimal.
    virtual const QString& uoidPrefix() const = 0;
    // Starts the search with one value per property of the category.
    virtual void exec(const std::vector<std::wstring>& values) = 0;
    // The next raw row; false when there is none.
    virtual bool fetch(QStringList& row) = 0;
    virtual ~AbstractSrch();
    virtual unsigned mapIndex() const = 0;
};

// The queries run from one adapted scheme, one per choice of properties given values, each made,
// validated and planned at its first run and closed after every run (tie::query::close), so that
// the next run of the same choice binds its values and asks the table only for its cursor. A
// query in use by a run is not lent to another (a run started from the events handled during
// one makes its own); one made over another database object is made anew.
class DBS_EXPORT PreparedQueries {
public:
    struct Entry {
        tie::query query;
        // The database object the query was made for, and its serial.
        const tie::base* base = nullptr;
        std::uint64_t serial = 0;
        bool made = false;
        bool busy = false;
    };

    // The free entry for the choice (which of the scheme's parameters have values), marked busy;
    // null while a run holds it.
    Entry* take(const std::vector<bool>& given);
    // Closes the query taken and lends it again.
    static void giveBack(Entry& entry);

private:
    std::map<std::vector<bool>, std::unique_ptr<Entry>> m_entries;
};

// A category's words-begin and substring queries, each adapted to the relations of a sheet when a
// search first asks for that sheet, with the queries prepared from them. The category's engines
// share it; categories read anew get a new one, and an engine keeps the one it was made with.
class DBS_EXPORT CategorySchemes {
public:
    CategorySchemes(const tie::scheme& begin, const tie::scheme& middle);
    ~CategorySchemes();
    CategorySchemes(const CategorySchemes&) = delete;
    CategorySchemes& operator=(const CategorySchemes&) = delete;

    // The query for the sheet (the substring one with the modifier); null for a sheet without id.
    std::shared_ptr<const tie::scheme> forSheet(unsigned mapIndex, bool modifier);
    // The queries prepared from that query; null for a sheet without id.
    std::shared_ptr<PreparedQueries> preparedFor(unsigned mapIndex, bool modifier);

private:
    struct Adapted {
        std::shared_ptr<const tie::scheme> scheme;
        std::shared_ptr<PreparedQueries> prepared;
    };
    Adapted* adapted(unsigned mapIndex, bool modifier);

    tie::scheme m_begin;
    tie::scheme m_middle;
    std::map<std::pair<unsigned, bool>, Adapted> m_adapted;
};

// The category's table in one sheet of the table database. Without such a relation in the
// database the filter is unbound and yields nothing.
class DBS_EXPORT SearchFilter : public AbstractSrch {
public:
    // scheme: the category's words-begin or substring query adapted to the sheet, as the engine's
    // modifier chooses (CategorySchemes::forSheet); prepared: the queries kept for that scheme
    // (CategorySchemes::preparedFor), or null for a query of the filter's own.
    SearchFilter(const std::wstring& table, tie::base* base, unsigned mapIndex,
                 std::shared_ptr<const tie::scheme> scheme, std::shared_ptr<PreparedQueries> prepared = nullptr);
    ~SearchFilter() override;
    SearchFilter(const SearchFilter&) = delete;
    SearchFilter& operator=(const SearchFilter&) = delete;

    const QString& uoidPrefix() const override { return m_uoidPrefix; }
    void exec(const std::vector<std::wstring>& values) override;
    bool fetch(QStringList& row) override;
    unsigned mapIndex() const override { return m_mapIndex; }

    bool isBound() const { return m_bound; }

private:
    // The value a non-empty text gives to the parameter of that name.
    tie::atom typedValue(const std::string& parameter, const std::wstring& text) const;
    void releaseRelations();

    // The query of this run: m_query or the entry taken from m_pPrepared.
    tie::query& running() { return m_pEntry != nullptr ? m_pEntry->query : m_query; }
    // The scheme of a run: the adapted scheme with the comparisons of the properties without
    // value left out; passed names the parameters that remain.
    tie::scheme runningScheme(const std::vector<bool>& given, std::vector<std::string>& passed) const;

    std::shared_ptr<const tie::scheme> m_pScheme;
    std::shared_ptr<PreparedQueries> m_pPrepared;
    PreparedQueries::Entry* m_pEntry = nullptr;
    tie::query m_query;
    unsigned m_mapIndex;
    QString m_uoidPrefix;
    bool m_bound = false;
    tie::base* m_pBase;
    // The relations marked as frequently used for the running query.
    std::vector<tie_engine::relation*> m_used;
};

// The objects of one profile in the user-object store. While it lives the store matches texts by
// beginning (or anywhere, with the modifier); it gives the store back to exact matching.
class DBS_EXPORT SrchUsr : public AbstractSrch {
public:
    SrchUsr(kanagom::tube* tube, const std::string& profileName, bool modifier);
    ~SrchUsr() override;
    SrchUsr(const SrchUsr&) = delete;
    SrchUsr& operator=(const SrchUsr&) = delete;

    const QString& uoidPrefix() const override { return m_uoidPrefix; }
    void exec(const std::vector<std::wstring>& values) override;
    // The searchable attributes' values, then the object's "_id".
    bool fetch(QStringList& row) override;
    unsigned mapIndex() const override;

private:
    kanagom::tube* m_pTube = nullptr;
    kanagom::usrObjectLoose m_filter;
    std::vector<std::string> m_attributes;
    kanagom::_posCursor* m_pCursor = nullptr;
    QString m_uoidPrefix;
};
