/*
 * Turns the values typed for a category into finished rows and hands them out one per fetch. The
 * setters only store their input; a fetch that finds m_needsRun set does the whole run first.
 * makeFilters then builds the filters and gives them the values, and plainSearch or areaSearch
 * draws on them through nextRow, which shares m_filters and m_filterCursor between calls. Both
 * leave their rows in m_rows, which fetch empties by moving. Only setPropertyValue and setModifier
 * ask for a new run, so changes to the source, sheets or areas count from the next run on.
 */
#include "database_search/dbs_search.h"

#include "common/data_version.h"
#include "common/number.h"
#include "common/transcoder.h"
#include "database_search/search_callbacks.h"
#include "database_search/search_filter.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object_loose.h"
#include "tie_base/scheme.h"
#include "tie_deps/convert.h"

#include <algorithm>

namespace {

// Stands for "no position" only when both coordinates hold it; a point with just one coordinate at
// this value still counts as valid.
constexpr int kNoPosition = 2147483647;
// Room reserved for a run's rows at most; a larger limit grows the list as rows come.
constexpr std::size_t kReserveCap = 4096;

unsigned userIndex()
{
    // User-object rows carry this index where map rows carry that of their sheet, so both kinds
    // can go through the same lists of allowed sheets.
    return velm::atlasID2Index("user");
}

bool stopAsked(interruptCallback* callback)
{
    // Without a callback a search can't be stopped and runs to its end.
    return callback != nullptr && callback->interrupted();
}

// "<first>|<second>;<third>;...", written into one allocation.
QString joinUoid(const QStringList& parts)
{
    // The "|" and a ";" between every two parts after it.
    qsizetype length = std::max<qsizetype>(parts.size() - 1, 1);
    // Parts "12", "345" and "7" need 2 separators and 6 digits, so 8 characters: "12|345;7". A
    // single part "12" still gets its bar and gives "12|".
    for (const QString& part : parts)
        length += part.size();
    // The text starts uninitialised, so the writes below must fill exactly the length counted
    // above; a change to the separators has to be made in both places.
    QString uoid(length, Qt::Uninitialized);
    QChar* out = uoid.data();
    const auto put = [&out](const QString& part) {
        std::copy(part.cbegin(), part.cend(), out);
        out += part.size();
    };
    if (!parts.empty())
        put(parts.front());
    *out++ = QLatin1Char('|');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (i > 1)
            *out++ = QLatin1Char(';');
        put(parts[i]);
    }
    return uoid;
}

// The object of the user-object store that the row names, when it has a valid position.
bool userPosition(kanagom::tube& tube, unsigned id, Point32bit& position)
{
    kanagom::usrObjectLoose filter;
    filter.attr("_id") = id;
    const std::vector<kanagom::usrObject> found = tube.fetch(filter);
    if (found.empty() || !found.front().attrExists("position"))
        return false;
    // The default has both coordinates at kNoPosition, so an attribute that gives no point is
    // caught by the same test as a stored "no position".
    position = found.front().attrc("position").value(Point32bit(kNoPosition, kNoPosition));
    return !(position.x == kNoPosition && position.y == kNoPosition);
}

} // namespace

DbsSearch::DbsSearch(const TDBCategory& category, const std::string& tag, isInAreaCallback* callback, unsigned limit,
                     bool modifier, std::shared_ptr<CategorySchemes> schemes)
    : m_pSchemes(schemes ? std::move(schemes)
                         : std::make_shared<CategorySchemes>(category.beginScheme, category.middleScheme)),
      m_modifier(modifier), m_tag(tag),
      m_pCallback(callback), m_limit(limit), m_outputColumns(category.outputColumns)
{
    // The properties keep the order of the input columns, because passValues hands the values over
    // by place and not by id.
    for (const tie_deps::TDBInputColumn& column : category.inputColumns)
        m_properties.push_back({column.name, std::wstring()});
    // The count only sizes each row's column list in nextRow; columns that serve the UOID alone
    // are left out.
    for (const tie_deps::TDBOutputColumn& column : m_outputColumns) {
        if (column.visible)
            ++m_visibleColumns;
    }
    for (const std::wstring& value : category.constValues)
        m_constValues.append(textFromWide(value));
}

// Defined here because the header only forward-declares AbstractSrch, and destroying the owned
// filters needs the complete type.
DbsSearch::~DbsSearch() = default;

void DbsSearch::searchDatabase(tie::base* base, const std::wstring& key, const std::vector<unsigned>& maps)
{
    m_pBase = base;
    // At most one of the base and the tube is set at a time. makeFilters looks at the tube first,
    // so a tube left over from an earlier call would hide the database.
    m_pTube = nullptr;
    m_table = key;
    m_maps = maps;
}

void DbsSearch::searchUserObjects(kanagom::tube* tube, const std::wstring& profileName)
{
    m_pTube = tube;
    m_pBase = nullptr;
    m_table = profileName;
    // A user-object search has no sheets; plainSearch and areaSheets add the user index
    // themselves.
    m_maps.clear();
}

void DbsSearch::setModifier(bool modifier)
{
    m_modifier = modifier;
    // The modifier goes into every filter when it is made, so rows already in hand no longer match
    // it.
    m_needsRun = true;
}

void DbsSearch::addSearchArea(unsigned areaId)
{
    m_areas.push_back(areaId);
}

bool DbsSearch::setPropertyValue(const std::wstring& id, const std::wstring& value)
{
    m_needsRun = true;
    for (Property& property : m_properties) {
        if (property.id == id) {
            property.value = value;
            return true;
        }
    }
    return false;
}

void DbsSearch::clearPropertyValues()
{
    for (Property& property : m_properties)
        property.value.clear();
}

void DbsSearch::setMaps(const std::vector<unsigned>& maps)
{
    m_maps = maps;
}

bool DbsSearch::fetch(QStringList& columns, QString& uoid, interruptCallback* callback)
{
    if (m_needsRun)
        run(callback);
    // A stop leaves the rows and the cursor as they are, so a later fetch that needs no new run
    // goes on with the next row.
    if (stopAsked(callback))
        return false;
    if (m_rowCursor < m_rows.size()) {
        // Each row is given once: it moves out.
        columns = std::move(m_rows[m_rowCursor].columns);
        uoid = std::move(m_rows[m_rowCursor].uoid);
        ++m_rowCursor;
        return true;
    }
    // The swap gives the memory back, which clear() would keep. With the list empty and m_needsRun
    // false, further fetches end here again.
    std::vector<Row>().swap(m_rows);
    m_rowCursor = 0;
    return false;
}

void DbsSearch::passValues(AbstractSrch& filter) const
{
    // Every property gives a value, an empty one too; skipping one would shift those after it to
    // the wrong column.
    std::vector<std::wstring> values;
    values.reserve(m_properties.size());
    for (const Property& property : m_properties)
        values.push_back(property.value);
    filter.exec(values);
}

bool DbsSearch::makeFilters(interruptCallback* callback)
{
    m_filters.clear();
    if (m_pTube != nullptr) {
        // For user objects m_table holds the profile's name, and one filter covers the whole
        // store.
        m_filters.push_back(std::make_unique<SrchUsr>(m_pTube, velm::Transcoder::codepage(m_table), m_modifier));
        passValues(*m_filters.back());
    } else if (m_pBase != nullptr) {
        for (const unsigned map : m_maps) {
            // Asked before a filter is made and again before it gets its values, so that a stop
            // waits for one of these steps at most.
            if (stopAsked(callback))
                return false;
            m_filters.push_back(std::make_unique<SearchFilter>(m_table, m_pBase, map, m_pSchemes->forSheet(map, m_modifier),
                                                               m_pSchemes->preparedFor(map, m_modifier)));
            if (stopAsked(callback))
                return false;
            passValues(*m_filters.back());
        }
    }
    // Also catches a stop that came during the last filter's passValues; for the user-object
    // filter this is the only check.
    return !stopAsked(callback);
}

void DbsSearch::run(interruptCallback* callback)
{
    m_rowCursor = 0;
    if (!makeFilters(callback)) {
        // Stopped while the filters were made: the next fetch runs again from the start.
        m_filters.clear();
        return;
    }
    // Cleared before the search itself: when a stop cuts that short, the rows found so far stand
    // as the result and the next fetch doesn't start over.
    m_needsRun = false;
    m_filterCursor = 0;
    m_rows.clear();
    // A limit of 101 reserves 101 rows, one of 10000 only 4096; without a limit nothing is
    // reserved.
    if (m_limit != kNoLimit)
        m_rows.reserve(std::min<std::size_t>(m_limit, kReserveCap));
    if (m_areas.empty())
        plainSearch(callback);
    else
        areaSearch(callback);
    // Every row is in hand: the filters' queries, and the store's matching mode, go now.
    m_filters.clear();
    m_rowCursor = 0;
}

bool DbsSearch::nextRow(const std::vector<unsigned>& allowed, Row& row, QStringList& parts, interruptCallback* callback)
{
    while (!m_filters.empty()) {
        AbstractSrch& filter = *m_filters[m_filterCursor];
        // A filter of a sheet that isn't allowed is never asked for a row; it falls through to the
        // erase below as if it were used up.
        const bool inAllowedSheet =
            std::find(allowed.begin(), allowed.end(), filter.mapIndex()) != allowed.end();
        if (inAllowedSheet && filter.fetch(m_raw)) {
            parts.clear();
            parts.append(filter.uoidPrefix());
            // The next call asks the next filter: with three filters the cursor goes 0, 1, 2, 0.
            // It stays below the filter count as long as there are filters.
            m_filterCursor = (m_filterCursor + 1) % m_filters.size();
            row.columns.clear();
            row.columns.reserve(m_visibleColumns);
            // A value the filter could not give (a kind without text) reads as empty. Each raw
            // value is used once: it moves to where it goes (a text both shown and binding is
            // shared, not copied).
            qsizetype k = 0;
            for (const tie_deps::TDBOutputColumn& column : m_outputColumns) {
                // Such a column has no value in the raw row, so k must not advance for it. With
                // columns visible, binding and both, raw values "A", "7", "B" give the row "A",
                // "B" and the parts prefix, "7", "B".
                if (!column.visible && !column.binding)
                    continue;
                QString value = k < m_raw.size() ? std::move(m_raw[k]) : QString();
                if (column.visible && column.binding)
                    row.columns.append(value);
                if (column.binding)
                    parts.append(std::move(value));
                else if (column.visible)
                    row.columns.append(std::move(value));
                ++k;
            }
            parts.append(m_constValues);
            return true;
        }
        // Asked before the erase, so that a stop ends the call without dropping a filter.
        if (stopAsked(callback))
            return false;
        // The filter after the erased one slides into its place, so the cursor stays put and skips
        // none; only when the last in the list goes does it wrap to 0.
        m_filters.erase(m_filters.begin() + static_cast<std::ptrdiff_t>(m_filterCursor));
        if (m_filterCursor >= m_filters.size())
            m_filterCursor = 0;
    }
    return false;
}

void DbsSearch::plainSearch(interruptCallback* callback)
{
    std::vector<unsigned> allowed = m_maps;
    // Without the user index, a filter that reports it would be dropped unread.
    allowed.push_back(userIndex());
    QStringList parts;
    for (unsigned n = 0; n < m_limit; ++n) {
        Row row;
        if (!nextRow(allowed, row, parts, callback))
            break;
        row.uoid = joinUoid(parts);
        m_rows.push_back(std::move(row));
    }
}

std::vector<unsigned> DbsSearch::areaSheets() const
{
    std::vector<unsigned> sheets;
    for (const unsigned area : m_areas) {
        std::vector<unsigned> covered;
        m_pCallback->coveredPolygonMapIds(area, covered);
        // A sheet covered by several areas appears more than once, which is harmless as the list
        // is only searched. Covered sheets outside m_maps add nothing, because filters exist only
        // for the chosen ones.
        sheets.insert(sheets.end(), covered.begin(), covered.end());
    }
    // When no area names a covered sheet, all chosen sheets are read and the area test alone
    // decides.
    if (sheets.empty())
        sheets = m_maps;
    sheets.push_back(userIndex());
    return sheets;
}

void DbsSearch::areaSearch(interruptCallback* callback)
{
    const std::vector<unsigned> allowed = areaSheets();
    if (stopAsked(callback))
        return;
    tie_deps::AbstractConvertCore* convert = m_pCallback->info();
    std::vector<Row> userRows;
    std::vector<Point32bit> userPoints;
    QStringList parts;
    bool more = true;
    // The areas may reject much of a batch, so another is read while fewer than m_limit rows have
    // passed and the filters still give some.
    while (more && !m_filters.empty() && m_rows.size() < m_limit) {
        std::vector<Row> batch;
        std::vector<MpvIds> entities;
        // Runs parallel to entities and holds each one's row in the batch: two entities of row 0
        // and one of row 1 give 0, 0, 1.
        std::vector<std::size_t> entityRow;
        // held counts the rows put into the batch. User-object rows are set aside in userRows and
        // don't count.
        for (std::size_t held = 0; held < m_limit;) {
            Row row;
            if (!nextRow(allowed, row, parts, callback)) {
                more = false;
                break;
            }
            row.uoid = joinUoid(parts);
            // Only identifiers of a map index, one key and one category name a row of the map;
            // other rows have no map object and never pass.
            if (parts.size() == 3) {
                // The parts are not in the constructor's order: "12", "345", "7" means sheet 12,
                // key 345 and category 7, and the category is passed first.
                const DbsIds ids(velm::WNumber::toUnsignedShort(parts[2].toStdWString()),
                                 velm::WNumber::toUnsignedShort(parts[0].toStdWString()),
                                 velm::WNumber::toUnsignedInt(parts[1].toStdWString()));
                if (ids.m_sheet == userIndex()) {
                    Point32bit position;
                    // A user object without a valid position can't be tested against an area, so
                    // its row is dropped.
                    if (m_pTube != nullptr && userPosition(*m_pTube, ids.m_row, position)) {
                        userRows.push_back(std::move(row));
                        userPoints.push_back(position);
                    }
                    continue;
                }
                std::vector<MpvIds> found;
                if (convert != nullptr)
                    convert->dbs2mpv({ids}, found);
                for (const MpvIds& entity : found) {
                    entities.push_back(entity);
                    // The row joins the batch only below, so the batch's present size is the index
                    // it will get.
                    entityRow.push_back(batch.size());
                }
            }
            batch.push_back(std::move(row));
            ++held;
        }
        if (!entities.empty()) {
            // The same flags go through the test of every area before they are read.
            std::vector<bool> inArea(entities.size(), false);
            for (const unsigned area : m_areas)
                m_pCallback->testIsInArea(area, entities, inArea);
            for (std::size_t i = 0; i < entities.size(); ++i) {
                Row& row = batch[entityRow[i]];
                // A row with several entities in the areas is listed once.
                if (inArea[i] && !row.uoid.isEmpty()) {
                    // Copied, since the row stays in the batch and its emptied uoid marks it as
                    // listed. A fresh uoid is never empty: joinUoid writes at least the "|".
                    m_rows.push_back(row);
                    row.uoid.clear();
                }
            }
        }
        if (stopAsked(callback))
            break;
    }
    // User rows from all batches are tested together by their points, so they come after the map
    // rows in the result.
    if (userRows.empty())
        return;
    std::vector<bool> inArea(userRows.size(), false);
    for (const unsigned area : m_areas)
        m_pCallback->testIsInArea(area, userPoints, inArea);
    for (std::size_t i = 0; i < userRows.size(); ++i) {
        // Each user row has exactly one point and so can be listed only once; it can be moved.
        if (inArea[i])
            m_rows.push_back(std::move(userRows[i]));
    }
}
