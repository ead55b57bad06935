// Writing a hashed index file (index_thn_ttr.h): one builder per entry width, in this order:
// the header and key items; a temporary file of one 32-bit counter per slot, filled by a first
// scan of the table; the hash area (all slots empty) and the overflow area (filler bytes); the
// slot entries, each chain's start and a zero count in it; a second scan that places every
// record's value; finally each chain sorted in descending order and the longest chain noted in
// the header. A 2-byte build whose chain offsets outgrow 15 bits is done again with 4 bytes.

#include "tie_driver/ttr/index/index_thn_ttr.h"

#include "common/byte_order.h"
#include "common/exception.h"
#include "common/filedriver/file_op.h"
#include "common/filedriver/file_path.h"
#include "tie_base/tie_error.h"
#include "tie_driver/src/open_file.h"
#include "tie_driver/ttr/relation_ttr.h"
#include "tie_driver/ttr/src/table_scan_ttr.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\ttr\\index\\src\\index_thn_ttr";
// The file driver addresses positions below 2^31.
constexpr std::uint64_t kLargestFile = INT_MAX;

struct BuildOptions {
    bool compact = false;
    double coefficient = 1.0;
    std::vector<std::string> dataColumns; // compact only: the two columns of the data value
};

// The bits a key column takes in the key, 0 for a type that has no place in it.
unsigned keyBits(tie::aType type)
{
    switch (type) {
    case tie::_int:
    case tie::_uint:
        return 32;
    case tie::_longlong:
    case tie::_ulonglong:
        return 64;
    case tie::_short:
    case tie::_ushort:
        return 16;
    case tie::_char:
    case tie::_uchar:
        return 8;
    case tie::_3char:
    case tie::_3uchar:
        return 24;
    default:
        return 0;
    }
}

// "hash_coef" and the separator after it, then a number; without a number the default stays.
double coefficientOf(const std::string& options)
{
    // The name takes nine characters and the separator one, so in "hash_coef=1.5" the number
    // starts at offset 10. If the text ends there, the default stays.
    const std::size_t at = options.find("hash_coef");
    if (at == std::string::npos || at + 10 >= options.size())
        return 1.0;
    double value = 0;
    // from_chars stops at the first character that is not part of the number, so further options
    // may follow it. It accepts neither leading spaces nor a plus sign; such input keeps the
    // default, as do zero, negative, infinite and NaN values.
    const char* begin = options.data() + at + 10;
    const auto [end, error] = std::from_chars(begin, options.data() + options.size(), value);
    if (error != std::errc() || !std::isfinite(value) || value <= 0)
        return 1.0;
    return value;
}

} // namespace

// The build steps for one entry width; the derived template gives the width's constants.
class indexThnTtr::itemType {
public:
    itemType(relationTtr2& table, const std::vector<std::string>& columns, const std::wstring& fileName,
             const BuildOptions& options, std::uint32_t magic, unsigned width)
        : m_table(table), m_columns(columns), m_fileName(fileName), m_options(options), m_magic(magic), m_width(width)
    {
    }
    virtual ~itemType() = default;

    virtual void fillHeaders();
    virtual void formatAreas();
    // False when a chain offset does not fit the entry.
    virtual bool initReferences();
    virtual void orderOverflow();
    virtual void hashCounters();
    virtual void makeHashArea();
    virtual void hashIt();
    virtual bool isOccupied(std::uint64_t entry) const = 0;
    virtual bool isSingle(std::uint64_t entry) const = 0;
    virtual std::uint64_t payload(std::uint64_t entry) const = 0;

    // Creates the file and writes the header and key items.
    void mainFile();
    static std::uint64_t nextPrime(std::uint64_t from);
    std::uint64_t hashSlot(const std::vector<tie::atom>& row) const;

    const thnHeader& header() const { return m_header; }
    const std::vector<thnKeyItem>& keyItems() const { return m_keyItems; }
    std::uint64_t fileLength() const { return m_pMain ? m_pMain->length() : 0; }

protected:
    virtual std::uint64_t flag() const = 0;
    virtual std::uint64_t empty() const = 0;
    virtual std::uint64_t mask() const = 0;

    std::unique_ptr<detail::TableScan> openScan() const;
    // The value a record leaves in the index: its number, or its compact data value.
    std::uint64_t valueOf(const std::vector<tie::atom>& row, std::uint32_t record) const;
    // An entry of the areas at that file position.
    std::uint64_t readMain(std::uint64_t at, const char* readText) const;
    void writeMain(std::uint64_t at, std::uint64_t value, const char* writeText);
    void writeHeaders(const char* text);

    relationTtr2& m_table;
    std::vector<std::string> m_columns;
    std::wstring m_fileName;
    BuildOptions m_options;
    std::uint32_t m_magic;
    unsigned m_width;
    thnHeader m_header;
    std::vector<thnKeyItem> m_keyItems;
    // The chain length of each slot, counted before the areas are laid out.
    std::vector<std::uint32_t> m_counters;
    // The hash and overflow areas of the file, from the hash offset on: built in memory and
    // written once, since filling the chains touches them record by record.
    std::vector<std::uint8_t> m_areas;
    std::unique_ptr<TieFile> m_pMain;
    std::uint64_t m_chains = 0;
    std::uint64_t m_overflowBytes = 0;
};

template <class T> class indexThnTtr::properItem : public indexThnTtr::itemType {
public:
    properItem(relationTtr2& table, const std::vector<std::string>& columns, const std::wstring& fileName,
               const BuildOptions& options, std::uint32_t magic)
        : itemType(table, columns, fileName, options, magic, sizeof(T))
    {
    }

    bool isOccupied(std::uint64_t entry) const override { return static_cast<T>(entry) != m_empty; }
    // An empty entry has all bits set and so answers true here as well; isOccupied has to be asked
    // first where empty slots can turn up.
    bool isSingle(std::uint64_t entry) const override { return (static_cast<T>(entry) & m_flag) != 0; }
    std::uint64_t payload(std::uint64_t entry) const override { return static_cast<T>(entry) & m_mask; }

protected:
    std::uint64_t flag() const override { return m_flag; }
    std::uint64_t empty() const override { return m_empty; }
    std::uint64_t mask() const override { return m_mask; }

private:
    // With 16 bits the flag is 0x8000, the empty entry 0xFFFF and the mask 0x7FFF. The flag marks
    // a slot that holds its only value itself; without it the payload is the chain's offset in the
    // overflow area. The mask is derived from the flag, so it has to be declared after it.
    T m_flag = T(1) << (8 * sizeof(T) - 1);
    T m_empty = static_cast<T>(~T(0));
    T m_mask = static_cast<T>(m_flag - 1);
};

// Finds the smallest prime not below from by trial division with odd numbers up to the square
// root. 14 starts at 15, which 3 divides, and ends at 17. Anything up to 2 gives 2, so even an
// empty table gets slots and hashSlot never divides by zero.
std::uint64_t indexThnTtr::itemType::nextPrime(std::uint64_t from)
{
    if (from <= 2)
        return 2;
    for (std::uint64_t candidate = from | 1;; candidate += 2) {
        bool prime = true;
        for (std::uint64_t divisor = 3; divisor * divisor <= candidate; divisor += 2) {
            if (candidate % divisor == 0) {
                prime = false;
                break;
            }
        }
        if (prime)
            return candidate;
    }
}

void indexThnTtr::itemType::fillHeaders()
{
    const std::string& relation = m_table.name();
    unsigned offset = 0;
    m_keyItems.clear();
    for (const std::string& column : m_columns) {
        const auto& attributes = m_table.attributes();
        const auto found = std::find_if(attributes.begin(), attributes.end(),
                                        [&column](const tie::attrInfo& attr) { return attr.name() == column; });
        if (found == attributes.end()) {
            TIE_THROW(kUnit, tie::tieError("indexThnTtr::fillHeaders cannot find attribute '%s' in relation '%s'",
                                           column.c_str(), relation.c_str()));
        }
        // Compact keys take 32 bits each whatever the column type is, so the two columns that
        // build demands fill the 64 bits exactly.
        unsigned bits = 32;
        if (!m_options.compact) {
            bits = keyBits(found->type());
            if (bits == 0) {
                TIE_THROW(kUnit,
                          tie::tieError("indexThnTtr::fillHeaders attribute '%s' in relation '%s' has no integral type",
                                        column.c_str(), relation.c_str()));
            }
        }
        // Tested before the item is stored. As a column takes at least 8 bits, a stored offset is
        // 56 at most and fits its byte.
        if (offset + bits > 64) {
            TIE_THROW(kUnit, tie::tieError("indexThnTtr::fillHeaders no more 64-bit space in a numeric index of "
                                           "relation '%s'",
                                           relation.c_str()));
        }
        m_keyItems.push_back(
            thnKeyItem{static_cast<std::uint32_t>(found - attributes.begin()), static_cast<std::uint8_t>(offset)});
        offset += bits;
    }
    const double wanted = std::ceil(double(m_table.numRecords()) * m_options.coefficient);
    // The double is capped before the conversion, which is undefined for values beyond the
    // integer's range. A capped value does not pass unnoticed: so many slots fail the size test
    // below. With 10 records and a coefficient of 1.5 the 15 wanted slots become 17.
    const std::uint64_t slots = nextPrime(static_cast<std::uint64_t>(std::min(wanted, double(kLargestFile))));
    const std::uint64_t hashOffset = thnHeader::kSize + thnKeyItem::kSize * m_keyItems.size();
    if (hashOffset + slots * m_width > kLargestFile) {
        TIE_THROW(kUnit, tie::tieError("indexThnTtr::fillHeaders hash_coef gives more hash items than a file holds "
                                       "in relation '%s'",
                                       relation.c_str()));
    }
    m_header = thnHeader();
    m_header.magic_number = m_magic;
    m_header.magic_instance = m_table.magicInstance();
    m_header.num_key_items = static_cast<std::uint32_t>(m_keyItems.size());
    m_header.num_hash_items = static_cast<std::uint32_t>(slots);
    m_header.hash_offset = static_cast<std::uint32_t>(hashOffset);
    m_header.overflow_offset = static_cast<std::uint32_t>(hashOffset + slots * m_width);
    m_header.max_chain_len = 0;
}

void indexThnTtr::itemType::makeHashArea()
{
    m_counters.assign(static_cast<std::size_t>(m_header.num_hash_items), 0);
}

std::unique_ptr<detail::TableScan> indexThnTtr::itemType::openScan() const
{
    // Each row holds the key columns first and the data columns after them. hashSlot reads the row
    // by key item position and valueOf takes fields 2 and 3 as data, so this order must not
    // change.
    std::vector<std::string> scanned = m_columns;
    scanned.insert(scanned.end(), m_options.dataColumns.begin(), m_options.dataColumns.end());
    return std::make_unique<detail::TableScan>(m_table, scanned);
}

std::uint64_t indexThnTtr::itemType::hashSlot(const std::vector<tie::atom>& row) const
{
    std::vector<std::uint32_t> values;
    values.reserve(m_keyItems.size());
    for (std::size_t i = 0; i < m_keyItems.size(); ++i)
        values.push_back(static_cast<std::uint32_t>(row[i].getInt()));
    return thnKey(m_keyItems, values) % m_header.num_hash_items;
}

std::uint64_t indexThnTtr::itemType::valueOf(const std::vector<tie::atom>& row, std::uint32_t record) const
{
    if (!m_options.compact)
        return record;
    const auto key0 = static_cast<std::uint32_t>(row[0].getInt());
    const auto key1 = static_cast<std::uint32_t>(row[1].getInt());
    // Fifteen bits of the two keys travel with the data: the first key's low bits, with the second
    // key's low byte or-ed in from bit 8. Keys 5 and 2 give 0x205. The mask leaves bit 63 of the
    // whole value clear for the flag.
    const std::uint64_t check = (key0 | ((key1 & 0xFF) << 8)) & 0x7FFF;
    // Low to high: 32 bits of the first data column, 16 bits of the second, then the check from
    // bit 48 on.
    return std::uint64_t(static_cast<std::uint32_t>(row[2].getInt())) |
           std::uint64_t(static_cast<std::uint16_t>(row[3].getInt())) << 32 | check << 48;
}

void indexThnTtr::itemType::hashCounters()
{
    std::uint64_t entries = 0;
    m_chains = 0;
    for (std::unique_ptr<detail::TableScan> scan = openScan(); scan->valid(); scan->next()) {
        // A slot's only record is kept in the slot and needs no overflow space. The second record
        // turns the slot into a chain, so both values are counted at once; each further record
        // adds one.
        const std::uint32_t counter = ++m_counters[static_cast<std::size_t>(hashSlot(scan->values()))];
        if (counter == 2) {
            ++m_chains;
            entries += 2;
        } else if (counter > 2) {
            ++entries;
        }
    }
    // Each chain has a count in front of its values. Slots with 1, 3 and 2 records make 2 chains
    // and 5 entries, that is 7 items or 28 bytes with 4-byte entries.
    m_overflowBytes = (m_chains + entries) * m_width;
}

void indexThnTtr::itemType::writeHeaders(const char* text)
{
    std::vector<std::uint8_t> bytes(thnHeader::kSize + thnKeyItem::kSize * m_keyItems.size());
    m_header.write(bytes.data());
    for (std::size_t i = 0; i < m_keyItems.size(); ++i) {
        velm::byteorder::put(bytes.data() + thnHeader::kSize + thnKeyItem::kSize * i, m_keyItems[i].column, 4);
        bytes[thnHeader::kSize + thnKeyItem::kSize * i + 4] = m_keyItems[i].bitOffset;
    }
    if (m_pMain->seek(0, TieFile::begin) < 0 || m_pMain->write(bytes.data(), bytes.size(), 1) != 1)
        TIE_THROW(kUnit, tie::tieError(text));
}

void indexThnTtr::itemType::mainFile()
{
    const filedriver::FilePath path(m_fileName);
    if (!filedriver::FileOp::createDirectoryStructure(path.extractFilePath())) {
        TIE_THROW(kUnit, tie::tieError("indexThnTtr::mainFile cannot create directory structure for file '%ls'",
                                       m_fileName.c_str()));
    }
    m_pMain.reset();
    m_pMain = TIE_OPEN_FILE(TieFile, kUnit, "indexThnTtr::writeHeaders cannot write to file", m_fileName, m_fileName,
                            TieFile::create);
    // First copy of the header, with the longest chain still 0. Until orderOverflow the file holds
    // nothing else, because the areas are built in memory.
    writeHeaders("indexThnTtr::writeHeaders cannot write to file");
}

void indexThnTtr::itemType::formatAreas()
{
    if (m_header.overflow_offset + m_overflowBytes > kLargestFile)
        TIE_THROW(kUnit, tie::tieError("indexThnTtr::formatAreas cannot seek main file"));
    const std::size_t hashBytes = static_cast<std::size_t>(m_header.overflow_offset - m_header.hash_offset);
    m_areas.assign(hashBytes + static_cast<std::size_t>(m_overflowBytes), 0xDC);
    for (std::size_t at = 0; at < hashBytes; at += m_width)
        velm::byteorder::put(m_areas.data() + at, empty(), m_width);
}

bool indexThnTtr::itemType::initReferences()
{
    // Byte offset of the next chain from the start of the overflow area. Chains are laid out
    // without gaps in slot order, which orderOverflow depends on.
    std::uint64_t start = 0;
    for (std::uint64_t slot = 0; slot < m_header.num_hash_items; ++slot) {
        const std::uint64_t counter = m_counters[static_cast<std::size_t>(slot)];
        std::uint64_t entry = empty();
        // The bare flag reserves the slot for its only value, which hashIt adds.
        if (counter == 1) {
            entry = flag();
        } else if (counter >= 2) {
            // An offset has to stay below the mask to fit beside the flag. Pairs in 2-byte entries
            // take 6 bytes each: the 5462nd chain starts at 32766 and still fits, the 5463rd would
            // start at 32772 and is refused here.
            if (start >= mask())
                return false;
            entry = start & mask();
            // hashIt uses this count as its fill position, so it has to be 0 and not filler before
            // the second scan.
            writeMain(m_header.overflow_offset + start, 0, "indexThnTtr::initReferences cannot write main file");
            start += (counter + 1) * m_width;
        }
        writeMain(m_header.hash_offset + slot * m_width, entry, "indexThnTtr::initReferences cannot write main file");
    }
    return true;
}

std::uint64_t indexThnTtr::itemType::readMain(std::uint64_t at, const char* readText) const
{
    // Callers pass file positions, though the bytes lie in m_areas, which begins at the hash
    // offset. The lower bound is tested first, because the unsigned subtraction would wrap below
    // it.
    if (at < m_header.hash_offset || at - m_header.hash_offset + m_width > m_areas.size())
        TIE_THROW(kUnit, tie::tieError(readText, static_cast<long>(at)));
    return velm::byteorder::get(m_areas.data() + (at - m_header.hash_offset), m_width);
}

void indexThnTtr::itemType::writeMain(std::uint64_t at, std::uint64_t value, const char* writeText)
{
    if (at < m_header.hash_offset || at - m_header.hash_offset + m_width > m_areas.size())
        TIE_THROW(kUnit, tie::tieError(writeText));
    velm::byteorder::put(m_areas.data() + (at - m_header.hash_offset), value, m_width);
}

void indexThnTtr::itemType::hashIt()
{
    constexpr char kWrite[] = "indexThnTtr::hashIt cannot write main file";
    for (std::unique_ptr<detail::TableScan> scan = openScan(); scan->valid(); scan->next()) {
        const std::vector<tie::atom>& row = scan->values();
        const std::uint64_t value = valueOf(row, scan->record());
        const std::uint64_t at = m_header.hash_offset + hashSlot(row) * m_width;
        const std::uint64_t entry = readMain(at, "indexThnTtr::hashIt cannot read main file");
        // The slot was counted with exactly one record, so no second value lands on it as long as
        // both scans see the same records. Empty slots do not come up here either, since the first
        // scan counted every slot the second one reaches.
        if (isSingle(entry)) {
            writeMain(at, flag() | value, kWrite);
            continue;
        }
        const std::uint64_t chain = m_header.overflow_offset + payload(entry);
        // The count tells where the next value goes. With 4-byte entries and 2 values present, the
        // new one is written 12 bytes behind the chain's start and the count becomes 3.
        const std::uint64_t filled = readMain(chain, "indexThnTtr::hashIt cannot read main file on %ld");
        writeMain(chain + (filled + 1) * m_width, value, kWrite);
        writeMain(chain, filled + 1, kWrite);
    }
}

void indexThnTtr::itemType::orderOverflow()
{
    constexpr char kRead[] = "indexThnTtr::orderOverflow cannot read main file (ofsize=%u)";
    std::uint64_t at = m_header.overflow_offset;
    std::uint64_t longest = 0;
    std::vector<std::uint64_t> values;
    // Walks the chains by their lengths instead of through the slots: each count leads to the next
    // chain, as initReferences left no gaps.
    for (std::uint64_t chain = 0; chain < m_chains; ++chain) {
        const std::uint64_t count = readMain(at, "indexThnTtr::orderOverflow cannot read main file");
        // Checked before the count is used, so a count that points beyond the areas ends in an
        // error and not in a huge allocation.
        if (count > UINT32_MAX || at + (count + 1) * m_width > m_header.hash_offset + m_areas.size())
            TIE_THROW(kUnit, tie::tieError(kRead, static_cast<unsigned>(count)));
        values.resize(static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < count; ++i)
            values[i] = readMain(at + (i + 1) * m_width, "indexThnTtr::orderOverflow cannot read main file");
        // In compact entries the check sits in the highest value bits, so sorting whole values
        // also puts those with equal checks side by side.
        std::sort(values.begin(), values.end(), std::greater<>());
        for (std::size_t i = 0; i < count; ++i)
            writeMain(at + (i + 1) * m_width, values[i], "indexThnTtr::orderOverflow cannot write main file");
        longest = std::max(longest, count);
        at += (count + 1) * m_width;
    }
    if (m_pMain->seek(m_header.hash_offset, TieFile::begin) < 0)
        TIE_THROW(kUnit, tie::tieError("indexThnTtr::formatAreas cannot seek main file"));
    if (!m_areas.empty() && m_pMain->write(m_areas.data(), m_areas.size(), 1) != 1)
        TIE_THROW(kUnit, tie::tieError("indexThnTtr::formatAreas cannot write to file"));
    // Counts chains only, so it is 0 when no slot has more than one record.
    m_header.max_chain_len = static_cast<std::uint32_t>(longest);
    writeHeaders("indexThnTtr::orderOverflow cannot write to file");
}

void indexThnTtr::build(const std::vector<std::string>& columns, relationTtr2& table, const std::string& options)
{
    const std::uint32_t records = table.numRecords();
    // A record number shares its entry with the flag bit, and with all payload bits set it would
    // read as an empty slot.
    if (records >= THT_RECNO_MASK_INT) {
        TIE_THROW(kUnit, tie::tieError("indexThnTtr::indexThnTtr num of records (%u) exceeds THT_RECNO_MASK_INT in "
                                       "relation '%s'",
                                       records, table.name().c_str()));
    }
    BuildOptions settings;
    settings.coefficient = coefficientOf(options);
    std::uint32_t magic = kMagicInt;
    // Options are searched as plain text anywhere in the string, and compact is asked first, so a
    // size given along with it has no effect.
    if (options.find("compact") != std::string::npos) {
        settings.compact = true;
        magic = kMagicData;
        if (options.find("compact=ENTITY+MODEL") != std::string::npos)
            settings.dataColumns = {"ENTITY", "MODEL"};
        else if (options.find("compact=UNILABEL+TYPE") != std::string::npos)
            settings.dataColumns = {"UNILABEL", "TYPE"};
        // A data value describes a record by exactly two key columns and two data columns.
        if (settings.dataColumns.empty() || columns.size() != 2) {
            TIE_THROW(kUnit, tie::tieError("indexThnTtr::indexThnTtr compact needs two key columns and "
                                           "compact=ENTITY+MODEL or compact=UNILABEL+TYPE in relation '%s'",
                                           table.name().c_str()));
        }
    } else if (options.find("size") == std::string::npos) {
        // Without a size the narrowest entry that holds the record numbers is taken. Any size
        // other than small leaves magic at the 4-byte value set above.
        magic = records < THT_RECNO_MASK_SHORT ? kMagicShort : kMagicInt;
    } else if (options.find("size=small") != std::string::npos) {
        if (records >= THT_RECNO_MASK_SHORT) {
            TIE_THROW(kUnit, tie::tieError("indexThnTtr::indexThnTtr cannot force size=small, num of records (%u) "
                                           "exceeds THT_RECNO_MASK_SHORT in relation '%s'",
                                           records, table.name().c_str()));
        }
        magic = kMagicShort;
    }
    // Runs twice at most: only a 2-byte build is repeated, and the repeat has 4-byte entries.
    for (;;) {
        std::unique_ptr<itemType> builder;
        if (magic == kMagicShort)
            builder = std::make_unique<properItem<std::uint16_t>>(table, columns, m_fileName, settings, magic);
        else if (magic == kMagicInt)
            builder = std::make_unique<properItem<std::uint32_t>>(table, columns, m_fileName, settings, magic);
        else
            builder = std::make_unique<properItem<std::uint64_t>>(table, columns, m_fileName, settings, magic);
        // Each step needs what the earlier ones left: the slot count sizes the counters, the
        // counters give the overflow size, and formatAreas needs that size before initReferences
        // can write the slots. The main file must be open before orderOverflow writes to it.
        builder->fillHeaders();
        builder->makeHashArea();
        builder->hashCounters();
        builder->mainFile();
        builder->formatAreas();
        if (!builder->initReferences()) {
            // Only 2-byte chain offsets run out in practice; 4-byte ones would need a file the
            // file driver cannot address.
            if (magic == kMagicShort) {
                // The unfinished builder goes away with this round, and the next one creates the
                // file anew and counts the slots again with the wider entries.
                magic = kMagicInt;
                continue;
            }
            TIE_THROW(kUnit, tie::tieError("indexThnTtr::initReferences overflow area exceeds the chain offsets "
                                           "of file '%ls'",
                                           m_fileName.c_str()));
        }
        builder->hashIt();
        builder->orderOverflow();
        // Copied only now, because orderOverflow has just set the longest chain.
        m_header = builder->header();
        m_keyItems = builder->keyItems();
        m_fileLength = builder->fileLength();
        return;
    }
}

} // namespace tie_engine
