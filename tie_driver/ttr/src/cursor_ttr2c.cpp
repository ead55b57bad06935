/*
 * Fills a newly created table, once, from bound input values. Each appendRecord runs the column
 * writers, packs the compressed values through the relation's shared colTTRCommonVar and queues
 * the result in three buffers: fixed records, variable bytes and folded keys. Records go straight
 * to the table file; the other two wait in scratch files, because their place depends on the final
 * number of records. lastRecord joins the parts, writes the header and marks the table opened. The
 * destructor does none of this, so the caller has to call lastRecord.
 */
#include "tie_driver/ttr/cursor_ttr2c.h"

#include "common/byte_order.h"
#include "common/exception.h"
#include "common/filedriver/file_driver.h"
#include "common/filedriver/file_op.h"
#include "tie_base/tie_error.h"
#include "tie_driver/src/cursor_binding.h"
#include "tie_driver/ttr/col_ttr_common_var.h"
#include "tie_driver/ttr/cur_info_ttr.h"
#include "tie_driver/ttr/relation_ttr.h"

#include <algorithm>

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\ttr\\src\\cursor_ttr2c";

} // namespace

cursorTtr2c::cursorTtr2c(const curInfoTtrC& info, const std::vector<const tie::atom*>& inputs)
    : m_table(*info.table()), m_record(m_table.header().recordSize, 0), m_varPos(0),
      m_varValues(m_table.commonItem().numOfCols()), m_broken(false), m_finished(false)
{
    // The carried bits and the record count live in the relation, so two append cursors would mix
    // their streams.
    if (m_table.appending()) {
        TIE_THROW(kUnit, tie::tieError("cursorTtr2c::cursorTtr2c table '%s' has an append cursor already",
                                       m_table.name().c_str()));
    }
    try {
        m_pMainFile =
            std::make_unique<filedriver::FileDriver>(filedriver::FilePath(m_table.fileName()), filedriver::fmReadWrite);
        m_pScratchFile = std::make_unique<filedriver::FileDriver>(filedriver::FilePath(), filedriver::fmTemporary);
    } catch (const velm::exception&) {
        TIE_THROW(kUnit, tie::tieError("cursorTtr2c::cursorTtr2c cannot open file '%ls' and its scratch file",
                                       m_table.fileName().c_str()));
    }
    // This cursor's bit addresses start at 0, so no partial byte may remain from an earlier one.
    m_table.commonItem().startAppend();
    for (const ttrColumnHeader& column : m_table.colHeaders()) {
        if (column.keepsFoldedKey())
            m_foldedColumns.push_back({m_table.commonItem().codebookIdx(column.name), column.offset});
    }
    if (!m_foldedColumns.empty()) {
        try {
            m_pFoldedFile = std::make_unique<filedriver::FileDriver>(filedriver::FilePath(), filedriver::fmTemporary);
        } catch (const velm::exception&) {
            TIE_THROW(kUnit, tie::tieError("cursorTtr2c::cursorTtr2c cannot open file '%ls' and its scratch file",
                                           m_table.fileName().c_str()));
        }
        // The folded area opens with a 4-byte stamp of the folding in use. Key offsets count from
        // the start of the area, so the first key lies at 4 and offset 0 is never a key's place.
        m_pendingFolded.resize(4);
        velm::byteorder::put32(m_pendingFolded.data(), tie::Collate::foldingStamp());
        m_foldedBytes = 4;
    }

    const std::vector<tie::attrInfo>& columns = m_table.attributes();
    for (std::size_t column = 0; column < columns.size(); ++column) {
        const tie::attrInfo& attr = columns[column];
        // Defaults get their writers before the inputs do, so for a column with both, the input's
        // writer runs last.
        if (!attr.defVal().isNull() && !attr.unique()) {
            m_defaults.push_back(attr.defVal());
            addWriter(column, &m_defaults.back());
        }
    }
    const auto links = detail::linkColumns(kUnit, "cursorTtr2c::cursorTtr2c", info.inNames(), inputs, info.relName(),
                                           [this](const std::string& name) { return m_table.attrIdx(name); });
    for (const auto& [value, column] : links)
        addWriter(column, value);

    if (m_pMainFile->seek(0, filedriver::fsEnd) < 0) {
        TIE_THROW(kUnit, tie::tieError("cursorTtr2c::cursorTtr2c cannot seek to the end of file '%ls'",
                                       m_table.fileName().c_str()));
    }
    // Set last, because a constructor that throws runs no destructor and the flag would then stay
    // on for good.
    m_table.setAppending(true);
}

cursorTtr2c::~cursorTtr2c()
{
    m_table.setAppending(false);
}

void cursorTtr2c::addWriter(std::size_t column, const tie::atom* value)
{
    std::unique_ptr<colTTR> writer =
        colTTR::factory(m_table.colHeaders()[column], *this, m_table.commonItem(), m_varValues);
    // A column without a writer is skipped, and its bytes in the record stay zero.
    if (!writer)
        return;
    writer->bindIn(value);
    m_columns.push_back(std::move(writer));
}

relation* cursorTtr2c::rel() const
{
    return &m_table;
}

// The calls that read, change or delete a row do nothing here, whereas firstRecord throws.
void cursorTtr2c::getRecord() {}

void cursorTtr2c::setRecord() {}

void cursorTtr2c::deleteRecord() {}

void cursorTtr2c::nextRecord() {}

void cursorTtr2c::appendRecord()
{
    if (m_broken || m_finished)
        failWrite("appendRecord");
    // The buffers are reused, so without clearing, a column that has no writer would repeat the
    // previous record's bytes.
    std::fill(m_record.begin(), m_record.end(), 0);
    std::fill(m_varValues.begin(), m_varValues.end(), std::wstring());
    // Works on a copy of the bit address; m_varPos moves on only once the record is accepted.
    std::uint32_t varPos = m_varPos;
    for (const std::unique_ptr<colTTR>& writer : m_columns) {
        writer->getValue(*m_pScratchFile, varPos);
        writer->compose(m_record.data());
    }

    const ttrHeader& header = m_table.header();
    // Counts the record being added: data offset 100, 4 records and size 20 give 200.
    const std::uint64_t recordsEnd = header.dataOffset + (std::uint64_t(header.records) + 1) * header.recordSize;
    // The first test keeps the 32-bit record count from wrapping.
    if (header.records == UINT32_MAX || recordsEnd > relationTtr2::largestFile()) {
        TIE_THROW(kUnit, tie::tieError("cursorTtr2c::appendRecord table file %ls would exceed %u bytes",
                                       m_table.fileName().c_str(), static_cast<unsigned>(relationTtr2::largestFile())));
    }
    // Folding comes before packing, because the size of the keys reduces the room left for the
    // variable area.
    foldRecord();
    // The folded area with its closing length.
    const std::uint64_t folded = m_foldedColumns.empty() ? 0 : m_foldedBytes + m_recordKeys.size() + 4;
    // Also guarantees that the room passed to compose below, a difference of unsigned numbers,
    // cannot wrap.
    if (folded > relationTtr2::largestFile() - recordsEnd) {
        TIE_THROW(kUnit, tie::tieError("cursorTtr2c::appendRecord table file %ls would exceed %u bytes",
                                       m_table.fileName().c_str(), static_cast<unsigned>(relationTtr2::largestFile())));
    }
    // A refusal changes nothing of the buffer.
    const std::uint32_t written = m_table.commonItem().compose(m_varValues, m_record.data(), m_pendingVariable, varPos,
                                                               relationTtr2::largestFile() - recordsEnd - folded);
    // A value the code book could not keep whole is folded from what the table holds.
    for (const FoldedColumn& column : m_foldedColumns) {
        // Offset 0 marks the value as having no key. The key's bytes stay in the area, since the
        // offsets of later keys in this record already count them.
        if (!m_table.commonItem().keptWhole(column.item))
            velm::byteorder::put32(m_record.data() + column.field, 0);
    }
    // Every check has passed by now, so the buffers, the bit address and the record count advance
    // together.
    m_pendingFolded.insert(m_pendingFolded.end(), m_recordKeys.begin(), m_recordKeys.end());
    m_foldedBytes += m_recordKeys.size();
    m_pendingRecords.insert(m_pendingRecords.end(), m_record.begin(), m_record.end());
    m_varPos = varPos;
    m_table.countAppended(written);
    constexpr std::size_t kBlock = 1 << 16;
    // One full buffer flushes all three.
    if (m_pendingRecords.size() >= kBlock || m_pendingVariable.size() >= kBlock || m_pendingFolded.size() >= kBlock)
        flush(false);
}

// Builds the keys of one record in m_recordKeys and writes each key's offset and length into its
// column field. Nothing is queued yet, so a record refused later leaves no keys behind.
void cursorTtr2c::foldRecord()
{
    m_recordKeys.clear();
    for (const FoldedColumn& column : m_foldedColumns) {
        const std::string_view key = m_folding.getSortKey(m_varValues[column.item], m_keyRoom);
        std::uint32_t at = 0;
        std::uint16_t length = 0;
        // A longer key has no run: the reader folds that value.
        if (key.size() <= 0xFFFF) {
            // With 4 bytes in the area and keys of 5 and 3 bytes, the offsets are 4 and 9.
            at = static_cast<std::uint32_t>(m_foldedBytes + m_recordKeys.size());
            length = static_cast<std::uint16_t>(key.size());
            m_recordKeys.append(key);
        }
        velm::byteorder::put32(m_record.data() + column.field, at);
        velm::byteorder::put16(m_record.data() + column.field + 4, length);
    }
}

// Writes out the three buffers; whole is true only for the final call, when no further record can
// complete the last byte.
void cursorTtr2c::flush(bool whole)
{
    const auto records = static_cast<unsigned>(m_pendingRecords.size());
    if (records != 0 && m_pMainFile->write(m_pendingRecords.data(), records) != records) {
        // A short write leaves the file at an unknown length, so the cursor refuses further
        // appends.
        m_broken = true;
        failWrite("appendRecord");
    }
    m_pendingRecords.clear();
    // A partial last byte stays, for the next record completes it.
    const std::size_t kept = !whole && m_table.commonItem().carries() && !m_pendingVariable.empty() ? 1 : 0;
    // Of 3 pending bytes with the last one partial, 2 are written and 1 stays, which compose needs
    // to find in the buffer.
    const auto bytes = static_cast<unsigned>(m_pendingVariable.size() - kept);
    if (bytes != 0 && m_pScratchFile->write(m_pendingVariable.data(), bytes) != bytes) {
        m_broken = true;
        failWrite("appendRecord");
    }
    m_pendingVariable.erase(m_pendingVariable.begin(), m_pendingVariable.begin() + bytes);
    const auto folded = static_cast<unsigned>(m_pendingFolded.size());
    if (folded != 0 && m_pFoldedFile->write(m_pendingFolded.data(), folded) != folded) {
        m_broken = true;
        failWrite("appendRecord");
    }
    m_pendingFolded.clear();
}

void cursorTtr2c::firstRecord(const std::vector<const tie::predicate*>&)
{
    TIE_THROW(kUnit, tie::tieError("cursorTtr2c::firstRecord cannot use this call"));
}

bool cursorTtr2c::isValid() const
{
    return false;
}

void cursorTtr2c::lastRecord()
{
    if (m_finished)
        return;
    // Set before any work, so a second call returns at once even if the first one failed.
    m_finished = true;
    if (m_broken)
        failWrite("lastRecord");
    flush(true);
    const ttrHeader& header = m_table.header();
    // The variable area begins where the records end: offset 100 with 5 records of 20 bytes gives
    // 200.
    const auto endOfData =
        static_cast<std::uint32_t>(header.dataOffset + std::uint64_t(header.records) * header.recordSize);
    const auto variableBytes = static_cast<std::uint32_t>(m_pScratchFile->length());
    // The append's result is compared with the expected length of the whole file, so a short copy
    // is noticed.
    if (std::uint32_t(filedriver::FileOp::append(*m_pMainFile, *m_pScratchFile)) != endOfData + variableBytes)
        failWrite("lastRecord");
    // A table without records has no folded area.
    if (m_pFoldedFile && header.records != 0) {
        // The length closing the area counts its own 4 bytes: a stamp and 6 bytes of keys give 14.
        const auto length = static_cast<std::uint32_t>(m_foldedBytes + 4);
        std::uint8_t closing[4];
        velm::byteorder::put32(closing, length);
        const std::uint64_t start = std::uint64_t(endOfData) + variableBytes;
        if (m_pFoldedFile->write(closing, 4) != 4 ||
            std::uint64_t(filedriver::FileOp::append(*m_pMainFile, *m_pFoldedFile)) != start + length)
            failWrite("lastRecord");
        m_table.setFoldedArea(start, length);
    }
    // The header is written last, so that a failure before this point leaves the one from
    // creation, which counts no records.
    const std::vector<std::uint8_t> bytes = m_table.completeHeader(endOfData);
    const auto size = static_cast<unsigned>(bytes.size());
    // The close is tested too, and the table becomes readable only after it succeeds.
    if (m_pMainFile->seek(0, filedriver::fsBegin) != 0 || m_pMainFile->write(bytes.data(), size) != size ||
        !m_pMainFile->close())
        failWrite("lastRecord");
    m_table.markOpened();
}

std::uint32_t cursorTtr2c::currentRecord() const
{
    // Answers the number of records appended so far, not the index of a row.
    return m_table.numRecords();
}

void cursorTtr2c::failWrite(const char* operation)
{
    TIE_THROW(kUnit, tie::tieError("cursorTtr2c::%s cannot write to file %ls", operation, m_table.fileName().c_str()));
}

} // namespace tie_engine
