/*
 * Runs a category's query on one map sheet and hands out its rows as text, and does the same for
 * user objects through a cursor of the tube. CategorySchemes adapts a scheme to a sheet once and
 * keeps it together with the queries prepared from it. SearchFilter borrows the query that fits
 * the pattern of filled inputs, or builds one that compares just those inputs. exec() has to come
 * before fetch(), which gives false until a run has started, and a borrowed query goes back on the
 * next exec() or when the filter is destroyed.
 */
#include "database_search/search_filter.h"

#include "common/data_version.h"
#include "common/exception.h"
#include "common/number.h"
#include "common/transcoder.h"
#include "kanagom/profile.h"
#include "kanagom/tube.h"
#include "tie_base/base.h"
#include "tie_base/node_argument.h"
#include "tie_base/node_bool.h"
#include "tie_base/node_cmp.h"
#include "tie_base/relation.h"
#include "tie_deps/from_xml.h"

#include <iterator>
#include <memory>

namespace {

// Matches a wide text column by its beginning, without regard to case or accents; an empty
// pattern matches every row, which lists the whole table.
using LikeNode = tie::cmpNode<tie_engine::fncmpBeginLikeWstring, tie::_beginLikeWstring>;

// The postcode sheet whose rows carry their position packed into two integer columns.
unsigned short postcodeSheet()
{
    // Looked up on the first call and kept, because fetch() asks for it row by row.
    static const unsigned short index = velm::atlasID2Index("britain_ta_pcd_detailed");
    return index;
}

constexpr int kNoPosition = 2147483647;

// Accepts "id" or "ID" at the very start, so "ID_STREET_par" passes and "Id_STREET_par" does not.
bool startsWithId(const std::string& name)
{
    return name.rfind("id", 0) == 0 || name.rfind("ID", 0) == 0;
}

// The parameter that a comparison compares its column with, or null for other predicates.
const tie::argNode* parameterOf(const tie::node& comparison)
{
    // A parameter is a second operand without a relation name. A join compares two columns, and
    // its second operand names a relation, so it gives null and runningScheme() leaves it in
    // place.
    const std::vector<const tie::node*> children = comparison.children();
    if (children.size() != 2 || children[1] == nullptr || children[1]->type() != tie::_arg)
        return nullptr;
    const auto* param = static_cast<const tie::argNode*>(children[1]);
    return param->ref().relation().empty() ? param : nullptr;
}

// The postcode table packs the position as a 16-bit and a 32-bit number; decoded into map units.
void decodePostcodePosition(QStringList& row)
{
    // The 16-bit number holds the upper part of x. The 32-bit number holds the upper part of y in
    // bits 8 to 23, the low four bits of x in bits 4 to 7 and those of y in bits 0 to 3. The casts
    // to int16_t keep the sign of both upper parts.
    const auto a = static_cast<std::int16_t>(velm::WNumber::toInt(row[1].toStdWString()));
    const std::uint32_t b = velm::WNumber::toUnsignedInt(row[2].toStdWString());
    const auto high = static_cast<std::int16_t>((b >> 8) & 0xFFFF);
    const std::int64_t x = ((std::int64_t{a} * 16) | ((b >> 4) & 15)) - 194000;
    const std::int64_t y = ((std::int64_t{high} * 16) | (b & 15)) + 3094500;
    auto xs = static_cast<std::int32_t>(x * 64);
    auto ys = static_cast<std::int32_t>(y * 64);
    // This one pair marks a row without a position. It arises from 18343 and 5263591: the upper
    // parts are 18343 and 20560, the low bits 14 and 7, which gives x = 293502 - 194000 = 99502
    // and y = 328967 + 3094500 = 3423467, each times 64.
    if (xs == 6368128 && ys == 219101888)
        xs = ys = kNoPosition;
    row[1] = QString::number(xs);
    row[2] = QString::number(ys);
}

} // namespace

// Copies character by character as long as each fits one UTF-16 unit, which is why the result can
// be sized up front.
QString textFromWide(const std::wstring& text)
{
    QString result(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    QChar* out = result.data();
    for (const wchar_t c : text) {
        // Surrogates and characters above 0xFFFF need real conversion, so the half-filled result
        // is dropped and Qt converts the whole text. U+1F600 goes this way, while U+00E9 is copied
        // directly.
        if (c >= 0xD800 && (c <= 0xDFFF || c > 0xFFFF))
            return QString::fromStdWString(text);
        *out++ = QChar(static_cast<char16_t>(c));
    }
    return result;
}

namespace {

// An unsigned number in decimal, as QString::number writes it, without its locale machinery.
QString decimal(unsigned value)
{
    // Ten digits are enough for the largest 32-bit value, 4294967295. They are written from the
    // end backwards, and the loop body runs before its test so that 0 gives "0".
    char16_t digits[10];
    char16_t* first = std::end(digits);
    do {
        *--first = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    return QString(reinterpret_cast<const QChar*>(first), std::end(digits) - first);
}

} // namespace

AbstractSrch::~AbstractSrch() = default;

// Lends the query for one pattern of filled inputs, such as {true, false} for the first of two. An
// entry serves one borrower at a time; null means it is out, and the caller has to do without it.
PreparedQueries::Entry* PreparedQueries::take(const std::vector<bool>& given)
{
    std::unique_ptr<Entry>& entry = m_entries[given];
    // The entry sits behind a pointer, so the address handed out stays valid when the map grows.
    if (!entry)
        entry = std::make_unique<Entry>();
    if (entry->busy)
        return nullptr;
    entry->busy = true;
    return entry.get();
}

// Ends a loan. Failures are reported and not passed on, since the destructor of SearchFilter calls
// this too, and the entry becomes free again in either case.
void PreparedQueries::giveBack(Entry& entry)
{
    try {
        entry.query.close();
    } catch (const velm::exception& ex) {
        // A query that could not close is made anew by the next run.
        entry.made = false;
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    } catch (...) {
        entry.made = false;
        VELM_REPORT_UNHANDLED();
    }
    entry.busy = false;
}

CategorySchemes::CategorySchemes(const tie::scheme& begin, const tie::scheme& middle) : m_begin(begin), m_middle(middle)
{
}

CategorySchemes::~CategorySchemes() = default;

// Adapts the scheme for a sheet on the first request, from the middle scheme if modifier is set
// and from the begin scheme otherwise. An unknown sheet gives null, and the next call tries it
// again.
CategorySchemes::Adapted* CategorySchemes::adapted(unsigned mapIndex, bool modifier)
{
    Adapted& adapted = m_adapted[{mapIndex, modifier}];
    if (!adapted.scheme) {
        const char* sheetId = velm::atlasIndex2ID(static_cast<unsigned short>(mapIndex));
        if (sheetId == nullptr)
            return nullptr;
        adapted.scheme =
            std::make_shared<const tie::scheme>(tie_deps::fromXml::adaptScheme(modifier ? m_middle : m_begin, sheetId));
        // Created together with the scheme, so prepared queries are shared only among filters of
        // the same sheet and modifier.
        adapted.prepared = std::make_shared<PreparedQueries>();
    }
    return &adapted;
}

std::shared_ptr<const tie::scheme> CategorySchemes::forSheet(unsigned mapIndex, bool modifier)
{
    const Adapted* found = adapted(mapIndex, modifier);
    return found != nullptr ? found->scheme : nullptr;
}

std::shared_ptr<PreparedQueries> CategorySchemes::preparedFor(unsigned mapIndex, bool modifier)
{
    const Adapted* found = adapted(mapIndex, modifier);
    return found != nullptr ? found->prepared : nullptr;
}

// Binds the filter to a table of one sheet. If the sheet, the base, the scheme or the table is
// missing, m_bound stays false, and exec() and fetch() then do nothing.
SearchFilter::SearchFilter(const std::wstring& table, tie::base* base, unsigned mapIndex,
                           std::shared_ptr<const tie::scheme> scheme, std::shared_ptr<PreparedQueries> prepared)
    : m_mapIndex(mapIndex), m_uoidPrefix(QString::number(mapIndex)), m_pBase(base)
{
    const char* sheetId = velm::atlasIndex2ID(static_cast<unsigned short>(mapIndex));
    if (sheetId == nullptr || base == nullptr || !scheme)
        return;
    const std::string relation = std::string(sheetId) + "/" + velm::Transcoder::codepage(table);
    if (base->rel(relation) == nullptr)
        return;
    m_pScheme = std::move(scheme);
    m_pPrepared = std::move(prepared);
    m_bound = true;
}

// The queries are closed before the relations lose their mark for frequent use, the same order as
// in exec().
SearchFilter::~SearchFilter()
{
    if (m_pEntry != nullptr)
        PreparedQueries::giveBack(*m_pEntry);
    m_query.free(false, false);
    releaseRelations();
}

void SearchFilter::releaseRelations()
{
    for (tie_engine::relation* relation : m_used)
        relation->frequentUse(false);
    m_used.clear();
}

// Turns the text of an input into the type its parameter is compared with. The postcode table has
// narrower id columns than the others, so its ids are told apart by name; elsewhere a name that
// starts with "id" means an unsigned number. What matches no rule stays text.
tie::atom SearchFilter::typedValue(const std::string& parameter, const std::wstring& text) const
{
    const std::vector<tie::relItem>& relations = m_pScheme->relations();
    const tie::relItem& first = relations.front();
    const std::string& firstName = first.alias().empty() ? first.relation() : first.alias();
    const bool postcodes = firstName.find("db_postcode_detailed") != std::string::npos;
    if (postcodes) {
        if (parameter == "ID_STREET_par")
            return tie::atom(static_cast<int>(velm::WNumber::toUnsignedInt(text)), tie::_uint);
        // The step through unsigned char keeps values above 127 positive: a char of -56 becomes
        // 200 and not a negative int.
        if (parameter == "ID_COUNTY_par")
            return tie::atom(static_cast<int>(static_cast<unsigned char>(velm::WNumber::toChar(text))), tie::_uchar);
        if (parameter == "ID_TOWN_par" || parameter == "ID_LOCALITY_par")
            return tie::atom(static_cast<int>(velm::WNumber::toUnsignedShort(text)), tie::_ushort);
    } else if (startsWithId(parameter)) {
        return tie::atom(static_cast<int>(velm::WNumber::toUnsignedInt(text)), tie::_uint);
    }
    if (parameter == "POITYPE_par")
        return tie::atom(static_cast<int>(static_cast<unsigned char>(velm::WNumber::toChar(text))), tie::_uchar);
    return tie::atom(text);
}

// Derives the scheme for one pattern of inputs: comparisons whose input is empty are dropped,
// joins and the rest remain. The names of the parameters left are added to passed in scheme order,
// the order in which exec() collects its values, so the two lists match by position.
tie::scheme SearchFilter::runningScheme(const std::vector<bool>& given, std::vector<std::string>& passed) const
{
    // One comparison per input column under the top "and" (beside the joins of foreign keys).
    const tie::predicate& top = m_pScheme->pred().pred();
    std::vector<const tie::node*> comparisons;
    if (top.type() == tie::_and)
        comparisons = top.children();
    else
        comparisons.push_back(&top);

    const std::vector<std::string>& names = m_pScheme->pred().params();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!given[i]) {
            for (auto it = comparisons.begin(); it != comparisons.end(); ++it) {
                const tie::argNode* param = parameterOf(**it);
                if (param != nullptr && param->ref().attribute() == names[i]) {
                    // Only the local list of pointers shrinks; the shared scheme is untouched.
                    // Erasing invalidates the iterator, so the loop must end here.
                    comparisons.erase(it);
                    break;
                }
            }
            continue;
        }
        passed.push_back(names[i]);
    }

    tie::andNode predicate;
    for (const tie::node* comparison : comparisons) {
        // Copies are added because the nodes belong to the shared scheme, which other runs read as
        // well.
        if (comparison->type() != tie::_true)
            predicate.addChild(tie::node::copyNode(*comparison).release());
    }
    // Adds exactly one parameter, to match the single empty text that exec() passes when no input
    // is filled.
    if (passed.empty()) {
        const tie::relItem& first = m_pScheme->relations().front();
        const std::string& relation = first.alias().empty() ? first.relation() : first.alias();
        passed.emplace_back("NAME_par");
        predicate.addChild(new LikeNode(tie::argNode(relation, "NAME"), tie::argNode("NAME_par")));
    }
    // The predicate can be empty if nothing but constant true nodes was left above; a true node
    // then lets all rows through.
    if (predicate.children().empty())
        predicate.addChild(new tie::trueNode());

    tie::scheme running(*m_pScheme);
    running.setPred(tie::predItem(predicate, passed));
    return running;
}

// Starts a run, reusing a prepared query where one fits. An input that is empty or lies beyond the
// end of values counts as not given.
void SearchFilter::exec(const std::vector<std::wstring>& values)
{
    if (!m_bound)
        return;
    const std::vector<std::string>& names = m_pScheme->pred().params();
    std::vector<bool> given(names.size(), false);
    std::vector<tie::atom> passedValues;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i < values.size() && !values[i].empty()) {
            given[i] = true;
            passedValues.push_back(typedValue(names[i], values[i]));
        }
    }
    // Without any value the whole table is listed: its names begin with the empty text.
    if (passedValues.empty())
        passedValues.emplace_back(std::wstring());

    // The old loan has to end first: with the same inputs as before, take() would find the entry
    // still busy and give null.
    if (m_pEntry != nullptr) {
        PreparedQueries::giveBack(*m_pEntry);
        m_pEntry = nullptr;
    }
    if (m_pPrepared)
        m_pEntry = m_pPrepared->take(given);
    // A prepared query fits only the base it was made for, and only while that base still has the
    // same serial.
    const bool prepared =
        m_pEntry != nullptr && m_pEntry->made && m_pEntry->base == m_pBase && m_pEntry->serial == m_pBase->serial();

    // The marks of the previous run are taken back before new ones are set, so repeated runs do
    // not pile them up.
    releaseRelations();
    for (const tie::relItem& item : m_pScheme->relations()) {
        if (tie_engine::relation* relation = m_pBase->rel(item.relation())) {
            relation->frequentUse(true);
            m_used.push_back(relation);
        }
    }
    tie::query& query = running();
    if (!prepared) {
        std::vector<std::string> passed;
        const tie::scheme scheme = runningScheme(given, passed);
        // Cleared before the query is rebuilt and set again at the end, so an exception in init()
        // does not leave a half-made query marked as ready.
        if (m_pEntry != nullptr)
            m_pEntry->made = false;
        query.init(m_pBase);
        query.init(scheme);
        if (m_pEntry != nullptr) {
            m_pEntry->base = m_pBase;
            m_pEntry->serial = m_pBase->serial();
            m_pEntry->made = true;
        }
    }
    query.parameters(passedValues);
    query.exec();
}

bool SearchFilter::fetch(QStringList& row)
{
    tie::query& query = running();
    const tie::qryState state = query.state();
    if (!m_bound || (state != tie::_executed && state != tie::_fetching) || !query.fetch())
        return false;
    // Each call of output() decodes the record again: once per row.
    const std::vector<tie::atom>& values = query.output();
    row.clear();
    row.reserve(static_cast<qsizetype>(values.size()));
    for (const tie::atom& value : values) {
        switch (value.type()) {
        case tie::_string:
            row.append(textFromWide(velm::Transcoder::unicode(value.stringRef())));
            break;
        case tie::_wstring:
            row.append(textFromWide(value.wstringRef()));
            break;
        case tie::_uint:
        case tie::_ushort:
        case tie::_uchar:
        case tie::_3uchar:
            row.append(decimal(static_cast<unsigned>(value.getInt())));
            break;
        default:
            // Other kinds have no text here; the engine reads the missing values as empty.
            break;
        }
    }
    // Needs the first three columns, as the packed position is in the second and third; both are
    // replaced by map units in place.
    if (row.size() >= 3 && m_mapIndex == postcodeSheet())
        decodePostcodePosition(row);
    return true;
}

// Takes the searchable attributes from the profile of the first object found, namely the visible
// ones of type text. Without a tube or an object m_pTube stays null, which turns exec() and
// fetch() into no-ops.
SrchUsr::SrchUsr(kanagom::tube* tube, const std::string& profileName, bool modifier)
    : m_uoidPrefix(QString::number(velm::atlasID2Index("user")))
{
    m_filter.attr("_profile") = profileName;
    if (tube == nullptr)
        return;
    const std::vector<kanagom::usrObject> objects = tube->fetch(m_filter);
    if (objects.empty() || objects.front().prof() == nullptr)
        return;
    m_pTube = tube;
    // The mode is a setting of the tube itself and outlasts this search, so the destructor puts it
    // back to exact matching.
    m_pTube->setSearchMode(modifier ? kanagom::smSubstring : kanagom::smPrefix);
    const kanagom::profile& profile = *objects.front().prof();
    for (int i = 0; i < profile.numOfAttrs(); ++i) {
        if (profile.attrIsUserVisible(i) && profile.attrType(i) == kanagom::atWstring)
            m_attributes.push_back(profile.attrName(i));
    }
}

SrchUsr::~SrchUsr()
{
    if (m_pTube != nullptr) {
        if (m_pCursor != nullptr)
            m_pTube->release(m_pCursor);
        m_pTube->setSearchMode(kanagom::smExact);
    }
}

unsigned SrchUsr::mapIndex() const
{
    return velm::atlasID2Index("user");
}

void SrchUsr::exec(const std::vector<std::wstring>& values)
{
    if (m_pTube == nullptr)
        return;
    // Values belong to attributes by position; values beyond the last attribute are ignored.
    for (std::size_t i = 0; i < m_attributes.size() && i < values.size(); ++i) {
        if (!values[i].empty())
            m_filter.attr(m_attributes[i].c_str()) = values[i];
    }
    // A repeated run gives back its old cursor first, otherwise the pointer to it would be lost.
    if (m_pCursor != nullptr)
        m_pTube->release(m_pCursor);
    m_pCursor = m_pTube->search(m_filter);
}

bool SrchUsr::fetch(QStringList& row)
{
    if (m_pTube == nullptr || m_pCursor == nullptr)
        return false;
    kanagom::usrObject object;
    if (!m_pTube->fetch(m_pCursor, object))
        return false;
    row.clear();
    for (const std::string& name : m_attributes) {
        // A missing attribute still adds an empty text, so the columns stay aligned with
        // m_attributes and the id is the last one.
        const kanagom::attribute* value = object.attrExists(name.c_str()) ? &object.attrc(name.c_str()) : nullptr;
        row.append(value != nullptr ? textFromWide(value->value(L"")) : QString());
    }
    row.append(QString::number(object.attrc("_id").value(0u)));
    return true;
}
