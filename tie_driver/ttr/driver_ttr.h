#pragma once

// The driver "ttr": packed, read-mostly tables, one ".ttr" file each (ttr_col_header.h), with
// optional index files beside them (".thn" hashed, ".thf" flexible string) and string columns
// compressed through shared code books (".tcb").
//
// setup only discovers which files exist and under which relation names they will be known; a
// table is opened the first time somebody asks for it by name, and then its index files are
// opened and their names registered with the database object. The driver finds its files in a
// list of folders, each with a name prefix for the relations found there, or through the atlas,
// where every opened sheet gives its files under the prefix "<sheet id>/".
//
// Relation names from files: the prefix and the file name without extension (an atlas sheet's
// "import.ttr" is known by the sheet's id). Index names: the prefix and the index file's name
// without extension; the index serves the relation whose name is the longest piece of it that
// ends before a "_" (poi_name_begin.thf serves poi_name if there is one, else poi).
//
// The driver owns the code books that the compressed columns of all its tables share, each read
// once. A column's codec reference names its code book, optionally with the identifier the table
// expects after a ":"; a book with another identifier is refused. Names that come from files or
// callers never reach outside their folder: a relation or code-book name with an empty, "." or
// ".." piece between its "/", or with a "\" or a zero character, is refused.

#include "common/rovenna_export.h"
#include "tie_base/driver.h"
#include "tie_driver/ttr/table_atlas.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tie_engine {

class ACompress;
class relationTtr2;

class ROVENNA_EXPORT driverTtr : public driver {
public:
    struct _pathPair {
        // Put before the names of the relations found in the folder (or an index name).
        std::string prefix;
        // The folder (or an index file).
        std::wstring path;
    };

    // The folder "." without prefix; no discovery.
    driverTtr();
    driverTtr(const std::wstring& folder, bool discover, bool readOnlyCodeBooks);
    driverTtr(const std::vector<_pathPair>& pathPairs, bool discover, bool readOnlyCodeBooks);
    // Over the opened sheets of the atlas, which must outlive the driver (or the next updateByAC).
    driverTtr(const tableAtlas& atlas, bool discover, bool readOnlyCodeBooks);
    driverTtr(const driverTtr&) = delete;
    driverTtr& operator=(const driverTtr&) = delete;
    // Shuts down.
    ~driverTtr() override;

    // "ttr"
    std::string name() const override;
    // Discovers the files and prepares the code book without a book ("null_codec").
    void setup(tie::base* db) override;
    // Nothing to do.
    void freshAir() override;
    // Deletes the loaded relations and the code books; what discovery found stays known.
    void shutdown() override;
    // A new empty table: the folder of pathByPrefix, then the name in lower case and ".ttr"
    // (a prefix "x/" makes a subfolder x).
    relation* createRelation(const std::string& name, const std::vector<tie::attrInfo>& columns,
                             const wchar_t* userName) override;
    // Forgets the relation; its file stays, and its name is unknown until the next discovery.
    void dropRelation(const std::string& name) override;
    // The relation, opened on first use; null for a name the driver does not know.
    relation* relationByName(const std::string& name) const override;

    // Takes the atlas again and registers the tables and indexes of sheets opened since.
    void updateByAC(const tableAtlas& atlas);
    void setCommonCodeBookPath(const std::wstring& folder);
    // Opens a ".ttr" file as the relation of that name.
    relation* loadRelation(const std::string& name, const std::wstring& path);
    // Hands an index file to the relation; true when the relation took it.
    bool loadIndex(relationTtr2* table, const std::string& indexName, const std::wstring& path);
    // Passes the hint to every relation whose name begins with the prefix, opening them first.
    void frequentUse(const std::string& prefix, bool heavy);
    // The code book for a column's codec reference, for a relation of that name prefix; the book
    // without a code book for an empty reference.
    ACompress* codebook(const std::string& name, const std::string& prefix);
    // The folder of the path pair with exactly that prefix, or empty.
    std::wstring dirByPrefix(const std::string& prefix) const;
    // The folder a new relation of that name goes to.
    std::wstring pathByPrefix(const std::string& name) const;

    // What discovery found for one relation: its file and its index files (name and path).
    struct RelationFile {
        std::vector<_pathPair> indexes;
        std::wstring path;
    };
    const std::map<std::string, RelationFile>& relationFiles() const;

private:
    struct CodeBook {
        std::unique_ptr<ACompress> codec;
        std::wstring path;
        bool initialised;
    };

    relation* openDiscovered(const std::string& name);
    void discoverFolders();
    // Registers the tables and indexes of the atlas's opened sheets; only the indexes of tables
    // registered by this very call when onlyNew is set. Answers the names of the new tables.
    void discoverAtlas(bool onlyNew);
    // Registers a table file under the name (a later file of the same name replaces the path).
    void addTable(const std::string& name, const std::wstring& path);
    // Finds the relation of an index file; false when there is none.
    bool guessIndexName(const std::wstring& path, const std::string& prefix, std::string& indexName,
                        std::string& relationName) const;
    std::string guessRelationName(const std::wstring& path, std::uint16_t number) const;
    // The code-book file for the name, or empty when none can be chosen.
    std::wstring codeBookFile(const std::string& prefix, const std::string& fileName, const std::string& secondName,
                              const std::string& thirdName) const;

    std::map<std::string, std::unique_ptr<relationTtr2>> m_relations;
    std::vector<_pathPair> m_pathPairs;
    bool m_discover;
    std::map<std::string, RelationFile> m_relationFiles;
    std::map<std::string, CodeBook> m_codeBooks;
    bool m_readOnlyCodeBooks;
    std::wstring m_commonCodeBookPath;
    const tableAtlas* m_pAtlas;
};

} // namespace tie_engine
