#pragma once

// The read cursor of a packed table. It evaluates the query's predicate itself, record by record,
// on the raw record: only the columns the predicate refers to are decoded during the search, and
// the output columns once per record delivered. The table's indexes let it skip to candidate
// records: every index that serves part of the predicate yields an ascending stream of record
// numbers, tried from the strongest index down, and the cursor visits only the numbers that all
// streams share. Without a serving index it scans from record 0.
//
// A text column that keeps folded keys (flag 16, ttr_col_header.h) gives the collation tests on
// it the record's stored key when the cursor scans: a scan by collation then neither expands nor
// folds the values it rejects. A record without a stored key, a table without usable keys, or a
// walk along index streams has its values read and folded as before.
//
// The cursor reads through its own file, or through the table's file kept open by frequentUse;
// it seeks before every read. The compressed values of the record it stands on are its own, so
// interleaved cursors of one table never see each other's values.

#include "tie_base/atom.h"
#include "tie_base/cursor.h"
#include "tie_base/node_argument.h"
#include "tie_base/node_bool.h"
#include "tie_driver/packed_data.h"
#include "tie_driver/prepared_condition.h"
#include "tie_driver/ttr/file_window.h"
#include "tie_driver/ttr/helpers_ttr.h"
#include "tie_driver/ttr/index/position_ttr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace filedriver {
class FileDriver;
}

namespace tie_engine {

class curInfoTtr;
class indexTtr;
class relationTtr2;

class cursorTtr2r : public cursor {
public:
    // Binds one output pointer per output reference of the description (those of other
    // relations are skipped).
    cursorTtr2r(const curInfoTtr& info, const std::vector<tie::atom*>& outputs);
    cursorTtr2r(const cursorTtr2r&) = delete;
    cursorTtr2r& operator=(const cursorTtr2r&) = delete;
    ~cursorTtr2r() override;

    relation* rel() const override;
    // Decodes the record the cursor stands on into the output atoms; nothing when it stands on
    // none.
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
    std::uint32_t currentRecord() const override;
    // A read-only table holds no lock: the cursor serves every execution of its query.
    bool reusable() const override;
    // The records read and tested against the predicates since the last firstRecord: what the
    // indexes save.
    std::uint64_t evaluatedRecords() const { return m_evaluated; }
    // Stands on the first matching record from that record number on.
    void setRecord(std::uint32_t record);
    // A diagnostic text; this cursor has nothing to add to what specInfo says, so it stays empty.
    const std::string& dump() const { return m_dumpText; }

protected:
    // Finds the argument nodes of the predicate that read each column and gives each a reader.
    void makeLink();
    // Reads the current record and answers whether it satisfies the predicate.
    bool eval();

private:
    struct Link {
        std::unique_ptr<colTTR> reader; // writes into the argument's own value
        tie::argNode* arg;
        std::size_t column;
        // The stored key that stands in for the value (in m_foldedKeys), or -1.
        int folded = -1;
    };
    // A column's stored folded key of the current record; no data when the record has none.
    struct FoldedKey {
        std::size_t column;
        std::string_view key;
    };

    // The stored key of a text column with flag 16 whose six record bytes lie at field.
    std::string_view foldedKey(std::uint32_t field);

    std::unique_ptr<colTTR> reader(std::size_t column, tie::atom* value, bool& compressed);
    // The file to read through: the table's, while it lends one, else the cursor's own.
    void chooseFile();
    // The first candidate record of the predicate: 0 without an index stream.
    std::uint32_t initRecord();
    // Finds the indexes that serve the condition, strongest first, and their positions.
    void matchIndexes();
    // Restarts the positions of the indexes that served the last walk on the new constants.
    void restartServed();
    std::uint32_t advanceRecord(std::uint32_t record);
    // Advances the streams until all stand on one record number (or one is exhausted).
    std::uint32_t alignPositions();
    void skip();
    // The compressed values of the current record, read once per record.
    void readVariable();

    const curInfoTtr& m_info;
    relationTtr2& m_table;
    // The current record's bytes, where the record window holds them until the next is read.
    const std::uint8_t* m_pRecord = nullptr;
    std::uint32_t m_current;
    std::uint64_t m_evaluated = 0;
    detail::PreparedCondition m_condition;
    // The indexes that served the last walk, each with the position it made (null where it made
    // none), and the condition's terms they were matched against. A walk on the same prepared
    // condition, whose constants alone changed, restarts those positions rather than matching
    // the indexes again and making new ones: an index matches terms by their kinds and columns,
    // never by their values. Known only while the table's indexes and the query stay the same.
    std::vector<std::pair<indexTtr*, std::unique_ptr<positionTtr>>> m_served;
    std::vector<const tie::node*> m_terms;
    bool m_servedKnown = false;
    std::uint64_t m_servedGeneration = 0;
    const tie::query* m_servedQuery = nullptr;
    // The positions of m_served that exist, in its order: the streams the walk intersects.
    std::vector<positionTtr*> m_positions;
    std::unique_ptr<filedriver::FileDriver> m_pOwnFile;
    const filedriver::FileDriver* m_pFile;
    // A table that can be read has all its records: the count stays.
    std::uint32_t m_recordCount;
    std::vector<std::unique_ptr<colTTR>> m_outputs;
    std::vector<Link> m_links;
    // The collation nodes of the condition look at these: not resized once handed out.
    std::vector<FoldedKey> m_foldedKeys;
    detail::FileWindow m_foldedWindow;
    PackedData m_varBuffer;
    detail::FileWindow m_recordWindow;
    detail::FileWindow m_varWindow;
    ttrVarValues m_varValues;
    // The record whose compressed values m_varValues holds.
    std::uint32_t m_varRecord;
    bool m_outputsCompressed;
    bool m_linksCompressed;
    std::string m_dumpText;
};

} // namespace tie_engine
