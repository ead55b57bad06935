#pragma once

// The append cursor of a newly created packed table: each appendRecord adds one fixed record at
// the end of the table file and the record's compressed values to a scratch file, both through
// a buffer of their own that goes to the file in blocks; lastRecord puts the scratch file's
// bytes behind the records as the variable area and writes the final header. Then the table can
// be read. The folded keys of flag-16 columns (ttr_col_header.h) gather in a scratch file of
// their own and go last, as the folded area.
//
// Every record starts from zero bytes and empty values: a column that has neither an input nor a
// default holds zero, never a value of the record before. A column's default goes in first and an
// input of the same column overwrites it.
//
// A table file never grows beyond what the file driver can address: the append that would make
// it do so is refused, and the records before it stay as they are. A value a column refuses
// leaves the table as it was; a failed write leaves it unfinished (its header still says it
// holds no record).

#include "tie_base/atom.h"
#include "tie_base/collate.h"
#include "tie_base/cursor.h"
#include "tie_driver/ttr/helpers_ttr.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace filedriver {
class FileDriver;
}

namespace tie_engine {

class curInfoTtrC;
class relationTtr2;

class cursorTtr2c : public cursor {
public:
    // Binds one input pointer per input reference of the description (those of other relations
    // are skipped). A table takes one append cursor at a time.
    cursorTtr2c(const curInfoTtrC& info, const std::vector<const tie::atom*>& inputs);
    cursorTtr2c(const cursorTtr2c&) = delete;
    cursorTtr2c& operator=(const cursorTtr2c&) = delete;
    ~cursorTtr2c() override;

    relation* rel() const override;
    // These four do nothing.
    void getRecord() override;
    void setRecord() override;
    void deleteRecord() override;
    void nextRecord() override;
    void appendRecord() override;
    // Refused.
    void firstRecord(const std::vector<const tie::predicate*>& extra) override;
    // Always false.
    bool isValid() const override;
    // Completes the file; later calls do nothing.
    void lastRecord() override;
    // The number of the record the next append writes.
    std::uint32_t currentRecord() const override;

private:
    void addWriter(std::size_t column, const tie::atom* value);
    [[noreturn]] void failWrite(const char* operation);
    // Writes the buffered records, and the buffered variable bytes but the partial last one
    // (all of them with whole); a failure breaks the cursor.
    void flush(bool whole);
    // Folds the record's flag-16 values into m_recordKeys and writes their runs into the record.
    void foldRecord();

    struct FoldedColumn {
        std::size_t item;       // in m_varValues
        std::uint32_t field;    // the column's offset in the record
    };

    relationTtr2& m_table;
    std::vector<std::unique_ptr<colTTR>> m_columns;
    std::unique_ptr<filedriver::FileDriver> m_pMainFile;
    std::unique_ptr<filedriver::FileDriver> m_pScratchFile;
    std::vector<std::uint8_t> m_record;
    // Records and variable-area bytes not yet written to their files.
    std::vector<std::uint8_t> m_pendingRecords;
    std::vector<std::uint8_t> m_pendingVariable;
    std::vector<FoldedColumn> m_foldedColumns;
    std::unique_ptr<filedriver::FileDriver> m_pFoldedFile;
    tie::Collate m_folding;
    std::vector<char> m_keyRoom;
    // The current record's keys; the folded area's bytes not yet written, and all of them so far.
    std::string m_recordKeys;
    std::vector<std::uint8_t> m_pendingFolded;
    std::uint64_t m_foldedBytes = 0;
    // The running bit address in the variable area.
    std::uint32_t m_varPos;
    // Stay in place while the writers bound to them live.
    std::deque<tie::atom> m_defaults;
    ttrVarValues m_varValues;
    bool m_broken;
    bool m_finished;
};

} // namespace tie_engine
