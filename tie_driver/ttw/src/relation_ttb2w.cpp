/*
 * Keeps one table in a file of fixed-size records, either creating the file from column
 * descriptions or checking and loading the layout of an existing one. A new table is built in a
 * temporary file and replaces the previous one through finishCreation, or at destruction through
 * settleCreation. Cursors are handed out under a lock count that allows several readers or one
 * writer. storeValue and restoreValue convert between atoms and the bytes of a column, here for
 * the defaults record.
 */
#include "tie_driver/ttw/relation_ttb2w.h"

#include "common/exception.h"
#include "common/filedriver/file_driver.h"
#include "common/filedriver/file_op.h"
#include "common/filedriver/file_path.h"
#include "common/log_file.h"
#include "common/platform/file.h"
#include "common/platform/file_system.h"
#include "common/text_case.h"
#include "common/unicode.h"
#include "tie_base/tie_error.h"
#include "tie_driver/src/open_file.h"
#include "tie_driver/src/plain_name.h"
#include "tie_driver/ttw/cur_info_ttb2w.h"
#include "tie_driver/ttw/cursor_ttb2w.h"
#include "tie_driver/ttw/driver_ttb2w.h"

#include <algorithm>
#include <cstring>

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\ttw\\src\\relation_ttb2w";

using Kind = ttwKind;

Kind kindOf(tie::aType type) { return ttwKindOf(type); }

bool isUnsigned(tie::aType type)
{
    return type == tie::_uint || type == tie::_ushort || type == tie::_uchar || type == tie::_3uchar ||
           type == tie::_ulonglong;
}

// A numeric value as a 64-bit integer, whatever numeric kind holds it.
long long wholeOf(const tie::atom& value)
{
    switch (kindOf(value.type())) {
    case Kind::int32:
        // getInt is signed, so a large unsigned value comes back negative. Widening through uint32
        // undoes that: a _uint of 4294967295 arrives as -1 and becomes 4294967295 again, while an
        // _int of -1 stays -1.
        return isUnsigned(value.type()) ? static_cast<long long>(static_cast<std::uint32_t>(value.getInt()))
                                        : static_cast<long long>(value.getInt());
    case Kind::int64: return value.getLongLong();
    default: return static_cast<long long>(value.getDouble());
    }
}

// Treats _ulonglong apart from wholeOf: 2^63 arrives from getLongLong as the most negative number
// and would otherwise become a negative double.
double realOf(const tie::atom& value)
{
    switch (kindOf(value.type())) {
    case Kind::real: return value.getDouble();
    case Kind::int64:
        return value.type() == tie::_ulonglong ? static_cast<double>(static_cast<unsigned long long>(value.getLongLong()))
                                               : static_cast<double>(value.getLongLong());
    default: return static_cast<double>(wholeOf(value));
    }
}

bool isNumeric(Kind kind) { return kind == Kind::int32 || kind == Kind::int64 || kind == Kind::real; }

// Bytes above the requested count are dropped, so one 64-bit argument serves both widths: -2 with
// 4 bytes gives FE FF FF FF, which restoreValue casts back to -2.
void putLittle(unsigned char* out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t getLittle(const unsigned char* in, int bytes) { return ttwGetLittle(in, bytes); }

[[noreturn]] void refuseFile(const std::wstring& path, const char* reason)
{
    TIE_THROW(kUnit, tie::tieError("relationTtb2W::relationTtb2W file '%ls' is not a table (%s)", path.c_str(), reason));
}

} // namespace

// The name and the columns are checked before the disk is touched, so a refused description leaves
// folder and files as they were. Afterwards the table is complete under a temporary name, without
// records, and has not yet replaced the file at m_path.
relationTtb2W::relationTtb2W(driverTtb2W* owner, const std::vector<tie::attrInfo>& columns, const std::wstring& folder,
                             const std::string& name)
    : m_lockCount(0), m_relationName(name), m_pDriver(owner), m_failed(false)
{
    // A relation name becomes a file name in the driver's folder: it must stay one.
    if (!detail::staysInFolder(name, false))
        TIE_THROW(kUnit, tie::tieError("relationTtb2W::relationTtb2W relation name '%s' cannot name a table file",
                                       name.c_str()));
    for (const tie::attrInfo& column : columns) {
        if ((column.type() == tie::_string || column.type() == tie::_wstring) && column.variableLength()) {
            TIE_THROW(kUnit, tie::tieError("relationTtb2W::relationTtb2W variable length size for column '%s' not "
                                           "supported (in relation %s)",
                                           column.name().c_str(), name.c_str()));
        }
        // The stored fields need a terminating zero, so equality is already too long: a name may
        // have 127 bytes and a coding 41.
        if (column.name().size() >= ttwColHeader::kNameBytes || column.coding().size() >= ttwColHeader::kCodingBytes) {
            TIE_THROW(kUnit, tie::tieError("relationTtb2W::relationTtb2W column name or coding of '%s' too long (in "
                                           "relation %s)",
                                           column.name().c_str(), name.c_str()));
        }
    }
    const filedriver::FilePath directory = filedriver::FilePath(folder).completeDirectoryName();
    if (!filedriver::FileOp::createDirectoryStructure(directory))
        TIE_THROW(kUnit, tie::tieError("relationTtb2W::relationTtb2W cannot create directory structure '%ls'",
                                       directory.c_str()));
    m_path = directory + velm::unicode::fromUtf8(velm::Case::toLower(name)) + L".ttw";
    m_attrs = columns;
    placeColumns(columns);

    // The buffer holds the whole new file: for two columns, 20 + 2 * 183 = 386 bytes of headers,
    // then the defaults record. placeColumns must have run before.
    std::vector<unsigned char> bytes(ttwHeader::kSize + ttwColHeader::kSize * m_colHeaders.size());
    m_header.write(bytes.data());
    for (std::size_t i = 0; i < m_colHeaders.size(); ++i)
        m_colHeaders[i].write(bytes.data() + ttwHeader::kSize + ttwColHeader::kSize * i);
    bytes.insert(bytes.end(), m_defaults.begin(), m_defaults.end());

    // Written beside the table it replaces; the previous table stays until this one is complete.
    // New tables that killed processes left beside it go first; this one stays open, and so locked
    // against that clean-up by others, until it is in place.
    velm::platform::removeStaleTemporaries(m_path);
    auto created = std::make_unique<velm::platform::File>();
    if (!created->createBeside(m_path))
        TIE_THROW(kUnit, tie::tieError("relationTtb2W::relationTtb2W cannot write to file '%ls'", m_path.c_str()));
    // A short write skips sync and counts as a failure. Syncing comes before the file may replace
    // the previous table.
    const bool written = created->write(bytes.data(), bytes.size()) == bytes.size() && created->sync();
    if (!written) {
        // An exception leaving a constructor runs no destructor, so settleCreation would not clean
        // this file up; it is removed here.
        velm::platform::removeNativeFile(created->path());
        TIE_THROW(kUnit, tie::tieError("relationTtb2W::relationTtb2W cannot write to file '%ls'", m_path.c_str()));
    }
    m_pending = created->path();
    m_workingPath = velm::unicode::fromUtf8(m_pending);
    m_held = std::move(created);
}

relationTtb2W::relationTtb2W(driverTtb2W* owner, const std::wstring& path)
    : m_lockCount(0), m_path(path), m_relationName(nameFromFileName(path)), m_pDriver(owner), m_workingPath(path),
      m_failed(false)
{
    readTable(path);
}

relationTtb2W::~relationTtb2W()
{
    // Descriptions were built with a pointer to this relation, so they go while it is still whole.
    // A creation not finished by then gets its last chance in settleCreation.
    m_descriptions.clear();
    settleCreation();
}

// Lays the columns end to end after the state byte, as a new ttwHeader starts with a recordSize of
// 1. A not-null int and a nullable double get offsets 1 and 5 and sizes 4 and 9, giving a record
// of 14 bytes.
void relationTtb2W::placeColumns(const std::vector<tie::attrInfo>& columns)
{
    m_header = ttwHeader();
    m_header.columns = static_cast<std::uint32_t>(columns.size());
    m_colHeaders.clear();
    for (const tie::attrInfo& column : columns) {
        ttwColHeader place;
        place.type = static_cast<std::uint32_t>(column.type());
        place.notNull = column.notNull() ? 1 : 0;
        const bool text = column.type() == tie::_string || column.type() == tie::_wstring;
        place.size = columnSize(column.type(), text ? column.length() : 0, column.notNull());
        place.offset = m_header.recordSize;
        place.name = column.name();
        place.coding = column.coding();
        m_header.recordSize += place.size;
        m_colHeaders.push_back(place);
    }
    m_header.recordOffset = static_cast<std::uint32_t>(ttwHeader::kSize + ttwColHeader::kSize * columns.size());
    // Zero fill gives the defaults record its state byte of 0 and leaves not-null columns, skipped
    // below, with a default of zero or empty text.
    m_defaults.assign(m_header.recordSize, 0);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const ttwColHeader& place = m_colHeaders[i];
        if (place.notNull == 0) {
            storeValue(columns[i].defVal(), m_defaults.data() + place.offset, place.size, columns[i].type(), false);
        }
    }
}

// Reads in file order: header, column headers, defaults record. Sizes taken from the header are
// compared with the file's length before buffers are made from them, so a damaged count is refused
// instead of causing a huge allocation.
void relationTtb2W::readTable(const std::wstring& path)
{
    const std::unique_ptr<filedriver::FileDriver> file =
        TIE_OPEN_FILE(filedriver::FileDriver, kUnit, "relationTtb2W::relationTtb2W cannot open file '%ls'", path,
                      filedriver::FilePath(path), filedriver::fmRead);
    const std::uint64_t length = static_cast<std::uint64_t>(std::max(file->length(), 0));
    unsigned char start[ttwHeader::kSize];
    if (file->read(start, sizeof start) != sizeof start)
        refuseFile(path, "short header");
    m_header = ttwHeader::read(start);
    if (m_header.magic != kTtwMagic)
        refuseFile(path, "wrong magic number");
    // Computed in 64 bits because a large column count overflows 32: 30000000 columns need
    // 5490000020 bytes.
    const std::uint64_t area = ttwHeader::kSize + std::uint64_t(ttwColHeader::kSize) * m_header.columns;
    if (area > length || m_header.recordOffset != area)
        refuseFile(path, "column headers");
    if (m_header.recordSize == 0)
        refuseFile(path, "record size");
    if (area + m_header.recordSize > length)
        refuseFile(path, "short defaults record");

    std::vector<unsigned char> headers(ttwColHeader::kSize * m_header.columns);
    if (!headers.empty() && file->read(headers.data(), static_cast<unsigned>(headers.size())) != headers.size())
        refuseFile(path, "short column headers");
    m_defaults.assign(m_header.recordSize, 0);
    if (file->read(m_defaults.data(), m_header.recordSize) != m_header.recordSize)
        refuseFile(path, "short defaults record");

    std::uint64_t next = 1;
    for (std::uint32_t i = 0; i < m_header.columns; ++i) {
        const ttwColHeader column = ttwColHeader::read(headers.data() + ttwColHeader::kSize * i);
        const auto type = static_cast<tie::aType>(column.type);
        const bool notNull = column.notNull != 0;
        // Bytes left for the value after the marker. For a nullable column of size 0 this wraps
        // around, but the first test of fits refuses that size before value is looked at.
        const std::uint32_t value = column.size - (notNull ? 0 : 1);
        const Kind kind = kindOf(type);
        const bool text = kind == Kind::text || kind == Kind::wide;
        // Texts keep at least their terminating zero; every other width follows from the type.
        const bool fits = column.size >= (notNull ? 0u : 1u) &&
                          (text ? value >= (kind == Kind::wide ? 2u : 1u) && (kind == Kind::text || value % 2 == 0)
                                : column.size == columnSize(type, 0, notNull));
        // Columns must follow one another without gap or overlap, in the order of their headers,
        // and end inside the record. restoreValue below reads m_defaults at these offsets, so it
        // has to come after this check.
        if (!fits || column.offset != next || next + column.size > m_header.recordSize)
            refuseFile(path, "column layout");
        next += column.size;

        tie::attrInfo attr(column.name, type);
        attr.setNotNull(notNull);
        attr.setUnique(false);
        // The declared length is derived from the size: a nullable wide column of 21 bytes has 20
        // for its value, hence length 10, which columnSize turns into 21 again.
        if (text)
            attr.setLength(kind == Kind::wide ? value / 2 : value);
        attr.setCoding(column.coding);
        attr.setDefVal(restoreValue(m_defaults.data() + column.offset, column.size, type, notNull));
        m_attrs.push_back(attr);
        m_colHeaders.push_back(column);
    }
    if (next != m_header.recordSize)
        refuseFile(path, "record size");
}

driver* relationTtb2W::drv() const { return m_pDriver; }

std::string relationTtb2W::name() const { return m_relationName; }

const std::vector<tie::attrInfo>& relationTtb2W::attributes() const { return m_attrs; }

const tie::attrInfo* relationTtb2W::attribute(const std::string& name) const
{
    const auto found = std::find_if(m_attrs.begin(), m_attrs.end(),
                                    [&name](const tie::attrInfo& column) { return column.name() == name; });
    return found == m_attrs.end() ? nullptr : &*found;
}

// The caller must hand the result to destroyCursor, which gives back the lock count taken here. A
// positive m_lockCount is the number of open readers, -1 means a writer and 0 means free.
cursor* relationTtb2W::createCursor(const curInfo* info, const std::vector<tie::atom*>& outputs,
                                    const std::vector<const tie::atom*>& inputs)
{
    // Only this relation's descriptions name it, and its descriptions are all of one class.
    if (info == nullptr || info->rel() != this || info->rtti() != kCurInfoTtb2w) {
        TIE_THROW(kUnit, tie::tieError("relationTtb2W::createCursor the cursor description is not one of relation '%s'",
                                       m_relationName.c_str()));
    }
    const auto* description = static_cast<const curInfoTtb2W*>(info);
    if (description->canUpdate) {
        if (m_lockCount != 0)
            TIE_THROW(kUnit, tie::tieError("relationTtb2W::createCursor cannot open relation for write (locked by "
                                           "previous query)"));
        auto writer = std::make_unique<cursorTtb2W>(this, *description, outputs, inputs);
        // The count changes after lockFile succeeds; if it fails, the unique_ptr destroys the
        // cursor and the count stays as it was.
        if (!writer->lockFile())
            TIE_THROW(kUnit, tie::tieError("relationTtb2W::createCursor cannot open relation for write (locked by "
                                           "previous query)"));
        m_lockCount = -1;
        return writer.release();
    }
    if (m_lockCount < 0)
        TIE_THROW(kUnit, tie::tieError("relationTtb2W::createCursor cannot open relation for read (locked by previous "
                                       "write query)"));
    auto reader = std::make_unique<cursorTtb2R>(this, *description, outputs, false);
    if (!reader->lockFile())
        TIE_THROW(kUnit, tie::tieError("relationTtb2W::createCursor cannot open relation for read (locked by previous "
                                       "write query)"));
    ++m_lockCount;
    return reader.release();
}

// A writer excludes other cursors, so its end resets the count to 0, while a reader takes off its
// own one. With two readers open, a writer is accepted after both are destroyed.
void relationTtb2W::destroyCursor(cursor* cur)
{
    if (cur == nullptr)
        return;
    if (dynamic_cast<cursorTtb2W*>(cur) != nullptr)
        m_lockCount = 0;
    else if (m_lockCount > 0)
        --m_lockCount;
    delete cur;
}

std::vector<curInfo*> relationTtb2W::createCursorInfo(const std::string& relName, const tie::_cursorAble& able,
                                                      const std::vector<const tie::predicate*>& predicates,
                                                      const std::vector<tie::reference>& outputs,
                                                      const std::vector<tie::reference>& inputs)
{
    // Asking for one kind of writing gives a description able to do all three, which is why
    // createCursor tests canUpdate alone. Inputs are passed on for writing; a reading description
    // gets an empty list.
    const bool writes = able.update || able.insert || able.remove;
    auto description = std::make_unique<curInfoTtb2W>(this, relName, predicates, outputs,
                                                      writes ? inputs : std::vector<tie::reference>());
    description->canSelect = true;
    description->canUpdate = writes;
    description->canInsert = writes;
    description->canDelete = writes;
    // The header counts in unsigned 32 bits and the description in signed ones, so 3000000000
    // records are reported as 2147483647 instead of a negative number.
    description->records = static_cast<std::int32_t>(std::min<std::uint32_t>(m_header.records, INT32_MAX));
    description->cursorSize = 128;
    m_descriptions.push_back(std::move(description));
    return {m_descriptions.back().get()};
}

void relationTtb2W::releaseCursorInfo(curInfo* info)
{
    // Erasing destroys the description, so info is invalid afterwards. A pointer not held here,
    // null included, matches nothing and is ignored.
    std::erase_if(m_descriptions, [info](const auto& held) { return held.get() == info; });
}

void relationTtb2W::createIndex(const std::string&, const std::vector<std::string>&, const std::string&) {}

void relationTtb2W::dropIndex(const std::string&) {}

bool relationTtb2W::indexExists(const std::string&) const { return false; }

void relationTtb2W::frequentUse(bool) {}

std::string relationTtb2W::specInfo() const
{
    return "TTW specific info for name=" + m_relationName + "\n filename=" + velm::unicode::toUtf8(m_path) +
           "magic_number=" + std::to_string(m_header.magic) + "rec_size=" + std::to_string(m_header.recordSize) +
           "rec_offset=" + std::to_string(m_header.recordOffset);
}

std::size_t relationTtb2W::attrIdx(const std::string& column) const
{
    for (std::size_t index = 0; index < m_attrs.size(); ++index) {
        if (m_attrs[index].name() == column)
            return index;
    }
    TIE_THROW(kUnit, tie::tieError("relationTtb2W::attrIdx cannot find attribute name '%s' (relation '%s')",
                                   column.c_str(), m_relationName.c_str()));
}

std::string relationTtb2W::nameFromFileName(const std::wstring& path)
{
    return velm::Case::toLower(velm::unicode::toUtf8(filedriver::FilePath(path).extractFileName(true)));
}

// Width in the record, marker included: a nullable wide text of length 10 takes 2 * 10 + 1 = 21
// bytes, a not-null one 20. The terminating zero is part of the length, not added to it.
std::uint32_t relationTtb2W::columnSize(tie::aType type, std::uint32_t length, bool notNull)
{
    std::uint32_t value = 0;
    switch (kindOf(type)) {
    case Kind::int32: value = 4; break;
    case Kind::int64:
    case Kind::real: value = 8; break;
    case Kind::text: value = length; break;
    case Kind::wide: value = 2 * length; break;
    case Kind::none: break;
    }
    return value + (notNull ? 0 : 1);
}

// The size counts the marker of a nullable column. Numbers convert between the numeric kinds,
// texts do not, and a mismatch is refused before a byte is changed.
void relationTtb2W::storeValue(const tie::atom& value, unsigned char* place, std::uint32_t size, tie::aType type,
                               bool notNull)
{
    if (value.isNull()) {
        if (notNull)
            TIE_THROW(kUnit, tie::tieError("relationTtb2W::storeValue cannot store null value into NOT NULL column"));
        // The value bytes behind the marker keep their old contents; restoreValue stops at the
        // marker and does not look at them.
        place[0] = kTtwNullMarker;
        return;
    }
    const Kind column = kindOf(type);
    const Kind given = kindOf(value.type());
    const bool numeric = isNumeric(column) && isNumeric(given);
    if (column != Kind::none && !numeric && column != given) {
        TIE_THROW(kUnit, tie::tieError("relationTtb2W::storeValue cannot store a %s value into a %s column",
                                       tie::atom::typeText(value.type()).c_str(), tie::atom::typeText(type).c_str()));
    }
    unsigned char* bytes = place;
    std::uint32_t room = size;
    if (!notNull) {
        place[0] = kTtwValueMarker;
        ++bytes;
        --room;
    }
    switch (column) {
    case Kind::int32: putLittle(bytes, static_cast<std::uint64_t>(wholeOf(value)), 4); break;
    case Kind::int64: putLittle(bytes, static_cast<std::uint64_t>(wholeOf(value)), 8); break;
    case Kind::real: {
        const double real = realOf(value);
        std::uint64_t bits = 0;
        std::memcpy(&bits, &real, sizeof bits);
        putLittle(bytes, bits, 8);
        break;
    }
    case Kind::text: {
        // A text that does not fit is refused: cut, it would be saved as another text.
        const std::string text = value.getString();
        // One byte is kept for the terminating zero: a room of 10 takes up to 9 bytes. room is
        // tested first because room - 1 would wrap around at 0.
        if (room == 0 || text.size() > room - 1) {
            TIE_THROW(kUnit, tie::tieError("relationTtb2W::storeValue text of %u bytes does not fit a column of %u "
                                           "bytes",
                                           static_cast<unsigned>(text.size()), static_cast<unsigned>(room)));
        }
        std::memset(bytes, 0, room);
        std::memcpy(bytes, text.data(), text.size());
        break;
    }
    case Kind::wide: {
        const std::string units = velm::unicode::toUtf16LEBytes(value.getWstring());
        // Counted in UTF-16 units, with one kept for the terminator: a room of 20 takes (20 - 2) /
        // 2 = 9. A character stored as a surrogate pair counts as two.
        if (room < 2 || units.size() / 2 > (room - 2) / 2) {
            TIE_THROW(kUnit, tie::tieError("relationTtb2W::storeValue text of %u UTF-16 units does not fit a column of "
                                           "%u bytes",
                                           static_cast<unsigned>(units.size() / 2), static_cast<unsigned>(room)));
        }
        std::memset(bytes, 0, room);
        std::memcpy(bytes, units.data(), units.size());
        break;
    }
    case Kind::none: break;
    }
}

// Reverses storeValue. A marker other than the null one counts as a value, and a nullable column
// of size 0 gives null without place being read.
tie::atom relationTtb2W::restoreValue(const unsigned char* place, std::uint32_t size, tie::aType type, bool notNull)
{
    const unsigned char* bytes = place;
    std::uint32_t room = size;
    if (!notNull) {
        if (size == 0 || place[0] == kTtwNullMarker) {
            tie::atom null;
            null.setNull(type);
            return null;
        }
        ++bytes;
        --room;
    }
    switch (kindOf(type)) {
    case Kind::int32: return tie::atom(static_cast<int>(static_cast<std::uint32_t>(getLittle(bytes, 4))), type);
    case Kind::int64: return tie::atom(static_cast<long long>(getLittle(bytes, 8)), type);
    case Kind::real: {
        const std::uint64_t bits = getLittle(bytes, 8);
        double real = 0;
        std::memcpy(&real, &bits, sizeof real);
        return tie::atom(real, tie::_double);
    }
    case Kind::text: {
        const auto* begin = reinterpret_cast<const char*>(bytes);
        // The search ends with the room, so a text that fills its column without a terminator does
        // not run into the next column.
        return tie::atom(std::string(begin, std::find(begin, begin + room, '\0')));
    }
    case Kind::wide: {
        std::size_t units = 0;
        // Both bytes of a unit must be zero to end the text: the letter A is 41 00, so a single
        // zero byte is no end.
        while (units < room / 2 && (bytes[2 * units] != 0 || bytes[2 * units + 1] != 0))
            ++units;
        return tie::atom(velm::unicode::fromUtf16LEBytes(bytes, units));
    }
    case Kind::none: break;
    }
    return tie::atom();
}

const std::wstring& relationTtb2W::workingPath() const { return m_workingPath; }

const ttwHeader& relationTtb2W::header() const { return m_header; }

const std::vector<ttwColHeader>& relationTtb2W::colHeaders() const { return m_colHeaders; }

const std::vector<unsigned char>& relationTtb2W::defaults() const { return m_defaults; }

// A positive change adds one record whatever its size, and other values take one off, but not
// below 0. The new header is left in bytes for the caller; nothing is written to disk here.
void relationTtb2W::countRecord(int change, unsigned char (&bytes)[ttwHeader::kSize])
{
    if (change > 0)
        ++m_header.records;
    else if (m_header.records > 0)
        --m_header.records;
    m_header.write(bytes);
}

// Nothing clears the flag again, so after one failed write a new table can no longer replace the
// previous one.
void relationTtb2W::writeFailed() { m_failed = true; }

// Does nothing for an opened table or on a second call after success, as m_pending is empty then.
// After a recorded failure it returns without an error and leaves the temporary file for
// settleCreation to remove.
void relationTtb2W::finishCreation()
{
    if (m_pending.empty() || m_failed)
        return;
    if (!velm::platform::replaceFile(m_pending, m_path)) {
        m_failed = true;
        TIE_THROW(kUnit, tie::tieError("relationTtb2W::finishCreation cannot put table file '%ls' in place",
                                       m_path.c_str()));
    }
    m_pending.clear();
    m_held.reset();
    m_workingPath = m_path;
}

// True means that nothing was left to place or that placing worked. A new table for which
// finishCreation was not called is still put in place here, unless a failure was recorded.
bool relationTtb2W::settleCreation()
{
    if (m_pending.empty())
        return true;
    const bool placed = !m_failed && velm::platform::replaceFile(m_pending, m_path);
    if (!placed) {
        velm::platform::removeNativeFile(m_pending);
        g_log.warning(false, L"relationTtb2W: the new table '%ls' was not saved; the previous file stays",
                      m_path.c_str());
    }
    m_pending.clear();
    m_held.reset();
    return placed;
}

} // namespace tie_engine
