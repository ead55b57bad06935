#pragma once

// A read cursor over a writable table. Every record is tested. Where the walk has no extra
// predicates and the description's conjunction is one the record test covers, that test,
// prepared once per cursor, reads the stored fields in place. Otherwise firstRecord joins the
// description's predicates and the extra ones in a conjunction, simplifies it with the database
// object and finds, once, the argument nodes that read each column; each record read then only
// hands the needed column values to those nodes and evaluates the conjunction. Records are read
// in blocks, so a walk costs one file read per block, not one per record.
//
// getRecord on a cursor that stands on no record does nothing; the writes are refused.

#include "common/platform/file_lock.h"
#include "tie_base/atom.h"
#include "tie_base/cursor.h"
#include "tie_base/node_argument.h"
#include "tie_base/node_bool.h"
#include "tie_driver/prepared_condition.h"
#include "tie_driver/ttw/record_test.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace filedriver {
class FileDriver;
}

namespace tie_engine {

class curInfoTtb2W;
class relationTtb2W;

class cursorTtb2R : public cursor {
public:
    // Opens the table's file, for reading and writing when write is set, and binds one output
    // pointer per output reference of the description (those of other relations are skipped).
    cursorTtb2R(relationTtb2W* table, const curInfoTtb2W& info, const std::vector<tie::atom*>& outputs, bool write);
    // Both fail: a cursor is never copied.
    cursorTtb2R(const cursorTtb2R& other);
    cursorTtb2R& operator=(const cursorTtb2R& other);
    ~cursorTtb2R() override;

    // Locks the file against other processes: shared for a reader, exclusive for a writer. False
    // when another holder keeps it.
    bool lockFile();

    relation* rel() const override;
    void getRecord() override;
    // The three writes are refused.
    void setRecord() override;
    void deleteRecord() override;
    void appendRecord() override;
    void firstRecord(const std::vector<const tie::predicate*>& extra) override;
    bool isValid() const override;
    void nextRecord() override;
    // Nothing to finish.
    void lastRecord() override;
    // Always 0.
    std::uint32_t currentRecord() const override;
    // A reader serves every execution of its query, keeping its file and its shared lock open
    // between them (as it holds them until the query runs again or is freed anyway); each walk
    // goes on from the records read, as nobody can have written them. A writer is never reused.
    bool reusable() const override;

protected:
    // Where one column of a record lies and what it holds.
    struct Column {
        std::uint32_t offset;
        std::uint32_t size;
        tie::aType type;
        bool notNull;
    };

    // The column of that name in the record.
    Column columnOf(const std::string& name) const;
    // Reads the record at the current offset; whether it is live and satisfies the conjunction.
    bool eval();
    // Moves forward from the current offset to the first record that eval accepts.
    void skip();
    // The record at the current offset into m_record.
    void readRecord();
    // Drops the block of records read ahead, after a write.
    void forgetBlock();
    tie::atom valueOf(const Column& column) const;

    relationTtb2W* m_pTable;
    std::vector<unsigned char> m_record;
    const curInfoTtb2W* m_pInfo;
    std::unique_ptr<filedriver::FileDriver> m_pFile;
    detail::PreparedCondition m_condition;
    // Byte offset of the current record; at or past m_length when there is none.
    std::uint32_t m_current;
    std::uint32_t m_length;
    std::vector<std::pair<tie::atom*, Column>> m_outputs;
    std::vector<std::pair<tie::argNode*, Column>> m_links;
    // The description's conjunction prepared for the records, when it is one the test covers.
    ttwRecordTest m_test;
    bool m_testBuilt = false;
    bool m_testUsable = false;
    // Whether this walk uses m_test in place of m_condition.
    bool m_fast = false;

private:
    bool m_writing;
    // Whether a walk has read the file's length since the cursor opened.
    bool m_walked = false;
    velm::platform::FileLock m_lock;
    std::vector<unsigned char> m_block;
    std::uint32_t m_blockStart;
    std::uint32_t m_blockBytes;
};

} // namespace tie_engine
