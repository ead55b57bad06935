#pragma once

// One search over one category of the search core: the values typed for the category's
// properties, optionally the search areas drawn on the map and the chosen map sheets, give a list
// of result rows, each a list of visible column values and an identifier (UOID).
//
// A run asks one filter per map sheet (or one over the user-object store) for raw rows, one row
// from each filter in turn, so the sheets' rows interleave; it splits each raw row into the
// visible columns and the UOID parts. With search areas, rows are kept only when one of their map
// objects lies in an area; the find subsystem is asked in batches of rows.
//
// A run materialises its rows at once (at most the limit, the owner's maximum plus one, so that a
// caller can tell that more exist), each already in the form fetch gives, so that fetch only
// moves them out; the rows are released after the last fetch. No query stays open between two
// fetches (the caller handles events between them, among them the closing of the tables). The
// search core owns the engines; they are used only in the GUI thread.

#include "database_search/dbs_types.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class AbstractSrch;
class CategorySchemes;
class interruptCallback;
class isInAreaCallback;

namespace kanagom {
class tube;
}
namespace tie {
class base;
class scheme;
} // namespace tie

class DBS_EXPORT DbsSearch {
public:
    struct Row {
        QStringList columns;
        QString uoid;
    };

    // No limit: every row.
    static constexpr unsigned kNoLimit = 0xFFFFFFFFu;

    // schemes: the category's queries as its engines share them; null makes the engine its own.
    DbsSearch(const TDBCategory& category, const std::string& tag, isInAreaCallback* callback, unsigned limit,
              bool modifier, std::shared_ptr<CategorySchemes> schemes = nullptr);
    virtual ~DbsSearch();
    DbsSearch(const DbsSearch&) = delete;
    DbsSearch& operator=(const DbsSearch&) = delete;

    // A category of the map database: its key, the table database and the sheets to search.
    void searchDatabase(tie::base* base, const std::wstring& key, const std::vector<unsigned>& maps);
    // A category of user objects: the store and the profile's name.
    void searchUserObjects(kanagom::tube* tube, const std::wstring& profileName);

    void setModifier(bool modifier);
    void addSearchArea(unsigned areaId);
    // False when the category has no property of that id; the next fetch runs again either way.
    bool setPropertyValue(const std::wstring& id, const std::wstring& value);
    void clearPropertyValues();
    void setMaps(const std::vector<unsigned>& maps);

    // The next row; false at the end (and from then on until a property value or the modifier
    // changes), or when the callback asks to stop.
    bool fetch(QStringList& columns, QString& uoid, interruptCallback* callback);

    const std::wstring& table() const { return m_table; }
    const std::string& tag() const { return m_tag; }
    bool modifier() const { return m_modifier; }
    const std::vector<unsigned>& maps() const { return m_maps; }
    const std::vector<unsigned>& areas() const { return m_areas; }

private:
    struct Property {
        std::wstring id;
        std::wstring value;
    };

    void run(interruptCallback* callback);
    // The filters of a run, each given the property values; false when the callback stopped it.
    bool makeFilters(interruptCallback* callback);
    void passValues(AbstractSrch& filter) const;
    // The next row of the filters in turn, from the allowed sheets only; its UOID parts start
    // with the map index. False when every filter is used up or the callback asks to stop.
    bool nextRow(const std::vector<unsigned>& allowed, Row& row, QStringList& parts, interruptCallback* callback);
    void plainSearch(interruptCallback* callback);
    void areaSearch(interruptCallback* callback);
    std::vector<unsigned> areaSheets() const;

    tie::base* m_pBase = nullptr;
    kanagom::tube* m_pTube = nullptr;
    // Held, so that a reread of the categories never leaves an engine with a dangling query.
    std::shared_ptr<CategorySchemes> m_pSchemes;
    std::wstring m_table;
    bool m_modifier;
    std::string m_tag;
    std::vector<unsigned> m_areas;
    isInAreaCallback* m_pCallback;
    unsigned m_limit;
    std::vector<Row> m_rows;
    std::size_t m_rowCursor = 0;
    std::vector<Property> m_properties;
    std::vector<unsigned> m_maps;
    std::vector<std::unique_ptr<AbstractSrch>> m_filters;
    std::size_t m_filterCursor = 0;
    std::vector<tie_deps::TDBOutputColumn> m_outputColumns;
    // The visible output columns: the values of a row.
    qsizetype m_visibleColumns = 0;
    QStringList m_constValues;
    // One filter's raw row, its room kept from row to row.
    QStringList m_raw;
    bool m_needsRun = true;
};
