/*
 * Holds the searchable categories by key and the running search engines by number.
 * xmlDocumentsChanged refills the categories and the sheet names when documents change, and
 * addUserCategory adds to the same map. searchInit builds an engine from a category, lets engines
 * of one key share their query schemes, and starts it on user objects or on the open sheets; the
 * other search calls reach it by the returned id. An engine's area questions go through
 * realCallback back to the core, which emits them as signals. The UOID helpers at the end take the
 * text form of a found object apart.
 */
#include "database_search/dbs_core.h"

#include "atlas/atlas_composer.h"
#include "bss/an_application.h"
#include "common/data_version.h"
#include "common/exception.h"
#include "common/transcoder.h"
#include "database_search/dbs_search.h"
#include "database_search/search_filter.h"
#include "kanagom/profile.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object_loose.h"
#include "tie_base/base.h"
#include "tie_base/query.h"
#include "tie_deps/dbs_config.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// A part of a key, not a whole one: readDBCategories drops the first category whose key contains
// it.
const wchar_t* const kBuiltUpAreaAddress = L"builtup_area_address";

// One shared record that outlives every call, so that dbCategory can return a reference even for
// an unknown key.
const TDBCategory& emptyCategory()
{
    static const TDBCategory empty;
    return empty;
}

// Input and output columns alike: whether one has the id, and the user name of the first that has.
template <class Column> bool hasColumn(const std::vector<Column>& columns, const std::wstring& id)
{
    return std::any_of(columns.begin(), columns.end(), [&](const Column& c) { return c.name == id; });
}

template <class Column> std::wstring userNameOf(const std::vector<Column>& columns, const std::wstring& id)
{
    for (const Column& c : columns) {
        if (c.name == id)
            return c.userName;
    }
    return {};
}

} // namespace

interruptCallback::~interruptCallback() = default;
isInAreaCallback::~isInAreaCallback() = default;
// The defaults leave the result vectors just as the caller passed them.
void isInAreaCallback::testIsInArea(unsigned, const std::vector<Point32bit>&, std::vector<bool>&) {}
void isInAreaCallback::testIsInArea(unsigned, const std::vector<MpvIds>&, std::vector<bool>&) {}
tie_deps::AbstractConvertCore* isInAreaCallback::info()
{
    return nullptr;
}
void isInAreaCallback::coveredPolygonMapIds(unsigned, std::vector<unsigned>&) {}

// Each override passes the caller's own result vector on by reference, so what the receivers of
// the core's signal write lands directly with the asking engine.
void realCallback::testIsInArea(unsigned areaId, const std::vector<Point32bit>& positions, std::vector<bool>& inArea)
{
    m_core.testIsInArea(areaId, positions, inArea);
}

void realCallback::testIsInArea(unsigned areaId, const std::vector<MpvIds>& entities, std::vector<bool>& inArea)
{
    m_core.testIsInArea(areaId, entities, inArea);
}

tie_deps::AbstractConvertCore* realCallback::info()
{
    return &m_core.info();
}

void realCallback::coveredPolygonMapIds(unsigned areaId, std::vector<unsigned>& mapIds)
{
    m_core.coveredPolygonMapIds(areaId, mapIds);
}

// The callback is made while the core is still under construction; that works because its
// constructor only stores the reference.
DbsCore::DbsCore(bss::AnApplication& application)
    : bss::ASubsystem(application), m_pInAreaCallback(std::make_unique<realCallback>(*this))
{
}

DbsCore::~DbsCore()
{
    // Engines were given a raw pointer to the callback, so they must be gone before it is
    // destroyed.
    searchDeleteAllEngines();
    m_pInAreaCallback.reset();
    m_mapNames.clear();
}

unsigned DbsCore::userIndex()
{
    return velm::atlasID2Index("user");
}

// --- categories -----------------------------------------------------------------------------

const TDBCategory* DbsCore::findCategory(const std::wstring& key) const
{
    const auto found = m_dbCategories.find(key);
    return found == m_dbCategories.end() ? nullptr : &found->second;
}

const TDBCategory& DbsCore::dbCategory(const std::wstring& key) const
{
    const TDBCategory* category = findCategory(key);
    return category != nullptr ? *category : emptyCategory();
}

std::vector<std::wstring> DbsCore::categoriesList() const
{
    std::vector<std::wstring> keys;
    // A category without a user name is left out of the list but can still be reached by its key.
    for (const auto& [key, category] : m_dbCategories) {
        if (!category.userName.empty())
            keys.push_back(key);
    }
    return keys;
}

std::wstring DbsCore::categoryName(const std::wstring& key) const
{
    return dbCategory(key).userName;
}

std::wstring DbsCore::categoryGroup(const std::wstring& key) const
{
    return dbCategory(key).group;
}

std::wstring DbsCore::categoryResultsGroup(const std::wstring& key) const
{
    return dbCategory(key).resultsGroup;
}

bool DbsCore::categoryDefaultChecked(const std::wstring& key) const
{
    const TDBCategory* category = findCategory(key);
    return category != nullptr && category->enabled;
}

std::vector<std::wstring> DbsCore::categoryInputColumns(const std::wstring& key) const
{
    std::vector<std::wstring> ids;
    for (const tie_deps::TDBInputColumn& column : dbCategory(key).inputColumns)
        ids.push_back(column.name);
    return ids;
}

bool DbsCore::categoryInputColumnExists(const std::wstring& key, const std::wstring& column) const
{
    return hasColumn(dbCategory(key).inputColumns, column);
}

std::wstring DbsCore::categoryInputColumnID2Name(const std::wstring& key, const std::wstring& column) const
{
    return userNameOf(dbCategory(key).inputColumns, column);
}

// The reverse of categoryInputColumnID2Name. User names need not be unique here: the first column
// in order wins, and no match gives an empty id.
std::wstring DbsCore::categoryInputColumnName2ID(const std::wstring& key, const std::wstring& userName) const
{
    for (const tie_deps::TDBInputColumn& c : dbCategory(key).inputColumns) {
        if (c.userName == userName)
            return c.name;
    }
    return {};
}

bool DbsCore::categoryOutputColumnExists(const std::wstring& key, const std::wstring& column) const
{
    return hasColumn(dbCategory(key).outputColumns, column);
}

std::wstring DbsCore::categoryOutputColumnID2Name(const std::wstring& key, const std::wstring& column) const
{
    return userNameOf(dbCategory(key).outputColumns, column);
}

std::vector<std::wstring> DbsCore::categoryOutputColumns(const std::wstring& key, bool all) const
{
    std::vector<std::wstring> ids;
    for (const tie_deps::TDBOutputColumn& c : dbCategory(key).outputColumns) {
        if (all || c.visible)
            ids.push_back(c.name);
    }
    return ids;
}

std::vector<std::wstring> DbsCore::categoryOutputColumnsNames(const std::wstring& key, bool all) const
{
    std::vector<std::wstring> names;
    for (const tie_deps::TDBOutputColumn& c : dbCategory(key).outputColumns) {
        if (all || c.visible)
            names.push_back(c.userName);
    }
    return names;
}

// Goes by the binding flag alone, so a hidden column counts too, such as the "_id" column that
// addUserCategory appends.
std::vector<std::wstring> DbsCore::categoryUOIDColumns(const std::wstring& key) const
{
    std::vector<std::wstring> ids;
    for (const tie_deps::TDBOutputColumn& c : dbCategory(key).outputColumns) {
        if (c.binding)
            ids.push_back(c.name);
    }
    return ids;
}

// Changes the stored category itself, so later calls of categoryOutputColumns with all false
// follow it. The result tells whether the column was found, not whether its visibility changed.
bool DbsCore::categoryShowOutputColumn(const std::wstring& key, const std::wstring& column, bool show)
{
    const auto found = m_dbCategories.find(key);
    if (found == m_dbCategories.end())
        return false;
    for (tie_deps::TDBOutputColumn& c : found->second.outputColumns) {
        if (c.name == column) {
            c.visible = show;
            return true;
        }
    }
    return false;
}

std::vector<std::wstring> DbsCore::categoryConstValues(const std::wstring& key) const
{
    return dbCategory(key).constValues;
}

std::size_t DbsCore::categoryConstValuesCount(const std::wstring& key) const
{
    return dbCategory(key).constValues.size();
}

void DbsCore::readDBCategories()
{
    // The cached schemes were made from the categories about to be replaced; the next searchInit
    // of a key makes them anew.
    m_categorySchemes.clear();
    // Categories with a profile name were added by addUserCategory and survive the reread; the
    // others are removed so that entries no longer in the configuration do not linger. erase
    // returns the next iterator, as the erased one is no longer valid.
    for (auto it = m_dbCategories.begin(); it != m_dbCategories.end();) {
        if (it->second.profileName.empty())
            it = m_dbCategories.erase(it);
        else
            ++it;
    }
    app().dbsConfig()->parseDbCategories(m_dbCategories);
    // Runs after the parse, which may bring the category back each time. The loop must stop at the
    // erase because the iterator is invalid from then on, so at most one category goes, the first
    // in key order.
    for (auto it = m_dbCategories.begin(); it != m_dbCategories.end(); ++it) {
        if (it->first.find(kBuiltUpAreaAddress) != std::wstring::npos) {
            m_dbCategories.erase(it);
            break;
        }
    }
}

void DbsCore::getCategories(std::map<std::wstring, TDBCategory>& pdbCategories)
{
    // A caller that hands in the core's own map already has the result.
    if (&pdbCategories != &m_dbCategories)
        pdbCategories = m_dbCategories;
}

// Turns a profile into a category whose columns are the profile's user-visible wide-string
// attributes, each one serving both as search input and as result column.
void DbsCore::addUserCategory(const std::string&, const kanagom::profile& profile)
{
    TDBCategory category;
    category.id = -1;
    category.userName = profile.userName();
    category.group = tr("User Objects").toStdWString();
    category.resultsGroup = category.group;
    category.profileName = profile.name();
    for (int i = 0; i < profile.numOfAttrs(); ++i) {
        // Attributes of other types and hidden ones can be neither searched nor shown.
        if (!profile.attrIsUserVisible(i) || profile.attrType(i) != kanagom::atWstring)
            continue;
        const std::wstring id = velm::Transcoder::unicode(profile.attrName(i));
        category.inputColumns.push_back({id, profile.attrUserName(i)});
        category.outputColumns.push_back({id, profile.attrUserName(i), true, false, std::string()});
    }
    // Hidden but binding: the object's id goes into the UOID without appearing among the visible
    // columns.
    category.outputColumns.push_back({L"_id", std::wstring(), false, true, std::string()});
    // The count is taken before the insertion below: with seven categories in the map the constant
    // value is "7". When the profile is already present, its old entry is counted as well.
    category.constValues.push_back(std::to_wstring(m_dbCategories.size()));
    // The assignment below may replace a category of the same key, whose cached schemes would then
    // be out of date.
    m_categorySchemes.clear();
    m_dbCategories[velm::Transcoder::unicode(category.profileName)] = category;
}

void DbsCore::addUserCategory(const std::string& text, unsigned userObjectId)
{
    kanagom::usrObjectLoose filter;
    filter.attr("_id") = userObjectId;
    // The match is by "_id", and the profile of the first object found is used; the other overload
    // does the rest.
    const std::vector<kanagom::usrObject> found = app().tube()->fetch(filter);
    if (found.empty() || found.front().prof() == nullptr)
        return;
    addUserCategory(text, *found.front().prof());
}

std::vector<std::pair<unsigned, std::wstring>> DbsCore::getSubTypes(const std::string& relation) const
{
    tie::base* base = map() != nullptr ? app().base() : nullptr;
    // A closed map and a missing base both end here as an exception, whereas a query that fails to
    // execute just gives an empty list.
    if (base == nullptr)
        VELM_THROW(velm::exception("DbsCore::getSubTypes - no map is open"));
    tie::query query(base, tie::scheme({tie::relItem(relation)},
                                       {tie::projItem(tie::reference(relation, "NAME")),
                                        tie::projItem(tie::reference(relation, "UNID"))},
                                       tie::predItem(), tie::_cross));
    std::vector<std::pair<unsigned, std::wstring>> types;
    if (query.exec()) {
        while (query.fetch()) {
            const std::vector<tie::atom>& row = query.output();
            // The projection lists NAME before UNID, so the columns are swapped here: row[1]
            // becomes the number and row[0] the text.
            types.emplace_back(static_cast<unsigned>(row[1].getInt()), row[0].getWstring());
        }
    }
    return types;
}

// --- documents and map names ------------------------------------------------------------------

void DbsCore::xmlDocumentsChanged(bool acmChanged, bool, bool mapChanged)
{
    // Handled before the early return below, since a map change can come without a change of the
    // sheets.
    if (mapChanged) {
        if (mapDoc() != nullptr) {
            readDBCategories();
        } else {
            // Without a map nothing is kept, not even the user categories that a reread would
            // preserve.
            m_categorySchemes.clear();
            m_dbCategories.clear();
        }
    }
    if (!acmChanged)
        return;
    // Rebuilt from nothing, so a sheet that has been closed loses its name.
    m_mapNames.clear();
    for (const AtlasComposer::Sheet& sheet : atlasComposer().mapSheets()) {
        // Only open sheets get a name, and when several share an index the first one keeps it.
        if (sheet.state != AtlasComposer::SheetOpen || m_mapNames.count(sheet.index) != 0)
            continue;
        QString caption = QString::fromStdWString(sheet.caption);
        // Captions of built-in sheets are translation keys in the "Atlas" context; other captions
        // are shown as they are.
        if (sheet.isBuiltin())
            caption = QCoreApplication::translate("Atlas", velm::Transcoder::codepage(sheet.caption).c_str());
        m_mapNames.emplace(sheet.index, caption);
    }
    // The converter is set up again from the same composer, so that it matches the sheets just
    // read.
    m_convert.init(atlasComposer());
}

// --- area relay -------------------------------------------------------------------------------

void DbsCore::testIsInArea(uint areaID, vector<MpvIds> entities, vector<bool>& inArea)
{
    // The overload of the signal follows from the element type of the vector. The answer comes
    // back through the reference, so it can be read only once the receivers have run.
    emit isInArea(areaID, entities, inArea);
}

void DbsCore::testIsInArea(uint areaID, vector<Point32bit> entities, vector<bool>& inArea)
{
    emit isInArea(areaID, entities, inArea);
}

void DbsCore::coveredPolygonMapIds(unsigned areaId, std::vector<unsigned>& mapIds)
{
    emit getCoveredPolygonMapIds(areaId, mapIds);
}

void DbsCore::findNearest(QString, Point32bit) {}

unsigned DbsCore::getMaxSearchResults() const
{
    return DbsSearch::kNoLimit;
}

// --- engines ----------------------------------------------------------------------------------

DbsSearch* DbsCore::engine(unsigned id) const
{
    // The pointer is borrowed: searchFree and searchDeleteAllEngines destroy the engine, so it
    // must not be kept across them.
    const auto found = m_searchEngines.find(id);
    return found == m_searchEngines.end() ? nullptr : found->second.get();
}

// Gives the id of the new engine, or -1 for an unknown key.
int DbsCore::searchInit(const std::wstring& key, const std::string& tag)
{
    const TDBCategory* category = findCategory(key);
    if (category == nullptr)
        return -1;
    const unsigned most = getMaxSearchResults();
    // One row above the limit lets a caller see that there was more: a limit of 100 asks for 101.
    // The no-limit value is passed unchanged, as adding one would turn it into something else.
    const unsigned limit = most == DbsSearch::kNoLimit ? most : most + 1;
    // Indexing creates an empty pointer on the first search of a key, which is filled at once;
    // later engines of that key share the object. Unknown keys have already returned, so they
    // leave no entry.
    std::shared_ptr<CategorySchemes>& schemes = m_categorySchemes[key];
    if (!schemes)
        schemes = std::make_shared<CategorySchemes>(category->beginScheme, category->middleScheme);
    auto search =
        std::make_unique<DbsSearch>(*category, tag, m_pInAreaCallback.get(), limit, m_defaultModifier, schemes);
    // The profile name decides the source: user categories search the user-object store, all
    // others the map database, limited to the sheets open at this moment.
    if (!category->profileName.empty()) {
        search->searchUserObjects(app().tube(), velm::Transcoder::unicode(category->profileName));
    } else {
        std::vector<unsigned> maps;
        for (const AtlasComposer::Sheet& sheet : atlasComposer().mapSheets()) {
            if (sheet.state == AtlasComposer::SheetOpen)
                maps.push_back(sheet.index);
        }
        search->searchDatabase(app().base(), key, maps);
    }
    // The id is taken only after the search has been started, so an exception before this point
    // uses up no number and stores no engine. Counting from 1 keeps 0 free for searchSetModifier
    // and -1 for failure.
    const int id = m_nextSearchId++;
    m_searchEngines.emplace(static_cast<unsigned>(id), std::move(search));
    return id;
}

bool DbsCore::searchSetModifier(unsigned id, bool modifier)
{
    // The default is handed to an engine when it is made, so changing it does not touch engines
    // that already exist.
    if (id == 0) {
        m_defaultModifier = modifier;
        return true;
    }
    DbsSearch* search = engine(id);
    if (search == nullptr)
        return false;
    search->setModifier(modifier);
    return true;
}

bool DbsCore::searchAddSearchArea(unsigned id, unsigned areaId)
{
    DbsSearch* search = engine(id);
    if (search == nullptr)
        return false;
    search->addSearchArea(areaId);
    return true;
}

bool DbsCore::searchSetPropertyValue(unsigned id, const std::wstring& property, const std::wstring& value)
{
    DbsSearch* search = engine(id);
    return search != nullptr && search->setPropertyValue(property, value);
}

bool DbsCore::searchSetNamedPropertyValue(unsigned id, const std::wstring& userName, const std::wstring& value)
{
    DbsSearch* search = engine(id);
    if (search == nullptr)
        return false;
    // The name is looked up in the engine's own category. A name that matches no input column
    // reaches the engine as an empty id.
    return search->setPropertyValue(categoryPropertyName2ID(search->table(), userName), value);
}

bool DbsCore::searchClearPropertyValues(unsigned id)
{
    DbsSearch* search = engine(id);
    if (search == nullptr)
        return false;
    search->clearPropertyValues();
    return true;
}

void DbsCore::searchSetMaps(unsigned id, const std::vector<unsigned>& maps)
{
    if (DbsSearch* search = engine(id))
        search->setMaps(maps);
}

bool DbsCore::searchFetch(unsigned id, QStringList& row, QString& uoid, interruptCallback* callback)
{
    DbsSearch* search = engine(id);
    // For an unknown id, row and uoid stay untouched.
    return search != nullptr && search->fetch(row, uoid, callback);
}

std::wstring DbsCore::searchGetCategory(unsigned id) const
{
    const DbsSearch* search = engine(id);
    return search != nullptr ? search->table() : std::wstring();
}

void DbsCore::searchFree(unsigned id)
{
    // The map owns the engine, so erasing the entry destroys it; an unknown id erases nothing.
    m_searchEngines.erase(id);
}

void DbsCore::searchDeleteAllEngines()
{
    m_searchEngines.clear();
}

// --- UOIDs ------------------------------------------------------------------------------------

QString DbsCore::uoidGetUOID(const QString& uoid)
{
    // A text without a bar counts as having no map index and is returned whole; "12|345;6" gives
    // "345;6".
    const qsizetype bar = uoid.indexOf(QLatin1Char('|'));
    return bar < 0 ? uoid : uoid.mid(bar + 1);
}

QString DbsCore::uoidColumn(const QString& uoid, int n)
{
    // Read in place: only the part asked for is copied.
    const qsizetype bar = uoid.indexOf(QLatin1Char('|'));
    // The views point into uoid, and only the final toString makes a copy that can leave the
    // function. For "12|345;6" and n = 1 the view is "345;6"; the loop finds the ";" at 3 and sets
    // start to 4, no further ";" follows, and "6" is returned.
    const QStringView parts = bar < 0 ? QStringView(uoid) : QStringView(uoid).mid(bar + 1);
    qsizetype start = 0;
    for (int i = 0; i < n; ++i) {
        // Each pass skips one part. Running out of separators means that part n does not exist: n
        // = 2 in the example above stops here in its second pass.
        const qsizetype next = parts.indexOf(QLatin1Char(';'), start);
        if (next < 0)
            return {};
        start = next + 1;
    }
    const qsizetype end = parts.indexOf(QLatin1Char(';'), start);
    return (end < 0 ? parts.mid(start) : parts.mid(start, end - start)).toString();
}

unsigned DbsCore::uoidGetMapIndex(const QString& uoid)
{
    bool ok = false;
    // Without a bar the section is the whole text, so a plain "12" also gives 12.
    const unsigned index = uoid.section(QLatin1Char('|'), 0, 0).toUInt(&ok);
    return ok ? index : 0;
}

QString DbsCore::uoidGetMapName(const QString& uoid) const
{
    const unsigned index = uoidGetMapIndex(uoid);
    // User objects belong to no sheet, so their index is turned away before the lookup.
    if (index == userIndex())
        return {};
    const auto found = m_mapNames.find(index);
    return found == m_mapNames.end() ? QString() : found->second;
}

QString DbsCore::uoidGetCountryName(const QString& uoid) const
{
    const unsigned index = uoidGetMapIndex(uoid);
    if (index == userIndex())
        return {};
    // Goes from the sheet's index to its atlas id, and from there to the country-level sheet,
    // because the composer is asked by id and not by index.
    const char* id = velm::atlasIndex2ID(static_cast<unsigned short>(index));
    if (id == nullptr)
        return {};
    const AtlasComposer::Sheet country =
        atlasComposer().sheet(velm::Transcoder::unicode(id), AtlasComposer::LevelCountry);
    // The names cover open sheets only, so a country whose own sheet is not open gives an empty
    // name.
    const auto found = m_mapNames.find(country.index);
    return found == m_mapNames.end() ? QString() : found->second;
}
