/*
 * Stores map entities as records whose points and texts lie one after another in two shared pools,
 * and writes them to and reads them from a CSV file. Each record keeps both a pointer into a pool
 * and the offset behind it, so that the pointers can be computed again when a pool moves. Adding
 * copies the source into the pools and marks the list unsorted; lookups sort it first. Reading
 * gathers the rows of a line or area until the next shape starts, then adds it.
 */
#include "magma/mpv_entities.h"

#include "common/csv_text.h"
#include "common/exception.h"
#include "common/filedriver/file_driver.h"
#include "common/geometry/vector_c.h"
#include "common/log_file.h"
#include "common/number.h"
#include "common/unicode.h"

#include <algorithm>
#include <cwchar>
#include <exception>
#include <functional>
#include <string>

namespace magma {

namespace {

constexpr std::size_t kRecordStep = 128;
constexpr std::size_t kPoolStep = 1024;
// Rows of a shape beyond this position cannot belong to a shape that a sheet file can hold.
constexpr long kMaxOrdering = 65535;

// readFromCSV compares the header with these names one by one and in this order. writeToCSV spells
// the same header out as one string, so the two have to change together.
const wchar_t* const kColumns[] = {L"category", L"sheet", L"plot",     L"meat", L"meaning",
                                   L"lon",      L"lat",   L"ordering", L"text"};

// Reserves in whole steps, so that small adds do not move the pool each time: with a step of 1024,
// a need of 1025 reserves 2048. A need within the capacity changes nothing.
template <class T> void growBy(std::vector<T>& pool, std::size_t needed, std::size_t step)
{
    if (needed > pool.capacity())
        pool.reserve((needed + step - 1) / step * step);
}

// A range test, so it relies on the kinds that carry points lying next to each other in
// DataMeaning, from dmText to dmArea.
bool hasPoints(DataMeaning type)
{
    return type >= dmText && type <= dmArea;
}

template <class T> bool within(const std::vector<T>& pool, const T* p)
{
    const std::less_equal<const T*> notAfter;
    return !pool.empty() && notAfter(pool.data(), p) && std::less<const T*>()(p, pool.data() + pool.size());
}

// A text stays quoted as it always was; one that starts like a formula is neutralised, and read back
// as it was written.
std::string csvText(const wchar_t* text)
{
    return velm::unicode::toUtf8(velm::csv::textField(text ? text : L"", L',', true));
}

} // namespace

bool idsLess(const MpvIds& a, const MpvIds& b)
{
    if (a.m_plot != b.m_plot)
        return a.m_plot < b.m_plot;
    if (a.m_entity != b.m_entity)
        return a.m_entity < b.m_entity;
    if (a.m_sheet != b.m_sheet)
        return a.m_sheet < b.m_sheet;
    return a.m_category < b.m_category;
}

TmPoint<int> MpvData::goodPoint() const
{
    if (!points || count <= 0)
        return TmPoint<int>::invalid();
    if (type == dmArea)
        return geometry::VectorC(points, static_cast<unsigned>(count)).centerOfMass();
    // Integer division takes the later of two middle points: 4 points give index 2, 5 points also
    // give 2, a single point gives 0.
    return points[count / 2];
}

MpvEntities::MpvEntities() = default;
MpvEntities::~MpvEntities() = default;

// Sets the pointers of all records again from their offsets after a pool has moved. A null pointer
// stays null, so an icon does not gain a text.
void MpvEntities::rebase()
{
    for (Record& record : m_entities) {
        if (record.data.points)
            record.data.points = m_points.data() + record.pointAt;
        if (record.data.text)
            record.data.text = m_texts.data() + record.textAt;
    }
}

std::size_t MpvEntities::appendPoints(const TmPoint<int>* points, std::size_t n)
{
    // The source may lie in the pool itself, which growing moves.
    std::vector<TmPoint<int>> copy;
    if (within(m_points, points)) {
        copy.assign(points, points + n);
        points = copy.data();
    }
    const TmPoint<int>* before = m_points.data();
    growBy(m_points, m_points.size() + n, kPoolStep);
    const std::size_t at = m_points.size();
    m_points.insert(m_points.end(), points, points + n);
    // The insert above fits the reserved capacity, so only growBy can have moved the pool. The
    // record being added is not in m_entities yet; appendEntity sets its pointers itself.
    if (m_points.data() != before)
        rebase();
    return at;
}

// Stores the text with its closing zero and returns the offset of its first character; "ab" takes
// three places. The local copy keeps a source that lies in the pool readable while the pool grows,
// and null is stored as an empty text.
std::size_t MpvEntities::appendText(const wchar_t* text)
{
    std::wstring copy(text ? text : L"");
    const wchar_t* before = m_texts.data();
    growBy(m_texts, m_texts.size() + copy.size() + 1, kPoolStep);
    const std::size_t at = m_texts.size();
    m_texts.insert(m_texts.end(), copy.c_str(), copy.c_str() + copy.size() + 1);
    if (m_texts.data() != before)
        rebase();
    return at;
}

// The duplicate check runs only while the list is sorted, because _find would otherwise sort it on
// every add. A run of adds with sort false therefore stops checking once one entity has gone in.
void MpvEntities::addEntity(const MpvData& entity, bool sort)
{
    if (m_sorted && hasPoints(entity.type) && entity.points && entity.count > 0 && _find(entity.ids))
        return;
    appendEntity(entity, sort);
}

void MpvEntities::appendEntity(const MpvData& entity, bool sort)
{
    if (!hasPoints(entity.type) || !entity.points || entity.count <= 0)
        return;
    // The entity may be one of ours: take what it points at before the pools move.
    const MpvData source = entity;
    std::wstring text = source.type == dmText && source.text ? source.text : L"";
    // A text or icon is stored with one point whatever its count says.
    const std::size_t n = source.type == dmLine || source.type == dmArea ? static_cast<std::size_t>(source.count) : 1;
    Record record;
    record.data.ids = source.ids;
    record.data.type = source.type;
    record.data.count = static_cast<int>(n);
    record.pointAt = appendPoints(source.points, n);
    if (source.type == dmText)
        record.textAt = appendText(text.c_str());
    growBy(m_entities, m_entities.size() + 1, kRecordStep);
    // The pointers are set after both pools have grown, since rebase cannot reach a record that is
    // not in the list yet.
    record.data.points = m_points.data() + record.pointAt;
    record.data.text = source.type == dmText ? m_texts.data() + record.textAt : nullptr;
    m_entities.push_back(record);
    m_sorted = false;
    if (sort)
        _sort();
}

void MpvEntities::addEntity(const MpvEntity& entity, bool sort)
{
    addEntity(entity.core(), sort);
}

// Searches record by record, so it needs no order and keeps the one there is. Only the first match
// goes. Its points and text stay in the pools until clear, because removing them would shift the
// offsets of other records.
void MpvEntities::deleteEntity(const MpvIds& ids)
{
    const auto found = std::find_if(m_entities.begin(), m_entities.end(),
                                    [&](const Record& record) { return record.data.ids == ids; });
    if (found != m_entities.end())
        m_entities.erase(found);
}

void MpvEntities::deleteEmptyEntities()
{
    std::erase_if(m_entities, [](const Record& record) { return record.data.count == 0; });
}

void MpvEntities::_sort()
{
    sortEntities([](const MpvData& a, const MpvData& b) { return idsLess(a.ids, b.ids); });
}

// Entities that compare equal keep the order in which they were added. Only appendEntity drops the
// sorted mark, so a key changed in place does not lead to a new sort.
void MpvEntities::sortEntities(bool (*less)(const MpvData& a, const MpvData& b))
{
    if (!m_sorted && m_entities.size() > 1)
        std::stable_sort(m_entities.begin(), m_entities.end(),
                         [less](const Record& a, const Record& b) { return less(a.data, b.data); });
    m_sorted = true;
}

void MpvEntities::sortEntitiesByKey(std::uint32_t (*key)(const MpvData& data))
{
    if (!m_sorted && m_entities.size() > 1) {
        // The keys with the records' places, by a stable counting sort per byte from the lowest
        // (a byte that all keys share is passed over); the records then move once, cycle by cycle.
        // Comparing records moved them at every step of a merge, a view's whole layer each frame.
        const std::size_t n = m_entities.size();
        std::vector<std::pair<std::uint32_t, std::uint32_t>> order(n), spare(n);
        for (std::size_t i = 0; i < n; ++i)
            order[i] = {key(m_entities[i].data), static_cast<std::uint32_t>(i)};
        for (int shift = 0; shift < 32; shift += 8) {
            // Counts go one slot up, so that the running sum below turns starts[d] into the first
            // place for digit d. With digits 2, 0, 2 the sums give place 0 to digit 0 and places 1
            // and 2 to digit 2.
            std::size_t starts[257] = {};
            for (const auto& entry : order)
                ++starts[((entry.first >> shift) & 0xFF) + 1];
            if (starts[((order[0].first >> shift) & 0xFF) + 1] == n)
                continue;
            for (std::size_t digit = 1; digit < 257; ++digit)
                starts[digit] += starts[digit - 1];
            for (const auto& entry : order)
                spare[starts[(entry.first >> shift) & 0xFF]++] = entry;
            order.swap(spare);
        }
        // order[k] names the record that goes to place k; a placed record's entry names itself.
        for (std::size_t k = 0; k < n; ++k) {
            if (order[k].second == k)
                continue;
            // One record is set aside and each place of the cycle is filled from the place its
            // entry names. With entries 2, 0, 1: place 0 takes record 2, place 2 takes record 1,
            // and place 1 takes the record set aside, number 0.
            const Record moving = m_entities[k];
            std::size_t at = k;
            for (std::size_t from = order[at].second; from != k; from = order[at].second) {
                m_entities[at] = m_entities[from];
                order[at].second = static_cast<std::uint32_t>(at);
                at = from;
            }
            m_entities[at] = moving;
            order[at].second = static_cast<std::uint32_t>(at);
        }
    }
    m_sorted = true;
}

// The search relies on the order of idsLess, so a derived list that sorts otherwise needs its own
// _find. lower_bound gives the first record not less than ids, which may be a different one, hence
// the comparison after it.
MpvData* MpvEntities::_find(const MpvIds& ids)
{
    if (m_entities.empty())
        return nullptr;
    _sort();
    const auto found =
        std::lower_bound(m_entities.begin(), m_entities.end(), ids,
                         [](const Record& record, const MpvIds& key) { return idsLess(record.data.ids, key); });
    if (found == m_entities.end() || !(found->data.ids == ids))
        return nullptr;
    return &found->data;
}

void MpvEntities::clear(bool freeMemory)
{
    m_entities.clear();
    m_points.clear();
    m_texts.clear();
    if (freeMemory) {
        m_entities.shrink_to_fit();
        m_points.shrink_to_fit();
        m_texts.shrink_to_fit();
    }
}

void MpvEntities::pack()
{
    // Only the records are shrunk: shrinking a pool could move it, and the records' pointers would
    // then need rebase.
    m_entities.shrink_to_fit();
}

std::size_t MpvEntities::weight() const
{
    return sizeof *this + m_entities.capacity() * sizeof(Record) + m_points.capacity() * sizeof(TmPoint<int>) +
           m_texts.capacity() * sizeof(wchar_t);
}

bool MpvEntities::writeToCSV(const filedriver::FilePath& path) const
{
    try {
        filedriver::FileDriver file(path, filedriver::fmWriteBuffered);
        std::string out = "category,sheet,plot,meat,meaning,lon,lat,ordering,text\n";
        for (const Record& record : m_entities) {
            const MpvData& data = record.data;
            if (!hasPoints(data.type) || !data.points)
                continue;
            const std::string ids = std::to_string(data.ids.m_category) + ',' + std::to_string(data.ids.m_sheet) + ',' +
                                    std::to_string(data.ids.m_plot) + ',' + std::to_string(data.ids.m_entity) + ',' +
                                    std::to_string(int(data.type)) + ',';
            const int rows = data.type == dmLine || data.type == dmArea ? data.count : 1;
            for (int i = 0; i < rows; ++i) {
                out += ids + std::to_string(data.points[i].x) + ',' + std::to_string(data.points[i].y) + ',' +
                       std::to_string(i) + ',' + csvText(data.type == dmText ? data.text : nullptr) + '\n';
                if (out.size() >= 65536) {
                    file.write(out.data(), static_cast<unsigned>(out.size()));
                    out.clear();
                }
            }
        }
        file.write(out.data(), static_cast<unsigned>(out.size()));
        // The file is written through a buffer, so a failure can show only at closing; the result
        // counts as good only if close succeeds.
        if (!file.close()) {
            g_log.error(false, L"MpvEntities: can't write entity file '%ls'", path.c_str());
            return false;
        }
        return true;
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
    g_log.error(false, L"MpvEntities: can't write entity file '%ls'", path.c_str());
    return false;
}

bool MpvEntities::readFromCSV(const filedriver::FilePath& path)
{
    clear(true);
    // The line or area being collected: its rows by ordering, and which positions a row set.
    MpvData pending;
    MpvData shape;
    std::vector<TmPoint<int>> collected;
    std::vector<bool> set;
    const auto finish = [&] {
        if (collected.empty())
            return;
        // Positions that no row gave take the last point given before them (or the first one).
        const auto first = std::find(set.begin(), set.end(), true);
        // At least one position is set, because collected grows only when a row is stored. With
        // rows for positions 1 and 3 only, the four points become p1, p1, p1, p3.
        TmPoint<int> last = collected[static_cast<std::size_t>(first - set.begin())];
        for (std::size_t i = 0; i < collected.size(); ++i) {
            if (set[i])
                last = collected[i];
            else
                collected[i] = last;
        }
        shape.points = collected.data();
        shape.count = static_cast<int>(collected.size());
        addEntity(shape, false);
        collected.clear();
        set.clear();
    };
    bool done = true;
    try {
        filedriver::FileDriver file(path, filedriver::fmReadBuffered);
        bool goesOn = false;
        for (const wchar_t* column : kColumns)
            if (file.readCSVstringFromUTF8(goesOn, ',') != column) {
                g_log.warning(false, L"MpvEntities: '%ls' is not an entity file", path.c_str());
                return false;
            }
        std::wstring fields[9];
        for (;;) {
            // goesOn tells whether the row has another field. A row with a single field ends the
            // reading, as the end of the file does.
            fields[0] = file.readCSVstringFromUTF8(goesOn, ',');
            if (!goesOn)
                break;
            int n = 1;
            for (; n < 9 && goesOn; ++n)
                fields[n] = file.readCSVstringFromUTF8(goesOn, ',');
            // Fields beyond the ninth are passed over; a row that ends early is left out.
            while (goesOn)
                file.readCSVstringFromUTF8(goesOn, ',');
            if (n < 9) {
                g_log.warning(false, L"MpvEntities: a row of '%ls' has %d fields, left out", path.c_str(), n);
                continue;
            }
            const long ordering = velm::WNumber::toLong(fields[7]);
            const DataMeaning meaning = static_cast<DataMeaning>(velm::WNumber::toUnsignedShort(fields[4]));
            // Position 0 is the only sign that a new shape starts, so the shape collected so far
            // is added now. Texts and icons are written with position 0 too and close it as well.
            if (ordering == 0)
                finish();
            if ((meaning == dmLine || meaning == dmArea) && (ordering < 0 || ordering > kMaxOrdering)) {
                g_log.warning(false, L"MpvEntities: ordering %ld in '%ls' is outside 0..65535, row left out", ordering,
                              path.c_str());
                continue;
            }
            pending.ids =
                MpvIdsEx(MpvIds(velm::WNumber::toUnsignedShort(fields[0]), velm::WNumber::toUnsignedShort(fields[1]),
                                velm::WNumber::toUnsignedShort(fields[2]), velm::WNumber::toUnsignedShort(fields[3])),
                         0, 0);
            pending.type = meaning;
            pending.text = nullptr;
            TmPoint<int> point(velm::WNumber::toInt(fields[5]), velm::WNumber::toInt(fields[6]));
            if (meaning == dmText)
                fields[8] = velm::csv::restoreText(fields[8]);
            if (meaning == dmText || meaning == dmIcon) {
                MpvData single = pending;
                single.points = &point;
                single.count = 1;
                single.text = meaning == dmText ? fields[8].c_str() : nullptr;
                addEntity(single, false);
            } else if (meaning == dmLine || meaning == dmArea) {
                shape = pending;
                const auto at = static_cast<std::size_t>(ordering);
                // Rows may come in any order; the arrays grow to the highest position seen, and
                // the bound on ordering keeps that to 65536 points.
                if (collected.size() <= at) {
                    collected.resize(at + 1);
                    set.resize(at + 1, false);
                }
                collected[at] = point;
                set[at] = true;
            }
        }
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
        g_log.error(false, L"MpvEntities: can't read entity file '%ls'", path.c_str());
        done = false;
    }
    // Runs after a failure too, so a shape read in part is kept with the points it has.
    finish();
    _sort();
    return done;
}

MpvEntity::MpvEntity() = default;

MpvEntity::MpvEntity(const MpvData& data)
{
    assign(data);
}

MpvEntity::MpvEntity(const MpvEntity& other)
{
    assign(other.m_data);
}

MpvEntity& MpvEntity::operator=(const MpvData& data)
{
    assign(data);
    return *this;
}

MpvEntity& MpvEntity::operator=(const MpvEntity& other)
{
    if (this != &other)
        assign(other.m_data);
    return *this;
}

MpvEntity::~MpvEntity()
{
    clear();
}

void MpvEntity::clear()
{
    m_ownPoints.reset();
    m_ownText.reset();
    m_data = MpvData();
}

void MpvEntity::assign(const MpvData& data)
{
    // The data may point into this object: copy before releasing.
    std::unique_ptr<TmPoint<int>[]> points;
    std::unique_ptr<wchar_t[]> text;
    TmPoint<int> single = m_point;
    if ((data.type == dmText || data.type == dmIcon) && data.points && data.count > 0)
        single = data.points[0];
    if ((data.type == dmLine || data.type == dmArea) && data.points && data.count > 0) {
        points = std::make_unique<TmPoint<int>[]>(static_cast<std::size_t>(data.count));
        std::copy(data.points, data.points + data.count, points.get());
    }
    if (data.type == dmText) {
        const std::size_t length = data.text ? std::wcslen(data.text) : 0;
        // make_unique fills the array with zeros, so the closing zero is already there when only
        // length characters are copied.
        text = std::make_unique<wchar_t[]>(length + 1);
        if (length)
            std::copy(data.text, data.text + length, text.get());
    }
    // data may be this object's own record, which clear resets.
    const MpvData source = data;
    clear();
    m_data.ids = source.ids;
    m_data.type = source.type;
    switch (source.type) {
    case dmText:
    case dmIcon:
        m_point = single;
        m_data.points = &m_point;
        m_data.count = 1;
        m_ownText = std::move(text);
        m_data.text = m_ownText.get();
        break;
    case dmLine:
    case dmArea:
        m_ownPoints = std::move(points);
        m_data.points = m_ownPoints.get();
        m_data.count = m_ownPoints ? source.count : 0;
        break;
    // Other kinds are taken over with their pointers uncopied, so the source's buffers have to
    // outlive this object's use of them.
    default:
        m_data.points = source.points;
        m_data.count = source.count;
        m_data.text = source.text;
        break;
    }
}

} // namespace magma
