#pragma once

// Writes a lookup-table file of integer values (".tth"; the layout is described in tth_file.h)
// in two passes over the same records.
//
// Key pass: key() announces every record's key. The writer counts per slot how many records it
// gets and remembers the first key seen there; of the slots that get two or more different keys
// it keeps the list of those keys' values, and how often each such key was announced.
//
// Write pass: the first write() fixes the layout. The check modulus is the largest m from 126
// down to 3 under which no two keys of one slot share a check value: the check also tells a key
// the file does not hold from the one a slot holds, so a large modulus keeps lookups of absent
// keys from finding other keys' values. When none separates them all, the m with the fewest
// clashes is taken and every key that clashes with an earlier key of its slot becomes a
// worst-case item, stored with its full key after the chains (the first key of a slot never does). Slots are then preformatted: empty (FF FF FF FF),
// one entry (its check and payload in the slot), or a link (big-endian, bit 31 set) to a run of
// chain items that the slot's records fill from the last item to the first; when a slot's last
// record arrives its run is sorted by check, and only the first item keeps the first flag. One
// item with the first flag and a zero payload ends the chain area.
//
// complete() appends the worst-case items and writes the final header. The file is written
// beside its target and takes the target's place only then, so a reader never sees it half done
// and a writer that fails or is dropped leaves the previous file as it was. The per-slot counts
// live in a temporary file; both files are mapped into memory where the system allows, so the
// writer's heap does not grow with the number of records.
//
// Refused with velm::exception: key columns wider than 64 bits together (the packed key would
// drop parts); a key with another number of parts than key columns, or with a part wider than
// its column (two keys would share a packed value and the reader would answer
// the wrong one); a write of a key whose slot was never announced, or more writes for a slot
// than keys announced; calls out of phase; values a column cannot hold.

#include "common/rovenna_export.h"
#include "common/platform/file.h"
#include "tie_driver/tth/tth_file.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tie_engine {

class TthArea;
class TthTempItem;

class ROVENNA_EXPORT TthFileCreate : public Tth {
public:
    using Key = std::vector<std::uint32_t>;
    using Values = std::vector<unsigned int>;

    // The fields of the file's header (magic and string lengths are the writer's constants).
    using Header = TthFile<unsigned int, TthParserInt>::Header;

    // A column of the list the constructor takes.
    static Info column(const std::string& name, tthColType type, bool key);

    TthFileCreate(const TthFileCreate&) = delete;
    TthFileCreate& operator=(const TthFileCreate&) = delete;
    // Leaves the target as it was unless complete() ran.
    virtual ~TthFileCreate();

    // Announces one record's key; only before the first write.
    void key(const Key& key, const Values& values = {});
    // Writes one record; every key announced must be written as often as it was announced.
    void write(const Key& key, const Values& values);
    // Writes the worst-case items and the header and puts the file in place. A file completed
    // without any write is an empty table that every lookup misses.
    void complete();

    const Header& header() const { return m_hdr; }
    // The smallest prime not below count, at least 2.
    static std::uint32_t closestGreaterPrime(std::uint32_t count);

protected:
    // columns: (name, type, key) in file order; the file is made at once.
    TthFileCreate(const std::wstring& path, const std::vector<Info>& columns, std::uint32_t expectedRecords);

private:
    enum Phase { phaseKeys, phaseWriting, phaseCompleted };

    std::uint64_t bigValue(const Key& key) const;
    void checkKey(const Key& key, const char* size, const char* width) const;
    void writeFileHdr();
    void writeColHdrs();
    // With empty, every slot is empty whatever the key pass saw.
    void makeLayout(bool empty);
    // Chooses the check modulus and the worst-case keys, and leaves each slot's count of the
    // records that go to the slot or its chain.
    void resolveClashes();
    void preformat(bool empty);
    void writeChainRecord(std::uint32_t slot, std::uint32_t first, std::uint8_t check, const Values& values);
    void sortChain(std::uint32_t first);
    void writeWorstCases();

    TthParserInt m_parser;
    std::wstring m_target;
    std::vector<InfoShift> m_keyNfo;
    std::vector<Info> m_dataNfo;
    Header m_hdr;
    Phase m_phase = phaseKeys;
    bool m_laidOut = false;
    std::uint32_t m_payloadSize = 0;

    velm::platform::File m_main; // the new file beside the target
    velm::platform::File m_temp;
    std::unique_ptr<TthArea> m_mainArea;
    std::unique_ptr<TthArea> m_tempArea;
    // Scratch of one record, kept so that a record costs no allocation.
    std::unique_ptr<TthTempItem> m_item;
    std::vector<std::uint8_t> m_bytes;
    std::vector<std::uint8_t> m_chain;
    std::vector<std::uint8_t> m_sorted;
    std::vector<std::size_t> m_order;

    // Keys are told apart by their packed values (at most 64 bits hold every part).
    // The announcements in slots that got two different keys, in order: the slot's first key once
    // (at the slot's first clash), every other key each time.
    struct Announced {
        std::uint64_t value;
        std::uint32_t slot;
    };
    std::vector<Announced> m_announced;
    std::unordered_set<std::uint64_t> m_worstKeys;
    std::vector<std::pair<Key, Values>> m_worstItems;
};

// The one kind the system writes: unsigned integer values.
class ROVENNA_EXPORT TthFileIntCreate : public TthFileCreate {
public:
    TthFileIntCreate(const std::wstring& path, const std::vector<Info>& columns, std::uint32_t expectedRecords)
        : TthFileCreate(path, columns, expectedRecords)
    {
    }

    // A whole file from records held in memory: both passes and complete.
    static void writeFile(const std::wstring& path, const std::vector<Info>& columns,
                          const std::vector<std::pair<Key, Values>>& records);
};

} // namespace tie_engine
