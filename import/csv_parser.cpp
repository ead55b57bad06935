/*
 * Reads text tables one line at a time through a buffered file driver and hands out their fields
 * as wide strings. Opening a comma-style table takes several passes over the same handle: one
 * judges the encoding, one counts the records, and short ones read the first lines again to settle
 * the column names. After that the file stands at the first record, next() moves on from there and
 * rewind() repeats the last step. The tab-style reader below shares the opening and closing but
 * has its own line scanner and decoder, takes no header and counts nothing, so its walk ends where
 * the data ends.
 */
#include "import/csv_parser.h"

#include "common/exception.h"
#include "common/filedriver/utf8_char.h"
#include "common/transcoder.h"

#include "common/unicode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace meatparser_private {

CsvParser::CsvParser() : CsvParser(',') {}

// close() is called with its class name because a virtual call made during construction or
// destruction does not reach a derived class; the same holds in the destructor.
CsvParser::CsvParser(char separator) : m_separator(separator), m_configured(separator)
{
    CsvParser::close();
}

CsvParser::~CsvParser()
{
    CsvParser::close();
}

void CsvParser::close()
{
    MeatParser::close();
    m_file.reset();
    m_recordIndex = 0;
}

bool CsvParser::openFile(const std::wstring& path)
{
    close();
    try {
        m_file = std::make_unique<filedriver::FileDriver>(path, filedriver::fmReadBuffered);
        return true;
    } catch (velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
    // Closing comes before the message is set, so nothing the closing resets can take the reason
    // away.
    close();
    m_error = "Can't open file '" + velm::Transcoder::codepage(path) + "'.";
    return false;
}

namespace {

// "UTF-16LE" or "UTF-16BE" for a file that starts with that byte-order mark; empty otherwise.
std::string utf16Mark(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char mark[2] = {};
    // A file shorter than two bytes fails here and counts as having no mark.
    if (!in.read(mark, 2))
        return {};
    if (mark[0] == '\xFF' && mark[1] == '\xFE')
        return "UTF-16LE";
    if (mark[0] == '\xFE' && mark[1] == '\xFF')
        return "UTF-16BE";
    return {};
}

// The UTF-16 text of the file, after its mark, as UTF-8 in a new temporary file: its path, or
// empty when it cannot be written.
std::string utf8Copy(const std::string& path, bool bigEndian)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The caller has already found the mark, so at least two bytes are there to drop. An odd byte
    // left at the end is half a character and is cut off next: 7 bytes become 6.
    bytes.erase(0, 2);
    bytes.resize(bytes.size() & ~std::size_t(1));
    // The conversion below takes low byte first, so big-endian pairs are swapped: 00 41 becomes 41
    // 00.
    if (bigEndian)
        for (std::size_t i = 0; i < bytes.size(); i += 2)
            std::swap(bytes[i], bytes[i + 1]);
    const std::string text = velm::unicode::toUtf8(velm::unicode::fromUtf16LEBytes(bytes.data(), bytes.size() / 2));
    std::error_code error;
    std::string name = (std::filesystem::temp_directory_path(error) / "orbisk-utf16-XXXXXX").string();
    // mkstemp writes the final characters over the X's in the name itself, so the name is usable
    // only after this call.
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0)
        return {};
    bool written = false;
    // Once fdopen succeeds the stream owns the descriptor and fclose closes it too; the descriptor
    // is closed directly only when no stream was made.
    if (std::FILE* out = fdopen(descriptor, "wb")) {
        written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
        // fclose writes out what is still buffered, so its failure is a failed write as well. It
        // stands first in the condition so that the stream is closed even after a short fwrite.
        written = std::fclose(out) == 0 && written;
    } else {
        ::close(descriptor);
    }
    if (!written) {
        std::remove(name.c_str());
        return {};
    }
    return name;
}

} // namespace

// The reader sets goesOn when another field follows on the same line. If it is false after the
// first field, the line has no two columns and that field is dropped, although the file has
// already moved past it. An empty character table is passed as null, which stands for UTF-8.
bool CsvParser::readLine(std::vector<std::wstring>& fields)
{
    fields.clear();
    bool goesOn = false;
    const wchar_t* codePage = m_codePage.empty() ? nullptr : m_codePage.data();
    std::wstring field = m_file->readCSVstring(goesOn, m_separator, codePage);
    if (!goesOn)
        return false;
    fields.push_back(std::move(field));
    while (goesOn)
        fields.push_back(m_file->readCSVstring(goesOn, m_separator, codePage));
    return true;
}

void CsvParser::chooseEncoding()
{
    // Read in blocks; a sequence cut by the end of a block is carried to the next.
    std::string bytes;
    char block[65536];
    bool utf8 = true;
    m_file->seek(0, filedriver::fsBegin);
    // Stops at the first block that is not valid UTF-8, since the answer cannot change after that.
    while (utf8) {
        const unsigned got = m_file->read(block, sizeof block);
        if (got == 0)
            break;
        bytes.append(block, got);
        std::size_t whole = bytes.size();
        // Looks back over at most three bytes for the start of the last sequence. With a block
        // ending in E2 82, 82 is a continuation byte, then E2 announces three bytes where two are
        // present, so both are held back for the next round.
        for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
            const unsigned char c = static_cast<unsigned char>(bytes[bytes.size() - back]);
            if ((c & 0xC0) == 0x80)
                continue;
            const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (length > back)
                whole = bytes.size() - back;
            break;
        }
        utf8 = filedriver::isValidUtf8(bytes.data(), whole);
        bytes.erase(0, whole);
    }
    // Bytes still held back at the end of the file are a sequence that was never completed, so the
    // text is not UTF-8.
    utf8 = utf8 && bytes.empty();
    m_file->seek(0, filedriver::fsBegin);
    m_codePage.clear();
    // A UTF-16 file is being read from its UTF-8 copy, so it needs no character table, but the
    // encoding reported is that of the user's file.
    m_encoding = m_utf16.empty() ? "UTF-8" : m_utf16;
    if (utf8 || !m_utf16.empty())
        return;
    m_encoding = m_codePageChoice.empty() ? kTextCodePages[0].name : m_codePageChoice;
    // If the chosen name yields no table, the first known code page is used and reported instead.
    if (!singleByteTable(m_encoding, m_codePage)) {
        m_encoding = kTextCodePages[0].name;
        singleByteTable(m_encoding, m_codePage);
    }
}

// Leaves the file just after the first line. The columns are cleared first because this runs again
// at every rewind.
bool CsvParser::readHeader()
{
    m_columns.clear();
    m_file->seek(0, filedriver::fsBegin);
    std::vector<std::wstring> names;
    if (!readLine(names))
        return false;
    for (const std::wstring& name : names) {
        meatparser::ColumnInfo column;
        column.name = meatparser::columnName(name);
        m_columns.push_back(std::move(column));
    }
    return true;
}

namespace {

// A number as a table writes one: a sign, digits, and one decimal point or comma.
bool looksNumeric(const std::wstring& text)
{
    // Blanks may surround the number but not split it: "-12,5 " passes, while "1 000" fails at the
    // digit after the blank, "1.2.3" at its second point and "-" for want of a digit.
    const auto first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return false;
    std::size_t i = first;
    if (text[i] == L'-' || text[i] == L'+')
        ++i;
    bool digit = false, point = false;
    for (; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c >= L'0' && c <= L'9')
            digit = true;
        else if ((c == L'.' || c == L',') && !point)
            point = true;
        else if (c == L' ' || c == L'\t')
            return digit && text.find_first_not_of(L" \t", i) == std::wstring::npos;
        else
            return false;
    }
    return digit;
}

} // namespace

// With names in the first line, the header read has already left the file at the first record.
// Without them, the line served to count the columns, which are renamed by number, and the file
// goes back to the start so that the same line comes out again as a record.
bool CsvParser::startWalk()
{
    if (!readHeader())
        return false;
    if (!m_firstRowNames) {
        for (std::size_t i = 0; i < m_columns.size(); ++i)
            m_columns[i].name = L"Column " + std::to_wstring(i + 1);
        m_file->seek(0, filedriver::fsBegin);
    }
    return true;
}

bool CsvParser::open(const std::wstring& path)
{
    // A comma-separated file is also taken with tabs or semicolons between its fields, as
    // spreadsheets and other programs write them, when its first line holds no two columns
    // parted by commas.
    const std::string separators = m_configured == ',' ? std::string(",\t;") : std::string(1, m_configured);
    // A UTF-16 text, as some programs save a table, is read from a UTF-8 copy, which goes once the
    // reader holds it open.
    std::wstring readPath = path;
    m_utf16 = utf16Mark(velm::unicode::toUtf8(path));
    std::string copy;
    if (!m_utf16.empty()) {
        copy = utf8Copy(velm::unicode::toUtf8(path), m_utf16 == "UTF-16BE");
        if (copy.empty()) {
            m_error = "Can't read file '" + velm::Transcoder::codepage(path) + "': its " + m_utf16 +
                      " text cannot be copied into a temporary file.";
            return false;
        }
        readPath = velm::unicode::fromUtf8(copy);
    }
    // Removes the copy on every way out of open(). It has to wait until then because the loop
    // below opens the path anew for each separator; the handle left open still reads the data
    // after the name is gone.
    struct RemoveCopy {
        const std::string& copy;
        ~RemoveCopy()
        {
            if (!copy.empty())
                std::remove(copy.c_str());
        }
    } removeCopy{copy};
    for (const char separator : separators) {
        m_separator = separator;
        if (!openFile(readPath))
            return false;
        chooseEncoding();
        std::vector<std::wstring> fields;
        // Counting starts at -1 to leave out the header: four lines of two or more fields give
        // three records. It ends at the first line without two fields.
        m_recordCount = -1;
        while (readLine(fields))
            ++m_recordCount;
        if (readHeader()) {
            // Names are words: a first line with a number where the next line holds a number
            // too is a record, unless the user said otherwise.
            m_firstRowNames = m_firstRowChoice != 'd';
            // One column is enough to decide: "Depot,51.5" above "Yard,52.1" has a number over a
            // number in the second column, so the first line is data. A file with a single line
            // keeps it as names.
            if (m_firstRowChoice == 0) {
                std::vector<std::wstring> names, record;
                m_file->seek(0, filedriver::fsBegin);
                if (readLine(names) && readLine(record))
                    for (std::size_t i = 0; i < names.size() && i < record.size(); ++i)
                        if (looksNumeric(names[i]) && looksNumeric(record[i]))
                            m_firstRowNames = false;
            }
            // The first line was left out of the count as a header and is now a record.
            if (!m_firstRowNames)
                ++m_recordCount;
            // The guess may have read two lines on, so the walk is set up afresh here.
            startWalk();
            m_values.clear();
            return true;
        }
    }
    // The file stays open, as a reader that could not find two columns leaves it; the reason is
    // told all the same.
    m_separator = m_configured;
    m_recordCount = -1;
    m_error = "The first line of file '" + velm::Transcoder::codepage(path) +
              "' does not hold two columns parted by '" + std::string(1, m_configured) + "'.";
    return false;
}

// The result tells whether another record follows, not whether one was read. With two records the
// first call gives true and the second false, yet m_values holds the second record; a further call
// leaves it empty.
bool CsvParser::next()
{
    m_values.clear();
    if (!m_file || !readLine(m_values))
        return false;
    ++m_recordIndex;
    return m_recordIndex < m_recordCount;
}

void CsvParser::rewind()
{
    if (!m_file)
        return;
    startWalk();
    m_recordIndex = 0;
}

std::string CsvParser::property(int kind)
{
    if (kind == meatparser::PropertySeparator)
        return std::string(1, m_separator);
    // What the first row holds and the encoding are findings about an open file, so both are empty
    // without one.
    if (kind == meatparser::PropertyFirstRow)
        return m_file ? (m_firstRowNames ? "names" : "data") : std::string();
    if (kind == meatparser::PropertyCodePage)
        return m_file ? m_encoding : std::string();
    return MeatParser::property(kind);
}

// The choices of first row and code page are used at the next opening. An empty code page is
// accepted and brings back the default.
bool CsvParser::setProperty(int kind, const std::string& value)
{
    if (kind == meatparser::PropertyFirstRow) {
        // Any other value, the empty one included, goes back to guessing.
        m_firstRowChoice = value == "names" ? 'n' : value == "data" ? 'd' : 0;
        return true;
    }
    if (kind == meatparser::PropertyCodePage) {
        std::wstring table;
        if (!value.empty() && !singleByteTable(value, table))
            return false;
        m_codePageChoice = value;
        return true;
    }
    if (kind != meatparser::PropertySeparator || value.empty())
        return false;
    // Both are set because MidParser's open() does not copy the configured separator into the
    // current one. Only the first character counts.
    m_separator = m_configured = value[0];
    return true;
}

MidParser::MidParser() : CsvParser('\t')
{
    std::string reason;
    m_decoder.setCodePage(std::string(), reason);
}

bool MidParser::open(const std::wstring& path)
{
    return openFile(path);
}

bool MidParser::readRecord(std::vector<std::wstring>& fields)
{
    fields.clear();
    const int length = m_file->length();
    // Skips a UTF-8 mark at the very start; if the three bytes are something else, they are given
    // back to the first field.
    if (m_file->tell() == 0 && length >= 3) {
        unsigned char mark[3];
        if (m_file->read(mark, 3) != 3 || std::memcmp(mark, "\xEF\xBB\xBF", 3) != 0)
            m_file->seek(0, filedriver::fsBegin);
    }
    if (m_file->tell() >= length)
        return false;
    std::string field;
    bool quoted = false, wasQuoted = false;
    const auto endField = [&] {
        // Trailing blanks go only from unquoted fields. For a field of nothing but blanks the
        // search finds no position, and adding one to that wraps to 0, so the whole field is
        // erased.
        if (!wasQuoted)
            field.erase(field.find_last_not_of(" \t") + 1);
        std::wstring text;
        if (!m_decoder.decode(field, text))
            text = velm::Transcoder::unicode(field);
        fields.push_back(std::move(text));
        field.clear();
        wasQuoted = false;
    };
    while (m_file->tell() < length) {
        const char c = static_cast<char>(m_file->readUbyte());
        if (quoted) {
            if (c != '"') {
                field.push_back(c);
                continue;
            }
            // A quote inside quotes is either doubled or closing, and the next character decides:
            // "a""b" gives a"b.
            if (m_file->tell() < length) {
                if (static_cast<char>(m_file->readUbyte()) == '"') {
                    field.push_back('"');
                    continue;
                }
                // The closing mark: the character after it is read again outside the quotes.
                m_file->seek(-1, filedriver::fsCurrent);
            }
            quoted = false;
        } else if (c == '\n') {
            break;
        } else if (c == '\r') {
            // Carriage returns outside quotes are dropped, so both kinds of line ending work;
            // inside quotes, line breaks are part of the value.
            continue;
        } else if (c == m_separator) {
            // Tested before the blanks below, otherwise a tab used as separator would be skipped
            // as a leading blank.
            endField();
        } else if (c == '"' && field.find_first_not_of(" \t") == std::string::npos && !wasQuoted) {
            field.clear();
            quoted = wasQuoted = true;
        } else if (!wasQuoted && !(field.empty() && (c == ' ' || c == '\t'))) {
            // Blanks before a field are not part of it.
            field.push_back(c);
        }
    }
    // The last field has no separator after it and is closed here; this is also what gives an
    // empty line its one empty value.
    endField();
    return true;
}

// Unlike the base class, true here means that a record was read.
bool MidParser::next()
{
    m_values.clear();
    return m_file && readRecord(m_values);
}

bool MidParser::setProperty(int kind, const std::string& value)
{
    if (kind != meatparser::PropertyCodePage)
        return CsvParser::setProperty(kind, value);
    std::string reason;
    if (m_decoder.setCodePage(value, reason))
        return true;
    // The message is built before the decoder is put back to its default, because that call is
    // given the same reason string.
    m_error = "Can't read file: " + reason + ".";
    m_decoder.setCodePage(std::string(), reason);
    return false;
}

void MidParser::rewind()
{
    // Back at position 0, readRecord() looks for the UTF-8 mark again and skips it.
    if (m_file)
        m_file->seek(0, filedriver::fsBegin);
}

} // namespace meatparser_private
