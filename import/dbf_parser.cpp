#include "import/dbf_parser.h"

#include "common/log_file.h"
#include "common/transcoder.h"
#include "import/shapelib_hooks.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <system_error>

namespace meatparser_private {

DbfParser::DbfParser()
{
    DbfParser::close();
}

DbfParser::~DbfParser()
{
    DbfParser::close();
}

void DbfParser::close()
{
    MeatParser::close();
    if (m_handle)
        DBFClose(m_handle);
    m_handle = nullptr;
    m_recordIndex = 0;
    m_fileRecords = 0;
}

bool DbfParser::fail(const std::string& error)
{
    close();
    m_error = error;
    return false;
}

bool DbfParser::open(const std::wstring& path)
{
    m_path = velm::Transcoder::codepage(path);
    close();
    takeShapelibError();
    m_handle = DBFOpenLL(m_path.c_str(), "rb", shapelibHooks());
    if (!m_handle) {
        const std::string reason = takeShapelibError();
        if (!reason.empty())
            g_log.error(false, L"%hs: %hs", m_path.c_str(), reason.c_str());
        return fail("Can't open file '" + m_path + "'.");
    }
    std::string codePageReason;
    const char* codePage = DBFGetCodePage(m_handle);
    if (!m_decoder.setCodePage(codePage ? codePage : "", codePageReason))
        return fail("Can't read file '" + m_path + "': " + codePageReason + ".");

    // A table shorter than its header says is damaged: refuse it rather than cut it.
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(setMember(m_path, ".dbf"), sizeError);
    const long long needed = static_cast<long long>(m_handle->nHeaderLength) +
                             static_cast<long long>(m_handle->nRecords) * m_handle->nRecordLength;
    if (m_handle->nRecords < 0 || (!sizeError && static_cast<long long>(size) < needed)) {
        const long long first = m_handle->nRecordLength > 0
                                    ? (static_cast<long long>(size) - m_handle->nHeaderLength) / m_handle->nRecordLength
                                    : 0;
        return fail("Can't read file '" + m_path + "': record " + std::to_string(first + 1) +
                    " lies past the end of the file.");
    }

    const int fields = DBFGetFieldCount(m_handle);
    if (fields <= 0)
        return fail("Can't read columns from table.");
    for (int i = 0; i < fields; ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        int width = 0, decimals = 0;
        const DBFFieldType type = DBFGetFieldInfo(m_handle, i, name, &width, &decimals);
        const char native = DBFGetNativeFieldType(m_handle, i);
        meatparser::ColumnInfo column;
        switch (native) {
        case 'C':
        case 'L':
            column.type = meatparser::ColumnInfo::Text;
            break;
        case 'N':
        case 'F':
            column.type = type == FTInteger ? meatparser::ColumnInfo::Integer : meatparser::ColumnInfo::Float;
            break;
        case 'D':
            column.type = meatparser::ColumnInfo::Date;
            break;
        default:
            // Memo, binary and time columns hold no text of their own in the table.
            g_log.error(false, L"%hs: column %d ('%hs') is of the kind '%hc', which is not read",
                        m_path.c_str(), i + 1, name, native);
            return fail("Unknown column type in table.");
        }
        std::wstring wide;
        if (!m_decoder.decode(name, wide))
            return fail("Can't read file '" + m_path + "': the name of column " + std::to_string(i + 1) +
                        " is not text of the table's code page.");
        column.name = meatparser::columnName(wide);
        column.width = width;
        column.decimals = decimals;
        m_columns.push_back(std::move(column));
    }

    m_fileRecords = m_handle->nRecords;
    m_recordCount = 0;
    for (int record = 0; record < m_fileRecords; ++record)
        if (!DBFIsRecordDeleted(m_handle, record))
            ++m_recordCount;
    m_values.assign(m_columns.size(), std::wstring());
    return true;
}

bool DbfParser::readRecord(int record)
{
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        const char* bytes = DBFReadStringAttribute(m_handle, record, static_cast<int>(i));
        if (!bytes) {
            const std::string reason = takeShapelibError();
            m_error = "Can't read record " + std::to_string(record + 1) + " of file '" + m_path + "'" +
                      (reason.empty() ? std::string() : ": " + reason) + ".";
            return false;
        }
        // A number or date written as its empty form ("*****", blanks, "00000000") has no value.
        const char kind = DBFGetNativeFieldType(m_handle, static_cast<int>(i));
        if ((kind == 'N' || kind == 'F' || kind == 'D') && DBFIsAttributeNULL(m_handle, record, static_cast<int>(i))) {
            m_values[i].clear();
            continue;
        }
        if (!m_decoder.decode(bytes, m_values[i])) {
            m_error = "Can't read record " + std::to_string(record + 1) + " of file '" + m_path +
                      "': the value of column " + std::to_string(i + 1) + " is not text of the table's code page.";
            return false;
        }
    }
    return true;
}

bool DbfParser::next()
{
    if (!m_handle)
        return false;
    while (m_recordIndex < m_fileRecords && DBFIsRecordDeleted(m_handle, m_recordIndex))
        ++m_recordIndex;
    if (m_recordIndex >= m_fileRecords)
        return false;
    if (!readRecord(m_recordIndex)) {
        m_recordIndex = m_fileRecords;
        std::fill(m_values.begin(), m_values.end(), std::wstring());
        return false;
    }
    ++m_recordIndex;
    int following = m_recordIndex;
    while (following < m_fileRecords && DBFIsRecordDeleted(m_handle, following))
        ++following;
    return following < m_fileRecords;
}

void DbfParser::rewind()
{
    m_recordIndex = 0;
}

bool DbfParser::setProperty(int, const std::string&)
{
    return false;
}

int DbfParser::columnIndex(const std::wstring& name)
{
    // shapelib's own rule: the name compared ignoring case, as the table's bytes.
    if (!m_handle)
        return -1;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        const std::wstring& column = m_columns[i].name;
        if (column.size() == name.size() &&
            std::equal(column.begin(), column.end(), name.begin(),
                       [](wchar_t a, wchar_t b) { return std::towupper(a) == std::towupper(b); }))
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace meatparser_private
