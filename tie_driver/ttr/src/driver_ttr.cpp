/*
 * Keeps the tables of a data set by name, along with the code books their columns use. setup
 * registers file paths only, from folders or from an atlas; relationByName opens a table, with its
 * indexes, on its first request. m_relations holds an empty entry for a table known but not
 * opened, and m_relationFiles says where its files lie. The driver owns the tables and code books
 * it hands out: a table's pointer ends with dropRelation or shutdown, a code book's with shutdown.
 */
#include "tie_driver/ttr/driver_ttr.h"

#include "common/data_version.h"
#include "common/filedriver/file_op.h"
#include "common/filedriver/file_path.h"
#include "common/log_file.h"
#include "common/platform/wformat.h"
#include "common/text_case.h"
#include "common/tokenizer.h"
#include "common/transcoder.h"
#include "tie_base/base.h"
#include "tie_base/tie_error.h"
#include "tie_driver/codebook/compress_can_huff.h"
#include "tie_driver/codebook/compress_null.h"
#include "tie_driver/src/plain_name.h"
#include "tie_driver/ttr/relation_ttr.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\ttr\\src\\driver_ttr";
const std::string kNullCodec = "null_codec";
// Sheets of this data version and later share one code book per name and identifier.
constexpr std::uint32_t kSharedCodeBooksVersion = 21;

bool endsWith(const std::wstring& text, const wchar_t* tail)
{
    const std::wstring_view end(tail);
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string narrow(const std::wstring& text)
{
    return velm::Transcoder::codepage(text);
}

std::wstring wide(const std::string& text)
{
    return velm::Transcoder::unicode(text);
}

void reportUnmatched(const std::wstring& file)
{
    std::fputs(velm::platform::formatNarrow("driverTtr::setup cannot guess corresponding relation name from index "
                                            "filename '%ls'\n",
                                            file.c_str())
                   .c_str(),
               stderr);
}

std::wstring directory(const std::wstring& folder)
{
    return filedriver::FilePath(folder).completeDirectoryName();
}

bool accessible(const std::wstring& path)
{
    return filedriver::FileOp::isAccessAllowed(path, false);
}

[[noreturn]] void failCodebook(const std::string& prefix, const std::string& name)
{
    TIE_THROW(kUnit, tie::tieError("driverTtr::codebook cannot find codebook for _prefix='%s' name='%s'",
                                   prefix.c_str(), name.c_str()));
}

} // namespace

driverTtr::driverTtr() : driverTtr(std::vector<_pathPair>{_pathPair{"", L"."}}, false, false) {}

driverTtr::driverTtr(const std::wstring& folder, bool discover, bool readOnlyCodeBooks)
    : driverTtr(std::vector<_pathPair>{_pathPair{"", folder}}, discover, readOnlyCodeBooks)
{
}

driverTtr::driverTtr(const std::vector<_pathPair>& pathPairs, bool discover, bool readOnlyCodeBooks)
    : m_pathPairs(pathPairs), m_discover(discover), m_readOnlyCodeBooks(readOnlyCodeBooks), m_pAtlas(nullptr)
{
}

// Only the address of the atlas is kept, so it has to live as long as the driver, or until
// updateByAC puts another in its place.
driverTtr::driverTtr(const tableAtlas& atlas, bool discover, bool readOnlyCodeBooks)
    : m_discover(discover), m_readOnlyCodeBooks(readOnlyCodeBooks), m_pAtlas(&atlas)
{
}

driverTtr::~driverTtr()
{
    shutdown();
}

std::string driverTtr::name() const
{
    return "ttr";
}

// Folders win when path pairs were given; the atlas is looked at only without them. The null code
// book is added only if it is not there yet.
void driverTtr::setup(tie::base*)
{
    if (!m_pathPairs.empty())
        discoverFolders();
    else
        discoverAtlas(false);
    if (m_codeBooks.count(kNullCodec) == 0)
        m_codeBooks.emplace(kNullCodec, CodeBook{std::make_unique<CompressNull>(), std::wstring(), false});
}

void driverTtr::freshAir() {}

// m_relationFiles survives, but relationByName asks m_relations first and so finds no table
// afterwards.
void driverTtr::shutdown()
{
    // The relations' columns use the code books: they go first.
    m_relations.clear();
    m_codeBooks.clear();
}

void driverTtr::discoverFolders()
{
    if (!m_discover)
        return;
    for (const _pathPair& pair : m_pathPairs) {
        const std::wstring folder = directory(pair.path);
        const std::vector<filedriver::FilePath> files = filedriver::FileOp::findFile(folder, L"*", false);
        for (const filedriver::FilePath& file : files) {
            const std::string base = narrow(file.extractFileName(true));
            // A name this system would read as a path is no table of this folder.
            if (endsWith(file, L"ttr") && detail::staysInFolder(base, false))
                addTable(pair.prefix + base, folder + file);
        }
        // Indexes need a second pass: guessIndexName looks for their table in m_relations, and a
        // file listing may give an index before its table.
        for (const filedriver::FilePath& file : files) {
            if (!endsWith(file, L"thn") && !endsWith(file, L"thf"))
                continue;
            std::string indexName;
            std::string relationName;
            if (guessIndexName(folder + file, pair.prefix, indexName, relationName))
                m_relationFiles[relationName].indexes.push_back(_pathPair{indexName, folder + file});
            else
                reportUnmatched(file);
        }
    }
}

// Registers the atlas's files under names of the form sheet/table. With onlyNew, tables already
// known are left as they are, opened or not, and nothing is removed that the atlas has ceased to
// list.
void driverTtr::discoverAtlas(bool onlyNew)
{
    if (!m_discover || m_pAtlas == nullptr)
        return;
    std::set<std::string> added;
    for (const tableAtlas::sheetFile& item : m_pAtlas->openedTableFiles()) {
        const std::string name = narrow(item.sheetId) + "/" + guessRelationName(item.path, item.number);
        const bool known = m_relations.count(name) != 0;
        if (onlyNew && known)
            continue;
        if (!known)
            added.insert(name);
        addTable(name, item.path);
    }
    for (const tableAtlas::sheetFile& item : m_pAtlas->openedIndexFiles()) {
        std::string indexName;
        std::string relationName;
        if (!guessIndexName(item.path, narrow(item.sheetId) + "/", indexName, relationName)) {
            reportUnmatched(item.path);
            continue;
        }
        // A later update registers only the indexes of its own new tables, so none twice.
        if (!onlyNew || added.count(relationName) != 0)
            m_relationFiles[relationName].indexes.push_back(_pathPair{indexName, item.path});
    }
}

void driverTtr::updateByAC(const tableAtlas& atlas)
{
    m_pAtlas = &atlas;
    discoverAtlas(true);
}

// try_emplace leaves a table already opened in place; a new name gets an empty entry, which
// relationByName fills on demand.
void driverTtr::addTable(const std::string& name, const std::wstring& path)
{
    m_relationFiles[name].path = path;
    m_relations.try_emplace(name);
}

// The number 0xFFFF, or one for which atlasIndex2ID returns null, leaves the file's own name to be
// used.
std::string driverTtr::guessRelationName(const std::wstring& path, std::uint16_t number) const
{
    if (number != 0xFFFF) {
        if (const char* id = velm::atlasIndex2ID(number))
            return id;
    }
    return narrow(filedriver::FilePath(path).extractFileName(true));
}

// Cuts the index's file name at its last underscore until a known table remains, so the longest
// match wins: words_form_pos tries words_form_pos, words_form, then words. indexName gets the full
// name either way; relationName is set only on success.
bool driverTtr::guessIndexName(const std::wstring& path, const std::string& prefix, std::string& indexName,
                               std::string& relationName) const
{
    std::string base = narrow(filedriver::FilePath(path).extractFileName(true));
    indexName = prefix + base;
    for (;;) {
        if (m_relations.count(prefix + base) != 0) {
            relationName = prefix + base;
            return true;
        }
        const std::size_t cut = base.rfind('_');
        if (cut == std::string::npos)
            return false;
        base.erase(cut);
    }
}

// A name that discovery has registered counts as taken even before its table is opened. The new
// table enters m_relations only once its constructor has succeeded.
relation* driverTtr::createRelation(const std::string& name, const std::vector<tie::attrInfo>& columns,
                                    const wchar_t* userName)
{
    if (m_relations.count(name) != 0)
        TIE_THROW(kUnit, tie::tieError("driverTtr::createRelation relation relname %s already exists.", name.c_str()));
    if (!detail::staysInFolder(name, true)) {
        TIE_THROW(kUnit,
                  tie::tieError("driverTtr::createRelation relation name '%s' cannot name a table file", name.c_str()));
    }
    std::wstring folder = pathByPrefix(name);
    // The table goes into the folder, not beside it.
    if (!folder.empty())
        folder = directory(folder);
    auto table = std::make_unique<relationTtr2>(this, columns, name, folder + wide(velm::Case::toLower(name)) + L".ttr",
                                                userName);
    relation* created = table.get();
    m_relations[name] = std::move(table);
    return created;
}

// Destroys the relation object, so pointers to it are dead afterwards. Its m_relationFiles entry
// stays, but relationByName no longer gets as far as consulting it.
void driverTtr::dropRelation(const std::string& name)
{
    if (m_relations.erase(name) == 0)
        TIE_THROW(kUnit, tie::tieError("driverTtr::dropRelation relation '%s' not found.", name.c_str()));
}

relation* driverTtr::relationByName(const std::string& name) const
{
    const auto found = m_relations.find(name);
    if (found == m_relations.end())
        return nullptr;
    if (found->second)
        return found->second.get();
    // Opening on first use changes nothing a caller can see but the time it takes.
    return const_cast<driverTtr*>(this)->openDiscovered(name);
}

// Only index failures are caught. When the table itself cannot be loaded the exception goes on to
// the caller and the entry in m_relations stays empty, so the next request tries again.
relation* driverTtr::openDiscovered(const std::string& name)
{
    const auto file = m_relationFiles.find(name);
    if (file == m_relationFiles.end())
        return nullptr;
    relation* opened = loadRelation(name, file->second.path);
    auto* table = static_cast<relationTtr2*>(opened);
    for (const _pathPair& index : file->second.indexes) {
        // An index only speeds the table up: one that cannot be read leaves the table searched
        // without it rather than out of reach.
        bool loaded = false;
        try {
            loaded = loadIndex(table, index.prefix, index.path);
        } catch (const velm::exception& ex) {
            g_log.warning(false, L"driverTtr::loadRelation index '%hs' of relation '%hs' is not used: %hs",
                          index.prefix.c_str(), name.c_str(), ex.what());
        }
        if (loaded && getBase() != nullptr)
            getBase()->registerIndex(opened, index.prefix);
    }
    return opened;
}

// An empty entry from discovery is expected here; just a table already opened is refused, since
// replacing it would destroy an object others may hold.
relation* driverTtr::loadRelation(const std::string& name, const std::wstring& path)
{
    const auto found = m_relations.find(name);
    if (found != m_relations.end() && found->second)
        TIE_THROW(kUnit, tie::tieError("driverTtr::loadRelation relation filename %ls already exists.", path.c_str()));
    const std::wstring extension = filedriver::FilePath(path).extractFileExtension();
    // Atlases name their files in any letter case ("IMPORT.TTR").
    if (velm::Case::toLower(narrow(extension)) != "ttr") {
        TIE_THROW(kUnit, tie::tieError("driverTtr::loadRelation relation cannot support %ls file extension",
                                       extension.c_str()));
    }
    auto table = std::make_unique<relationTtr2>(this, name, path);
    relation* opened = table.get();
    m_relations[name] = std::move(table);
    return opened;
}

bool driverTtr::loadIndex(relationTtr2* table, const std::string& indexName, const std::wstring& path)
{
    return table->loadIndex(indexName, path);
}

// Opens each table whose name starts with the prefix, if need be, and passes the setting on; an
// empty prefix takes in them all. The names are gathered first so that the walk over m_relations
// is finished before opening a table writes to it.
void driverTtr::frequentUse(const std::string& prefix, bool heavy)
{
    std::vector<std::string> names;
    for (const auto& [name, table] : m_relations) {
        if (name.compare(0, prefix.size(), prefix) == 0)
            names.push_back(name);
    }
    for (const std::string& name : names) {
        if (relation* table = relationByName(name))
            table->frequentUse(heavy);
    }
}

void driverTtr::setCommonCodeBookPath(const std::wstring& folder)
{
    m_commonCodeBookPath = folder;
}

// Finds or loads the code book a column names; prefix tells which folder or sheet to look in. A
// name may carry the expected magic after a colon: book:123 asks for book and demands 123 of the
// file loaded. A book is cached only after init and the magic test succeeded, and the driver keeps
// ownership.
ACompress* driverTtr::codebook(const std::string& name, const std::string& prefix)
{
    if (name.empty()) {
        auto& entry = m_codeBooks[kNullCodec];
        if (!entry.codec)
            entry.codec = std::make_unique<CompressNull>();
        return entry.codec.get();
    }
    const velm::Tokenizer pieces(name, ":", false);
    std::string bookName = name;
    std::uint32_t expected = 0;
    if (pieces.size() == 2) {
        bookName = pieces.front();
        const std::string& magic = pieces.back();
        // A part that is no number, or is out of range, counts as 0, and 0 turns the magic test
        // off.
        if (std::from_chars(magic.data(), magic.data() + magic.size(), expected).ec != std::errc())
            expected = 0;
    }
    // The names become paths below the table's and the common folder.
    if (!detail::staysInFolder(prefix + bookName, true))
        failCodebook(prefix, bookName);
    const velm::Tokenizer parts(bookName, "/", false);
    std::string fileName = bookName;
    std::string secondName = prefix + bookName;
    std::string thirdName;
    // A plain name b with prefix s/ gives the file b and the second name s/b. A name a/b gives the
    // file b, the second name a/b without the prefix, and the third name a_b.
    if (parts.size() != 1) {
        fileName = parts.back();
        secondName = bookName;
        thirdName = parts.front() + "_" + parts.back();
    }

    // For plain names the prefix in the second name keeps equally named books of different sheets
    // apart. Sheets of the shared version use the whole name instead, magic included, so book:123
    // is loaded once for them all. The prefix loses its last character, the slash, to give the
    // sheet's id.
    std::string key = secondName;
    if (m_pAtlas != nullptr && !prefix.empty() &&
        m_pAtlas->sheetById(wide(prefix.substr(0, prefix.size() - 1))).dataVersion >= kSharedCodeBooksVersion)
        key = name;
    if (const auto cached = m_codeBooks.find(key); cached != m_codeBooks.end() && cached->second.codec)
        return cached->second.codec.get();

    const std::wstring path = codeBookFile(prefix, fileName, secondName, thirdName);
    if (path.empty())
        failCodebook(prefix, bookName);
    auto book = std::make_unique<CompressCanHuff>();
    book->init(path, m_readOnlyCodeBooks);
    if (expected != 0 && expected != book->magicUniqId()) {
        TIE_THROW(kUnit, tie::tieError("driverTtr::codebook '%ls' not compatible ttr.magic=%u cbk.magic=%u",
                                       path.c_str(), expected, book->magicUniqId()));
    }
    ACompress* loaded = book.get();
    m_codeBooks[key] = CodeBook{std::move(book), path, true};
    return loaded;
}

// Looks first in the table's own folder, then in the common folder under the second name, then the
// third. Without a common folder the first path is returned untested; an empty result makes
// codebook throw.
std::wstring driverTtr::codeBookFile(const std::string& prefix, const std::string& fileName,
                                     const std::string& secondName, const std::string& thirdName) const
{
    std::wstring candidate;
    if (m_pAtlas != nullptr) {
        // Only a sheet the atlas knows has a folder; any other prefix looks in the common folder.
        const std::wstring sheetId = prefix.empty() ? std::wstring() : wide(prefix.substr(0, prefix.size() - 1));
        if (!sheetId.empty()) {
            if (const tableAtlas::sheetData sheet = m_pAtlas->sheetById(sheetId); sheet.known)
                candidate = directory(sheet.dataPath) + wide(fileName) + L".tcb";
        }
    } else {
        const auto pair = std::find_if(m_pathPairs.begin(), m_pathPairs.end(),
                                       [&prefix](const _pathPair& p) { return p.prefix == prefix; });
        // With folder pairs an unknown prefix ends the search at once, even if a common folder is
        // set.
        if (pair == m_pathPairs.end())
            return std::wstring();
        candidate = directory(pair->path) + wide(fileName) + L".tcb";
    }
    if (m_commonCodeBookPath.empty() || (!candidate.empty() && accessible(candidate)))
        return candidate;
    const std::wstring common = directory(m_commonCodeBookPath);
    if (accessible(common + wide(secondName) + L".tcb"))
        return common + wide(secondName) + L".tcb";
    const std::wstring last = common + wide(thirdName) + L".tcb";
    // The last path is tested only when there was no candidate; otherwise it is returned as it is,
    // and opening it is left to CompressCanHuff::init.
    return candidate.empty() && !accessible(last) ? std::wstring() : last;
}

std::wstring driverTtr::dirByPrefix(const std::string& prefix) const
{
    for (const _pathPair& pair : m_pathPairs) {
        if (pair.prefix == prefix)
            return pair.path;
    }
    return std::wstring();
}

// The first pair whose non-empty prefix begins the name wins, so the order of pairs matters; a
// name equal to the prefix does not count. Otherwise the last pair without a prefix serves: with
// a/ and an empty prefix, a/words takes the former and words the latter.
std::wstring driverTtr::pathByPrefix(const std::string& name) const
{
    const _pathPair* lastEmpty = nullptr;
    for (const _pathPair& pair : m_pathPairs) {
        if (pair.prefix.empty()) {
            lastEmpty = &pair;
            continue;
        }
        if (pair.prefix.size() < name.size() && name.compare(0, pair.prefix.size(), pair.prefix) == 0)
            return pair.path;
    }
    return lastEmpty != nullptr ? lastEmpty->path : std::wstring();
}

// Lists what discovery registered; tables made by createRelation get no entry.
const std::map<std::string, driverTtr::RelationFile>& driverTtr::relationFiles() const
{
    return m_relationFiles;
}

} // namespace tie_engine
