/*
 * Represents one table file with its headers, indexes and cursor descriptions. An existing file is
 * read and checked in the constructor and starts in modeOpened, where cursors may read but not
 * insert; a new one gets its headers written at once and starts in modeCreated, where the reverse
 * holds. While records are appended, countAppended keeps the totals, completeHeader then yields
 * the final header bytes, and markOpened turns the table to reading. m_attrs and m_colHeaders run
 * in parallel, and m_common is set up from the column headers for the compressed columns.
 */
#include "tie_driver/ttr/relation_ttr.h"

#include "common/byte_order.h"
#include "common/build_clock.h"
#include "common/date_time.h"
#include "common/exception.h"
#include "common/filedriver/file_driver.h"
#include "common/filedriver/file_op.h"
#include "common/filedriver/file_path.h"
#include "common/log_file.h"
#include "common/transcoder.h"
#include "common/unicode.h"
#include "tie_base/collate.h"
#include "tie_base/tie_error.h"
#include "tie_driver/codebook/a_compress.h"
#include "tie_driver/src/open_file.h"
#include "tie_driver/src/plain_name.h"
#include "tie_driver/ttr/cur_info_ttr.h"
#include "tie_driver/ttr/cursor_ttr2c.h"
#include "tie_driver/ttr/cursor_ttr2r.h"
#include "tie_driver/ttr/driver_ttr.h"
#include "tie_driver/ttr/src/index_files_ttr.h"

#include <algorithm>
#include <climits>
#include <random>

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\ttr\\src\\relation_ttr";
// Where the column headers begin in a file of the current format.
constexpr std::uint32_t kColumnsAt = ttrHeader::kSize + 4;
// The file driver addresses positions up to here: no table may grow beyond it.
constexpr std::uint64_t kLargestFile = INT_MAX;

// One message for headers that are cut short or do not fit the file.
[[noreturn]] void failHeader(const std::wstring& path)
{
    TIE_THROW(kUnit,
              tie::tieError("relationTtr2::relationTtr2 cannot read header block from file '%ls'", path.c_str()));
}

// The bytes a column's codec reads from the record (ttr_col_header.h, helpers_ttr.h).
std::uint64_t codecWidth(const ttrColumnHeader& column)
{
    // A unique column is its row number and takes no bytes.
    if (column.has(ttrColumnHeader::flagUnique))
        return 0;
    const bool text = column.type == tie::_string || column.type == ttrWstring;
    // Six bytes are an offset of four and a length of two, as colTTRvar reads them.
    if (text && (column.has(ttrColumnHeader::flagVariable) || column.has(ttrColumnHeader::flagCompressed)))
        return 6;
    // colTTR::factory has no compressed codec for _wstring, so the variable flag alone counts
    // here.
    if (column.type == tie::_wstring && column.has(ttrColumnHeader::flagVariable))
        return 6;
    if (text || column.type == tie::_wstring)
        return column.size;
    return ttrColumnHeader::fixedWidth(column.type);
}

// Gives a new table the number that its header keeps and that loadIndex passes to openIndexFile. A
// number fixed for the file name comes first; otherwise the clock seeds a generator, and the mask
// keeps 15 bits, 0 to 32767.
std::uint32_t drawMagicInstance(const std::wstring& fileName)
{
    if (const std::optional<std::uint32_t> fixed = velm::fixedFileInstance(fileName))
        return *fixed;
    std::minstd_rand generator(velm::DateTime::clockMiliseconds());
    return static_cast<std::uint32_t>(generator() & 0x7FFF);
}

} // namespace

// Throws when the file cannot be opened or fails a check. owner must not be null, since
// parseColHeaders dereferences it.
relationTtr2::relationTtr2(driverTtr* owner, const std::string& name, const std::wstring& fileName)
    : m_pDriver(owner), m_name(name), m_fileName(fileName), m_mode(modeOpened), m_useCount(0), m_largestItem(0),
      m_appending(false)
{
    readFile();
}

// createColHeaders checks the attributes before writeFile goes to the disk, so a rejected table
// leaves no new file behind.
relationTtr2::relationTtr2(driverTtr* owner, const std::vector<tie::attrInfo>& attrs, const std::string& name,
                           const std::wstring& fileName, const wchar_t* userName)
    : m_pDriver(owner), m_name(name), m_attrs(attrs), m_fileName(fileName), m_mode(modeCreated), m_useCount(0),
      m_largestItem(0), m_appending(false)
{
    m_header.magic = kTtrMagic;
    m_header.magicInstance = drawMagicInstance(fileName);
    m_header.columns = static_cast<std::uint32_t>(attrs.size());
    const std::wstring user = userName != nullptr ? userName : L"";
    m_header.userName = velm::unicode::toUtf16(user);
    if (m_header.userName.size() >= ttrHeader::kUserNameUnits)
        TIE_THROW(kUnit, tie::tieError("relationTtr2::relationTtr2 userName length exceeded '%ls'", user.c_str()));
    m_header.recordSize = createColHeaders(attrs);
    // Three columns put the first record at kColumnsAt + 3 * ttrColumnHeader::kSize. With no
    // records yet, the data ends where it begins.
    m_header.dataOffset = static_cast<std::uint32_t>(kColumnsAt + ttrColumnHeader::kSize * attrs.size());
    m_header.endOfData = m_header.dataOffset;
    writeFile();
}

relationTtr2::~relationTtr2() = default;

// Reads header, largest item and column headers in their stored order, each read going on where
// the last one stopped. The checks come before the parts that rely on them: column count, then
// layout, then attributes and indexes.
void relationTtr2::readFile()
{
    const std::unique_ptr<filedriver::FileDriver> file =
        TIE_OPEN_FILE(filedriver::FileDriver, kUnit, "relationTtr2::relationTtr2 cannot open file '%ls'", m_fileName,
                      filedriver::FilePath(m_fileName), filedriver::fmRead);
    const std::uint64_t length = static_cast<std::uint32_t>(file->length());
    std::uint8_t start[ttrHeader::kSize];
    if (file->read(start, sizeof start) != sizeof start)
        failHeader(m_fileName);
    m_header = ttrHeader::read(start);
    std::uint64_t columnsAt = ttrHeader::kSize;
    // Only the current format has these four bytes, so its column headers start four bytes later
    // than in the old one, whose largest item is a constant.
    if (m_header.magic == kTtrMagic) {
        std::uint8_t largest[4];
        if (file->read(largest, sizeof largest) != sizeof largest) {
            TIE_THROW(kUnit, tie::tieError("relationTtr2::relationTtr2 cannot read compression header block from file "
                                           "'%ls'",
                                           m_fileName.c_str()));
        }
        m_largestItem = velm::byteorder::u32(largest);
        columnsAt += sizeof largest;
    } else if (m_header.magic == kTtrMagicOld) {
        m_largestItem = kTtrOldLargestItem;
    } else {
        TIE_THROW(kUnit, tie::tieError("relationTtr2::relationTtr2 wrong magic number (file '%ls' format not "
                                       "recognised)",
                                       m_fileName.c_str()));
    }
    // Checked before anything is sized by it.
    const std::uint64_t headersBytes = std::uint64_t(ttrColumnHeader::kSize) * m_header.columns;
    // The product is made in 64 bits, so a damaged column count cannot wrap to a small number and
    // pass.
    if (columnsAt + headersBytes > length)
        failHeader(m_fileName);
    std::vector<std::uint8_t> headers(headersBytes);
    if (!headers.empty() && file->read(headers.data(), static_cast<unsigned>(headers.size())) != headers.size())
        failHeader(m_fileName);
    for (std::uint32_t i = 0; i < m_header.columns; ++i)
        m_colHeaders.push_back(ttrColumnHeader::read(headers.data() + ttrColumnHeader::kSize * i));
    // Must come before parseColHeaders, which builds attributes and indexes from these headers.
    if (!layoutFits(length))
        failHeader(m_fileName);
    parseColHeaders();
    // Needs the column headers and endOfData, and moves the file position, so it comes after the
    // reads in sequence.
    findFoldedArea(*file, length);
}

// Looks for an optional area at the very end of the file. Its last four bytes give its whole
// length, and its first four are a stamp that must equal the one Collate gives now. In a file of
// 1000 bytes with endOfData 900, a length word of 60 puts the start at 940. A mismatch is no
// error: start and length just stay zero.
void relationTtr2::findFoldedArea(const filedriver::FileDriver& file, std::uint64_t fileLength)
{
    m_foldedStart = 0;
    m_foldedLength = 0;
    // Eight bytes are the least such an area can have, for the stamp and the length word. The
    // upper limit keeps the int casts for seek in range.
    if (!hasFoldedColumns() || m_header.records == 0 || fileLength < std::uint64_t(m_header.endOfData) + 8 ||
        fileLength > kLargestFile)
        return;
    std::uint8_t word[4];
    if (file.seek(static_cast<int>(fileLength - 4), filedriver::fsBegin) < 0 || file.read(word, 4) != 4)
        return;
    const std::uint32_t length = velm::byteorder::u32(word);
    // The area may not reach back into the data before endOfData.
    if (length < 8 || length > fileLength - m_header.endOfData)
        return;
    const std::uint64_t start = fileLength - length;
    if (file.seek(static_cast<int>(start), filedriver::fsBegin) < 0 || file.read(word, 4) != 4 ||
        velm::byteorder::u32(word) != tie::Collate::foldingStamp())
        return;
    m_foldedStart = start;
    m_foldedLength = length;
}

void relationTtr2::setFoldedArea(std::uint64_t start, std::uint32_t length)
{
    m_foldedStart = start;
    m_foldedLength = length;
}

bool relationTtr2::hasFoldedColumns() const
{
    return std::any_of(m_colHeaders.begin(), m_colHeaders.end(),
                       [](const ttrColumnHeader& column) { return column.keepsFoldedKey(); });
}

// Checks the numbers of the headers against the file length before any record is read. Products
// and sums are made in 64 bits, so large 32-bit fields cannot wrap and seem to fit.
bool relationTtr2::layoutFits(std::uint64_t fileLength) const
{
    const std::uint64_t records = std::uint64_t(m_header.records) * m_header.recordSize;
    // An older file's largest item is a fixed size, not a field of the file.
    const bool largestFits = m_header.magic != kTtrMagic || m_largestItem <= fileLength;
    if (m_header.dataOffset + records > fileLength || m_header.endOfData > fileLength || !largestFits)
        return false;
    bool compressed = false;
    for (const ttrColumnHeader& column : m_colHeaders) {
        const std::uint64_t width = codecWidth(column);
        // Without bytes in the record, the column's offset and size do not matter.
        if (width == 0)
            continue;
        // Both the codec's width and the declared size must fit. In a record of 14 bytes, a column
        // at offset 10 may take four bytes but not six.
        if (std::uint64_t(column.offset) + std::max<std::uint64_t>(width, column.size) > m_header.recordSize)
            return false;
        compressed = compressed || column.has(ttrColumnHeader::flagCompressed);
    }
    // The record's bit address.
    return !compressed || m_header.recordSize >= 4;
}

// Writes the headers of an empty table in the order readFile expects. The numbers 1 to 3 in the
// messages tell which part failed.
void relationTtr2::writeFile()
{
    const filedriver::FilePath path(m_fileName);
    if (!filedriver::FileOp::createDirectoryStructure(path.extractFilePath())) {
        TIE_THROW(kUnit, tie::tieError("relationTtr2::relationTtr2 cannot create directory structure for file '%ls'",
                                       m_fileName.c_str()));
    }
    const std::unique_ptr<filedriver::FileDriver> file =
        TIE_OPEN_FILE(filedriver::FileDriver, kUnit, "relationTtr2::relationTtr2 cannot create file '%ls'", m_fileName,
                      path, filedriver::fmWrite);
    std::uint8_t header[ttrHeader::kSize];
    m_header.write(header);
    if (file->write(header, sizeof header) != sizeof header)
        TIE_THROW(kUnit, tie::tieError("relationTtr2::relationTtr2 cannot write 1 to file '%ls'", m_fileName.c_str()));
    std::uint8_t largest[4];
    // Still zero for a new table; completeHeader supplies the final value.
    velm::byteorder::put32(largest, m_largestItem);
    if (file->write(largest, sizeof largest) != sizeof largest)
        TIE_THROW(kUnit, tie::tieError("relationTtr2::relationTtr2 cannot write 2 to file '%ls'", m_fileName.c_str()));
    std::vector<std::uint8_t> headers(ttrColumnHeader::kSize * m_colHeaders.size());
    for (std::size_t i = 0; i < m_colHeaders.size(); ++i)
        m_colHeaders[i].write(headers.data() + ttrColumnHeader::kSize * i);
    // A failed close counts as a failed write, so the constructor does not succeed with headers
    // that may not have reached the file.
    if (file->write(headers.data(), static_cast<unsigned>(headers.size())) != headers.size() || !file->close())
        TIE_THROW(kUnit, tie::tieError("relationTtr2::relationTtr2 cannot write 3 to file '%ls'", m_fileName.c_str()));
}

// Wide text and the three-byte integers have codes of their own in the file; other types keep
// their tie::aType value. New tables therefore store _wstring as ttrWstring.
std::uint32_t relationTtr2::aType2ttr(tie::aType type)
{
    switch (type) {
    case tie::_wstring:
        return ttrWstring;
    case tie::_3char:
        return ttr3char;
    case tie::_3uchar:
        return ttr3uchar;
    default:
        return static_cast<std::uint32_t>(type);
    }
}

// Reverses aType2ttr. A file with the plain _wstring code gives _wstring as well, so the column
// header, and not the attribute, tells which of the two text forms is stored.
tie::aType relationTtr2::ttr2aType(std::uint32_t type)
{
    switch (type) {
    case ttrWstring:
        return tie::_wstring;
    case ttr3char:
        return tie::_3char;
    case ttr3uchar:
        return tie::_3uchar;
    default:
        return static_cast<tie::aType>(type);
    }
}

// Bytes the column takes in the record, in 64 bits so that doubling a length cannot wrap. A wide
// text of length 10 takes 20 bytes, and colTTRwstringInd keeps one of its units for the
// terminator.
std::uint64_t relationTtr2::columnSize(const tie::attrInfo& attr)
{
    if (attr.variableLength())
        return 6;
    if (attr.unique())
        return 0;
    switch (aType2ttr(attr.type())) {
    case tie::_string:
        return attr.length();
    case ttrWstring:
        return 2 * std::uint64_t(attr.length());
    default:
        return ttrColumnHeader::fixedWidth(aType2ttr(attr.type()));
    }
}

// The prefix keeps its slash, and the first slash decides: a/b/c gives a/, and a name without a
// slash gives an empty prefix.
std::string relationTtr2::extractPrefix(const std::string& name)
{
    const std::size_t slash = name.find('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// Reverses columnSize for fixed texts: 20 bytes of wide text give a length of 10. Other types keep
// the length the attribute was made with.
void relationTtr2::restoreLength(tie::attrInfo& attr, const ttrColumnHeader& header)
{
    if (header.type == tie::_string)
        attr.setLength(header.size);
    else if (header.type == tie::_wstring || header.type == ttrWstring)
        attr.setLength(header.size / 2);
}

// Rebuilds one attribute for each header in the same order, so a position in one list is valid in
// the other.
void relationTtr2::parseColHeaders()
{
    m_attrs.clear();
    for (const ttrColumnHeader& header : m_colHeaders) {
        tie::attrInfo attr(header.name, ttr2aType(header.type));
        // createColHeaders accepts no nullable attribute, so a stored column is not null.
        attr.setNotNull(true);
        attr.setVisible(header.has(ttrColumnHeader::flagVisible));
        attr.setUnique(header.has(ttrColumnHeader::flagUnique));
        // A row-number column needs no index file. Its index is made on the spot under a derived
        // name: column id gets _implicit_id.
        if (header.has(ttrColumnHeader::flagUnique)) {
            const std::string indexName = "_implicit_" + header.name;
            if (std::unique_ptr<indexTtr> implicit = detail::implicitIndex(header.name, indexName))
                putIndex(indexName, std::move(implicit));
        }
        // For the columns left out here, size is that of the slot in the record and says nothing
        // about the text's length.
        if (!header.has(ttrColumnHeader::flagVariable) && !header.has(ttrColumnHeader::flagCompressed))
            restoreLength(attr, header);
        if (!header.codec.empty())
            attr.setCoding(header.codec);
        if (!header.userName.empty())
            attr.setUserName(velm::unicode::fromUtf16(header.userName));
        attr.setFolded(header.keepsFoldedKey());
        m_attrs.push_back(attr);
    }
    m_common.init(*m_pDriver, extractPrefix(m_name), m_colHeaders);
}

// Checks each attribute, lays the columns out one after another and returns the record size. With
// a variable-length text followed by a four-byte integer, the text's slot starts at 4, the integer
// at 10, and the record takes 14 bytes.
std::uint32_t relationTtr2::createColHeaders(const std::vector<tie::attrInfo>& attrs)
{
    if (attrs.empty()) {
        TIE_THROW(kUnit, tie::tieError("relationTtr2::createColHeaders cannot create relation '%s' with no attributes",
                                       m_name.c_str()));
    }
    m_colHeaders.clear();
    const bool anyVariable =
        std::any_of(attrs.begin(), attrs.end(), [](const tie::attrInfo& attr) { return attr.variableLength(); });
    // The first four bytes are set aside for the record's bit address, which layoutFits asks for
    // when a column is compressed.
    std::uint64_t offset = anyVariable ? 4 : 0;
    for (const tie::attrInfo& attr : attrs) {
        if (!attr.notNull()) {
            TIE_THROW(kUnit, tie::tieError("relationTtr2::createColHeaders all attributes must be notNull in relation "
                                           "%s",
                                           m_name.c_str()));
        }
        ttrColumnHeader header;
        header.type = aType2ttr(attr.type());
        const std::uint64_t size = columnSize(attr);
        header.offset = static_cast<std::uint32_t>(offset);
        // A size beyond 32 bits is clamped here and then rejected by the record limit below, so
        // the clamped number never reaches a file.
        header.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, UINT32_MAX));
        offset += size;
        // Records must stay readable by the file driver.
        if (ttrHeader::kSize + 4 + ttrColumnHeader::kSize * attrs.size() + offset > kLargestFile) {
            TIE_THROW(kUnit, tie::tieError("relationTtr2::createColHeaders record of relation %s exceeds %u bytes",
                                           m_name.c_str(), static_cast<unsigned>(kLargestFile)));
        }
        // Variable length becomes the compressed form. flagVariable is not set for new tables,
        // though colTTR::factory still has codecs for files that carry it.
        header.flags = (attr.visible() ? ttrColumnHeader::flagVisible : 0) |
                       (attr.variableLength() ? ttrColumnHeader::flagCompressed : 0) |
                       (attr.unique() ? ttrColumnHeader::flagUnique : 0);
        // Only a compressed UTF-16 text has record bytes free for its key's run.
        if (attr.folded() && attr.variableLength() && header.type == ttrWstring && !attr.unique())
            header.flags |= ttrColumnHeader::flagFolded;
        if (attr.name().size() >= ttrColumnHeader::kNameBytes) {
            TIE_THROW(kUnit, tie::tieError("relationTtr2::createColHeaders name of the attribute '%s' exceeds allowed "
                                           "size in relation %s",
                                           attr.name().c_str(), m_name.c_str()));
        }
        header.name = attr.name();
        header.codec = attr.coding();
        // A codec name that already carries its code book's identifier keeps it as it is.
        if (!header.codec.empty() && header.codec.find(':') == std::string::npos) {
            // The name gets the identifier of the book the driver finds: with a magicUniqId of 42,
            // codec x becomes x:42. Without a book the name stays bare.
            if (const ACompress* book = m_pDriver->codebook(header.codec, extractPrefix(m_name))) {
                header.codec += ':';
                header.codec += std::to_string(book->magicUniqId());
            }
        }
        // Measured after the identifier was added, as the longer form is what the file stores.
        if (header.codec.size() >= ttrColumnHeader::kCodecBytes) {
            TIE_THROW(kUnit, tie::tieError("relationTtr2::createColHeaders name of the codec of the codec '%s' exceeds "
                                           "allowed size in relation %s",
                                           header.codec.c_str(), m_name.c_str()));
        }
        // Measured in UTF-16 units, while the attribute's name above is measured in bytes.
        header.userName = velm::unicode::toUtf16(attr.userName());
        if (header.userName.size() >= ttrColumnHeader::kUserNameUnits) {
            TIE_THROW(kUnit, tie::tieError("relationTtr2::createColHeaders user name of the attribute '%s' exceeds "
                                           "allowed size in relation %s",
                                           attr.name().c_str(), m_name.c_str()));
        }
        m_colHeaders.push_back(header);
    }
    // Needs the finished headers; colTTRCommon later asks m_common for its slot by column name.
    m_common.init(*m_pDriver, extractPrefix(m_name), m_colHeaders);
    return static_cast<std::uint32_t>(offset);
}

driver* relationTtr2::drv() const
{
    return m_pDriver;
}

std::string relationTtr2::name() const
{
    return m_name;
}

std::wstring relationTtr2::userName() const
{
    return velm::unicode::fromUtf16(m_header.userName);
}

const std::vector<tie::attrInfo>& relationTtr2::attributes() const
{
    return m_attrs;
}

// Null comes back for a null description, one of another relation or an unknown kind. rtti decides
// the class before each static_cast, so the two must stay in step. The caller holds the new cursor
// until it passes it to destroyCursor.
cursor* relationTtr2::createCursor(const curInfo* info, const std::vector<tie::atom*>& outputs,
                                   const std::vector<const tie::atom*>& inputs)
{
    if (info == nullptr || info->rel() != this)
        return nullptr;
    switch (info->rtti()) {
    case kCurInfoTtrRead:
        return new cursorTtr2r(*static_cast<const curInfoTtr*>(info), outputs);
    case kCurInfoTtrCreate:
        return new cursorTtr2c(*static_cast<const curInfoTtrC*>(info), inputs);
    default:
        return nullptr;
    }
}

// Besides the cursor itself, this drops all temporary indexes the relation holds at that moment.
void relationTtr2::destroyCursor(cursor* cur)
{
    delete cur;
    // Names are collected first, because dropIndex erases from the map that the loop is walking.
    std::vector<std::string> temporary;
    for (const auto& [name, index] : m_indexes) {
        if (index->isTemporaryIndex())
            temporary.push_back(name);
    }
    for (const std::string& name : temporary)
        dropIndex(name);
}

// Admits a cursor only when it suits the table's mode: insert while it is being created, select
// once it is opened. The description stays owned by m_descriptions, and the returned pointer is
// valid until releaseCursorInfo or the end of the relation.
std::vector<curInfo*> relationTtr2::createCursorInfo(const std::string& relName, const tie::_cursorAble& able,
                                                     const std::vector<const tie::predicate*>& predicates,
                                                     const std::vector<tie::reference>& outputs,
                                                     const std::vector<tie::reference>& inputs)
{
    if (able.update || able.remove)
        TIE_THROW(kUnit, tie::tieError("relationTtr2::createCursorInfo  update or delete cursors are not supported"));
    if (able.select && able.insert)
        TIE_THROW(kUnit, tie::tieError("relationTtr2::createCursorInfo  insert and select cursor is not supported"));
    std::unique_ptr<curInfoTtr> description;
    if (m_mode == modeCreated) {
        if (able.select) {
            TIE_THROW(kUnit, tie::tieError("relationTtr2::createCursorInfo cannot read from the table which was not "
                                           "previously initialised"));
        }
        description = std::make_unique<curInfoTtrC>(this, relName, outputs, inputs, predicates);
    } else {
        if (able.insert) {
            TIE_THROW(kUnit, tie::tieError("relationTtr2::createCursorInfo cannot insert into the table which was "
                                           "already initialised"));
        }
        description = std::make_unique<curInfoTtr>(this, relName, outputs, inputs, predicates);
    }
    description->canSelect = able.select;
    description->canUpdate = able.update;
    description->canInsert = able.insert;
    description->canDelete = able.remove;
    // The description counts in signed 32 bits, so a larger number of records is held at INT32_MAX
    // and does not turn negative.
    description->records = static_cast<std::int32_t>(std::min<std::uint32_t>(m_header.records, INT32_MAX));
    description->cursorSize = 256;
    // Held by unique_ptr, so the address handed out stays the same when the vector grows.
    m_descriptions.push_back(std::move(description));
    return {m_descriptions.back().get()};
}

void relationTtr2::releaseCursorInfo(curInfo* info)
{
    const auto found = std::find_if(m_descriptions.begin(), m_descriptions.end(),
                                    [info](const auto& held) { return held.get() == info; });
    // Looked up by address alone: a description released before is gone.
    if (found == m_descriptions.end())
        TIE_THROW(kUnit, tie::tieError("relationTtr2::releaseCursorInfo curInfo not found"));
    // Destroys the description; info must not be used after this.
    m_descriptions.erase(found);
}

void relationTtr2::createIndex(const std::string& indexName, const std::vector<std::string>& columns,
                               const std::string& options)
{
    if (columns.empty())
        TIE_THROW(kUnit, tie::tieError("relationTtr2::createIndex attrs is empty"));
    // The column names become part of the index file's name: none may lead out of the folder.
    for (const std::string& column : columns) {
        if (!detail::staysInFolder(column, false)) {
            TIE_THROW(kUnit, tie::tieError("relationTtr2::createIndex column name '%s' cannot name an index file",
                                           column.c_str()));
        }
    }
    const filedriver::FilePath table(m_fileName);
    std::wstring fileName = table.extractFilePath() + table.extractFileName(true);
    for (const std::string& column : columns)
        fileName += L"_" + velm::Transcoder::unicode(column);
    // With several columns this is null, which rules out the flexible kind.
    const tie::attrInfo* only = columns.size() == 1 ? attribute(columns.front()) : nullptr;
    detail::IndexFileKind kind = detail::IndexFileKind::hashed;
    // A single text column is settled before the options are looked at, so compact does not change
    // its kind.
    if (only != nullptr && (only->type() == tie::_string || only->type() == tie::_wstring)) {
        kind = detail::IndexFileKind::flexible;
        fileName += L".thf";
    } else if (options.find("compact") != std::string::npos) {
        kind = detail::IndexFileKind::compactHashed;
        fileName += L".thd";
    } else {
        fileName += L".thn";
    }
    // The build runs before putIndex is entered, so an exception from it leaves the map as it was.
    putIndex(indexName, detail::buildIndexFile(kind, columns, indexName, fileName, *this, options));
}

// Throws for a name already in use or an unsupported extension. False, with a warning in the log,
// means that no index came back and the relation goes on without it.
bool relationTtr2::loadIndex(const std::string& indexName, const std::wstring& fileName)
{
    if (m_indexes.count(indexName) != 0)
        TIE_THROW(kUnit, tie::tieError("relationTtr2::loadIndex index %s already exists", indexName.c_str()));
    const std::wstring extension = filedriver::FilePath(fileName).extractFileExtension();
    detail::IndexFileKind kind;
    // The comparison is exact: these three spellings pass, and a mixed one such as tHn does not.
    if (extension == L"thn" || extension == L"THN" || extension == L"Thn")
        kind = detail::IndexFileKind::hashed;
    else if (extension == L"thf" || extension == L"THF" || extension == L"Thf")
        kind = detail::IndexFileKind::flexible;
    else
        TIE_THROW(kUnit,
                  tie::tieError("relationTtr2::loadIndex unsupported file extension file=%ls", fileName.c_str()));
    std::unique_ptr<indexTtr> index = detail::openIndexFile(kind, indexName, fileName, m_header.magicInstance);
    if (!index) {
        g_log.warning(false,
                      L"relationTtr2::loadIndex index file '%ls' is not read; relation '%hs' is searched without it",
                      fileName.c_str(), m_name.c_str());
        return false;
    }
    putIndex(indexName, std::move(index));
    return true;
}

// Takes over a finished index and, unlike putIndex, refuses a name already in use.
void relationTtr2::takeIndex(const std::string& indexName, std::unique_ptr<indexTtr> index)
{
    if (m_indexes.count(indexName) != 0)
        TIE_THROW(kUnit, tie::tieError("relationTtr2::takeIndex index %s already exists", indexName.c_str()));
    putIndex(indexName, std::move(index));
}

// The assignment replaces and destroys an index held under the same name, so pointers to it from
// indexByName end here. The generation counter moves on with each put and each drop.
void relationTtr2::putIndex(const std::string& indexName, std::unique_ptr<indexTtr> index)
{
    m_indexes[indexName] = std::move(index);
    ++m_indexGeneration;
}

void relationTtr2::dropIndex(const std::string& indexName)
{
    if (m_indexes.erase(indexName) == 0)
        TIE_THROW(kUnit, tie::tieError("relationTtr2::dropIndex index %s not found", indexName.c_str()));
    ++m_indexGeneration;
}

bool relationTtr2::indexExists(const std::string& indexName) const
{
    return m_indexes.count(indexName) != 0;
}

// Null when the name is not found. The relation keeps ownership, and the pointer lasts until the
// index is dropped or replaced.
indexTtr* relationTtr2::indexByName(const std::string& indexName) const
{
    const auto found = m_indexes.find(indexName);
    return found == m_indexes.end() ? nullptr : found->second.get();
}

const std::map<std::string, std::unique_ptr<indexTtr>>& relationTtr2::indexes() const
{
    return m_indexes;
}

// Counts nested requests to keep the file open for sharing. On an opened table, the first true
// opens it mapped with count 1, the matching false brings the count to 0 and sets the file aside
// in m_pKeptFile, and the next true takes it back without opening it again. The indexes get the
// same calls.
void relationTtr2::frequentUse(bool heavy)
{
    if (heavy) {
        if (m_useCount == 0 && m_pKeptFile) {
            m_pSharedFile = std::move(m_pKeptFile);
        } else if (m_useCount == 0) {
            m_pSharedFile =
                TIE_OPEN_FILE(filedriver::FileDriver, kUnit, "relationTtr2::frequentUse cannot open file '%ls'",
                              m_fileName, filedriver::FilePath(m_fileName), filedriver::fmReadMapped);
        }
        // Raised after the open has succeeded, so an exception leaves the count as it was.
        ++m_useCount;
    } else {
        // A release without a matching request is ignored, and the indexes do not hear of it.
        if (m_useCount == 0)
            return;
        // A table being written grows: only a finished one keeps its file (and mapping) aside.
        if (--m_useCount == 0 && m_mode == modeOpened)
            m_pKeptFile = std::move(m_pSharedFile);
        else if (m_useCount == 0)
            m_pSharedFile.reset();
    }
    for (const auto& [name, index] : m_indexes)
        index->frequentUse(heavy);
}

std::string relationTtr2::specInfo() const
{
    std::string text = "TTR specific info for name=" + m_name +
                       "\n filename=" + velm::Transcoder::codepage(m_fileName) +
                       "\n persistent_count=" + std::to_string(m_useCount) +
                       "\n max_varitem_size=" + std::to_string(m_largestItem) + "\n";
    for (const auto& [name, index] : m_indexes)
        text += index->specInfo();
    for (const ttrColumnHeader& column : m_colHeaders)
        text += " column=" + column.name + " type=" + std::to_string(column.type) + " \n";
    return text;
}

std::uint32_t relationTtr2::numRecords() const
{
    return m_header.records;
}

std::uint32_t relationTtr2::magicInstance() const
{
    return m_header.magicInstance;
}

const colTTRCommonVar& relationTtr2::commonItem() const
{
    return m_common;
}

colTTRCommonVar& relationTtr2::commonItem()
{
    return m_common;
}

const std::wstring& relationTtr2::fileName() const
{
    return m_fileName;
}

// The position is valid in m_colHeaders too. Names are compared exactly, case included, and an
// unknown one throws, so the result needs no test.
std::size_t relationTtr2::attrIdx(const std::string& attribute) const
{
    for (std::size_t i = 0; i < m_attrs.size(); ++i) {
        if (m_attrs[i].name() == attribute)
            return i;
    }
    TIE_THROW(kUnit, tie::tieError("relationTtr2::attrIdx cannot find attribute name '%s' (relation '%s')",
                                   attribute.c_str(), m_name.c_str()));
}

relationTtr2::Mode relationTtr2::mode() const
{
    return m_mode;
}

const ttrHeader& relationTtr2::header() const
{
    return m_header;
}

const std::vector<ttrColumnHeader>& relationTtr2::colHeaders() const
{
    return m_colHeaders;
}

std::uint32_t relationTtr2::largestItem() const
{
    return m_largestItem;
}

// Null while no frequentUse request is in force. The relation owns the file, so the pointer must
// not be kept past the last release.
const filedriver::FileDriver* relationTtr2::sharedFile() const
{
    return m_pSharedFile.get();
}

// Meant for one call per appended record, with the size of its variable part. Sizes 40, 90 and 60
// leave a largest item of 90, which completeHeader puts into the header block.
void relationTtr2::countAppended(std::uint32_t varBytes)
{
    ++m_header.records;
    m_largestItem = std::max(m_largestItem, varBytes);
}

// Builds the header and the largest item as one block of kColumnsAt bytes, for the start of the
// file. It writes nothing itself. Call it after the last countAppended, or the block holds old
// totals; the column headers that follow the block are not part of it.
std::vector<std::uint8_t> relationTtr2::completeHeader(std::uint32_t endOfData)
{
    m_header.endOfData = endOfData;
    std::vector<std::uint8_t> bytes(kColumnsAt);
    m_header.write(bytes.data());
    velm::byteorder::put32(bytes.data() + ttrHeader::kSize, m_largestItem);
    return bytes;
}

// From here on createCursorInfo accepts select and refuses insert, and frequentUse sets the file
// aside after the last release.
void relationTtr2::markOpened()
{
    m_mode = modeOpened;
}

bool relationTtr2::appending() const
{
    return m_appending;
}

void relationTtr2::setAppending(bool open)
{
    m_appending = open;
}

// The limit that createColHeaders applies to a single record, given out for code that makes the
// file grow.
std::uint64_t relationTtr2::largestFile()
{
    return kLargestFile;
}

} // namespace tie_engine
