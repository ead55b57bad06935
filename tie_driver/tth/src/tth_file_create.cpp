/*
 * Builds a hash table file on disk in two passes over the same records. The key() pass counts the
 * records of each slot in a temporary file and notes slots that get different keys. The first
 * write() turns those counts into a layout, and writes then put each record into its slot, into
 * the slot's chain or onto the worst-case list. complete() appends that list, rewrites the header
 * with the final figures and moves the file over the target. Calling key() after the first
 * write(), or any of the three after complete(), throws.
 */
#include "tie_driver/tth/tth_file_create.h"

#include "common/byte_order.h"
#include "common/exception.h"
#include "common/platform/file_system.h"
#include "tie_base/tie_error.h"
#include "tie_driver/tth/src/tth_area.h"
#include "tie_driver/tth/src/tth_instances.h"
#include "tie_driver/tth/src/tth_temp_item.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tie_engine {

namespace {

constexpr char kUnit[] = TIE_TTH_UNIT("tth_file_create");
constexpr std::uint32_t kMagic = 0x42423234;
constexpr std::uint32_t kHeaderSize = 48;
// One type byte, up to 63 bytes of name and at least one closing zero byte.
constexpr std::uint32_t kColumnSize = 65;
// As a big-endian word this begins with 0xFF, while a stored entry begins with a check of at most
// 125, so the two can't be confused.
constexpr std::uint32_t kEmptySlot = 0xFFFFFFFFu;
// Top bit of a chain item's check byte. It marks the item that begins a chain, and the next marked
// item shows where that chain ends.
constexpr std::uint8_t kFirst = 0x80;
// Checks are 7 bits; the reader takes moduli up to 126.
constexpr std::uint8_t kLargestModulus = 126;
// Marks the count of a slot that got two different keys during the key pass.
constexpr std::uint32_t kClashed = 0x80000000u;
// The reader addresses its files with signed 32-bit positions.
constexpr std::uint64_t kLargestFile = 0x7FFFFFFF;

bool isPrime(std::uint32_t n)
{
    if (n < 2)
        return false;
    if (n % 2 == 0)
        return n == 2;
    // The square is taken in 64 bits: for n near the 32-bit limit d reaches 65537, whose square
    // would wrap to 131073 and keep the loop running.
    for (std::uint32_t d = 3; std::uint64_t(d) * d <= n; d += 2)
        if (n % d == 0)
            return false;
    return true;
}

} // namespace

Tth::Info TthFileCreate::column(const std::string& name, tthColType type, bool key)
{
    Info info;
    info.name = name;
    info.type = type;
    info.key = key;
    return info;
}

// Both passes must see the same records, since write() relies on the counts that key() gathered.
// If a step throws, the writer's destructor removes the unfinished file.
void TthFileIntCreate::writeFile(const std::wstring& path, const std::vector<Info>& columns,
                                 const std::vector<std::pair<Key, Values>>& records)
{
    TthFileIntCreate writer(path, columns, static_cast<std::uint32_t>(records.size()));
    for (const auto& record : records)
        writer.key(record.first);
    for (const auto& [key, values] : records)
        writer.write(key, values);
    writer.complete();
}

// Splits the columns into keys and data, each group keeping its given order, which is also the
// order key parts and values must have. All size checks come before a file is created, so a
// refused column set leaves nothing to remove.
TthFileCreate::TthFileCreate(const std::wstring& path, const std::vector<Info>& columns, std::uint32_t expectedRecords)
    : m_target(path)
{
    unsigned shift = 0;
    for (const Info& column : columns) {
        if (!column.key) {
            if (!m_parser.isTypeSupported(column.type))
                TIE_THROW(kUnit, velm::exception("TthFileCreate::completeFileHdr type not supported"));
            m_dataNfo.push_back(column);
            continue;
        }
        InfoShift key;
        static_cast<Info&>(key) = column;
        // Key parts are packed from the low bits up: columns of 2 and 4 bytes get shifts 0 and 16
        // and use 48 bits. The cap only keeps the cast to one byte from wrapping; a sum over 64 is
        // refused after the loop.
        key.shift = static_cast<std::uint8_t>(std::min(shift, 255u));
        shift += 8 * keySize(column.type);
        m_keyNfo.push_back(key);
    }
    if (shift > 64)
        TIE_THROW(kUnit, velm::exception("TthFileCreate::TthFileCreate key columns of %u bits exceed 64", shift));
    // The header stores these counts in one byte and two bytes.
    if (m_keyNfo.size() > 255 || m_dataNfo.size() > 0xFFFF)
        TIE_THROW(kUnit, velm::exception("TthFileCreate::TthFileCreate too many columns"));
    m_payloadSize = m_parser.payloadSize(m_dataNfo);
    m_hdr.magic = kMagic;
    m_hdr.checkModulus = kLargestModulus;
    m_hdr.keyColumns = static_cast<std::uint8_t>(m_keyNfo.size());
    m_hdr.dataColumns = static_cast<std::uint16_t>(m_dataNfo.size());
    m_hdr.slotCount = closestGreaterPrime(expectedRecords);
    // A slot holds either a check byte with a payload or a 4-byte link, so it can't be smaller
    // than 4 even when the payload has 1 byte.
    m_hdr.slotSize = std::max<std::uint32_t>(4, m_payloadSize + 1);
    m_hdr.chainItemSize = m_payloadSize + 1;
    m_hdr.slotArea = kHeaderSize + kColumnSize * static_cast<std::uint32_t>(m_keyNfo.size() + m_dataNfo.size());
    // Summed in 64 bits, with room for the one chain item that preformat() adds even when no chain
    // exists. Passing this check also keeps the later 32-bit sum for chainArea from overflowing.
    if (m_hdr.slotArea + std::uint64_t(m_hdr.slotCount) * m_hdr.slotSize + m_hdr.chainItemSize > kLargestFile)
        TIE_THROW(kUnit, velm::exception("TthFileCreate::closestGreatherPrime too big file!"));

    velm::platform::removeStaleTemporaries(m_target);
    if (!m_main.createBeside(m_target))
        TIE_THROW(kUnit, velm::exception("TthFileCreate::TthFileCreate cannot create file '%ls'", m_target.c_str()));
    m_mainArea = std::make_unique<TthArea>(m_main);
    m_item = std::make_unique<TthTempItem>();
    m_tempArea = std::make_unique<TthArea>(m_temp);
    // A constructor that throws gets no destructor call, so the new file has to be removed here.
    try {
        writeFileHdr();
        writeColHdrs();
        // key() takes a count of 0 as a slot not used yet, so it relies on the reserved area
        // reading back as zero counts.
        if (!m_temp.openTemporary("tth") ||
            !m_tempArea->reserve(0, std::uint64_t(m_hdr.slotCount) * TthTempItem::length(m_keyNfo.size())))
            TIE_THROW(kUnit, velm::exception("TthTempItem::write cannot write data"));
    } catch (...) {
        const std::string path = m_main.path();
        m_main.close();
        velm::platform::removeNativeFile(path);
        throw;
    }
}

// The areas work on the files and go first. The main file is still open here only if complete()
// did not get as far as closing it, and then the unfinished file is deleted.
TthFileCreate::~TthFileCreate()
{
    m_mainArea.reset();
    m_tempArea.reset();
    if (m_main.isOpen()) {
        const std::string path = m_main.path();
        m_main.close();
        velm::platform::removeNativeFile(path);
    }
}

// Returns count itself if it is prime: 0 gives 2, 8 gives 11 and 11 gives 11. A prime slot count
// spreads keys that share a common factor over more slots.
std::uint32_t TthFileCreate::closestGreaterPrime(std::uint32_t count)
{
    constexpr std::uint32_t kLargestPrime = 4294967291u;
    // Above the largest 32-bit prime the search would wrap through 0 and come back with 2.
    if (count > kLargestPrime)
        TIE_THROW(kUnit, velm::exception("TthFileCreate::closestGreatherPrime too big file!"));
    std::uint32_t n = std::max<std::uint32_t>(count, 2);
    while (!isPrime(n))
        ++n;
    return n;
}

// Packs the key parts into the one number from which both slot and check are taken. With shifts 0
// and 16, the key {5, 2} becomes 5 + 2 * 65536 = 131077.
std::uint64_t TthFileCreate::bigValue(const Key& key) const
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < key.size() && i < m_keyNfo.size(); ++i)
        if (m_keyNfo[i].shift < 64)
            value |= std::uint64_t(key[i]) << m_keyNfo[i].shift;
    return value;
}

// A part wider than its column would spill into the next one and make different keys equal: with a
// first column of 1 byte, {256, 0} and {0, 1} would both pack to 256. The width argument is a
// format string that takes the part and the column name.
void TthFileCreate::checkKey(const Key& key, const char* size, const char* width) const
{
    if (key.size() != m_keyNfo.size())
        TIE_THROW(kUnit, velm::exception("%s", size));
    for (std::size_t i = 0; i < key.size(); ++i) {
        const unsigned bits = 8 * keySize(m_keyNfo[i].type);
        if (bits < 32 && (std::uint64_t(key[i]) >> bits) != 0)
            TIE_THROW(kUnit, velm::exception(width, key[i], m_keyNfo[i].name.c_str()));
    }
}

// Counts one record for the key's slot. The temporary item keeps only the first key the slot got;
// keys that differ from it go to m_announced for resolveClashes().
void TthFileCreate::key(const Key& key, const Values&)
{
    if (m_phase != phaseKeys)
        TIE_THROW(kUnit, velm::exception("TthFileCreate::key cannot call key() now"));
    checkKey(key, "TthFileCreate::key size of _keyNfo is not same as size of key",
             "TthFileCreate::key part %u too wide for column '%s'");
    const std::uint64_t value = bigValue(key);
    const auto slot = static_cast<std::uint32_t>(value % m_hdr.slotCount);
    TthTempItem& item = *m_item;
    item.read(*m_tempArea, slot, m_keyNfo.size());
    if (item.count == 0) {
        item.key = key;
    } else if (const std::uint64_t first = bigValue(item.key); first != value) {
        // The first key is announced once, at the first clash, and so stands before the slot's
        // other keys. Its later repeats are not announced, which does no harm because
        // resolveClashes() never moves a slot's first key out.
        if (!(item.count & kClashed))
            m_announced.push_back({first, slot});
        m_announced.push_back({value, slot});
        item.count |= kClashed;
    }
    // One more would carry into the bit used by kClashed.
    if ((item.count & ~kClashed) == ~kClashed)
        TIE_THROW(kUnit, velm::exception("TthFileCreate::closestGreatherPrime too big file!"));
    ++item.count;
    item.write(*m_tempArea, slot);
}

// Stores one announced record. The first call ends the key pass, because the layout is fixed from
// the counts and can't grow afterwards.
void TthFileCreate::write(const Key& key, const Values& values)
{
    if (m_phase == phaseCompleted)
        TIE_THROW(kUnit, velm::exception("TthFileCreate::write cannot call write() now"));
    checkKey(key, "TthFileCreate::write size of _keyNfo is not same as size of key",
             "TthFileCreate::write part %u too wide for column '%s'");
    if (!m_laidOut)
        makeLayout(false);
    m_phase = phaseWriting;

    std::vector<std::uint8_t>& payload = m_bytes;
    payload.assign(m_payloadSize + 1, 0);
    // Encoding comes before the choice of place, so values the parser refuses throw before the
    // record is stored, even for a worst-case key. Byte 0 is left for the check.
    m_parser.payloadWrite(m_dataNfo, values, payload.data() + 1);
    const std::uint64_t value = bigValue(key);
    // These keys were taken out of their slot's count by resolveClashes(); writing them to the
    // slot or chain would use up another key's place.
    if (!m_worstKeys.empty() && m_worstKeys.count(value)) {
        m_worstItems.emplace_back(key, values);
        ++m_hdr.worstCount;
        return;
    }
    const auto slot = static_cast<std::uint32_t>(value % m_hdr.slotCount);
    const std::uint64_t at = m_hdr.slotArea + std::uint64_t(slot) * m_hdr.slotSize;
    std::uint8_t head[4];
    if (!m_mainArea->read(at, head, sizeof head))
        TIE_THROW(kUnit, velm::exception("TthSlotItem::read cannot read data"));
    // Big-endian puts the check byte on top, so one word tells the three slot states apart: all
    // ones is empty, top bit set is a link, top bit clear is a single entry.
    const std::uint32_t link = velm::byteorder::u32BigEndian(head);
    if (link == kEmptySlot)
        TIE_THROW(kUnit, velm::exception("TthFileCreate::write invalid hashing ... unseen key() in write() call"));
    const auto check = static_cast<std::uint8_t>(value % m_hdr.checkModulus);
    if (link & 0x80000000u) {
        writeChainRecord(slot, link & 0x7FFFFFFFu, check, values);
        return;
    }
    payload[0] = check;
    if (!m_mainArea->write(at, payload.data(), payload.size()))
        TIE_THROW(kUnit, velm::exception("TthSlotItem::write cannot write data"));
}

// Uses the count in the temporary file as the number of records still to come, so the chain fills
// from its last item down. With first 3 and count 2, the records land in items 4 and then 3.
void TthFileCreate::writeChainRecord(std::uint32_t slot, std::uint32_t first, std::uint8_t check, const Values& values)
{
    TthTempItem& item = *m_item;
    item.read(*m_tempArea, slot, m_keyNfo.size());
    // The slot's announced records have all been stored; another would land before the chain's
    // first item.
    if (item.count == 0)
        TIE_THROW(kUnit,
                  velm::exception("TthFileCreate::write invalid hashing ... write() called more times than key()?"));
    std::vector<std::uint8_t>& bytes = m_bytes;
    bytes.assign(m_hdr.chainItemSize, 0);
    bytes[0] = static_cast<std::uint8_t>((item.count == 1 ? kFirst : 0) | check);
    m_parser.payloadWrite(m_dataNfo, values, bytes.data() + 1);
    const std::uint64_t at = m_hdr.chainArea + std::uint64_t(first + item.count - 1) * m_hdr.chainItemSize;
    if (!m_mainArea->write(at, bytes.data(), bytes.size()))
        TIE_THROW(kUnit, velm::exception("TthChainItem::write cannot write data"));
    --item.count;
    item.write(*m_tempArea, slot);
    // The chain is complete once the count reaches 0, and only then can it be sorted.
    if (item.count == 0)
        sortChain(first);
}

// A slot's run of chain items, filled from its last item to its first, becomes a chain sorted
// by check; the entries of one key come back in the order they were written.
void TthFileCreate::sortChain(std::uint32_t first)
{
    const std::uint32_t size = m_hdr.chainItemSize;
    const std::uint64_t at = m_hdr.chainArea + std::uint64_t(first) * size;
    // Limits the read to the chain area, since the longest chain's length counted from here could
    // run past its end. The extra closing item is within the limit.
    const auto available = static_cast<std::uint32_t>((m_hdr.worstArea - at) / size);
    const std::uint32_t most = std::min(m_hdr.longestChain, available);
    std::vector<std::uint8_t>& bytes = m_chain;
    bytes.resize(std::size_t(most) * size);
    if (!m_mainArea->read(at, bytes.data(), bytes.size()))
        TIE_THROW(kUnit, velm::exception("TthFileCreate::readChain cannot seek main file"));
    std::size_t count = 0;
    // Item 0 carries the flag itself and is skipped. The next flagged item begins another chain or
    // is the closing one; a neighbour still being filled keeps its preformatted flag until its
    // last write.
    while (count < most && (count == 0 || !(bytes[count * size] & kFirst)))
        ++count;
    // Items lie in reverse order of writing: taken from the last, a stable sort by check keeps
    // the entries of one key in the order they were written.
    std::vector<std::size_t>& order = m_order;
    order.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        order[i] = count - 1 - i;
    // Records with checks 9, 4, 9, written in that order, lie as items 2, 1, 0. The order 2, 1, 0
    // is sorted to 1, 2, 0, so the earlier 9 stays ahead of the later.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return (bytes[a * size] & 0x7F) < (bytes[b * size] & 0x7F); });
    std::vector<std::uint8_t>& sorted = m_sorted;
    sorted.resize(count * size);
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(sorted.data() + i * size, bytes.data() + order[i] * size, size);
        sorted[i * size] = static_cast<std::uint8_t>((sorted[i * size] & 0x7F) | (i == 0 ? kFirst : 0));
    }
    if (!m_mainArea->write(at, sorted.data(), sorted.size()))
        TIE_THROW(kUnit, velm::exception("TthFileCreate::writeChain cannot seek main file"));
}

// Picks the modulus that gives the keys sharing a slot different checks, and moves keys that still
// collide to the worst-case list. It must run before preformat(), which builds on the corrected
// counts, and before the first check is computed.
void TthFileCreate::resolveClashes()
{
    // The check tells apart the keys of a slot, and also a key the file does not hold from the one
    // it does: the larger the modulus, the fewer lookups of absent keys find another key's values.
    m_hdr.checkModulus = kLargestModulus;
    if (m_announced.empty())
        return;
    // Per slot, its different keys in the order first seen, with how often each was announced.
    std::stable_sort(m_announced.begin(), m_announced.end(),
                     [](const Announced& a, const Announced& b) { return a.slot < b.slot; });
    struct Distinct {
        std::uint64_t value;
        std::uint32_t occurrences;
    };
    std::vector<Distinct> keys;
    std::vector<std::pair<std::uint32_t, std::size_t>> slots; // slot, its first key in keys
    for (std::size_t i = 0; i < m_announced.size(); ++i) {
        const Announced& a = m_announced[i];
        if (slots.empty() || slots.back().first != a.slot)
            slots.emplace_back(a.slot, keys.size());
        const auto begin = keys.begin() + static_cast<std::ptrdiff_t>(slots.back().second);
        const auto found =
            std::find_if(begin, keys.end(), [&](const Distinct& d) { return d.value == a.value; });
        if (found == keys.end())
            keys.push_back({a.value, 1});
        else
            ++found->occurrences;
    }
    std::vector<Announced>().swap(m_announced);
    // A closing element, so the keys of slot s run from slots[s].second up to slots[s + 1].second
    // for the last slot too.
    slots.emplace_back(0, keys.size());

    // The largest modulus without a clash, else the one with the fewest.
    std::uint64_t fewest = UINT64_MAX;
    // With 5 slots, keys 1 and 631 share slot 1. Modulo 126 both give 1, modulo 125 they give 1
    // and 6, so 125 is chosen. On a tie the larger modulus stays, as a later one must have fewer
    // clashes.
    for (unsigned m = kLargestModulus; m >= 3 && fewest > 0; --m) {
        std::uint64_t clashes = 0;
        for (std::size_t s = 0; s + 1 < slots.size() && clashes < fewest; ++s) {
            std::uint32_t seen[128] = {};
            for (std::size_t k = slots[s].second; k < slots[s + 1].second; ++k)
                clashes += seen[keys[k].value % m]++ > 0 ? 1 : 0;
        }
        if (clashes < fewest) {
            fewest = clashes;
            m_hdr.checkModulus = static_cast<std::uint8_t>(m);
        }
    }
    // Keys whose check an earlier key of their slot already has go to the worst-case items; the
    // slot keeps the count of the others' records.
    TthTempItem item;
    for (std::size_t s = 0; s + 1 < slots.size(); ++s) {
        item.read(*m_tempArea, slots[s].first, m_keyNfo.size());
        // From here on the count is a plain number again, as preformat() and writeChainRecord()
        // expect.
        item.count &= ~kClashed;
        bool seen[128] = {};
        for (std::size_t k = slots[s].second; k < slots[s + 1].second; ++k) {
            bool& taken = seen[keys[k].value % m_hdr.checkModulus];
            if (taken && fewest > 0) {
                m_worstKeys.insert(keys[k].value);
                // A slot with 3 records, one of them from a moved key, is laid out as a chain of
                // 2; with 1 left it becomes a single entry.
                item.count -= std::min(item.count, keys[k].occurrences);
            }
            taken = true;
        }
        item.write(*m_tempArea, slots[s].first);
    }
}

// With empty set, which complete() uses when nothing was written, the gathered counts are not
// consulted.
void TthFileCreate::makeLayout(bool empty)
{
    if (!empty)
        resolveClashes();
    std::vector<Announced>().swap(m_announced);
    preformat(empty);
    m_laidOut = true;
}

// Sizes the chain area, reserves the file up to the worst-case area and writes the starting state
// of each slot and chain item. write() depends on that state to tell where a record belongs.
void TthFileCreate::preformat(bool empty)
{
    // The counts give the chain area's size before anything is placed.
    const auto countOf = [&](std::uint32_t slot) {
        TthTempItem item;
        if (!empty)
            item.read(*m_tempArea, slot, m_keyNfo.size());
        return item.count;
    };
    std::uint64_t chained = 0;
    for (std::uint32_t slot = 0; slot < m_hdr.slotCount; ++slot) {
        const std::uint32_t count = countOf(slot);
        if (count > 1) {
            chained += count;
            m_hdr.longestChain = std::max(m_hdr.longestChain, count);
        }
    }
    const std::uint32_t slotSize = m_hdr.slotSize;
    const std::uint32_t itemSize = m_hdr.chainItemSize;
    m_hdr.chainArea = m_hdr.slotArea + m_hdr.slotCount * slotSize;
    // One item more than the chains need: its flag ends the last chain for a reader walking it and
    // for sortChain().
    const std::uint64_t worst = m_hdr.chainArea + (chained + 1) * itemSize;
    if (worst > kLargestFile)
        TIE_THROW(kUnit, velm::exception("TthFileCreate::closestGreatherPrime too big file!"));
    m_hdr.worstArea = static_cast<std::uint32_t>(worst);
    if (!m_mainArea->reserve(m_hdr.slotArea, m_hdr.worstArea))
        TIE_THROW(kUnit, velm::exception("TthFileCreate::preformatRealHash cannot seek main file"));

    // Slots in blocks: empty, one entry (check 0 and a zero payload until written), or a link.
    std::vector<std::uint8_t> block;
    std::uint64_t blockAt = m_hdr.slotArea;
    const auto flush = [&] {
        if (!block.empty() && !m_mainArea->write(blockAt, block.data(), block.size()))
            TIE_THROW(kUnit, velm::exception("TthFileCreate::preformatRealHash cannot seek hash file"));
        blockAt += block.size();
        block.clear();
    };
    std::uint32_t link = 0;
    for (std::uint32_t slot = 0; slot < m_hdr.slotCount; ++slot) {
        const std::uint32_t count = countOf(slot);
        const std::size_t at = block.size();
        block.resize(at + slotSize, 0);
        if (count == 0) {
            velm::byteorder::put32BigEndian(block.data() + at, kEmptySlot);
        } else if (count > 1) {
            // Links number chain items, not bytes. For counts 0, 3, 1, 2 the second slot links to
            // item 0, the third holds an entry and the fourth links to item 3. The file size limit
            // keeps the number below 31 bits of ones, so a link can't look like an empty slot.
            velm::byteorder::put32BigEndian(block.data() + at, 0x80000000u | link);
            link += count;
        }
        if (block.size() >= (std::size_t(1) << 16))
            flush();
    }
    flush();

    // Every chain item starts as the end of a chain; the writes of the records clear the flag.
    std::vector<std::uint8_t> items(std::size_t(1) << 16, 0);
    // Only whole items go into a block, so the flag falls on the first byte of each item across
    // block borders.
    const std::size_t perBlock = items.size() / itemSize;
    for (std::size_t i = 0; i < perBlock; ++i)
        items[i * itemSize] = kFirst;
    for (std::uint64_t done = 0; done < chained + 1;) {
        const std::uint64_t step = std::min<std::uint64_t>(perBlock, chained + 1 - done);
        if (!m_mainArea->write(m_hdr.chainArea + done * itemSize, items.data(), step * itemSize))
            TIE_THROW(kUnit, velm::exception("TthFileCreate::preformatChainArea cannot seek main file"));
        done += step;
    }
}

// Finishes the file and puts it in place of the target. The order matters: the areas let go of the
// files before m_main is written directly, and the header follows the worst-case items.
void TthFileCreate::complete()
{
    if (m_phase == phaseCompleted)
        TIE_THROW(kUnit, velm::exception("TthFileCreate::complete cannot call complete() now"));
    if (!m_laidOut)
        makeLayout(true);
    // Set before the work starts, so a failed complete() can't be repeated.
    m_phase = phaseCompleted;
    m_mainArea->release();
    m_tempArea->release();
    m_temp.close();
    writeWorstCases();
    writeFileHdr();
    const std::string finished = m_main.path();
    const bool written = m_main.sync() && m_main.close();
    // The data is synced and the file closed before the exchange, so the target is not replaced by
    // a file whose writing failed.
    if (!written || !velm::platform::replaceFile(finished, m_target)) {
        velm::platform::removeNativeFile(finished);
        TIE_THROW(kUnit, velm::exception("TthFileCreate::complete cannot write file '%ls'", m_target.c_str()));
    }
}

void TthFileCreate::writeWorstCases()
{
    if (m_main.seek(m_hdr.worstArea, SEEK_SET) < 0)
        TIE_THROW(kUnit, velm::exception("TthFileCreate::writeWorstCases cannot seek END of main file"));
    // Each item has the same length: 4 bytes per key part, whatever the column's width, then the
    // payload in its huge form. The full key is stored because the check can't tell these keys
    // apart.
    const std::size_t length = 4 * m_keyNfo.size() + m_parser.payloadSizeHuge(m_dataNfo);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(std::min<std::size_t>(m_worstItems.size() * length, std::size_t(1) << 20));
    const auto flush = [&] {
        if (!bytes.empty() && m_main.write(bytes.data(), bytes.size()) != bytes.size())
            TIE_THROW(kUnit, velm::exception("TthFile::WorstItem::write cannot read data"));
        bytes.clear();
    };
    for (const auto& [key, values] : m_worstItems) {
        const std::size_t at = bytes.size();
        bytes.resize(at + length, 0);
        for (std::size_t i = 0; i < key.size(); ++i)
            velm::byteorder::put32(bytes.data() + at + 4 * i, key[i]);
        m_parser.payloadWriteHuge(m_dataNfo, values, bytes.data() + at + 4 * key.size());
        if (bytes.size() >= (std::size_t(1) << 20))
            flush();
    }
    flush();
    m_worstItems.clear();
}

// Runs twice: the constructor reserves the place with provisional figures, and complete() writes
// the final ones. The size is fixed, so the second run leaves the column headers intact. Bytes 4
// to 11 stay zero.
void TthFileCreate::writeFileHdr()
{
    std::uint8_t bytes[kHeaderSize] = {};
    velm::byteorder::put32(bytes, kMagic);
    bytes[12] = m_hdr.keyColumns;
    velm::byteorder::put16(bytes + 13, m_hdr.dataColumns);
    bytes[15] = m_hdr.checkModulus;
    velm::byteorder::put32(bytes + 16, m_hdr.slotCount);
    velm::byteorder::put32(bytes + 20, m_hdr.slotSize);
    velm::byteorder::put32(bytes + 24, m_hdr.chainItemSize);
    velm::byteorder::put32(bytes + 28, m_hdr.longestChain);
    velm::byteorder::put32(bytes + 32, m_hdr.worstCount);
    velm::byteorder::put32(bytes + 36, m_hdr.slotArea);
    velm::byteorder::put32(bytes + 40, m_hdr.chainArea);
    velm::byteorder::put32(bytes + 44, m_hdr.worstArea);
    if (m_main.seek(0, SEEK_SET) < 0)
        TIE_THROW(kUnit, velm::exception("TthFileCreate::writeFileHdr cannot seek main file"));
    if (m_main.write(bytes, sizeof bytes) != sizeof bytes)
        TIE_THROW(kUnit, velm::exception("TthFileCreate::writeFileHdr cannot write to file"));
}

// Continues at the current position, so it has to follow writeFileHdr() directly. Key columns come
// first and the header's counts separate the groups; a name of 70 bytes is cut to 63.
void TthFileCreate::writeColHdrs()
{
    std::vector<std::uint8_t> bytes;
    const auto add = [&bytes](const Info& column) {
        const std::size_t at = bytes.size();
        bytes.resize(at + kColumnSize, 0);
        bytes[at] = column.type;
        std::memcpy(bytes.data() + at + 1, column.name.data(), std::min<std::size_t>(column.name.size(), 63));
    };
    for (const InfoShift& column : m_keyNfo)
        add(column);
    for (const Info& column : m_dataNfo)
        add(column);
    if (m_main.write(bytes.data(), bytes.size()) != bytes.size())
        TIE_THROW(kUnit, velm::exception("TthFileCreate::writeColHdrs cannot write to file"));
}

} // namespace tie_engine
