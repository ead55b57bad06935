#pragma once

// One writable table: a ".ttw" file of fixed-size records (the format is described in
// ttw_col_header.h). The relation keeps the file's header, column headers and defaults record in
// memory and holds no open file: every cursor opens its own.
//
// One writer or several readers at a time: the lock count keeps them apart within the process,
// and each cursor locks the file (shared to read, exclusive to write) against other processes.
//
// A table made by createRelation is written beside the file it replaces and put in its place
// when its first writer finishes (lastRecord) or, unwritten, when the relation closes; a write
// that failed keeps the previous file and drops the new one. Until it is in place the relation
// holds the new file locked, for its cursors and against the clean-up of leftovers that the next
// creation of the table runs: new files of killed processes go then, a living writer's stays.

#include "tie_base/relation.h"
#include "tie_driver/ttw/ttw_col_header.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velm::platform {
class File;
}

namespace tie_engine {

class curInfoTtb2W;
class cursorTtb2R;
class cursorTtb2W;
class driverTtb2W;

class relationTtb2W : public relation {
public:
    // Creates the table name (lower-cased, + ".ttw") in folder, creating the folder as needed.
    relationTtb2W(driverTtb2W* owner, const std::vector<tie::attrInfo>& columns, const std::wstring& folder,
                  const std::string& name);
    // Opens the table file; refuses a file whose header does not describe a table.
    relationTtb2W(driverTtb2W* owner, const std::wstring& path);
    // Its cursors must be gone; a new table not yet in place is put there now (or dropped after a
    // failed write).
    ~relationTtb2W() override;

    driver* drv() const override;
    std::string name() const override;
    const std::vector<tie::attrInfo>& attributes() const override;
    const tie::attrInfo* attribute(const std::string& name) const override;

    // A write cursor for a description that can update, else a read cursor.
    cursor* createCursor(const curInfo* info, const std::vector<tie::atom*>& outputs,
                         const std::vector<const tie::atom*>& inputs) override;
    void destroyCursor(cursor* cur) override;
    std::vector<curInfo*> createCursorInfo(const std::string& relName, const tie::_cursorAble& able,
                                           const std::vector<const tie::predicate*>& predicates,
                                           const std::vector<tie::reference>& outputs,
                                           const std::vector<tie::reference>& inputs) override;
    void releaseCursorInfo(curInfo* info) override;

    // No indexes: these do nothing, indexExists answers false.
    void createIndex(const std::string& indexName, const std::vector<std::string>& columns,
                     const std::string& options) override;
    void dropIndex(const std::string& indexName) override;
    bool indexExists(const std::string& indexName) const override;
    void frequentUse(bool heavy) override;
    std::string specInfo() const override;

    // The number of the first column of that name; fails when there is none.
    std::size_t attrIdx(const std::string& column) const;

    // The relation name of a table file: its name without extension, lower-cased.
    static std::string nameFromFileName(const std::wstring& path);
    // The bytes a column takes in the record.
    static std::uint32_t columnSize(tie::aType type, std::uint32_t length, bool notNull);
    // Writes value into a column of size bytes at place. Refuses a null for a not-null column, a
    // text longer than the column holds and a value that is not of the column's kind.
    static void storeValue(const tie::atom& value, unsigned char* place, std::uint32_t size, tie::aType type,
                           bool notNull);
    // The value of a column of size bytes at place.
    static tie::atom restoreValue(const unsigned char* place, std::uint32_t size, tie::aType type, bool notNull);

    // For the cursors.
    const std::wstring& workingPath() const;
    const ttwHeader& header() const;
    const std::vector<ttwColHeader>& colHeaders() const;
    const std::vector<unsigned char>& defaults() const;
    // The record count changed by an append (+1) or a delete (-1); the header bytes to write.
    void countRecord(int change, unsigned char (&bytes)[ttwHeader::kSize]);
    // A write to the file failed: a new table is not put in place.
    void writeFailed();
    // The first writer of a new table has finished: the table replaces the previous file.
    void finishCreation();
    // True while a new table is written beside the file it replaces.
    bool pending() const { return !m_pending.empty(); }

private:
    void placeColumns(const std::vector<tie::attrInfo>& columns);
    void readTable(const std::wstring& path);
    // Puts a new table in place, or drops it after a failure; false when placing failed.
    bool settleCreation();

    std::int32_t m_lockCount;
    std::wstring m_path;
    std::string m_relationName;
    std::vector<tie::attrInfo> m_attrs;
    std::vector<ttwColHeader> m_colHeaders;
    ttwHeader m_header;
    std::vector<std::unique_ptr<curInfoTtb2W>> m_descriptions;
    std::vector<unsigned char> m_defaults;
    driverTtb2W* m_pDriver;
    // The file a new table is written to until it replaces m_path (native path); empty otherwise.
    std::string m_pending;
    // Holds the pending file open and locked until it is in place or gone.
    std::unique_ptr<velm::platform::File> m_held;
    // The file the cursors open: the new one while it is pending, else m_path.
    std::wstring m_workingPath;
    bool m_failed;
};

} // namespace tie_engine
