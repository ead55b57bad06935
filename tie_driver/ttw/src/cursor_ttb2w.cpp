#include "tie_driver/ttw/cursor_ttb2w.h"

#include "common/filedriver/file_driver.h"
#include "tie_base/tie_error.h"
#include "tie_driver/src/cursor_binding.h"
#include "tie_driver/ttw/cur_info_ttb2w.h"
#include "tie_driver/ttw/relation_ttb2w.h"

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\ttw\\src\\cursor_ttb2w";

} // namespace

cursorTtb2W::cursorTtb2W(relationTtb2W* table, const curInfoTtb2W& info, const std::vector<tie::atom*>& outputs,
                         const std::vector<const tie::atom*>& inputs)
    : cursorTtb2R(table, info, outputs, true), m_finished(false)
{
    const auto links = detail::linkColumns(kUnit, "cursorTtb2W::cursorTtb2W", info.inNames(), inputs,
                                           info.relName(), [table](const std::string& name) {
                                               return table->attrIdx(name);
                                           });
    for (const auto& [value, index] : links)
        m_inputs.emplace_back(value, columnOf(table->attributes()[index].name()));
    m_length = static_cast<std::uint32_t>(std::max(m_pFile->length(), 0));
}

cursorTtb2W::~cursorTtb2W() = default;

void cursorTtb2W::setRecord()
{
    if (!isValid())
        return;
    forgetBlock();
    readRecord();
    std::vector<unsigned char> record = m_record;
    storeInputs(record);
    writeAt(m_current, record.data(), static_cast<std::uint32_t>(record.size()), "setRecord");
    m_record = record;
}

void cursorTtb2W::deleteRecord()
{
    if (!isValid())
        return;
    writeHeader(-1, "deleteRecord");
    const unsigned char deleted = 0;
    writeAt(m_current, &deleted, 1, "deleteRecord");
    skip();
}

void cursorTtb2W::appendRecord()
{
    std::vector<unsigned char> record = m_pTable->defaults();
    storeInputs(record);
    record[0] = kTtwLive;
    // The record goes first: a count never claims a record the file lacks.
    writeAt(m_length, record.data(), static_cast<std::uint32_t>(record.size()), "appendRecord");
    m_length += static_cast<std::uint32_t>(record.size());
    writeHeader(+1, "appendRecord");
}

void cursorTtb2W::lastRecord()
{
    if (m_finished)
        return;
    m_finished = true;
    m_length = 0;
    if (!m_pFile->close()) {
        m_pTable->writeFailed();
        TIE_THROW(kUnit, tie::tieError("cursorTtb2W::lastRecord cannot write file"));
    }
    m_pTable->finishCreation();
}

void cursorTtb2W::storeInputs(std::vector<unsigned char>& record)
{
    try {
        for (const auto& [value, column] : m_inputs)
            relationTtb2W::storeValue(*value, record.data() + column.offset, column.size, column.type, column.notNull);
    } catch (...) {
        m_pTable->writeFailed();
        throw;
    }
}

void cursorTtb2W::writeAt(std::uint32_t offset, const void* data, std::uint32_t bytes, const char* operation)
{
    forgetBlock();
    const bool written = !m_finished && offset <= INT32_MAX - bytes &&
                         m_pFile->seek(static_cast<int>(offset), filedriver::fsBegin) == static_cast<int>(offset) &&
                         m_pFile->write(data, bytes) == bytes;
    if (!written) {
        m_pTable->writeFailed();
        TIE_THROW(kUnit, tie::tieError("cursorTtb2W::%s cannot write file", operation));
    }
}

void cursorTtb2W::writeHeader(int change, const char* operation)
{
    unsigned char bytes[ttwHeader::kSize];
    m_pTable->countRecord(change, bytes);
    writeAt(0, bytes, sizeof bytes, operation);
}

} // namespace tie_engine
