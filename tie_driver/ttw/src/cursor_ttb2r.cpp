#include "tie_driver/ttw/cursor_ttb2r.h"

#include "common/exception.h"
#include "common/filedriver/file_driver.h"
#include "tie_base/driver.h"
#include "tie_base/tie_error.h"
#include "tie_driver/src/cursor_binding.h"
#include "tie_driver/src/open_file.h"
#include "tie_driver/ttw/cur_info_ttb2w.h"
#include "tie_driver/ttw/relation_ttb2w.h"

#include <algorithm>
#include <cstring>

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\ttw\\src\\cursor_ttb2r";
constexpr std::uint32_t kBlockBytes = 64 * 1024;

} // namespace

cursorTtb2R::cursorTtb2R(relationTtb2W* table, const curInfoTtb2W& info, const std::vector<tie::atom*>& outputs,
                         bool write)
    : m_pTable(table), m_record(table->header().recordSize), m_pInfo(&info), m_current(0), m_length(0),
      m_writing(write), m_blockStart(0), m_blockBytes(0)
{
    const auto links = detail::linkColumns(kUnit, "cursorTtb2R::cursorTtb2R", info.outNames(), outputs, info.relName(),
                                           [table](const std::string& name) { return table->attrIdx(name); });
    for (const auto& [value, index] : links)
        m_outputs.emplace_back(value, columnOf(table->attributes()[index].name()));
    m_pFile =
        TIE_OPEN_FILE(filedriver::FileDriver, kUnit, "cursorTtb2R::cursorTtb2R cannot open file '%ls'",
                      table->workingPath(), table->workingPath(), write ? filedriver::fmReadWrite : filedriver::fmRead);
}

cursorTtb2R::cursorTtb2R(const cursorTtb2R& other)
    : cursor(other), m_pTable(other.m_pTable), m_pInfo(other.m_pInfo), m_current(0), m_length(0), m_writing(false),
      m_blockStart(0), m_blockBytes(0)
{
    TIE_THROW(kUnit, tie::tieError("cursorTtb2R::cursorTtb2R cannot copy cursor"));
}

cursorTtb2R& cursorTtb2R::operator=(const cursorTtb2R&)
{
    TIE_THROW(kUnit, tie::tieError("cursorTtb2R::operator= cannot assign cursor"));
}

cursorTtb2R::~cursorTtb2R() = default;

bool cursorTtb2R::lockFile()
{
    // A new table not yet in place is the relation's own, locked by it for as long.
    if (m_pTable->pending())
        return true;
    return m_lock.lock(m_pTable->workingPath(), m_writing);
}

relation* cursorTtb2R::rel() const
{
    return m_pTable;
}

void cursorTtb2R::getRecord()
{
    if (!isValid())
        return;
    for (const auto& [value, column] : m_outputs)
        *value = valueOf(column);
}

void cursorTtb2R::setRecord()
{
    TIE_THROW(kUnit, tie::tieError("cursorTtb2R::setRecord cannot use this call"));
}

void cursorTtb2R::deleteRecord()
{
    TIE_THROW(kUnit, tie::tieError("cursorTtb2R::deleteRecord cannot use this call"));
}

void cursorTtb2R::appendRecord()
{
    TIE_THROW(kUnit, tie::tieError("cursorTtb2R::appendRecord cannot use this call"));
}

void cursorTtb2R::firstRecord(const std::vector<const tie::predicate*>& extra)
{
    if (!m_testBuilt) {
        m_testUsable = m_test.build(m_pInfo->cnd(), *m_pTable, m_pInfo->relName());
        m_testBuilt = true;
    }
    // The description keeps its nodes from one execution to the next; only its parameters change.
    m_fast = extra.empty() && m_testUsable && m_test.bind();
    if (!m_fast && m_condition.prepare(m_pInfo->cnd(), extra, m_pTable->drv()->getBase())) {
        m_links.clear();
        std::vector<tie::argNode*> readers;
        for (const tie::attrInfo& attr : m_pTable->attributes()) {
            detail::columnReaders(m_condition.cond(), m_pInfo->relName(), attr.name(), readers);
            if (readers.empty())
                continue;
            const Column column = columnOf(attr.name());
            for (tie::argNode* reader : readers)
                m_links.emplace_back(reader, column);
        }
    }

    // Under the shared lock a reader has held since it opened, nobody has written the file: a
    // reader's next walk keeps the length and the records it read, and makes no system call.
    if (m_writing || !m_walked) {
        const int length = m_pFile->length();
        m_length = length > 0 ? static_cast<std::uint32_t>(length) : 0;
        forgetBlock();
        m_walked = true;
    }
    m_current = m_pTable->header().recordOffset + m_pTable->header().recordSize;
    skip();
}

bool cursorTtb2R::isValid() const
{
    return m_current < m_length;
}

void cursorTtb2R::nextRecord()
{
    if (!isValid())
        return;
    m_current += m_pTable->header().recordSize;
    skip();
}

void cursorTtb2R::lastRecord() {}

std::uint32_t cursorTtb2R::currentRecord() const
{
    return 0;
}

bool cursorTtb2R::reusable() const
{
    return !m_writing;
}

cursorTtb2R::Column cursorTtb2R::columnOf(const std::string& name) const
{
    const std::size_t index = m_pTable->attrIdx(name);
    const ttwColHeader& place = m_pTable->colHeaders()[index];
    return Column{place.offset, place.size, static_cast<tie::aType>(place.type), place.notNull != 0};
}

bool cursorTtb2R::eval()
{
    if (!isValid())
        return false;
    readRecord();
    if (m_record[0] != kTtwLive)
        return false;
    if (m_fast)
        return m_test.accepts(m_record.data());
    for (const auto& [reader, column] : m_links)
        reader->setReference(valueOf(column));
    return m_condition.cond().eval();
}

void cursorTtb2R::skip()
{
    const std::uint32_t step = m_pTable->header().recordSize;
    while (isValid() && !eval())
        m_current += step;
}

void cursorTtb2R::readRecord()
{
    const std::uint32_t size = static_cast<std::uint32_t>(m_record.size());
    if (m_blockBytes >= size && m_current >= m_blockStart && m_current - m_blockStart <= m_blockBytes - size) {
        std::memcpy(m_record.data(), m_block.data() + (m_current - m_blockStart), size);
        return;
    }
    if (m_current > INT32_MAX || m_pFile->seek(static_cast<int>(m_current), filedriver::fsBegin) < 0)
        TIE_THROW(kUnit, tie::tieError("cursorTtb2R::eval cannot seek file"));
    const std::uint32_t whole = std::max(size, kBlockBytes / size * size);
    const std::uint32_t wanted = std::max(size, std::min(whole, m_length - m_current));
    m_block.resize(wanted);
    const unsigned got = m_pFile->read(m_block.data(), wanted);
    if (got < size) {
        forgetBlock();
        TIE_THROW(kUnit, tie::tieError("cursorTtb2R::eval cannot read file"));
    }
    m_blockStart = m_current;
    m_blockBytes = got;
    std::memcpy(m_record.data(), m_block.data(), size);
}

void cursorTtb2R::forgetBlock()
{
    m_blockBytes = 0;
}

tie::atom cursorTtb2R::valueOf(const Column& column) const
{
    return relationTtb2W::restoreValue(m_record.data() + column.offset, column.size, column.type, column.notNull);
}

} // namespace tie_engine
