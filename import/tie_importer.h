#pragma once

// The database side of an import, written into its folder: the table "import" with one row per
// object (ID from 0 in the order written, NAME the object's label, NOTE its stored values joined
// by ", ") and the two lookup files between map and row identifiers:
//   "tie_2_m2d.tth": key CATEGORY (8 bits), PLOT (16), MEAT (16) -> UNILABEL (24 bits, the row)
//   "tie_2_d2m.tth": key UNILABEL, CATEGORY -> PLOT, MEAT
// The engine drives it in two passes over the same objects in the same order: begin, addKeys
// per object; beginTables, then per object beginRecord, addNote and setName, endRecord; finish.
//
// Every file takes its place only at finish, once complete: the table is written in a folder of
// its own inside the import's folder and moved beside the lookup files then. An importer dropped
// before finish (a failed import) leaves the folder's previous table and lookup files as they
// were.

#include "common/filedriver/file_path.h"
#include "import/imported_entity.h"
#include "tie_base/atom.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tie {
class base;
class query;
} // namespace tie

namespace tie_engine {
class driverTtr;
class TthFileIntCreate;
} // namespace tie_engine

namespace import {

class ATieImporter {
public:
    virtual ~ATieImporter() = default;
    // folder ends with a separator; objects is the number of objects of both passes.
    virtual void begin(const filedriver::FilePath& folder, std::uint32_t objects) = 0;
    virtual void addKeys(const ImportedEntity& entity) = 0;
    virtual void beginTables() = 0;
    virtual void beginRecord(const ImportedEntity& entity) = 0;
    virtual void addNote(const std::wstring& value) = 0;
    virtual void setName(const std::wstring& value) = 0;
    virtual void endRecord() = 0;
    virtual void finish() = 0;
};

class TieImporter : public ATieImporter {
public:
    // Objects an import may hold: a row number has 24 bits.
    static constexpr std::uint32_t kMostObjects = 1u << 24;

    TieImporter();
    // Without finish, nothing takes its place.
    ~TieImporter() override;
    TieImporter(const TieImporter&) = delete;
    TieImporter& operator=(const TieImporter&) = delete;

    // Drops what an earlier begin left unfinished. Refuses more than kMostObjects objects.
    void begin(const filedriver::FilePath& folder, std::uint32_t objects) override;
    void addKeys(const ImportedEntity& entity) override;
    void beginTables() override;
    void beginRecord(const ImportedEntity& entity) override;
    void addNote(const std::wstring& value) override;
    void setName(const std::wstring& value) override;
    void endRecord() override;
    // Completes the table and both lookup files and puts them in place; nothing to do the second
    // time or before begin.
    void finish() override;

    // The folder the table is written in until finish.
    static std::wstring stagingFolder(const filedriver::FilePath& folder);

private:
    void setKeys(const ImportedEntity& entity, std::uint32_t row);
    void freeTable();
    void abandon();

    filedriver::FilePath m_folder;
    std::unique_ptr<tie_engine::TthFileIntCreate> m_mapToRow;
    std::unique_ptr<tie_engine::TthFileIntCreate> m_rowToMap;
    std::unique_ptr<tie::base> m_base;
    std::unique_ptr<tie_engine::driverTtr> m_driver;
    std::unique_ptr<tie::query> m_query;
    std::vector<tie::atom> m_row;
    std::uint32_t m_keyCount = 0;
    std::uint32_t m_rowCount = 0;
    // The keys and values of the current object, kept so that an object costs no allocation.
    std::vector<std::uint32_t> m_mapKey, m_rowKey;
    std::vector<unsigned> m_mapValues, m_rowValues;
};

} // namespace import
