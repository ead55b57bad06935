/*
 * Turns a path and a mode into one core object and builds number, string and comma-separated field
 * operations on it. The constructor picks an archive or disk core, and calls go to it until
 * close() drops it; afterwards they give neutral results such as 0 or -1. String and field readers
 * take one unit at a time and step back with seek when they have read one too many. The position
 * in the core is the state they share: readCSVstring even looks at the byte before it to learn how
 * the previous field ended.
 */
#include "common/filedriver/file_driver.h"

#include "common/byte_order.h"
#include "common/exception.h"
#include "common/filedriver/archive_cursor.h"
#include "common/filedriver/archive_manager.h"
#include "common/filedriver/file_platform.h"
#include "common/filedriver/file_stream.h"
#include "common/filedriver/utf8_char.h"
#include "common/log_file.h"
#include "common/unicode.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

namespace filedriver {

namespace {

// A null result means that the path cannot have this mode; the constructor turns it into an
// exception. Archive members have reading modes only.
std::unique_ptr<AFileCore> makeCore(const FilePath& path, FileMode mode)
{
    if (ArchiveManager::isFileFromVelmArchive(path)) {
        // Members keep their block cache: the archive file itself is not mapped.
        if (mode == fmRead || mode == fmReadMapped)
            return std::make_unique<ArchiveCursor>(path, fmRead);
        if (mode == fmReadBuffered)
            return std::make_unique<FileStream<ArchiveCursor>>(path, mode);
        return nullptr;
    }
    switch (mode) {
    case fmRead:
    case fmReadWrite:
    case fmWrite:
    case fmReadWriteCreate:
    case fmTemporary:
    case fmReadMapped:
        return std::make_unique<FilePlatform>(path, mode);
    case fmReadBuffered:
    case fmWriteBuffered:
        return std::make_unique<FileStream<FilePlatform>>(path, mode);
    }
    return nullptr;
}

// Reads units up to the terminators, as readWstring and readString describe it.
template <class Unit, class ReadUnit, class GiveBack>
std::basic_string<Unit> readTerminated(std::basic_string<Unit> terminators, ReadUnit readUnit, GiveBack giveBack)
{
    const bool given = !terminators.empty();
    if (!given)
        terminators.push_back(Unit(0));
    std::basic_string<Unit> text;
    bool terminated = false;
    for (;;) {
        // With "\r\n" as terminators, "ab\r\ncd" gives "ab" and stops before "c", as both are used
        // up. "ab\ncd" also gives "ab", but there "c" has to be read to see that no CR follows, so
        // it is given back.
        const Unit unit = readUnit();
        if (const auto found = terminators.find(unit); found != std::basic_string<Unit>::npos) {
            // Only one occurrence is struck off, so a terminator listed twice is consumed up to
            // twice.
            terminators.erase(found, 1);
            terminated = true;
            if (terminators.empty())
                break;
        } else if (unit == Unit(0)) {
            break;
        } else if (terminated) {
            giveBack();
            break;
        } else {
            text.push_back(unit);
        }
    }
    return text;
}

bool isCsvBlank(wchar_t c, char separator)
{
    return c == L' ' || c == L'\r' || c == L'\n' || (c == L'\t' && separator != '\t');
}

} // namespace

FileDriver::FileDriver(const FilePath& path, FileMode mode) : m_mode(mode), m_core(makeCore(path, mode))
{
    if (!m_core)
        VELM_THROW(velm::exception("unsupported file opening mode '%u'", static_cast<unsigned>(mode)));
}

FileDriver::~FileDriver() = default;

bool FileDriver::close()
{
    if (!m_core)
        return false;
    // The core goes whatever close() returned, so a second call finds none and returns false.
    const bool closed = m_core->close();
    m_core.reset();
    return closed;
}

int FileDriver::seek(int offset, FileSeek origin) const { return m_core ? m_core->seek(offset, origin) : -1; }
int FileDriver::tell() const { return m_core ? m_core->tell() : -1; }
int FileDriver::length() const { return m_core ? m_core->length() : 0; }

unsigned FileDriver::read(void* buffer, unsigned bytes) const { return m_core ? m_core->read(buffer, bytes) : 0; }

unsigned FileDriver::write(const void* buffer, unsigned bytes) const
{
    return m_core ? m_core->write(buffer, bytes) : 0;
}

namespace {

// size times count, or 0 when that is more than one call can move.
unsigned itemBytes(unsigned size, unsigned count)
{
    // The product is formed in 64 bits, because 65536 times 65536 would wrap to 0 in 32. Anything
    // above UINT_MAX becomes a request for no bytes, and the caller then gets 0 items.
    const std::uint64_t bytes = std::uint64_t{size} * count;
    return bytes > UINT_MAX ? 0 : static_cast<unsigned>(bytes);
}

} // namespace

unsigned FileDriver::read(void* buffer, unsigned size, unsigned count) const
{
    // Size zero is sorted out before the division. An item cut short by the end of the data is not
    // counted: 10 bytes read with size 4 give 2.
    return size == 0 ? 0 : read(buffer, itemBytes(size, count)) / size;
}

unsigned FileDriver::write(const void* buffer, unsigned size, unsigned count) const
{
    return size == 0 ? 0 : write(buffer, itemBytes(size, count)) / size;
}

template <class Value>
Value FileDriver::fetchValue() const
{
    if (!m_core)
        return 0;
    // The value is put together from single bytes, so neither the processor's byte order nor the
    // alignment of the fetched bytes matters.
    const auto* bytes = static_cast<const unsigned char*>(m_core->fetch(sizeof(Value)));
    return static_cast<Value>(velm::byteorder::get(bytes, sizeof(Value)));
}

template <class Value>
void FileDriver::storeValue(Value value) const
{
    if (!m_core)
        return;
    unsigned char bytes[sizeof(Value)];
    // Widening a negative value keeps its low bytes: -2 as a 16-bit value becomes 0xFFFFFFFE, of
    // which FE FF is stored.
    velm::byteorder::put(bytes, static_cast<std::uint32_t>(value), sizeof(Value));
    m_core->store(bytes, sizeof(Value));
}

std::uint32_t FileDriver::readUint() const { return fetchValue<std::uint32_t>(); }
std::uint16_t FileDriver::readUshort() const { return fetchValue<std::uint16_t>(); }
std::int16_t FileDriver::readSshort() const { return fetchValue<std::int16_t>(); }
std::uint8_t FileDriver::readUbyte() const { return fetchValue<std::uint8_t>(); }
void FileDriver::writeUint(std::uint32_t value) const { storeValue(value); }
void FileDriver::writeSint(std::int32_t value) const { storeValue(value); }
void FileDriver::writeUshort(std::uint16_t value) const { storeValue(value); }
void FileDriver::writeSshort(std::int16_t value) const { storeValue(value); }
void FileDriver::writeUbyte(std::uint8_t value) const { storeValue(value); }

std::wstring FileDriver::readWstring(const wchar_t* terminators) const
{
    // The units are gathered first and converted together, since half of a surrogate pair means
    // nothing alone. Giving back a unit is a step of two bytes.
    const std::u16string units = readTerminated<char16_t>(
        velm::unicode::toUtf16(terminators ? terminators : L""), [this] { return char16_t(readUshort()); },
        [this] { seek(-2, fsCurrent); });
    return velm::unicode::fromUtf16(units);
}

bool FileDriver::writeWstring(const std::wstring& text, const wchar_t* suffix) const
{
    // An empty suffix counts as none, so the text still gets its zero unit.
    const bool terminate = !suffix || !*suffix;
    std::string bytes = velm::unicode::toUtf16LEBytes(text + (suffix ? suffix : L""));
    if (terminate)
        bytes.append(2, '\0');
    return write(bytes.data(), static_cast<unsigned>(bytes.size())) == bytes.size();
}

std::string FileDriver::readString(const char* terminators) const
{
    return readTerminated<char>(
        terminators ? terminators : "", [this] { return char(readUbyte()); }, [this] { seek(-1, fsCurrent); });
}

bool FileDriver::writeString(const std::string& text, const char* suffix) const
{
    const bool terminate = !suffix || !*suffix;
    std::string bytes = text + (suffix ? suffix : "");
    if (terminate)
        bytes.push_back('\0');
    return write(bytes.data(), static_cast<unsigned>(bytes.size())) == bytes.size();
}

std::wstring FileDriver::readCSVstringFromUTF8(bool& lineGoesOn, char separator) const
{
    return readCSVstring(lineGoesOn, separator, nullptr);
}

std::wstring FileDriver::readCSVstring(bool& lineGoesOn, char separator, const wchar_t* codePage) const
{
    // Set before the first return, so every early exit reports that the record does not go on.
    lineGoesOn = false;
    if (!m_core)
        return {};
    // The mark is looked for only at the very start and only in UTF-8. When the three bytes are
    // something else, they belong to the first field and are read again.
    if (!codePage && tell() == 0 && length() >= 3) {
        unsigned char mark[3];
        if (read(mark, 3) != 3 || std::memcmp(mark, "\xEF\xBB\xBF", 3) != 0)
            seek(0, fsBegin);
    }
    // A field that starts right after a separator may be the empty last field of its record.
    bool afterSeparator = false;
    // Stepping back one byte and reading it leaves the position where it was. In "a;\r\n" with ';'
    // the second call finds the separator behind it, then meets CR and returns an empty last
    // field; the LF left over is skipped as a blank by the next call.
    if (const int at = tell(); at > 0 && at <= length()) {
        seek(at - 1, fsBegin);
        afterSeparator = readUbyte() == static_cast<unsigned char>(separator);
    }
    // Whether the character was taken from the data; the end of the data reads as a zero.
    wchar_t c = 0;
    const auto next = [&] {
        // Asked before reading, because a zero byte in the data and the end of the data both give
        // the character zero.
        const bool inside = tell() < length();
        if (codePage) {
            c = inside ? codePage[readUbyte()] : wchar_t(0);
            return inside;
        }
        // Follows the start of the latest byte, so giving back undoes just that byte, not the
        // whole character.
        int last = tell();
        c = readUtf8Char(
            [&] {
                last = tell();
                return readUbyte();
            },
            [&] { seek(last, fsBegin); });
        return inside;
    };
    const wchar_t separatorChar = static_cast<unsigned char>(separator);
    const auto isDelimiter = [&](wchar_t d) { return d == separatorChar || d == L'\r' || d == L'\n'; };

    bool inside;
    // Line ends count as blanks here, so empty lines between records yield no fields. After a
    // separator, however, a line end stops the search even when blanks came first.
    do {
        inside = next();
        if (inside && afterSeparator && (c == L'\r' || c == L'\n'))
            return {};
    } while (inside && isCsvBlank(c, separator));
    if (!inside)
        return {};

    const bool quoted = c == L'"';
    // The quotation mark just read is one byte long, so this is its own position. The value is
    // used only for quoted fields.
    const int fieldStart = tell() - 1;
    if (quoted)
        inside = next();
    std::wstring field;
    // A quotation mark inside an unquoted field is an ordinary character.
    while (inside && (quoted || !isDelimiter(c))) {
        if (!quoted || c != L'"') {
            field.push_back(c);
            inside = next();
            continue;
        }
        // The character after a quotation mark decides what the mark meant: a second mark makes
        // the pair one literal mark, so "a""b" in quotation marks yields a"b, and anything else
        // closes the field.
        inside = next();
        if (inside && c == L'"') {
            field.push_back(L'"');
            inside = next();
            continue;
        }
        // The closing mark: what follows it up to the delimiter is not part of the field.
        while (inside && !isDelimiter(c))
            inside = next();
        break;
    }
    if (quoted && !inside)
        reportOpenField(fieldStart);
    if (!quoted) {
        // Blanks inside quotation marks are part of the text, so only unquoted fields are trimmed.
        while (!field.empty() && (field.back() == L' ' || field.back() == L'\t' || field.back() == L'\r' ||
                                  field.back() == L'\n'))
            field.pop_back();
    }
    // The delimiter itself has been consumed, so the next call starts behind it and can find it by
    // looking back one byte.
    lineGoesOn = inside && c == separatorChar;
    return field;
}

// Finds the line number by reading everything before fieldStart again and counting line ends,
// starting from 1. The position is put back afterwards, so the caller's reading is not disturbed.
void FileDriver::reportOpenField(int fieldStart) const
{
    // Only a damaged text gets here, so counting its lines again costs nothing in normal use.
    const int end = tell();
    seek(0, fsBegin);
    unsigned line = 1;
    char previous = 0;
    char chunk[4096];
    for (int at = 0; at < fieldStart;) {
        const unsigned got = read(chunk, static_cast<unsigned>(std::min<int>(sizeof chunk, fieldStart - at)));
        if (got == 0)
            break;
        for (unsigned k = 0; k < got; ++k) {
            // A line ends at LF, at CR LF and at a CR alone.
            if (chunk[k] == '\n' ? previous != '\r' : chunk[k] == '\r')
                ++line;
            previous = chunk[k];
        }
        at += static_cast<int>(got);
    }
    seek(end, fsBegin);
    g_log.warning(false, L"A quoted field that begins on line %u is not closed before the end of the data", line);
}

} // namespace filedriver
