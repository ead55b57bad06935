#pragma once

// The database subsystem of the search plug-in, without any window ("DBSCORE"; the search
// subsystem "DBSSYS" derives from it). It keeps the categories that can be searched: those of the
// application's database configuration, plus one per user-object profile that the user adds. It
// answers questions about their columns, owns the search engines under integer ids (from 1,
// never reused), names the opened map sheets, and defines the text form of a found object:
//
//   UOID  "<map index>|<part>;<part>;..."   e.g. "12|345;6"
//
// the decimal 16-bit index of the object's sheet (for user objects the index of the atlas id
// "user"), then the values of the category's binding output columns and its constant values. For
// a category of the map database with one binding column that is sheet, row key and category id.
//
// Through the circuit it offers a copy of its categories and relays the area tests of search
// engines to the map view's find subsystem, whose slots fill the results before the emission
// returns (direct connections in the GUI thread).

#include "bss/a_subsystem.h"
#include "database_search/dbs_types.h"
#include "database_search/search_callbacks.h"
#include "tie_deps/convert.h"

#include <QString>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CategorySchemes;
class DbsSearch;
class DbsCore;

namespace kanagom {
class profile;
}

// Hands the engines' area questions to the search core and its converter.
class DBS_EXPORT realCallback : public isInAreaCallback {
public:
    explicit realCallback(DbsCore& core) : m_core(core) {}
    void testIsInArea(unsigned areaId, const std::vector<Point32bit>& positions, std::vector<bool>& inArea) override;
    void testIsInArea(unsigned areaId, const std::vector<MpvIds>& entities, std::vector<bool>& inArea) override;
    tie_deps::AbstractConvertCore* info() override;
    void coveredPolygonMapIds(unsigned areaId, std::vector<unsigned>& mapIds) override;

private:
    DbsCore& m_core;
};

class DBS_EXPORT DbsCore : public bss::ASubsystem {
    Q_OBJECT

public:
    using Categories = std::map<std::wstring, TDBCategory>;
    using Engines = std::map<unsigned, std::unique_ptr<DbsSearch>>;

    explicit DbsCore(bss::AnApplication& application);
    ~DbsCore() override;

    // Category queries by key. Keys that name no category give empty, false or zero answers
    // (dbCategory an empty record); nothing is ever inserted by asking.
    const Categories& dbCategories() const { return m_dbCategories; }
    const TDBCategory& dbCategory(const std::wstring& key) const;
    // Keys of the categories with a user name, in key order.
    std::vector<std::wstring> categoriesList() const;
    std::wstring categoryName(const std::wstring& key) const;
    std::wstring categoryGroup(const std::wstring& key) const;
    std::wstring categoryResultsGroup(const std::wstring& key) const;
    bool categoryDefaultChecked(const std::wstring& key) const;
    std::vector<std::wstring> categoryInputColumns(const std::wstring& key) const;
    std::vector<std::wstring> categoryProperties(const std::wstring& key) const { return categoryInputColumns(key); }
    bool categoryInputColumnExists(const std::wstring& key, const std::wstring& column) const;
    bool categoryPropertyColumnExists(const std::wstring& key, const std::wstring& column) const
    {
        return categoryInputColumnExists(key, column);
    }
    std::wstring categoryInputColumnID2Name(const std::wstring& key, const std::wstring& column) const;
    std::wstring categoryPropertyID2Name(const std::wstring& key, const std::wstring& column) const
    {
        return categoryInputColumnID2Name(key, column);
    }
    std::wstring categoryInputColumnName2ID(const std::wstring& key, const std::wstring& userName) const;
    std::wstring categoryPropertyName2ID(const std::wstring& key, const std::wstring& userName) const
    {
        return categoryInputColumnName2ID(key, userName);
    }
    bool categoryOutputColumnExists(const std::wstring& key, const std::wstring& column) const;
    std::wstring categoryOutputColumnID2Name(const std::wstring& key, const std::wstring& column) const;
    // All output columns, or only the visible ones.
    std::vector<std::wstring> categoryOutputColumns(const std::wstring& key, bool all) const;
    std::vector<std::wstring> categoryOutputColumnsNames(const std::wstring& key, bool all) const;
    std::vector<std::wstring> categoryUOIDColumns(const std::wstring& key) const;
    bool categoryShowOutputColumn(const std::wstring& key, const std::wstring& column, bool show);
    std::vector<std::wstring> categoryConstValues(const std::wstring& key) const;
    std::size_t categoryConstValuesCount(const std::wstring& key) const;

    // One pair (UNID, NAME) per row of the relation of the open map's table database.
    std::vector<std::pair<unsigned, std::wstring>> getSubTypes(const std::string& relation) const;
    // The category of a user-object profile, under the profile's name; the text is not read.
    void addUserCategory(const std::string& text, const kanagom::profile& profile);
    // The category of the profile of the user object with that "_id"; nothing when there is none.
    void addUserCategory(const std::string& text, unsigned userObjectId);

    tie_deps::Convert& info() { return m_convert; }
    void coveredPolygonMapIds(unsigned areaId, std::vector<unsigned>& mapIds);
    // The most rows one engine gives, beyond which it gives one more; here no limit.
    virtual unsigned getMaxSearchResults() const;

    // The engines (see DbsSearch). Ids that name no engine give false, empty or no effect.
    int searchInit(const std::wstring& key, const std::string& tag);
    // Id 0 sets the modifier of engines made later.
    bool searchSetModifier(unsigned id, bool modifier);
    bool searchAddSearchArea(unsigned id, unsigned areaId);
    bool searchSetPropertyValue(unsigned id, const std::wstring& property, const std::wstring& value);
    bool searchSetNamedPropertyValue(unsigned id, const std::wstring& userName, const std::wstring& value);
    bool searchClearPropertyValues(unsigned id);
    void searchSetMaps(unsigned id, const std::vector<unsigned>& maps);
    bool searchFetch(unsigned id, QStringList& row, QString& uoid, interruptCallback* callback);
    std::wstring searchGetCategory(unsigned id) const;
    void searchFree(unsigned id);
    void searchDeleteAllEngines();
    const Engines& searchEngines() const { return m_searchEngines; }

    // UOID parts: the text after the first "|"; part n (from 0) of it, empty beyond the last;
    // the map index before the "|" (0 when it is no number).
    static QString uoidGetUOID(const QString& uoid);
    static QString uoidColumn(const QString& uoid, int n);
    static unsigned uoidGetMapIndex(const QString& uoid);
    // The caption of the UOID's sheet, and of the country sheet that holds it; empty for user
    // objects and unknown sheets.
    QString uoidGetMapName(const QString& uoid) const;
    QString uoidGetCountryName(const QString& uoid) const;
    // The index that marks objects of the user-object store in a UOID.
    static unsigned userIndex();

public slots:
    void xmlDocumentsChanged(bool acmChanged, bool sfsChanged, bool mapChanged) override;
    void getCategories(std::map<std::wstring,TDBCategory>& pdbCategories);
    void testIsInArea(uint areaID, vector<MpvIds> entities, vector<bool>& inArea);
    void testIsInArea(uint areaID, vector<Point32bit> entities, vector<bool>& inArea);
    virtual void findNearest(QString name, Point32bit position);

signals:
    void isInArea(uint areaID, vector<MpvIds> entities, vector<bool>& inArea);
    void isInArea(uint areaID, vector<Point32bit> positions, vector<bool>& inArea);
    void getCoveredPolygonMapIds(uint areaID, vector<uint>& mapIds);

protected:
    void readDBCategories();
    // The category of the key, or null.
    const TDBCategory* findCategory(const std::wstring& key) const;
    DbsSearch* engine(unsigned id) const;

private:
    Categories m_dbCategories;
    // The queries of the categories searched so far, shared by their engines; emptied whenever
    // the categories change.
    std::map<std::wstring, std::shared_ptr<CategorySchemes>> m_categorySchemes;
    std::unique_ptr<realCallback> m_pInAreaCallback;
    tie_deps::Convert m_convert;
    Engines m_searchEngines;
    int m_nextSearchId = 1;
    bool m_defaultModifier = false;
    std::map<unsigned, QString> m_mapNames;
};
