#pragma once

// One packed table (ttr_col_header.h) as a relation of the "ttr" driver. It is either opened over
// an existing file, after which it can only be read, or created from column descriptions, which
// writes a new file with its headers and no records; one append cursor then fills it once, and
// when that cursor finishes the table can only be read.
//
// Opening checks the header and the column headers against the file: the column headers must lie
// in the file, every column inside the record, the records inside the file, and neither the end
// of data nor the largest variable item beyond the file's end. A file that fails any check is
// refused with "relationTtr2::relationTtr2 cannot read header block from file '<path>'".
//
// The relation lends no open file unless frequentUse asks it to: each cursor opens its own, or
// borrows the one kept open. When the last frequent use of a finished table ends the file is put
// aside, lent to no one, for the next frequent use to take back rather than open the file again (a table searched
// once is mostly searched again, and each opening asks the system whether the file is still the
// one mapped); it closes with the relation. It owns its indexes (by name), its cursor descriptions and the
// shared state of its compressed columns.

#include "tie_base/relation.h"
#include "tie_driver/ttr/col_ttr_common_var.h"
#include "tie_driver/ttr/index/index_ttr.h"
#include "tie_driver/ttr/ttr_col_header.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace filedriver {
class FileDriver;
}

namespace tie_engine {

class curInfoTtr;
class driverTtr;

class relationTtr2 : public relation {
public:
    enum Mode : int {
        modeCreated = 1, // may only be appended to, by one cursor
        modeOpened = 2   // may only be read
    };

    // Opens the table file.
    relationTtr2(driverTtr* owner, const std::string& name, const std::wstring& fileName);
    // Writes a new table file with no records; userName may be null.
    relationTtr2(driverTtr* owner, const std::vector<tie::attrInfo>& attrs, const std::string& name,
                 const std::wstring& fileName, const wchar_t* userName);
    // Its cursors must be gone.
    ~relationTtr2() override;

    driver* drv() const override;
    std::string name() const override;
    std::wstring userName() const override;
    const std::vector<tie::attrInfo>& attributes() const override;

    // A read cursor for a read description, an append cursor for a create description, null for
    // a description of another kind.
    cursor* createCursor(const curInfo* info, const std::vector<tie::atom*>& outputs,
                         const std::vector<const tie::atom*>& inputs) override;
    // Also drops the temporary indexes.
    void destroyCursor(cursor* cur) override;
    // Reading from an opened table, inserting into a created one; never update or delete.
    std::vector<curInfo*> createCursorInfo(const std::string& relName, const tie::_cursorAble& able,
                                           const std::vector<const tie::predicate*>& predicates,
                                           const std::vector<tie::reference>& outputs,
                                           const std::vector<tie::reference>& inputs) override;
    void releaseCursorInfo(curInfo* info) override;

    // Builds an index file beside the table: a flexible index (".thf") over one text column, else
    // a hashed index (".thd" with "compact" in the options, else ".thn").
    void createIndex(const std::string& indexName, const std::vector<std::string>& columns,
                     const std::string& options) override;
    void dropIndex(const std::string& indexName) override;
    bool indexExists(const std::string& indexName) const override;
    // Nested requests: the first keeps the table file open for every cursor, the last closes it.
    void frequentUse(bool heavy) override;
    std::string specInfo() const override;

    virtual std::uint32_t numRecords() const;

    std::uint32_t magicInstance() const;
    const colTTRCommonVar& commonItem() const;
    colTTRCommonVar& commonItem();
    const std::wstring& fileName() const;
    // The column number of that attribute; fails when there is none.
    std::size_t attrIdx(const std::string& attribute) const;
    // The index or null.
    indexTtr* indexByName(const std::string& indexName) const;
    // Opens an index file (".thn" hashed, ".thf" flexible) of this table under the name; fails
    // for a file that is no index of this table. False when no reader was made for it (the table
    // is then read without it).
    bool loadIndex(const std::string& indexName, const std::wstring& fileName);
    // Registers an index built elsewhere.
    void takeIndex(const std::string& indexName, std::unique_ptr<indexTtr> index);
    const std::map<std::string, std::unique_ptr<indexTtr>>& indexes() const;
    // Changes whenever an index is added, replaced or dropped: a cursor that remembers which
    // indexes served its last walk knows then that they may be gone.
    std::uint64_t indexGeneration() const { return m_indexGeneration; }

    // For the cursors.
    Mode mode() const;
    const ttrHeader& header() const;
    const std::vector<ttrColumnHeader>& colHeaders() const;
    std::uint32_t largestItem() const;
    // The file kept open by frequentUse, or null.
    const filedriver::FileDriver* sharedFile() const;
    // The append cursor's bookkeeping: one more record whose variable part took varBytes bytes;
    // when it finishes, the end of data and the bytes to write at the start of the file (the
    // header and the largest item size); once they are written, the table is opened.
    void countAppended(std::uint32_t varBytes);
    std::vector<std::uint8_t> completeHeader(std::uint32_t endOfData);
    void markOpened();
    // The folded area of the flag-16 columns (ttr_col_header.h): its file offset and length, or
    // length 0 when the table keeps no folded keys that this program's folding can use.
    std::uint64_t foldedAreaStart() const { return m_foldedStart; }
    std::uint32_t foldedAreaLength() const { return m_foldedLength; }
    void setFoldedArea(std::uint64_t start, std::uint32_t length);
    // Whether some column has flag 16.
    bool hasFoldedColumns() const;
    // An append cursor is open (one at a time).
    bool appending() const;
    void setAppending(bool open);
    // The largest table file: the file driver addresses positions up to 2^31 - 1.
    static std::uint64_t largestFile();

    // Column types of the file and value types: a wide text is 14 in the file, the 3-byte
    // integers 15 and 16; every other number is the same.
    static std::uint32_t aType2ttr(tie::aType type);
    static tie::aType ttr2aType(std::uint32_t type);
    // The bytes an attribute takes in the record.
    static std::uint64_t columnSize(const tie::attrInfo& attr);

protected:
    // The name up to and including its first "/"; empty without one.
    static std::string extractPrefix(const std::string& name);
    static void restoreLength(tie::attrInfo& attr, const ttrColumnHeader& header);
    void parseColHeaders();
    // Answers the record size.
    std::uint32_t createColHeaders(const std::vector<tie::attrInfo>& attrs);

private:
    void readFile();
    // The header fields every reader relies on, checked against the file's length.
    bool layoutFits(std::uint64_t fileLength) const;
    // Finds the folded area at the end of the file; leaves none when its length or stamp is not
    // what this program writes.
    void findFoldedArea(const filedriver::FileDriver& file, std::uint64_t fileLength);
    void writeFile();
    // Takes the index under that name, replacing one of the same name.
    void putIndex(const std::string& indexName, std::unique_ptr<indexTtr> index);

    driverTtr* m_pDriver;
    std::string m_name;
    std::vector<tie::attrInfo> m_attrs;
    std::vector<std::unique_ptr<curInfoTtr>> m_descriptions;
    std::wstring m_fileName;
    Mode m_mode;
    std::map<std::string, std::unique_ptr<indexTtr>> m_indexes;
    std::uint64_t m_indexGeneration = 0;
    std::unique_ptr<filedriver::FileDriver> m_pSharedFile;
    std::unique_ptr<filedriver::FileDriver> m_pKeptFile;
    std::uint32_t m_useCount;
    ttrHeader m_header;
    std::vector<ttrColumnHeader> m_colHeaders;
    colTTRCommonVar m_common;
    std::uint32_t m_largestItem;
    std::uint64_t m_foldedStart = 0;
    std::uint32_t m_foldedLength = 0;
    bool m_appending;
};

} // namespace tie_engine
