/*
 * Reads dBASE tables through shapelib and decodes their values into wide strings. Opening does
 * most of the work: it compares the header with the real size of the file, settles the code page,
 * refuses column kinds it cannot deliver and counts the records not marked deleted. Any failure
 * there goes through fail(), which leaves no handle behind, and the walking methods test for that.
 * next() then steps over deleted records, has the live one decoded and looks ahead to tell whether
 * another follows.
 */
#include "import/dbf_parser.h"

#include "common/log_file.h"
#include "common/transcoder.h"
#include "import/shapelib_hooks.h"

#include <algorithm>
#include <cstdio>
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

// May run repeatedly: the handle is set to null after it is closed, so a second call does not
// close it again.
void DbfParser::close()
{
    MeatParser::close();
    if (m_handle)
        DBFClose(m_handle);
    m_handle = nullptr;
    m_recordIndex = 0;
    m_fileRecords = 0;
}

// Closes first and sets the message last, so the closing cannot wipe it. It returns false so that
// open() can end with it in one statement.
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
    // Takes away any message left by earlier work, so that a reason found below belongs to this
    // opening.
    takeShapelibError();
    m_handle = DBFOpenLL(m_path.c_str(), "rb", shapelibHooks());
    if (!m_handle) {
        const std::string reason = takeShapelibError();
        if (!reason.empty())
            g_log.error(false, L"%hs: %hs", m_path.c_str(), reason.c_str());
        // A header that claims more than the file holds, or columns wider than the records, is
        // told as such.
        std::error_code sizeError;
        const auto size = std::filesystem::file_size(setMember(m_path, ".dbf"), sizeError);
        // The header length is a two-byte number, so 65535 bytes are enough to hold any header. If
        // the size cannot be found, the text stays empty, nothing is read and the plain message at
        // the end is given.
        std::string head(sizeError ? 0 : std::min<std::uintmax_t>(size, 65535), '\0');
        std::FILE* file = head.empty() ? nullptr : std::fopen(setMember(m_path, ".dbf").c_str(), "rb");
        const bool read = file && head.size() >= 32 && std::fread(head.data(), 1, head.size(), file) == head.size();
        if (file)
            std::fclose(file);
        // Goes through unsigned char so that bytes from 0x80 up do not turn negative.
        const auto byte = [&head](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(head[at])); };
        const std::string damaged = "Can't read file '" + m_path + "': the table is damaged: ";
        // Both lengths are stored low byte first: 61 01 in hexadecimal is 0x0161, a header of 353
        // bytes.
        const unsigned header = read ? byte(8) | byte(9) << 8 : 0, length = read ? byte(10) | byte(11) << 8 : 0;
        if (read && header > size)
            return fail(damaged + "its header says it is " + std::to_string(header) + " bytes long, but the file holds " +
                        std::to_string(size) + ".");
        // Starts at 1 for the deletion mark that precedes the columns of a record: columns of 10
        // and 20 bytes need 31.
        unsigned widths = 1;
        // Column descriptions are 32 bytes each, start at offset 32 and end at a 0x0D byte; the
        // width is in byte 16 of each. The header was found to be no longer than the file, so the
        // bytes looked at lie within what was read.
        for (std::size_t at = 32; read && at + 32 <= header && byte(at) != 0x0D; at += 32)
            widths += byte(at + 16);
        if (read && widths > length)
            return fail(damaged + "its columns take " + std::to_string(widths) + " bytes of a record that is " +
                        std::to_string(length) + " bytes long.");
        return fail("Can't open file '" + m_path + "'.");
    }
    std::string codePageReason;
    // shapelib gives null for a table without a code page, and a string must not be built from
    // that.
    std::string codePage = DBFGetCodePage(m_handle) ? DBFGetCodePage(m_handle) : "";
    if (!namesCodePage(codePage)) {
        // A ".cpg" file that holds something else (a web page saved in its place) says nothing of
        // the texts: they are read as a table without one, and the user is told.
        m_warning = "the '.cpg' file of '" + m_path + "' names no code page; its texts are read as UTF-8, else " +
                    codePageCaption(kTextCodePages[0].name);
        codePage.clear();
    }
    if (!m_decoder.setCodePage(codePage, codePageReason))
        return fail("Can't read file '" + m_path + "': " + codePageReason + ".");

    // A table whose header disagrees with the file's size is damaged: refuse it rather than read
    // it cut short, padded with empty values or with records it does not count.
    std::error_code sizeError;
    const auto fileSize = std::filesystem::file_size(setMember(m_path, ".dbf"), sizeError);
    // An unknown size becomes -1, which turns off the checks that depend on it.
    const long long size = sizeError ? -1 : static_cast<long long>(fileSize);
    const long long header = m_handle->nHeaderLength, length = m_handle->nRecordLength;
    // Computed in 64 bits, as the number of records times their length can exceed an int.
    const long long needed = header + static_cast<long long>(m_handle->nRecords) * length;
    const std::string damaged = "Can't read file '" + m_path + "': the table is damaged: ";
    if (m_handle->nRecords < 0)
        return fail(damaged + "its header lists a negative number of records.");
    if (size >= 0 && size < header)
        return fail(damaged + "its header says it is " + std::to_string(header) + " bytes long, but the file holds " +
                    std::to_string(size) + ".");
    if (length <= 0 && m_handle->nRecords > 0)
        return fail(damaged + "its header gives its records no length.");
    // Names the first record that is not whole. With a header of 100 bytes, records of 20 and a
    // file of 250, seven fit and record 8 is reported. The length cannot be zero here: with
    // records that was refused above, and without them the size needed is just the header, which
    // was checked already.
    if (size >= 0 && size < needed)
        return fail(damaged + "record " + std::to_string((size - header) / length + 1) +
                    " lies past the end of the file.");
    // Past the records only the end-of-file mark may follow.
    if (size >= 0 && length > 0 && size - needed >= length)
        return fail(damaged + "its header lists " + std::to_string(m_handle->nRecords) +
                    " records, but the file holds " + std::to_string((size - header) / length) + ".");

    const int fields = DBFGetFieldCount(m_handle);
    if (fields <= 0)
        return fail("Can't read file '" + m_path + "': the table has no columns.");
    // Wider columns would reach past the end of their own record. The 1 is again the deletion
    // mark.
    long long widths = 1;
    for (int i = 0; i < fields; ++i) {
        int width = 0;
        DBFGetFieldInfo(m_handle, i, nullptr, &width, nullptr);
        widths += width;
    }
    if (widths > length)
        return fail(damaged + "its columns take " + std::to_string(widths) + " bytes of a record that is " +
                    std::to_string(length) + " bytes long.");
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
            // shapelib tells whole numbers from others by the column's width and decimals.
            column.type = type == FTInteger ? meatparser::ColumnInfo::Integer : meatparser::ColumnInfo::Float;
            break;
        case 'D':
            column.type = meatparser::ColumnInfo::Date;
            break;
        default: {
            // Memo, binary and time columns hold no text of their own in the table.
            std::wstring wide;
            // If the name cannot be decoded, its raw bytes go into the message.
            const std::string shown = m_decoder.decode(name, wide) ? velm::Transcoder::codepage(wide) : name;
            const std::string column = "column " + std::to_string(i + 1) + " ('" + shown + "')";
            if (native == 'M')
                return fail("Can't read file '" + m_path + "': " + column +
                            " is a memo column, whose texts lie in a file of their own; memo columns are not read.");
            return fail("Can't read file '" + m_path + "': " + column + " is of the kind '" + std::string(1, native) +
                        "', whose values are not held in the table as text; such columns are not read.");
        }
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

    // The file's count bounds the walk and takes in deleted records, while m_recordCount leaves
    // them out. Finding it means looking at the mark of every record once.
    m_fileRecords = m_handle->nRecords;
    m_recordCount = 0;
    for (int record = 0; record < m_fileRecords; ++record)
        if (!DBFIsRecordDeleted(m_handle, record))
            ++m_recordCount;
    m_values.assign(m_columns.size(), std::wstring());
    return true;
}

// Needs an open table and a record number within the file. It stops at the first value that cannot
// be read or decoded, so on false the earlier columns may already hold values of this record.
// Messages number records from 1, deleted ones included.
bool DbfParser::readRecord(int record)
{
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        // The text lies in shapelib's own buffer, which later reads use again, so it is decoded
        // before the next column is read.
        const char* bytes = DBFReadStringAttribute(m_handle, record, static_cast<int>(i));
        if (!bytes) {
            const std::string reason = takeShapelibError();
            m_error = "Can't read record " + std::to_string(record + 1) + " of file '" + m_path + "'" +
                      (reason.empty() ? std::string() : ": " + reason) + ".";
            return false;
        }
        // A number or date written as its empty form ("*****", blanks, "00000000") has no value.
        const char kind = DBFGetNativeFieldType(m_handle, static_cast<int>(i));
        // Text and logical columns are left out of this test and keep what the table holds.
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

// The result tells whether another live record follows. With records live, deleted, live, deleted,
// the first call delivers record 0 and gives true; the second skips to record 2 and gives false
// although its values are filled in.
bool DbfParser::next()
{
    if (!m_handle)
        return false;
    while (m_recordIndex < m_fileRecords && DBFIsRecordDeleted(m_handle, m_recordIndex))
        ++m_recordIndex;
    if (m_recordIndex >= m_fileRecords) {
        // Past the last record there are no values: they would be taken for the last record's.
        m_values.clear();
        return false;
    }
    if (!readRecord(m_recordIndex)) {
        // An unreadable record ends the walk: later calls find no more records instead of going on
        // behind the damage.
        m_recordIndex = m_fileRecords;
        std::fill(m_values.begin(), m_values.end(), std::wstring());
        return false;
    }
    ++m_recordIndex;
    // Looks ahead without moving m_recordIndex, so deleted records at the end do not promise a
    // record that will not come.
    int following = m_recordIndex;
    while (following < m_fileRecords && DBFIsRecordDeleted(m_handle, following))
        ++following;
    return following < m_fileRecords;
}

void DbfParser::rewind()
{
    m_recordIndex = 0;
}

// Takes no settings: the code page comes from the table and its companion file.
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
        // Sizes are compared first because std::equal takes as many characters from the second
        // text as the first one has. If two columns share a name, the first is found.
        if (column.size() == name.size() &&
            std::equal(column.begin(), column.end(), name.begin(),
                       [](wchar_t a, wchar_t b) { return std::towupper(a) == std::towupper(b); }))
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace meatparser_private
