/*
 * Walks the records of one table for a query, read-only, and hands each matching record's values
 * to the query's output atoms. firstRecord must come first: it binds the condition's arguments to
 * column readers, asks the indexes for candidate records and moves to the first match. From then
 * on eval loads m_current into m_pRecord and tests it, while skip steps on until a test succeeds
 * or the records run out. getRecord reads the outputs from that same m_pRecord. Without index
 * positions the walk is a scan from record 0.
 */
#include "tie_driver/ttr/cursor_ttr2r.h"

#include "common/byte_order.h"
#include "common/exception.h"
#include "common/filedriver/file_driver.h"
#include "tie_base/driver.h"
#include "tie_base/node_collation.h"
#include "tie_base/tie_error.h"
#include "tie_driver/src/cursor_binding.h"
#include "tie_driver/src/open_file.h"
#include "tie_driver/ttr/col_ttr_common_var.h"
#include "tie_driver/ttr/cur_info_ttr.h"
#include "tie_driver/ttr/index/index_ttr.h"
#include "tie_driver/ttr/relation_ttr.h"

#include <algorithm>
#include <climits>

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\ttr\\src\\cursor_ttr2r";
// Stands both for no current record and for no expanded values in m_varRecord. As the largest
// 32-bit number it is below no 32-bit record count, so isValid rejects it.
constexpr std::uint32_t kNoRecord = 0xFFFFFFFF;

// Whether the column's value comes from the record's compressed values.
bool fromStream(const ttrColumnHeader& header)
{
    return !header.has(ttrColumnHeader::flagUnique) && header.has(ttrColumnHeader::flagCompressed) &&
           (header.type == tie::_string || header.type == ttrWstring);
}

// The collation nodes of a condition that fold their left operand from wide text.
void wideCollations(const tie::node& node, std::vector<tie::CollationNode*>& out)
{
    const tie::_nodeType type = node.type();
    if (type == tie::_collBeginLikeWstring || type == tie::_collMiddleLikeWstring ||
        type == tie::_collWordsBeginWstring) {
        // Owned by the cursor's own condition, which it may change.
        if (auto* collation = dynamic_cast<const tie::CollationNode*>(&node))
            out.push_back(const_cast<tie::CollationNode*>(collation));
    }
    for (const tie::node* child : node.children()) {
        if (child != nullptr)
            wideCollations(*child, out);
    }
}

} // namespace

cursorTtr2r::cursorTtr2r(const curInfoTtr& info, const std::vector<tie::atom*>& outputs)
    : m_info(info), m_table(*info.table()), m_current(kNoRecord), m_pFile(nullptr), m_recordCount(m_table.numRecords()),
      m_varValues(m_table.commonItem().numOfCols()), m_varRecord(kNoRecord), m_outputsCompressed(false),
      m_linksCompressed(false)
{
    const auto links = detail::linkColumns(kUnit, "cursorTtr2r::cursorTtr2r", info.outNames(), outputs, info.relName(),
                                           [this](const std::string& name) { return m_table.attrIdx(name); });
    for (const auto& [value, column] : links) {
        if (std::unique_ptr<colTTR> codec = reader(column, value, m_outputsCompressed))
            m_outputs.push_back(std::move(codec));
    }
    chooseFile();
}

void cursorTtr2r::chooseFile()
{
    // The file a table in frequent use lends goes when that use ends, perhaps between two walks of
    // a reused cursor: each walk takes the table's file anew, or opens one of its own for good.
    if (m_pOwnFile)
        return;
    m_pFile = m_table.sharedFile();
    if (m_pFile == nullptr) {
        m_pOwnFile = TIE_OPEN_FILE(filedriver::FileDriver, kUnit, "cursorTtr2r::cursorTtr2r cannot open file '%ls'",
                                   m_table.fileName(), filedriver::FilePath(m_table.fileName()), filedriver::fmReadMapped);
        m_pFile = m_pOwnFile.get();
    }
}

cursorTtr2r::~cursorTtr2r() = default;

// The result is null where the factory has no codec for the header, so callers must test it.
// compressed is only raised here, so one flag can gather several columns.
std::unique_ptr<colTTR> cursorTtr2r::reader(std::size_t column, tie::atom* value, bool& compressed)
{
    const ttrColumnHeader& header = m_table.colHeaders()[column];
    std::unique_ptr<colTTR> codec = colTTR::factory(header, *this, m_table.commonItem(), m_varValues);
    if (codec) {
        codec->bindOut(value);
        compressed = compressed || fromStream(header);
    }
    return codec;
}

relation* cursorTtr2r::rel() const
{
    return &m_table;
}

void cursorTtr2r::getRecord()
{
    if (!isValid())
        return;
    if (m_outputsCompressed)
        readVariable();
    const std::uint32_t variableArea = m_table.header().endOfData;
    for (const std::unique_ptr<colTTR>& output : m_outputs) {
        output->parse(m_pRecord);
        output->setValue(*m_pFile, variableArea);
    }
}

void cursorTtr2r::setRecord()
{
    TIE_THROW(kUnit, tie::tieError("cursorTtr2r::setRecord  cannot call modifying methods"));
}

void cursorTtr2r::deleteRecord()
{
    TIE_THROW(kUnit, tie::tieError("cursorTtr2r::deleteRecord  cannot call modifying methods"));
}

void cursorTtr2r::appendRecord()
{
    TIE_THROW(kUnit, tie::tieError("cursorTtr2r::appendRecord  cannot call modifying methods"));
}

// Starts a walk, or restarts one on a reused cursor. Where prepare returns true, the readers are
// bound anew and the remembered index matches dropped, since both point into the condition;
// otherwise both serve again.
void cursorTtr2r::firstRecord(const std::vector<const tie::predicate*>& extra)
{
    chooseFile();
    if (m_condition.prepare(m_info.cnd(), extra, m_table.drv()->getBase())) {
        makeLink();
        m_servedKnown = false;
    }
    m_evaluated = 0;
    m_current = initRecord();
    // The limit hangs on whether initRecord found index positions, and has to be set before skip
    // does the first read. m_foldedWindow needs none here, as eval uses it in scans only.
    const std::uint32_t ahead =
        m_positions.empty() ? detail::FileWindow::kReadAhead : detail::FileWindow::kIndexReadAhead;
    m_recordWindow.limitReadAhead(ahead);
    m_varWindow.limitReadAhead(ahead);
    skip();
}

bool cursorTtr2r::isValid() const
{
    return m_current < m_recordCount;
}

void cursorTtr2r::nextRecord()
{
    if (!isValid())
        return;
    m_current = advanceRecord(m_current);
    skip();
}

void cursorTtr2r::lastRecord() {}

std::uint32_t cursorTtr2r::currentRecord() const
{
    return m_current;
}

bool cursorTtr2r::reusable() const
{
    return true;
}

void cursorTtr2r::setRecord(std::uint32_t record)
{
    m_current = record;
    skip();
}

// Gives the condition's arguments for each column a reader, and decides which string tests can use
// a stored folded key instead.
void cursorTtr2r::makeLink()
{
    // A restarted walk binds the readers it made before to the new arguments rather than making
    // them again: a repeated one-row query then allocates none.
    std::vector<Link> previous = std::move(m_links);
    m_links.clear();
    m_linksCompressed = false;
    m_foldedKeys.clear();
    std::vector<tie::CollationNode*> collations;
    if (m_table.foldedAreaLength() != 0)
        wideCollations(m_condition.cond(), collations);
    std::vector<std::pair<tie::CollationNode*, std::size_t>> keyed;
    std::vector<tie::argNode*> args;
    const std::vector<tie::attrInfo>& columns = m_table.attributes();
    for (std::size_t column = 0; column < columns.size(); ++column) {
        detail::columnReaders(m_condition.cond(), m_info.relName(), columns[column].name(), args);
        const bool keeps = !collations.empty() && m_table.colHeaders()[column].keepsFoldedKey();
        for (tie::argNode* arg : args) {
            // The reader writes each record's value straight into the argument.
            Link link{nullptr, arg, column};
            const auto tester = std::find_if(collations.begin(), collations.end(), [arg](const tie::CollationNode* c) {
                return c->left() == arg;
            });
            if (keeps && tester != collations.end()) {
                const auto key = std::find_if(m_foldedKeys.begin(), m_foldedKeys.end(),
                                              [column](const FoldedKey& k) { return k.column == column; });
                // When the column has no key yet, the distance equals the vector's size, which is
                // the slot push_back fills next: with two keys stored, the new one gets 2. It must
                // be taken before push_back, which may move the elements.
                link.folded = static_cast<int>(key - m_foldedKeys.begin());
                if (key == m_foldedKeys.end())
                    m_foldedKeys.push_back({column, {}});
                keyed.emplace_back(*tester, static_cast<std::size_t>(link.folded));
            }
            // A value read only where the record has no stored key does not make every record
            // read its compressed values.
            bool compressed = false;
            // Moving a reader out leaves null in previous, so a column used by two arguments
            // reuses each old reader once and makes new ones when they run out.
            const auto kept = std::find_if(previous.begin(), previous.end(), [column](const Link& old) {
                return old.column == column && old.reader != nullptr;
            });
            if (kept != previous.end()) {
                link.reader = std::move(kept->reader);
                link.reader->bindOut(&arg->boundValue());
                compressed = fromStream(m_table.colHeaders()[column]);
            } else {
                link.reader = reader(column, &arg->boundValue(), compressed);
            }
            if (link.folded < 0)
                m_linksCompressed = m_linksCompressed || compressed;
            if (link.reader)
                m_links.push_back(std::move(link));
        }
    }
    // Addresses into m_foldedKeys are handed out only now that it has stopped growing; a later
    // push_back could leave them dangling. That is why keyed holds slot numbers.
    for (const auto& [collation, key] : keyed)
        collation->useFoldedKey(&m_foldedKeys[key].key);
}

// The record holds a 4-byte offset into the folded area, then a 2-byte length. A view with null
// data means no usable key, and eval then reads the value itself.
std::string_view cursorTtr2r::foldedKey(std::uint32_t field)
{
    const std::uint32_t at = velm::byteorder::u32(m_pRecord + field);
    // With an area of 100 bytes, offset 90 and length 6 end at 96 and pass, while length 7 is
    // refused; the sum is made in 64 bits so a huge offset cannot wrap.
    const std::uint32_t length = velm::byteorder::u16(m_pRecord + field + 4);
    // The area begins with the folding's stamp and ends with its length.
    if (at < 4 || std::uint64_t(at) + length > m_table.foldedAreaLength() - 4)
        return {};
    // An empty key is still a key: its view needs a non-null pointer, or eval would take it for a
    // missing one.
    if (length == 0)
        return std::string_view("", 0);
    std::uint32_t got = 0;
    const std::uint8_t* bytes = m_foldedWindow.fetch(*m_pFile, m_table.foldedAreaStart() + at, length, got);
    if (bytes == nullptr || got != length)
        return {};
    return {reinterpret_cast<const char*>(bytes), length};
}

// Loads record m_current, fills the condition's arguments from it and returns whether the
// condition holds. m_pRecord points into m_recordWindow, so it lasts only until a later fetch
// there refills the window.
bool cursorTtr2r::eval()
{
    ++m_evaluated;
    const ttrHeader& header = m_table.header();
    // With data at 512 and records of 40 bytes, record 10 starts at 912. The widening keeps the
    // product from wrapping in 32 bits.
    const std::uint64_t at = header.dataOffset + std::uint64_t(m_current) * header.recordSize;
    std::uint32_t got = 0;
    const std::uint8_t* bytes = m_recordWindow.fetch(*m_pFile, at, header.recordSize, got);
    if (bytes == nullptr) {
        TIE_THROW(kUnit,
                  tie::tieError("cursorTtr2r::eval  cannot seek a record from file '%ls'", m_table.fileName().c_str()));
    }
    if (got != header.recordSize) {
        TIE_THROW(kUnit,
                  tie::tieError("cursorTtr2r::eval  cannot read a record from file '%ls'", m_table.fileName().c_str()));
    }
    m_pRecord = bytes;
    m_varRecord = kNoRecord;
    // Records an index names mostly match and are expanded anyway: only a scan gains by the keys.
    bool keyed = true;
    for (FoldedKey& folded : m_foldedKeys) {
        folded.key = m_positions.empty() ? foldedKey(m_table.colHeaders()[folded.column].offset) : std::string_view();
        keyed = keyed && folded.key.data() != nullptr;
    }
    // One missing key is enough to expand the values, since its argument must then be read. With
    // no folded keys, keyed stays true and m_linksCompressed alone decides.
    if (m_linksCompressed || !keyed)
        readVariable();
    for (const Link& link : m_links) {
        // The collation tests the stored key; the argument keeps whatever it held.
        if (link.folded >= 0 && m_foldedKeys[static_cast<std::size_t>(link.folded)].key.data() != nullptr)
            continue;
        link.reader->parse(m_pRecord);
        link.reader->setValue(*m_pFile, header.endOfData);
    }
    return m_condition.cond().eval();
}

// Expands the current record's compressed values into m_varValues. m_varRecord remembers for which
// record that was done, so getRecord after eval does not decode them twice.
void cursorTtr2r::readVariable()
{
    if (m_varRecord == m_current)
        return;
    const colTTRCommonVar& common = m_table.commonItem();
    const std::uint32_t largest = m_table.largestItem();
    if (common.numOfCols() == 0 || largest == 0) {
        common.parse(m_pRecord, *m_pFile, m_table.header().endOfData, largest, m_varBuffer, m_varValues);
    } else {
        const ttrHeader& header = m_table.header();
        const std::uint32_t address = colTTRCommonVar::byteAddress(m_pRecord);
        // In a scan the next record is at hand, and its values begin where this record's end.
        std::uint32_t length = largest;
        const std::uint64_t next = header.dataOffset + (std::uint64_t(m_current) + 1) * header.recordSize;
        if (m_current + 1 < m_recordCount) {
            if (const std::uint8_t* following = m_recordWindow.peek(next, 4)) {
                // The bit address is rounded up to whole bytes: 801 gives 101. From address 90 the
                // read is then 101 - 90 + 4 = 15 bytes, unless largest is less. An end before the
                // address would wrap the unsigned difference, so largest stands.
                const std::uint32_t end = (colTTRCommonVar::bitAddress(following) + 7) / 8;
                if (end >= address)
                    length = std::min(largest, end - address + 4);
            }
        }
        std::uint32_t got = 0;
        const std::uint8_t* bytes = m_varWindow.fetch(*m_pFile, std::uint64_t(header.endOfData) + address, length, got);
        if (bytes == nullptr)
            TIE_THROW(kUnit, tie::tieError("colTTRCommonVar::parse cannot seek"));
        common.parse(m_pRecord, bytes, got, m_varBuffer, m_varValues);
    }
    m_varRecord = m_current;
}

void cursorTtr2r::skip()
{
    while (isValid() && !eval())
        m_current = advanceRecord(m_current);
}

// Returns the first candidate record. m_positions holds bare pointers to objects m_served owns, so
// it is emptied before m_served can change. Old matches are reused only for the same query and
// index generation.
std::uint32_t cursorTtr2r::initRecord()
{
    m_positions.clear();
    if (m_table.indexes().empty()) {
        m_served.clear();
        m_servedKnown = false;
        return 0;
    }
    if (m_servedKnown && m_servedGeneration == m_table.indexGeneration() && m_servedQuery == query())
        restartServed();
    else
        matchIndexes();
    return m_positions.empty() ? 0 : alignPositions();
}

// Tries indexes by falling strength, from the column count down to 1. An index that matches but
// yields no position stays in m_served, so restartServed can ask it again with new arguments.
void cursorTtr2r::matchIndexes()
{
    m_servedKnown = false;
    m_served.clear();
    m_terms = m_condition.cond().children();
    std::vector<const tie::node*> working = m_terms;
    const std::vector<tie::attrInfo>& columns = m_table.attributes();
    for (std::size_t strength = columns.size(); strength >= 1; --strength) {
        for (const auto& [name, index] : m_table.indexes()) {
            if (index->strength() != strength)
                continue;
            const bool served = index->match(working, columns) || (query() != nullptr && index->match(*query()));
            if (!served)
                continue;
            m_served.emplace_back(index.get(), index->createIndexPos(m_terms, columns));
            if (positionTtr* position = m_served.back().second.get())
                m_positions.push_back(position);
        }
    }
    m_servedKnown = true;
    m_servedGeneration = m_table.indexGeneration();
    m_servedQuery = query();
}

void cursorTtr2r::restartServed()
{
    // A failed read leaves the positions half restarted: the next walk matches anew.
    m_servedKnown = false;
    const std::vector<tie::attrInfo>& columns = m_table.attributes();
    for (auto& [index, position] : m_served) {
        if (!position || !position->restart(m_terms, columns))
            position = index->createIndexPos(m_terms, columns);
        if (position)
            m_positions.push_back(position.get());
    }
    m_servedKnown = true;
}

// In an index walk record is not used: the positions all stand on the same record, so each must
// step off it before they are aligned again.
std::uint32_t cursorTtr2r::advanceRecord(std::uint32_t record)
{
    if (m_positions.empty())
        return record + 1;
    for (positionTtr* position : m_positions)
        position->next();
    return alignPositions();
}

// Finds the next record all positions name, by moving the lowest one until they agree. Positions
// at 3 and 8 differ, so the first steps; if it reaches 8, record 8 is returned. This needs
// positions that run in ascending order and at least one of them.
std::uint32_t cursorTtr2r::alignPositions()
{
    for (;;) {
        const std::uint32_t first = m_positions.front()->current();
        positionTtr* lowest = nullptr;
        bool agree = true;
        for (positionTtr* position : m_positions) {
            const std::uint32_t current = position->current();
            // Once one position has run out no further record can be shared, and kNoRecord ends
            // the walk.
            if (current == positionTtr::kExhausted)
                return kNoRecord;
            agree = agree && current == first;
            if (lowest == nullptr || current < lowest->current())
                lowest = position;
        }
        if (agree)
            return first;
        lowest->next();
    }
}

} // namespace tie_engine
